#pragma once
// kiv::FileSystem: the one interface every byte read from disk passes through,
// with its companions kiv::File (a file opened for repeated reads),
// kiv::FileRequest (one asynchronous read in flight) and kiv::FileReceiver (the
// object the data are pushed into).
//
// Reads are push-based:
//   FileRequest* r = fs->RequestRead(&receiver, "levels\\a.drm", 0);
//   r->SetSize(n);                 // optional: 0 reads to the end of the file
//   r->Submit(FileRequest::DEFAULT_PRIORITY);
//   r->Release();                  // or keep it for GetStatus/Cancel/CompleteRequest
// and the receiver then gets, from inside fs->Update() (or Synchronize or
// CompleteRequest): RequestStarted, ReceiveData in file order, and exactly one
// of RequestCompleted or RequestCancelled.
//
// File systems are stacked (Win32 leaf, archive and multi-source layers, the
// decompressor, the threaded file system on top); the global stack is g_pFS
// (kivFile/FileSystemStack.h). The virtual slot order of these classes is fixed.
// None of them is thread-safe: each file system is driven by one thread at a
// time (the threaded file system is the exception, see its header).

#include "kivSys/Types.h"

namespace kiv
{
class File;
class FileEventManager;
class FileReceiver;
class FileRequest;

// Counters a file system keeps per request and in total (GetStats adds them up).
struct FileStats
{
    enum Counter
    {
        kReceiveCalls = 0,    // ReceiveData calls
        kBytesConsumed = 1,   // bytes consumed by receivers
        kBytesTotal = 2,      // in a report: sum of 1, 5, 8 and 11
        kUnused3 = 3,
        kSkips = 4,           // number of skips asked for by receivers
        kBytesSkipped = 5,    // bytes skipped by receivers
        kUnused6 = 6,
        kSeeks = 7,           // skips turned into seeks
        kBytesSeeked = 8,     // bytes passed over by seeks
        kUnused9 = 9,
        kRequestsFinished = 10,
        kBytesSkippedAtEnd = 11,
        kQueueHeadTime = 12,  // performance-counter ticks spent at the head of the queue
        kNumCounters = 13,
    };
    uint64 m_counters[kNumCounters];

    void Clear();
    void Add(const FileStats& other);
    // Counter 2 as reports show it.
    uint64 GetTotalBytes() const;
};

// One active request as GetRequestInfo describes it.
struct FileRequestInfo
{
    char m_name[512];
    uint32 m_size;
    uint32 m_reserved;     // always 0
    FileRequest* m_request;
    bool m_isBeingRead;    // the request the leaf is reading now
    FileStats m_stats;     // counter 2 holds GetTotalBytes()
};

class FileSystem
{
public:
    // Counted modes of PushSuspend / PopSuspend / IsSuspendedBy.
    enum SuspendKind
    {
        SUSPEND_ORDERED = 0,  // leaf only: queue everything by file and offset
        SUSPEND_FULL = 1,     // same as Suspend / Resume / IsSuspended
        SUSPEND_ARCHIVES = 2, // archive layers: loose files below win over the archive
    };

    // 0: a new request in state SETUP reading `fileName` from `startOffset`
    // (the Win32 leaf needs a multiple of 2048). The caller holds one reference.
    // `receiver` and `fileName` must not be null. A name the lowest layer cannot
    // open is a fatal error when the read starts. Null when no request can be
    // made (pool exhausted, name too long; each is reported).
    virtual FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) = 0;
    // 1: a file for repeated reads; the caller deletes it (KIV_DELETE). Archive
    // layers return null for names they lack; the leaf reports a file it cannot
    // open as a fatal error and returns null.
    virtual File* OpenFile(const char* fileName) = 0;
    virtual bool FileExists(const char* fileName) = 0;                  // 2
    // 3: bytes; 0 when the file does not exist.
    virtual uint32 GetFileSize(const char* fileName) = 0;
    // 4: last-write time in 100 ns units since 1601-01-01; 0 when unknown.
    virtual uint64 GetFileTime(const char* fileName) = 0;
    // 5: the file system that would serve the name (a leaf: itself).
    virtual FileSystem* GetRealFileSystem(const char* fileName) = 0;
    // 6/7: specialisation mask choosing between variants of one file.
    virtual void SetSpecMask(uint32 specMask) = 0;
    virtual uint32 GetSpecMask() = 0;
    // 8: the event manager of the thread that drives this file system.
    virtual void SetEventManager(FileEventManager* manager) = 0;
    // 9: true while any request is queued or being delivered.
    virtual bool IsBusy() = 0;
    // 10: advances all requests; every receiver callback happens in here.
    virtual void Update() = 0;
    // 11: Update until not busy (returns early while suspended: nothing moves).
    virtual void Synchronize() = 0;
    // 12: Update until `request` is COMPLETE (or, when it fails, CANCELLED);
    // returns its final status. Not for requests the caller has cancelled; on a
    // suspended file system it asserts and returns the current status.
    virtual int CompleteRequest(FileRequest* request) = 0;
    // 13: starts a new sequence number: requests of equal priority submitted
    // later queue behind those submitted before.
    virtual void BeginRequestBatch() = 0;
    // 14-16: nested suspension; the first Suspend closes every handle, the last
    // Resume reopens them (false when one cannot be reopened: still suspended).
    virtual void Suspend() = 0;
    virtual bool Resume() = 0;
    virtual bool IsSuspended() = 0;
    // 17: data read for `request` and not yet consumed; null and 0 when none.
    virtual const void* GetBufferedData(FileRequest* request, uint32& size) = 0;
    // 18-20: the counted modes above; other kinds do nothing (and answer false).
    virtual void PushSuspend(int kind, uint32 argument) = 0;
    virtual void PopSuspend(int kind) = 0;
    virtual bool IsSuspendedBy(int kind, uint32 argument) = 0;
    // 21: adds this file system's counters into `stats`; true when it keeps any.
    virtual bool GetStats(FileStats& stats) = 0;
    // 22: requests queued or in flight.
    virtual uint32 GetNumActiveRequests() = 0;
    // 23: describes active request `index` (< GetNumActiveRequests(); else an
    // assertion and a record named "?").
    virtual void GetRequestInfo(uint32 index, FileRequestInfo& info) = 0;
    virtual ~FileSystem() {}                                            // 24
};

// A file opened for repeated reads.
class File
{
public:
    // 0: as FileSystem::RequestRead on this file; `fileName` serves messages only.
    virtual FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) = 0;
    virtual uint32 GetSize() = 0; // 1
    virtual ~File() {}            // 2
};

// One read in flight. Created with two references (the caller's and the file
// system's, dropped after the final callback).
class FileRequest
{
public:
    enum Status
    {
        SETUP = 0,      // created, not submitted
        QUEUED = 1,
        PROCESSING = 2, // opened, RequestStarted called
        COMPLETE = 3,
        CANCELLED = 4,  // cancelled, or failed (a logged error)
    };
    enum Priority
    {
        INTERRUPT = 0,        // most urgent; may preempt the read in progress
        DEFAULT_PRIORITY = 3,
        LOWEST_PRIORITY = 7,
    };

    FileRequest() : m_userData(0) {}

    virtual void AddRef() = 0;                    // 0
    // 1: at 0 the request returns to its file system's pool. A request never
    // submitted returns with the caller's last reference.
    virtual void Release() = 0;
    virtual void SetSizeHint(uint32 hint) = 0;    // 2
    // 3: bytes to read from the start offset; 0 = to the end of the file.
    virtual void SetSize(uint32 size) = 0;
    // 4: largest single read; 0 = 1 MiB.
    virtual void SetBlockSize(uint32 blockSize) = 0;
    virtual int GetStatus() = 0;                  // 5
    // 6: queues the request with priority 0..7; only in status SETUP.
    virtual void Submit(int priority) = 0;
    // 7: the receiver gets RequestCancelled instead of RequestCompleted.
    virtual void Cancel() = 0;
    virtual float GetFloatValue() { return 0.0f; } // 8
    virtual uintptr_t GetUserData() { return m_userData; }        // 9
    virtual void SetUserData(uintptr_t data) { m_userData = data; } // 10
    virtual ~FileRequest() {}                     // 11

protected:
    uintptr_t m_userData;
};

// What a file system pushes a request's data into.
class FileReceiver
{
public:
    // 0: `bytes` bytes of the file at `requestOffset` (relative to the request's
    // start offset; increasing from call to call). Returns the bytes consumed:
    // fewer keeps the rest for a later call; more skips that many bytes of the
    // file in total (a forward seek). Setting `lockData` asks the layer to keep
    // the data in place (the Win32 leaf only).
    virtual uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 requestOffset,
                               bool& lockData) = 0;
    // 1: once, before any data, with the number of bytes the request delivers.
    virtual void RequestStarted(FileRequest* request, uint32 fileSize) { (void)request; (void)fileSize; }
    // 2/3: the last call of a cancelled (or failed) / completed request.
    virtual void RequestCancelled(FileRequest* request) { (void)request; }
    virtual void RequestCompleted(FileRequest* request) { (void)request; }
    virtual ~FileReceiver() {} // 4
};

// The memory tag "kivFile/CD_LOADER" that every object of the file module is
// allocated with (registered on first use).
uint32 GetFileMemTag();
} // namespace kiv
