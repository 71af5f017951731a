#pragma once
// kiv::ResolveDecompressor: the file-system layer that makes the block container
// "CDRM" (kivFile/CDRM.h) invisible. A read whose first 16 bytes start with
// "CDRM" is decoded on the job system's workers and its receiver gets the decoded
// bytes exactly as if the file were stored plain; any other file passes through
// untouched.
//
// Place: directly below the threaded file system (or on top of the stack when
// there is none), above the archive, multi-source or variant-list layers.
// Driven by one thread (the one calling Update); receivers are called from there.
//
// One container is decoded at a time: a second one waits, untouched, until the
// first has had its final call. Output goes through a 1 MiB buffer, at most
// 256 KiB per job and 80 jobs per job pass.
//
// Damaged containers (bad magic, too many blocks, a block over the size limits
// or past the end of the file, a missing "NEXT" marker, a truncated file, a zlib
// stream that does not decode to its block's size, a block of a codec this
// platform lacks) are logged on the "ResolveDecompressor" channel and end the
// request with RequestCancelled; the request's status is then CANCELLED (or
// CompleteRequest answers CANCELLED).

#include "kivFile/CDRM.h"
#include "kivFile/DecompressJobs.h"
#include "kivFile/FileSystemLayer.h"
#include "kivMulticore/JobChain.h"

namespace kiv
{
class FileEvent;
class FileEventManager;

class ResolveDecompressor : public FileSystemLayer, private IJobCompleteCallback
{
public:
    enum
    {
        kNumReceivers = 750,
        kOutputBufferSize = 0x100000,
        kMaxJobBytes = 0x40000,       // input and output budget of one job
        kMaxJobsPerPass = 80,
        kInlineCopyLimit = 2048,      // stored groups below this are copied at once
        kInputBufferSize = 0x200000,  // compressed bytes held for the active request
    };

    // `below` is not owned and must outlive the layer.
    explicit ResolveDecompressor(FileSystem* below);
    // Finishes the job chain (waiting for running jobs).
    ~ResolveDecompressor() override;

    // Takes a pooled receiver (null, after an assertion, when all are in use) and
    // returns the request of the layer below; the caller uses it directly.
    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    void SetEventManager(FileEventManager* manager) override;
    bool IsBusy() override;
    void Update() override;
    void Synchronize() override;
    // Updates until the caller's receiver has had its final call for `request`;
    // COMPLETE, or CANCELLED when it was cancelled or failed.
    int CompleteRequest(FileRequest* request) override;
    // For the container being decoded: the decoded bytes not yet delivered (the
    // compressed bytes below are not the caller's data). Others: the layer below.
    const void* GetBufferedData(FileRequest* request, uint32& size) override;
    // The layer below's counters, with counter 2 the decoded bytes delivered.
    bool GetStats(FileStats& stats) override;
    uint32 GetNumActiveRequests() override;
    // Index 0 while a container is being decoded: counter 2 is the offset of the
    // first decoded byte not yet delivered.
    void GetRequestInfo(uint32 index, FileRequestInfo& info) override;

private:
    class Receiver : public FileReceiver
    {
    public:
        uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                           bool& lockData) override;
        void RequestStarted(FileRequest* request, uint32 fileSize) override;
        void RequestCancelled(FileRequest* request) override;
        void RequestCompleted(FileRequest* request) override;

        void Reset(ResolveDecompressor* owner, FileReceiver* caller);
        void StartCaller();

        ResolveDecompressor* m_pOwner;
        FileReceiver* m_pCaller;
        FileRequest* m_pRequest;
        Receiver* m_pNextFree;
        uint32 m_fileSize;
        bool m_passThrough;
        bool m_started;        // the caller has had RequestStarted
        bool m_receiveDone;    // the layer below has completed
        bool m_recieveDoneSend; // the caller has had its final call
        bool m_failed;         // damaged container: ends with RequestCancelled
        bool m_holdsRequest;   // a reference taken when the layer below completed
    };

    enum ReaderState
    {
        kReadHeader = 0,
        kReadTable = 1,
        kReadBlocks = 3,
        kReadMarker = 4,
        kReadDone = 5,
    };

    struct PassJob
    {
        JobInflateResult m_result;
        uint32 m_firstBlock;
        uint32 m_expectedBytes;
        bool m_checked;
    };

    void OnJobComplete() override;

    Receiver* AllocReceiver();
    void FreeReceiver(Receiver* receiver);
    // A CDRM request becomes the one being decoded.
    void Activate(Receiver* receiver);
    void ResetReader();
    // Bytes from the layer below for the active request; returns what to report.
    uint32 TakeInput(const uint8* data, uint32 bytes, uint32 requestOffset);
    // Logs `format`, ends the job pass and fails the active request.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FinishActive(bool completed);
    // Waits for the job pass; EndPass also checks what its jobs reported.
    void WaitPass();
    void EndPass();
    void Deliver();
    // Runs the reader over the buffered input; false when it must wait.
    void RunReader();
    bool ReadHeader();
    bool ReadTable();
    bool ReadBlocks();
    bool ReadMarker();
    bool IssueGroup();
    // Moves the read position to file position `pos` (forward only).
    void SkipTo(uint64 pos);
    void CompactInput();
    uint32 GetAvailable() const { return m_inputEnd - m_readPos; }
    const uint8* InputAt(uint32 pos) const { return m_pInput + m_inputBase + (pos - m_inputStart); }
    // Decoded size of block `i` in the delivered stream (padded unless the file ends with it).
    uint32 PaddedOutput(uint32 i) const;
    bool IsStreamLast(uint32 i) const { return i + 1 == m_numBlocks; }

    Receiver m_receivers[kNumReceivers];
    Receiver* m_pFreeReceivers;
    Receiver* m_pActiveReceiver;
    FileEvent* m_pEvent;        // signalled when a job pass ends
    FileEventManager* m_pEventManager;

    // Reader.
    int m_state;
    uint32 m_numBlocks;
    uint32 m_tableCount;       // records copied so far
    uint32 m_blockIndex;       // next block to issue
    uint64 m_padding;          // skip between the block table and the first block
    bool m_fileGoesOn;         // the current stream is followed by a "NEXT" marker
    uint64 m_streamEnd;        // file position just after the stream's last block
    CDRMBlock m_blocks[CDRMHeader::kMaxBlocks];

    // Compressed input of the active request: file positions [m_inputStart,
    // m_inputEnd) are held at m_pInput + m_inputBase, where m_inputBase keeps the
    // file's 16-byte alignment in memory.
    uint8* m_pInputAlloc;
    uint8* m_pInput;
    uint32 m_inputBase;
    uint32 m_inputStart;
    uint32 m_inputEnd;
    uint32 m_readPos;
    uint32 m_skipBelow;        // bytes the layer below shall skip (not yet reported)

    // Decoded output.
    uint8* m_pOutputAlloc;
    uint8* m_pOutput;
    uint32 m_fill;
    uint32 m_deliverStart;
    uint32 m_streamOffset;     // offset of the first undelivered byte
    uint32 m_outputSkip;       // decoded bytes the caller skipped that are not yet decoded

    // Job pass.
    JobChain m_chain;
    bool m_passRunning;
    uint32 m_numJobs;
    PassJob m_passJobs[kMaxJobsPerPass];
    uint32 m_doneBlock[4];     // filled by the pass's final job

    uint64 m_decompressedBytes;
    FileRequest* m_pLastFailed;
};
} // namespace kiv
