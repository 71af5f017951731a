#include "kivFile/MSFileSource.h"

#include "kivFile/FileEvents.h"
#include "kivFile/HostPath.h"
#include "kivSys/Assert.h"
#include "kivSys/SetThreadName.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/RawFile.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kiv
{
namespace
{
const uint32 kStatusPending = 997; // ERROR_IO_PENDING
const uint32 kStatusReadError = 30; // ERROR_READ_FAULT

// The one parameter block of the process and the thread that serves it.
struct ReadHelper
{
    // Guards starting and stopping the thread, and handing a block over: a
    // block handed to a thread that is stopping would never be read.
    std::mutex m_startLock;
    platform::Thread m_thread;
    platform::Event m_wake{false, false};
    platform::Event m_free{false, true}; // set while no block is in flight
    std::atomic<bool> m_exit{false};
    std::atomic<bool> m_running{false};

    // The parameter block. The record is published last (release) and taken
    // with acquire, so the thread never sees it before the file it names.
    platform::RawFileHandle m_file = platform::kInvalidRawFile;
    std::atomic<MSFileSourceDisk::ReadRecord*> m_pRecord{nullptr};

    ~ReadHelper() { Stop(); }

    void Stop()
    {
        std::lock_guard<std::mutex> lock(m_startLock);
        if (!m_running.load())
            return;
        m_exit.store(true);
        m_wake.Set();
        m_thread.Join();
        m_running.store(false);
        m_exit.store(false);
    }

    // Under m_startLock.
    bool EnsureStartedLocked()
    {
        if (m_running.load())
            return true;
        if (!m_thread.Start(&ReadHelper::Entry, this, 64 * 1024))
            return false;
        m_running.store(true);
        return true;
    }

    static uint32 Entry(void* self)
    {
        SetThreadName(kThreadIdCaller, "MSFileSource Read Helper");
        static_cast<ReadHelper*>(self)->Run();
        return 0;
    }

    void Run()
    {
        for (;;)
        {
            m_wake.Wait();
            // A block handed over before the exit request is still read: its
            // source waits for it.
            MSFileSourceDisk::ReadRecord* record = m_pRecord.load(std::memory_order_acquire);
            if (!record)
            {
                if (m_exit.load())
                    return;
                continue;
            }
            int32 n = platform::RawFileReadAt(m_file, record->m_fileOffset, record->m_buffer, record->m_bytes);
            // Byte count before status: the driving thread reads the count only
            // after it has seen the status change.
            record->m_bytesRead = n < 0 ? 0u : uint32(n);
            std::atomic_thread_fence(std::memory_order_release);
            FileEvent* completion = record->m_pCompletion;
            record->m_status = n < 0 ? kStatusReadError : 0u;
            m_pRecord.store(nullptr, std::memory_order_relaxed);
            if (completion)
                completion->Signal();
            // Last touch of the record: its source may now be destroyed.
            record->m_inFlight.store(false, std::memory_order_release);
            m_free.Set();
            if (m_exit.load())
                return;
        }
    }
};

ReadHelper& GetReadHelper()
{
    static ReadHelper s_helper;
    return s_helper;
}

platform::RawFileHandle ToRaw(MSFileHandle handle)
{
    return handle ? platform::RawFileHandle(handle - 1) : platform::kInvalidRawFile;
}
} // namespace

// --- MSFileSource defaults ---

uint32 MSFileSource::GetSize(const char* path)
{
    MSFileHandle handle = Open(path);
    if (!handle)
        return 0;
    uint32 size = GetFileSize(handle, path);
    Close(handle);
    return size;
}

bool MSFileSource::Exists(const char* path)
{
    return GetSize(path) != 0;
}

// --- MSFileSourceDisk ---

MSFileSourceDisk::MSFileSourceDisk(const char* root)
{
    m_root[0] = 0;
    if (root)
        std::snprintf(m_root, sizeof(m_root), "%s", root);
    m_record.m_fileOffset = 0;
    m_record.m_buffer = nullptr;
    m_record.m_bytes = 0;
    m_record.m_pCompletion = nullptr;
    m_record.m_status = 0;
    m_record.m_bytesRead = 0;
    m_record.m_inFlight.store(false);
}

MSFileSourceDisk::~MSFileSourceDisk()
{
    // The read thread must not write into a record that is gone.
    while (m_record.m_inFlight.load(std::memory_order_acquire))
        platform::SleepMilliseconds(1);
}

void MSFileSourceDisk::MakeFullPath(const char* path, char* out, uint32 outSize) const
{
    // A path with a drive, or one already under the root, is taken as it is.
    const size_t rootLen = std::strlen(m_root);
    if (path[0] && path[1] == ':')
        std::snprintf(out, outSize, "%s", path);
    else if (rootLen == 0 || std::strncmp(path, m_root, rootLen) == 0)
        std::snprintf(out, outSize, "%s", path);
    else
    {
        // A drive-relative root ("X:dir") meets a relative path: add the separator.
        const bool needSep = rootLen >= 2 && m_root[1] == ':' && m_root[rootLen - 1] != '\\' &&
                             m_root[rootLen - 1] != '/' && path[0] != '\\' && path[0] != '/';
        std::snprintf(out, outSize, "%s%s%s", m_root, needSep ? "\\" : "", path);
    }
}

MSFileHandle MSFileSourceDisk::Open(const char* path)
{
    if (!path)
        return 0;
    char full[512];
    MakeFullPath(path, full, sizeof(full));
    char host[512];
    if (!ResolveHostPath(full, host, sizeof(host)) || !platform::RawFileIsRegular(host))
        return 0;
    platform::RawFileHandle file = platform::RawFileOpenRead(host);
    return file == platform::kInvalidRawFile ? 0 : MSFileHandle(file) + 1;
}

void MSFileSourceDisk::Close(MSFileHandle handle)
{
    KIV_ASSERT_MSG(handle != 0, "aFileHandle != 0");
    if (handle)
        platform::RawFileClose(ToRaw(handle));
}

bool MSFileSourceDisk::BeginRead(MSFileHandle handle, uint32 fileOffset, uint32 count, void* buffer, const char*)
{
    KIV_ASSERT_MSG(handle != 0, "aFileHandle != 0");
    if (!handle)
        return false;
    ReadHelper& helper = GetReadHelper();
    std::lock_guard<std::mutex> lock(helper.m_startLock);
    if (!helper.EnsureStartedLocked())
        return false;
    // One block in flight for the whole process: wait until the helper is free.
    helper.m_free.Wait();
    m_record.m_fileOffset = fileOffset;
    m_record.m_buffer = buffer;
    m_record.m_bytes = count;
    m_record.m_pCompletion = m_events.Get();
    m_record.m_bytesRead = 0;
    m_record.m_status = kStatusPending;
    m_record.m_inFlight.store(true);
    helper.m_file = ToRaw(handle);
    helper.m_pRecord.store(&m_record, std::memory_order_release);
    helper.m_wake.Set();
    return true;
}

int MSFileSourceDisk::PollRead(MSFileHandle, uint32& bytesRead, const char* name)
{
    const uint32 status = m_record.m_status;
    if (status == kStatusPending)
        return POLL_PENDING;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (status == 0)
    {
        bytesRead = m_record.m_bytesRead;
        return POLL_DONE;
    }
    bytesRead = 0;
    FatalError("Disc error while reading file %s\n", name ? name : "?");
    return POLL_FAILED;
}

uint32 MSFileSourceDisk::GetFileSize(MSFileHandle handle, const char* name)
{
    int64 size = platform::RawFileGetSize(ToRaw(handle));
    // Sizes past 4 GiB cannot be described by the 32-bit interface either.
    if (size < 0 || size > int64(0xFFFFFFFEu))
    {
        FatalError("Disc error while reading file attributes of %s\n", name ? name : "?");
        return 0;
    }
    return uint32(size);
}

uint64 MSFileSourceDisk::GetFileTime(const char* path)
{
    if (!path)
        return 0;
    char full[512];
    MakeFullPath(path, full, sizeof(full));
    char host[512];
    if (!ResolveHostPath(full, host, sizeof(host)))
        return 0;
    return platform::RawFileGetWriteTime(host);
}

void MSFileSourceDisk::SetEventManager(FileEventManager* manager)
{
    m_events.Use(manager);
}

void MSFileSourceDisk::StopReadThread()
{
    GetReadHelper().Stop();
}

bool MSFileSourceDisk::IsReadThreadRunning()
{
    return GetReadHelper().m_running.load();
}
} // namespace kiv
