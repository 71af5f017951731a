#pragma once
// kiv::MSFileSource: the raw file operations behind one mount point of the
// Win32 leaf (kivFile/MSFileSystem.h), and kiv::MSFileSourceDisk, the one that
// reads the local disk.
//
// Block reads run on one process-wide read thread ("MSFileSource Read Helper"),
// so that the file system's Update never blocks on the disk: BeginRead hands a
// block to the thread and returns; the thread signals the source's completion
// event when the block is in; PollRead collects the result. One block read is
// in flight at a time in the whole process.

#include "kivFile/FileEvents.h"
#include "kivSys/Types.h"

#include <atomic>

namespace kiv
{
class FileEvent;
class FileEventManager;

// An open file of a source; 0 means "not open".
typedef uint32 MSFileHandle;

class MSFileSource
{
public:
    enum PollResult
    {
        POLL_PENDING = 0,
        POLL_DONE = 1,
        POLL_RETRY = 2,
        POLL_FAILED = 3, // the read failed (reported); the request cannot go on
    };

    virtual MSFileHandle Open(const char* path) = 0;                 // 0: 0 on failure
    virtual void Close(MSFileHandle handle) = 0;                     // 1
    // 2: starts reading `count` bytes at `fileOffset` into `buffer`; `name` is
    // for messages. True when the read was started.
    virtual bool BeginRead(MSFileHandle handle, uint32 fileOffset, uint32 count, void* buffer,
                           const char* name) = 0;
    // 3: POLL_PENDING, or POLL_DONE with `bytesRead` (fewer than asked at the end
    // of the file), POLL_RETRY or POLL_FAILED.
    virtual int PollRead(MSFileHandle handle, uint32& bytesRead, const char* name) = 0;
    // 4: open, ask the size, close; 0 when the file cannot be opened.
    virtual uint32 GetSize(const char* path);
    // 5: size of an open file.
    virtual uint32 GetFileSize(MSFileHandle handle, const char* name) = 0;
    // 6: last-write time (100 ns since 1601-01-01); 0 when unknown.
    virtual uint64 GetFileTime(const char* path) = 0;
    // 7: GetSize(path) != 0, as the engine has always treated empty files.
    virtual bool Exists(const char* path);
    // 8: creates the source's completion event from `manager`.
    virtual void SetEventManager(FileEventManager* manager) = 0;
    virtual ~MSFileSource() {}                                       // 9
};

class MSFileSourceDisk : public MSFileSource
{
public:
    // `root` is put in front of relative paths (null or "" for none).
    explicit MSFileSourceDisk(const char* root);
    // Waits for a read of this source still in flight, then destroys its event.
    ~MSFileSourceDisk() override;

    MSFileHandle Open(const char* path) override;
    void Close(MSFileHandle handle) override;
    bool BeginRead(MSFileHandle handle, uint32 fileOffset, uint32 count, void* buffer, const char* name) override;
    int PollRead(MSFileHandle handle, uint32& bytesRead, const char* name) override;
    uint32 GetFileSize(MSFileHandle handle, const char* name) override;
    uint64 GetFileTime(const char* path) override;
    void SetEventManager(FileEventManager* manager) override;

    // Ends the read thread and waits for it (shut-down; the next BeginRead
    // starts a new one). Must not be called while a read is in flight.
    static void StopReadThread();
    static bool IsReadThreadRunning();

    // The read-in-flight record the read thread fills.
    struct ReadRecord
    {
        uint32 m_fileOffset;
        void* m_buffer;
        uint32 m_bytes;
        FileEvent* m_pCompletion;
        volatile uint32 m_status;   // 997 while pending, 0 done, else the error
        volatile uint32 m_bytesRead;
        std::atomic<bool> m_inFlight; // set from BeginRead until the thread is done with the record
    };

private:
    // Puts the root in front of `path` where it applies (see the .cpp).
    void MakeFullPath(const char* path, char* out, uint32 outSize) const;

    char m_root[256];
    ReadRecord m_record;
    FileEventSet m_events;
};
} // namespace kiv
