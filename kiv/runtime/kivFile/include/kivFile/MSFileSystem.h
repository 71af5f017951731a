#pragma once
// kiv::MSFileSystem: the leaf of the file-system stack, the only file system
// that touches the host's files (through kiv::MSFileSource). It resolves names
// through a table of mount points, keeps one priority-ordered queue of read
// requests and reads the head request in sector-aligned blocks of up to 512 KiB
// into a read buffer of its own (two halves of 1 MiB + 2 KiB: the first for
// ordinary requests, the second for INTERRUPT requests, so that an interrupt
// can preempt a read without losing the buffered data). Each block is handed to
// the receiver in place as soon as it has arrived. When there is no room behind
// the buffered bytes, the next block is read into the consumed space in front
// of them, so the read thread need not wait for the receiver; a receiver that
// then takes nothing more gets both as one run. An interrupt whose receiver
// refuses to start (takes nothing of a full offer, e.g. it waits for the very
// read it preempted) gives the lead back to that read, and is offered its data
// again whenever that read has made progress.
//
// Names: "\\mount\rest" names a mount (compared ignoring the case of A-Z; the
// rest is taken below the mount's root); any other name goes to the default
// mount (with a colon: unchanged; otherwise below the default root). The host
// mapping of the resulting path is kivFile/HostPath.h.
//
// Limits: 750 requests alive at once (pool), resolved names shorter than 255
// characters, start offsets multiples of 2048 (SECTOR_SIZE).
//
// Failures: a file that cannot be opened when its read starts, a read error, or
// a file that ends before the request's size are reported (fatal error or
// logged error) and the request ends with RequestCancelled (status CANCELLED).
//
// Driven by one thread at a time (the "FileSystem" thread under the threaded
// file system's lock, or the main thread without it). Update, Synchronize and
// CompleteRequest called from inside RequestStarted or ReceiveData of this file
// system assert and return at once (the read in progress cannot be run again);
// from inside a final callback they work.

#include "kivFile/FileEvents.h"
#include "kivFile/FileSystem.h"
#include "kivFile/MSFileSource.h"

namespace kiv
{
class FileEvent;

class MSFileSystem : public FileSystem
{
public:
    enum
    {
        SECTOR_SIZE = 2048,
        MAX_REQUESTS = 750,
        BUFFER_HALF_SIZE = 0x100800,   // 1 MiB + one sector
        READ_BUFFER_SIZE = 2 * BUFFER_HALF_SIZE,
        BUFFER_USE = 0x100000,         // bytes of a half that reads fill
        MAX_BLOCK_READ = 0x80000,      // largest single read
        MIN_BLOCK_READ = 0x10000,      // smallest read into the space behind buffered bytes
        DEFAULT_BLOCK_SIZE = 0x100000,
        SEEK_THRESHOLD = 0x40000,      // longer skips become seeks
        INTERRUPT_KEY_LIMIT = 0x20000000,
        DEFAULT_KEY = 0x60000000,      // priority 3, sequence 0
        MAX_NAME = 256,
    };
    enum ReadState
    {
        READ_STATE_OPEN = 0,
        READ_STATE_READ = 1,
        READ_STATE_WAIT = 2,
        READ_STATE_DELIVER = 3,
        READ_STATE_PAUSED = 4,
        READ_STATE_FINISH = 5,
        READ_STATE_DONE = 6,
    };

    class Request;
    class MSFile;

    // Allocates the read buffer and the request pool; no mounts yet.
    MSFileSystem();
    // Deletes the mount sources, frees the buffer and destroys the event.
    ~MSFileSystem() override;

    // Appends a mount `name` (kept, not copied: static text) whose paths are
    // taken below `root` ("" for none; a trailing separator is added).
    void AddMount(const char* name, const char* root);
    // Makes the first mount whose name matches ignoring case the default.
    void SetDefaultMount(const char* name);
    // Resolves `name` as the file operations do: the source serving it (null
    // when there is no mount) and its path in `path` (512 characters).
    MSFileSource* ResolveName(const char* name, char* path, uint32 pathSize) const;

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    File* OpenFile(const char* fileName) override;
    bool FileExists(const char* fileName) override;
    uint32 GetFileSize(const char* fileName) override;
    uint64 GetFileTime(const char* fileName) override;
    FileSystem* GetRealFileSystem(const char* fileName) override;
    void SetSpecMask(uint32 specMask) override;
    uint32 GetSpecMask() override;
    void SetEventManager(FileEventManager* manager) override;
    bool IsBusy() override;
    void Update() override;
    void Synchronize() override;
    int CompleteRequest(FileRequest* request) override;
    void BeginRequestBatch() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override;
    const void* GetBufferedData(FileRequest* request, uint32& size) override;
    void PushSuspend(int kind, uint32 argument) override;
    void PopSuspend(int kind) override;
    bool IsSuspendedBy(int kind, uint32 argument) override;
    bool GetStats(FileStats& stats) override;
    uint32 GetNumActiveRequests() override;
    void GetRequestInfo(uint32 index, FileRequestInfo& info) override;

    uint32 GetSequence() const { return m_sequence; }
    uint32 GetNumFreeRequests() const;

private:
    struct Mount
    {
        const char* m_name;
        uint32 m_nameLength;
        MSFileSource* m_pSource;
        char m_root[256];
    };

    friend class Request;
    friend class MSFile;

    Request* AllocRequest();
    void FreeRequest(Request* request);
    void Enqueue(Request* request);
    void Unlink(Request* request);
    void Pause();
    // The head interrupt steps aside for the request it paused, and gets the
    // lead back each time that request has made progress (see the .cpp).
    bool ShouldYield(const Request* head) const;
    bool ShouldRetryYielded(const Request* head) const;
    void Yield();
    void Deliver(Request* request, bool reading);
    uint32 ReadRoom(const Request* r) const;
    // Bytes the next block read may take at the front of the half, in front of
    // the buffered bytes, when there is no room behind them (0: none).
    uint32 WrapRoom(const Request* r) const;
    // The buffered bytes are all consumed: the block read into the front (if
    // any) becomes the buffer, else the cursor moves on.
    void BufferConsumed(bool reading);
    // Makes the buffered bytes and the block read into the front one run.
    void JoinWrapped(const Request* request);
    // One step of the head request; false ends this Update.
    bool Step(Request* request);
    void SignalEvent();
    uint8* HalfOf(const Request* request) const;
    void ForgetFile(MSFile* file);

    Mount* m_mounts;
    uint32 m_numMounts;
    uint32 m_maxMounts;
    Mount* m_pDefaultMount;
    uint32 m_sequence;
    static const uint32 kBufferAlignment = 4096;
    uint8* m_pBufferBlock; // as allocated
    uint8* m_pBuffer;      // page-aligned within it

    // Read cursor of the head request, and the paused request's copy.
    uint32 m_bufferBytes;
    uint32 m_bufferOffset;
    uint32 m_fileOffset;
    uint32 m_savedBufferBytes;
    uint32 m_savedBufferOffset;
    uint32 m_savedFileOffset;
    int m_savedReadState;
    // A block read into the front of the half while the buffered bytes still
    // wait behind it, so the read thread does not wait for the receiver.
    enum WrapState
    {
        WRAP_NONE = 0,
        WRAP_READING = 1, // the block read in flight goes to the front
        WRAP_READY = 2,   // m_wrapBytes at the front follow the buffered bytes
    };
    int m_wrapState;
    uint32 m_wrapBytes;
    int m_savedWrapState;
    uint32 m_savedWrapBytes;
    Request* m_pPausedRequest;
    uint32 m_yieldMark; // progress of the head when an interrupt stepped aside for it

    Request* m_pRequests; // MAX_REQUESTS
    Request* m_pFreeList;
    Request* m_pQueue;
    uint32 m_queueLength;
    FileEventSet m_events;
    MSFile* m_pOpenFiles;
    uint32 m_readCount; // bytes asked of the block read in flight
    int m_callbackDepth; // inside RequestStarted / ReceiveData of the head
    int m_suspendCount;
    int m_orderedCount;
    FileStats m_stats;
    uint64 m_lastUpdateTime;
};
} // namespace kiv
