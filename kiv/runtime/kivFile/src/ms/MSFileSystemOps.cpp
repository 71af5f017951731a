// The Win32 leaf: file operations, suspension, statistics and its files.
#include "MSFileSystemInternal.h"

#include "kivFile/FileEvents.h"
#include "kivFile/FileRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/DebugTimer.h"
#include "platform/Clock.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
bool NameFits(const char* path)
{
    // Names of outside data may be long: refuse them instead of cutting them.
    const size_t len = std::strlen(path);
    KIV_ASSERT_MSG(len < MSFileSystem::MAX_NAME - 1, "strlen(pFileName)<(256-1)");
    if (len >= MSFileSystem::MAX_NAME - 1)
    {
        DebugPrintf("File name too long (%u characters): %.64s...\n", uint32(len), path);
        return false;
    }
    return true;
}
} // namespace

FileRequest* MSFileSystem::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver != nullptr, "pReceiver");
    KIV_ASSERT_MSG(fileName != nullptr, "pFileName");
    if (!receiver || !fileName)
        return nullptr;
    char path[512];
    MSFileSource* source = ResolveName(fileName, path, sizeof(path));
    if (!NameFits(path))
        return nullptr;
    Request* r = AllocRequest();
    if (!r)
        return nullptr;
    r->Init(this, source, 0, path, receiver, startOffset, nullptr);
    return r;
}

File* MSFileSystem::OpenFile(const char* fileName)
{
    if (!KIV_VERIFY(fileName != nullptr))
        return nullptr;
    DebugTimeScope time(FileTimers::FileOpen()); // a lookup that touches the disk
    char path[512];
    MSFileSource* source = ResolveName(fileName, path, sizeof(path));
    if (!NameFits(path))
        return nullptr;
    MSFile* file = KIV_NEW(MSFile, GetFileMemTag(), this, source, path);
    if (!file)
        return nullptr;
    if (m_suspendCount == 0)
    {
        file->m_handle = source ? source->Open(path) : 0;
        if (!file->m_handle)
        {
            FatalError("Failed to open %s\n", path);
            KIV_DELETE(file);
            return nullptr;
        }
    }
    file->m_pNext = m_pOpenFiles;
    if (m_pOpenFiles)
        m_pOpenFiles->m_pPrev = file;
    m_pOpenFiles = file;
    return file;
}

bool MSFileSystem::FileExists(const char* fileName)
{
    if (!fileName)
        return false;
    DebugTimeScope time(FileTimers::FileExists());
    char path[512];
    MSFileSource* source = ResolveName(fileName, path, sizeof(path));
    return source && source->Exists(path);
}

uint32 MSFileSystem::GetFileSize(const char* fileName)
{
    if (!fileName)
        return 0;
    DebugTimeScope time(FileTimers::FileSize());
    char path[512];
    MSFileSource* source = ResolveName(fileName, path, sizeof(path));
    return source ? source->GetSize(path) : 0;
}

uint64 MSFileSystem::GetFileTime(const char* fileName)
{
    if (!fileName)
        return 0;
    char path[512];
    MSFileSource* source = ResolveName(fileName, path, sizeof(path));
    return source ? source->GetFileTime(path) : 0;
}

FileSystem* MSFileSystem::GetRealFileSystem(const char*)
{
    return this;
}

void MSFileSystem::SetSpecMask(uint32)
{
    KIV_ASSERT_MSG(false, "SetSpecMask is not supported by the Win32 file system");
}

uint32 MSFileSystem::GetSpecMask()
{
    return 0;
}

void MSFileSystem::SetEventManager(FileEventManager* manager)
{
    if (!manager)
        return;
    m_events.Use(manager);
    for (uint32 i = 0; i < m_numMounts; ++i)
        m_mounts[i].m_pSource->SetEventManager(manager);
}

bool MSFileSystem::IsBusy()
{
    return m_pQueue != nullptr;
}

void MSFileSystem::Synchronize()
{
    KIV_ASSERT_MSG(m_callbackDepth == 0, "MSFileSystem::Synchronize called from inside a receiver callback");
    if (m_callbackDepth != 0)
        return;
    while (IsBusy())
    {
        Update();
        // Let the read thread run while a block is in flight.
        if (m_pQueue && m_pQueue->m_readState == READ_STATE_WAIT)
            platform::SleepMilliseconds(0);
        if (m_suspendCount > 0 && IsBusy())
            break; // nothing moves while suspended
    }
}

int MSFileSystem::CompleteRequest(FileRequest* request)
{
    Request* r = static_cast<Request*>(request);
    if (!r)
        return FileRequest::CANCELLED;
    KIV_ASSERT_MSG(m_callbackDepth == 0, "MSFileSystem::CompleteRequest called from inside a receiver callback");
    if (m_callbackDepth != 0)
        return r->m_status;
    while (r->m_status != FileRequest::COMPLETE && r->m_queued)
    {
        if (m_suspendCount > 0)
        {
            KIV_ASSERT_MSG(false, "CompleteRequest on a suspended file system");
            break;
        }
        Update();
        if (r->m_queued && m_pQueue && m_pQueue->m_readState == READ_STATE_WAIT)
            platform::SleepMilliseconds(0);
    }
    return r->m_status;
}

void MSFileSystem::BeginRequestBatch()
{
    ++m_sequence;
    if (m_sequence >= 0x1FFFFFFFu)
        m_sequence = 0;
}

void MSFileSystem::Suspend()
{
    if (m_suspendCount++ > 0)
        return;
    DebugPrintf("[MSFileSystem] Suspended!\n");
    for (MSFile* f = m_pOpenFiles; f; f = f->m_pNext)
    {
        if (f->m_handle)
            f->m_pSource->Close(f->m_handle);
        f->m_handle = 0;
    }
    for (Request* r = m_pQueue; r; r = r->m_pNext)
    {
        if (r->m_readState == READ_STATE_WAIT)
        {
            // Let the block finish, drop it, and read it again after resuming.
            uint32 n = 0;
            while (r->m_pSource->PollRead(r->m_handle, n, r->m_name) == MSFileSource::POLL_PENDING)
                platform::SleepMilliseconds(1);
            r->m_readState = READ_STATE_READ;
            if (r == m_pQueue)
                m_wrapState = WRAP_NONE;
        }
        if (r->m_pFile)
            r->m_handle = 0;
        else if (r->m_ownsHandle && r->m_handle)
        {
            r->m_pSource->Close(r->m_handle);
            r->m_handle = 0;
        }
    }
    SignalEvent();
}

bool MSFileSystem::Resume()
{
    if (m_suspendCount <= 0)
        return true;
    if (--m_suspendCount > 0)
        return true;
    DebugPrintf("[MSFileSystem] Resuming\n");
    for (MSFile* f = m_pOpenFiles; f; f = f->m_pNext)
    {
        KIV_ASSERT_MSG(f->m_handle == 0, "m_FileHandle == 0");
        f->m_handle = f->m_pSource->Open(f->m_name);
        if (!f->m_handle)
        {
            m_suspendCount = 1;
            return false;
        }
        for (Request* r = m_pQueue; r; r = r->m_pNext)
            if (r->m_pFile == f)
                r->m_handle = f->m_handle;
    }
    for (Request* r = m_pQueue; r; r = r->m_pNext)
    {
        if (r->m_ownsHandle && !r->m_handle)
        {
            r->m_handle = r->m_pSource->Open(r->m_name);
            if (!r->m_handle)
            {
                m_suspendCount = 1;
                return false;
            }
        }
    }
    SignalEvent();
    return true;
}

bool MSFileSystem::IsSuspended()
{
    return m_suspendCount > 0;
}

const void* MSFileSystem::GetBufferedData(FileRequest* request, uint32& size)
{
    Request* r = static_cast<Request*>(request);
    size = 0;
    if (!r || !m_pBuffer)
        return nullptr;
    uint32 bytes = 0;
    uint32 offset = 0;
    if (r == m_pQueue && r->m_readState != READ_STATE_PAUSED)
    {
        bytes = m_bufferBytes;
        offset = m_bufferOffset;
    }
    else if (r == m_pPausedRequest)
    {
        bytes = m_savedBufferBytes;
        offset = m_savedBufferOffset;
    }
    // Bytes the receiver asked to skip are consumed, not buffered.
    if (bytes <= r->m_pendingSkip)
        return nullptr;
    size = bytes - r->m_pendingSkip;
    return HalfOf(r) + offset + r->m_pendingSkip;
}

void MSFileSystem::PushSuspend(int kind, uint32)
{
    if (kind == SUSPEND_ORDERED)
        ++m_orderedCount;
    else if (kind == SUSPEND_FULL)
        Suspend();
}

void MSFileSystem::PopSuspend(int kind)
{
    if (kind == SUSPEND_ORDERED)
    {
        if (KIV_VERIFY(m_orderedCount > 0))
            --m_orderedCount;
    }
    else if (kind == SUSPEND_FULL)
        Resume();
}

bool MSFileSystem::IsSuspendedBy(int kind, uint32)
{
    if (kind == SUSPEND_ORDERED)
        return m_orderedCount > 0;
    if (kind == SUSPEND_FULL)
        return IsSuspended();
    return false;
}

bool MSFileSystem::GetStats(FileStats& stats)
{
    stats.Add(m_stats);
    return true;
}

uint32 MSFileSystem::GetNumActiveRequests()
{
    return m_queueLength;
}

void MSFileSystem::GetRequestInfo(uint32 index, FileRequestInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    KIV_ASSERT_MSG(index < GetNumActiveRequests(), "requestIndex < GetNumActiveRequests()");
    Request* r = m_pQueue;
    for (uint32 i = 0; r && i < index; ++i)
        r = r->m_pNext;
    if (!r || index >= m_queueLength)
    {
        std::snprintf(info.m_name, sizeof(info.m_name), "?");
        return;
    }
    std::snprintf(info.m_name, sizeof(info.m_name), "%s", r->m_name);
    info.m_size = r->m_size;
    info.m_request = r;
    info.m_isBeingRead = r == m_pQueue;
    info.m_stats = r->m_stats;
    info.m_stats.m_counters[FileStats::kBytesTotal] = r->m_stats.GetTotalBytes();
}

void MSFileSystem::ForgetFile(MSFile* file)
{
    // Requests still queued on the file end cancelled: its handle goes away.
    for (Request* r = m_pQueue; r; r = r->m_pNext)
    {
        if (r->m_pFile != file)
            continue;
        if (r->m_readState == READ_STATE_WAIT)
        {
            uint32 n = 0;
            while (r->m_pSource->PollRead(r->m_handle, n, r->m_name) == MSFileSource::POLL_PENDING)
                platform::SleepMilliseconds(1);
            r->m_readState = READ_STATE_READ;
            if (r == m_pQueue)
            {
                m_bufferBytes = 0;
                m_wrapState = WRAP_NONE;
                m_wrapBytes = 0;
            }
        }
        if (r->m_readState != READ_STATE_DONE)
        {
            r->m_cancelled = true;
            r->m_status = FileRequest::CANCELLED;
        }
        r->m_handle = 0;
        r->m_pFile = nullptr;
    }
    if (file->m_pPrev)
        file->m_pPrev->m_pNext = file->m_pNext;
    else if (m_pOpenFiles == file)
        m_pOpenFiles = file->m_pNext;
    if (file->m_pNext)
        file->m_pNext->m_pPrev = file->m_pPrev;
    file->m_pPrev = file->m_pNext = nullptr;
    SignalEvent();
}

// --- MSFile ---

MSFileSystem::MSFile::MSFile(MSFileSystem* owner, MSFileSource* source, const char* path)
    : m_pOwner(owner), m_pSource(source), m_handle(0), m_pLastRequest(nullptr), m_pPrev(nullptr), m_pNext(nullptr)
{
    std::snprintf(m_name, sizeof(m_name), "%.255s", path);
}

MSFileSystem::MSFile::~MSFile()
{
    if (m_pOwner)
        m_pOwner->ForgetFile(this);
    if (m_handle)
        m_pSource->Close(m_handle);
}

FileRequest* MSFileSystem::MSFile::RequestRead(FileReceiver* receiver, const char*, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver != nullptr, "pReceiver");
    if (!receiver || !m_pOwner)
        return nullptr;
    Request* r = m_pOwner->AllocRequest();
    if (!r)
        return nullptr;
    r->Init(m_pOwner, m_pSource, m_handle, m_name, receiver, startOffset, this);
    m_pLastRequest = r;
    return r;
}

uint32 MSFileSystem::MSFile::GetSize()
{
    return m_handle ? m_pSource->GetFileSize(m_handle, m_name) : 0;
}
} // namespace kiv
