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
// first has had its final call. Output goes through one 1 MiB buffer shared by
// every instance, at most 256 KiB per job and 80 jobs per job pass.
//
// Compressed bytes are never copied: the reader takes them where the layer below
// holds them (its GetBufferedData), the jobs read them there, and the layer below
// is told they are consumed only after the job pass that read them has ended.
// While a pass runs, the pooled receiver consumes nothing and sets the lock flag
// (the layer below keeps the bytes in place). Consumption is reported in whole 16-byte units, so the bytes left below
// keep the file's 16-byte alignment.
//
// A request cancelled while a job pass reads its bytes: Update waits (returns
// without updating the layer below, tracing "Waiting for cancel to complete")
// until the pass has ended, then lets the layer below end the request.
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
        // Decompressing: what the reader consumed since the previous call.
        uint32 Report(uint32 bytes, uint32 requestOffset, bool& lockData);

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
    // A CDRM request becomes the one being decoded; `data` holds its first 16
    // bytes (the stream header, read at once: a request that has taken bytes is
    // not asked by the leaf to step aside). Returns the bytes consumed.
    uint32 Activate(Receiver* receiver, const uint8* data);
    void ResetReader();
    // The bytes the reader has consumed that may be reported to the layer below:
    // whole 16-byte units, everything at the end of the file, or a skip.
    uint32 Reportable() const;
    // The layer below's Update, timed.
    void UpdateBelow();
    // Update's cancellation step; true when it handled the Update.
    bool UpdateCancelled();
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
    uint32 GetAvailable() const { return m_readPos < m_windowEnd ? m_windowEnd - m_readPos : 0; }
    const uint8* InputAt(uint32 pos) const { return m_pWindow + (pos - m_reported); }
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

    // Compressed input of the active request, in the layer below's buffer: the
    // bytes from file position m_reported (all before it have been reported
    // consumed) to m_windowEnd are at m_pWindow, as GetBufferedData gave them.
    const uint8* m_pWindow;
    uint32 m_reported;
    uint32 m_windowEnd;
    uint32 m_readPos;          // the reader's position (>= m_reported)
    bool m_cancelled;          // the active request was cancelled: nothing more is read
    bool m_discardPass;        // the running pass decodes for a request that has ended

    // Decoded output: the buffer shared by all instances.
    static uint8* s_pOutputAlloc;
    static uint8* s_pOutput;
    static uint32 s_instances;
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
