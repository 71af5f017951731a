#pragma once
// kiv::ThreadedFileSystem: puts the stack below it on a thread of its own
// ("FileSystem") while every receiver callback stays on the thread that calls
// its Update (the main thread).
//
// The thread runs the lower layers' Update; their data reach an internal
// receiver that copies them into staging: two regions of 1 MiB, so that the
// thread fills one while the main thread hands out the other (a block that
// does not fit behind the bytes of the region being filled goes whole into
// the other one once that is empty). A receiver is offered at most one
// region's run, 1 MiB, per call. The main thread's
// Update hands the staged data to the callers' receivers one request at a time
// in the order the data arrived: the first request not yet finished blocks
// every later one except INTERRUPT requests, which are served whenever they
// have data. A receiver callback that needs another file at once submits an
// INTERRUPT request and calls CompleteRequest on it; its data then arrive
// through a 32 KiB side buffer while the outer request waits.
//
// A request the layer below ends cancelled (cancelled, or failed there) ends
// with RequestCancelled here too; an empty file still gets RequestStarted (0)
// before RequestCompleted.
//
// Limits: 750 requests alive (asserted; RequestRead then returns null).
// Thread-safety: the public operations are for the main thread; one recursive
// lock (Lock/Unlock) guards the requests, the buffers and every call into the
// layers below. Update holds it except around the receivers' callbacks, so the
// "FileSystem" thread goes on reading and staging while a receiver works (it
// only appends behind the bytes handed out; the order of callbacks is the
// same), and that thread copies into staging room it took without the lock,
// so the main thread's Update need not wait for the copy. Update wakes that
// thread when it made room for bytes the thread had
// to refuse, otherwise at most once a millisecond.
// kiv::MSThreadedFileSystem supplies the lock, the sleep and the thread.

#include "kivFile/FileSystem.h"

#include <atomic>

namespace kiv
{
class FileEvent;

class ThreadedFileSystem : public FileSystem
{
public:
    enum
    {
        BUFFER_SIZE = 0x100000,
        REENTRANT_BUFFER_SIZE = 0x8000,
        MAX_REQUESTS = 750,
    };

    class Request;
    class Receiver;
    class TFile;

    FileRequest* RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset) override;
    File* OpenFile(const char* fileName) override;
    bool FileExists(const char* fileName) override;
    uint32 GetFileSize(const char* fileName) override;
    uint64 GetFileTime(const char* fileName) override;
    FileSystem* GetRealFileSystem(const char* fileName) override;
    void SetSpecMask(uint32 specMask) override;
    uint32 GetSpecMask() override;
    // Does nothing: the manager was given at construction.
    void SetEventManager(FileEventManager* manager) override;
    bool IsBusy() override;
    void Update() override;
    // Not from inside a receiver callback (asserted).
    void Synchronize() override;
    // From inside a receiver callback only for INTERRUPT requests (asserted).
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

    virtual void Lock() = 0;                    // 25
    virtual void Unlock() = 0;                  // 26
    virtual void Sleep(uint32 milliseconds) = 0; // 27

    FileSystem* GetBelow() const { return m_pBelow; }
    uint32 GetNumFreeRequests() const { return m_numFree; }

    ~ThreadedFileSystem() override;

protected:
    // `below` is not owned; `eventManager` is the driving thread's manager
    // (owned by the derived class). Creates the exit and wake events and hands
    // the manager to the layers below.
    ThreadedFileSystem(FileSystem* below, FileEventManager* eventManager);
    // One pass of the "FileSystem" thread: optional wait, lower Update under
    // the lock, then sleep until an event. False when the exit event came.
    bool ThreadStep();
    // Destroys the exit and wake events (the derived destructor, after joining).
    void DestroyEvents();
    FileEvent* GetExitEvent() const { return m_pExitEvent; }
    FileEventManager* GetEventManager() const { return m_pEventManager; }

private:
    friend class Request;
    friend class Receiver;

    Request* FindPending(FileRequest* inner) const;
    void RemovePending(Request* proxy);
    void AppendActive(Request* proxy);
    void FinishProxy(Request* proxy);
    void Compact();
    uint32 RegionOf(const uint8* data) const { return uint32(data - m_pBuffer) / uint32(BUFFER_SIZE); }
    void Consumed(Request* proxy, uint32 consumed, bool leftSome);
    void DropStaged(Request* proxy, bool hold);
    void Glue(Request* proxy);
    void Attach(Request* proxy, uint8* dest, uint32 bytes, uint32 offset);
    void WakeBelow();
    void DeliverReentrant(Request* r);
    void SettlePresetReentrant();

    FileSystem* m_pBelow;
    uint8* m_pBuffer;          // two regions of BUFFER_SIZE
    uint32 m_bufferWriteOffset; // in the region being filled
    uint32 m_fillRegion;
    uint32 m_regionBytes[2];    // staged bytes not yet handed out, per region
    uint32 m_heldBytes[2];      // of those, dropped inside a callback
    Request* m_pFilling;        // its bytes are being copied without the lock
    // The file system whose "FileSystem" thread is inside the lower layers'
    // Update (holding the lock once), on that thread.
    static thread_local ThreadedFileSystem* s_pBelowUpdate;
    Request* m_pPool;
    Request* m_pFreeList;
    uint32 m_numFree;
    Request* m_pPending;
    Request** m_pActive; // 2 * MAX_REQUESTS: removed entries stay null until compacted
    uint32 m_numActive;
    FileEventManager* m_pEventManager;
    FileEvent* m_pExitEvent;
    FileEvent* m_pWakeEvent;
    Receiver* m_pReceiver;
    std::atomic<int> m_inUpdate;
    // Set by the internal receiver when it took fewer bytes than offered.
    std::atomic<bool> m_refusedBelow;
    uint64 m_lastWake;
    Request* m_pReentrantRequest;
    bool m_reentrantPreset; // set by Submit from inside a callback
    uint32 m_dataInReentrantBuffer;
    uint32 m_reentrantOffset;
    uint8* m_pReentrantBuffer;
};
} // namespace kiv
