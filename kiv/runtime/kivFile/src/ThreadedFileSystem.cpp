#include "ThreadedFileSystemInternal.h"

#include "kivFile/FileEvents.h"
#include "kivFile/FileOptions.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace kiv
{
namespace
{
// Holds the owner's lock for a scope.
class ScopedFSLock
{
public:
    explicit ScopedFSLock(ThreadedFileSystem* fs) : m_fs(fs) { m_fs->Lock(); }
    ~ScopedFSLock() { m_fs->Unlock(); }

private:
    ThreadedFileSystem* m_fs;
};
} // namespace

thread_local ThreadedFileSystem* ThreadedFileSystem::s_pBelowUpdate = nullptr;

// --- proxy request ---

ThreadedFileSystem::Request::Request()
    : m_pOwner(nullptr), m_pInner(nullptr), m_pReceiver(nullptr), m_pNext(nullptr), m_ref(0), m_status(SETUP),
      m_priority(DEFAULT_PRIORITY), m_started(false), m_finishedBelow(false), m_failedBelow(false),
      m_onActive(false), m_done(false), m_submitted(false), m_pData(nullptr), m_dataCount(0), m_pMore(nullptr), m_moreCount(0), m_requestOffset(0), m_fileSize(0),
      m_skipCarry(0)
{
}

void ThreadedFileSystem::Request::AddRef()
{
    ScopedFSLock lock(m_pOwner);
    ++m_ref;
}

void ThreadedFileSystem::Request::Release()
{
    ThreadedFileSystem* owner = m_pOwner;
    ScopedFSLock lock(owner);
    KIV_ASSERT_MSG(m_ref > 0, "m_ref > 0");
    if (m_ref <= 0)
        return;
    --m_ref;
    // Never submitted, it never finishes: the file system's reference goes too.
    if (!m_submitted && m_ref == 1)
        m_ref = 0;
    if (m_ref > 0)
        return;
    if (m_pInner)
        m_pInner->Release();
    m_pInner = nullptr;
    m_pReceiver = nullptr;
    m_status = SETUP;
    m_pNext = owner->m_pFreeList;
    owner->m_pFreeList = this;
    ++owner->m_numFree;
}

void ThreadedFileSystem::Request::SetSizeHint(uint32 hint)
{
    ScopedFSLock lock(m_pOwner);
    m_pInner->SetSizeHint(hint);
}

void ThreadedFileSystem::Request::SetSize(uint32 size)
{
    ScopedFSLock lock(m_pOwner);
    m_pInner->SetSize(size);
}

void ThreadedFileSystem::Request::SetBlockSize(uint32 blockSize)
{
    ScopedFSLock lock(m_pOwner);
    m_pInner->SetBlockSize(blockSize);
}

float ThreadedFileSystem::Request::GetFloatValue()
{
    ScopedFSLock lock(m_pOwner);
    return m_pInner->GetFloatValue();
}

void ThreadedFileSystem::Request::Submit(int priority)
{
    KIV_ASSERT_MSG(m_status == SETUP, "m_status == SETUP");
    if (m_status != SETUP)
        return;
    ScopedFSLock lock(m_pOwner);
    m_priority = priority;
    m_status = QUEUED;
    m_submitted = true;
    ThreadedFileSystem* owner = m_pOwner;
    if (priority == INTERRUPT && owner->m_inUpdate.load() > 0 && !owner->m_pReentrantRequest)
    {
        owner->m_pReentrantRequest = this;
        owner->m_reentrantPreset = true;
    }
    m_pNext = m_pOwner->m_pPending;
    m_pOwner->m_pPending = this;
    m_pInner->Submit(priority);
}

void ThreadedFileSystem::Request::Cancel()
{
    ScopedFSLock lock(m_pOwner);
    if (m_done)
        return;
    m_status = CANCELLED;
    m_pInner->Cancel();
}

// --- construction ---

ThreadedFileSystem::ThreadedFileSystem(FileSystem* below, FileEventManager* eventManager)
    : m_pBelow(below), m_pBuffer(nullptr), m_bufferWriteOffset(0), m_fillRegion(0), m_regionBytes{0, 0},
      m_heldBytes{0, 0}, m_pFilling(nullptr),
      m_pPool(nullptr), m_pFreeList(nullptr),
      m_numFree(0), m_pPending(nullptr), m_pActive(nullptr), m_numActive(0), m_pEventManager(eventManager),
      m_pExitEvent(nullptr), m_pWakeEvent(nullptr), m_pReceiver(nullptr), m_inUpdate(0),
      m_refusedBelow(false), m_lastWake(0),
      m_pReentrantRequest(nullptr), m_reentrantPreset(false), m_dataInReentrantBuffer(0), m_reentrantOffset(0),
      m_pReentrantBuffer(nullptr)
{
    KIV_ASSERT_MSG(below != nullptr, "pFileSystem");
    KIV_ASSERT_MSG(eventManager != nullptr, "pEventManager");
    Allocator* allocator = Alloc::GetDefaultAllocator();
    const uint32 tag = GetFileMemTag();
    m_pPool = static_cast<Request*>(KIV_ALLOC(allocator, sizeof(Request) * MAX_REQUESTS, tag));
    m_pActive = static_cast<Request**>(KIV_ALLOC(allocator, sizeof(Request*) * 2 * MAX_REQUESTS, tag));
    m_pBuffer = static_cast<uint8*>(KIV_ALLOC(allocator, 2 * BUFFER_SIZE, tag));
    m_pReentrantBuffer = static_cast<uint8*>(KIV_ALLOC(allocator, REENTRANT_BUFFER_SIZE, tag));
    KIV_VERIFY(m_pPool && m_pActive && m_pBuffer && m_pReentrantBuffer);
    if (m_pPool)
    {
        for (int i = MAX_REQUESTS - 1; i >= 0; --i)
        {
            Request* r = new (&m_pPool[i]) Request();
            r->m_pOwner = this;
            r->m_pNext = m_pFreeList;
            m_pFreeList = r;
            ++m_numFree;
        }
    }
    m_pReceiver = KIV_NEW(Receiver, tag, this);
    if (eventManager)
    {
        m_pExitEvent = eventManager->CreateEvent();
        m_pWakeEvent = eventManager->CreateEvent();
        if (below)
            below->SetEventManager(eventManager);
    }
}

ThreadedFileSystem::~ThreadedFileSystem()
{
    Allocator* allocator = Alloc::GetDefaultAllocator();
    // Requests the callers still hold keep their inner requests: let go of them.
    if (m_pPool)
    {
        for (int i = 0; i < MAX_REQUESTS; ++i)
        {
            if (m_pPool[i].m_pInner)
                m_pPool[i].m_pInner->Release();
            m_pPool[i].~Request();
        }
        allocator->Free(m_pPool);
    }
    if (m_pActive)
        allocator->Free(m_pActive);
    if (m_pBuffer)
        allocator->Free(m_pBuffer);
    if (m_pReentrantBuffer)
        allocator->Free(m_pReentrantBuffer);
    KIV_DELETE(m_pReceiver);
}

void ThreadedFileSystem::DestroyEvents()
{
    if (m_pExitEvent)
        m_pExitEvent->Destroy();
    if (m_pWakeEvent)
        m_pWakeEvent->Destroy();
    m_pExitEvent = m_pWakeEvent = nullptr;
}

bool ThreadedFileSystem::ThreadStep()
{
    const int wait = FileOptions::ThreadedWaitTime().Get();
    if (wait > 0)
        Sleep(uint32(wait));
    Lock();
    s_pBelowUpdate = this;
    m_pBelow->Update();
    s_pBelowUpdate = nullptr;
    Unlock();
    FileEvent* event = m_pEventManager->Wait();
    return event != m_pExitEvent;
}

// --- lists ---

ThreadedFileSystem::Request* ThreadedFileSystem::FindPending(FileRequest* inner) const
{
    for (Request* r = m_pPending; r; r = r->m_pNext)
        if (r->m_pInner == inner)
            return r;
    return nullptr;
}

void ThreadedFileSystem::RemovePending(Request* proxy)
{
    Request** link = &m_pPending;
    while (*link && *link != proxy)
        link = &(*link)->m_pNext;
    if (*link)
        *link = proxy->m_pNext;
    proxy->m_pNext = nullptr;
}

void ThreadedFileSystem::AppendActive(Request* proxy)
{
    if (proxy->m_onActive)
        return;
    if (!KIV_VERIFY(m_numActive < 2 * MAX_REQUESTS))
        return;
    m_pActive[m_numActive++] = proxy;
    proxy->m_onActive = true;
}

// --- file-system operations ---

FileRequest* ThreadedFileSystem::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver != nullptr, "pReceiver");
    KIV_ASSERT_MSG(fileName != nullptr, "pFileName");
    if (!receiver || !fileName)
        return nullptr;
    ScopedFSLock lock(this);
    KIV_ASSERT_MSG(m_pFreeList != nullptr, "Too many file requests scheduled\n Contact a programmer\n");
    if (!m_pFreeList)
        return nullptr;
    FileRequest* inner = m_pBelow->RequestRead(m_pReceiver, fileName, startOffset);
    if (!inner)
        return nullptr;
    Request* r = m_pFreeList;
    m_pFreeList = r->m_pNext;
    --m_numFree;
    r->m_pReceiver = receiver;
    r->m_pInner = inner;
    r->m_pNext = nullptr;
    r->m_ref = 2;
    r->m_priority = FileRequest::DEFAULT_PRIORITY;
    r->m_status = FileRequest::SETUP;
    r->m_started = r->m_finishedBelow = r->m_failedBelow = r->m_onActive = r->m_done = r->m_submitted = false;
    r->m_pData = r->m_pMore = nullptr;
    r->m_moreCount = 0;
    r->m_dataCount = r->m_requestOffset = r->m_fileSize = r->m_skipCarry = 0;
    r->SetUserData(0);
    return r;
}

File* ThreadedFileSystem::OpenFile(const char* fileName)
{
    ScopedFSLock lock(this);
    File* below = m_pBelow->OpenFile(fileName);
    if (!below)
        return nullptr;
    return KIV_NEW(TFile, GetFileMemTag(), this, below, fileName);
}

#define KIV_TFS_FORWARD(expr) \
    ScopedFSLock lock(this);  \
    return m_pBelow->expr

bool ThreadedFileSystem::FileExists(const char* fileName) { KIV_TFS_FORWARD(FileExists(fileName)); }
uint32 ThreadedFileSystem::GetFileSize(const char* fileName) { KIV_TFS_FORWARD(GetFileSize(fileName)); }
uint64 ThreadedFileSystem::GetFileTime(const char* fileName) { KIV_TFS_FORWARD(GetFileTime(fileName)); }
FileSystem* ThreadedFileSystem::GetRealFileSystem(const char* fileName) { KIV_TFS_FORWARD(GetRealFileSystem(fileName)); }
void ThreadedFileSystem::SetSpecMask(uint32 specMask) { KIV_TFS_FORWARD(SetSpecMask(specMask)); }
uint32 ThreadedFileSystem::GetSpecMask() { KIV_TFS_FORWARD(GetSpecMask()); }
void ThreadedFileSystem::BeginRequestBatch() { KIV_TFS_FORWARD(BeginRequestBatch()); }
void ThreadedFileSystem::Suspend() { KIV_TFS_FORWARD(Suspend()); }
bool ThreadedFileSystem::Resume() { KIV_TFS_FORWARD(Resume()); }
bool ThreadedFileSystem::IsSuspended() { KIV_TFS_FORWARD(IsSuspended()); }
void ThreadedFileSystem::PushSuspend(int kind, uint32 argument) { KIV_TFS_FORWARD(PushSuspend(kind, argument)); }
void ThreadedFileSystem::PopSuspend(int kind) { KIV_TFS_FORWARD(PopSuspend(kind)); }
bool ThreadedFileSystem::IsSuspendedBy(int kind, uint32 argument) { KIV_TFS_FORWARD(IsSuspendedBy(kind, argument)); }
bool ThreadedFileSystem::GetStats(FileStats& stats) { KIV_TFS_FORWARD(GetStats(stats)); }
uint32 ThreadedFileSystem::GetNumActiveRequests() { KIV_TFS_FORWARD(GetNumActiveRequests()); }

#undef KIV_TFS_FORWARD

void ThreadedFileSystem::GetRequestInfo(uint32 index, FileRequestInfo& info)
{
    // The reading thread may end requests between a caller's count and this
    // call: an index past the queue as it is now is answered as unknown ("?"),
    // not passed below, where it means a caller's mistake.
    ScopedFSLock lock(this);
    if (index >= m_pBelow->GetNumActiveRequests())
    {
        std::memset(&info, 0, sizeof(info));
        std::snprintf(info.m_name, sizeof(info.m_name), "?");
        return;
    }
    m_pBelow->GetRequestInfo(index, info);
}

void ThreadedFileSystem::SetEventManager(FileEventManager*)
{
}

bool ThreadedFileSystem::IsBusy()
{
    ScopedFSLock lock(this);
    for (uint32 i = 0; i < m_numActive; ++i)
        if (m_pActive[i])
            return true;
    return m_pPending != nullptr || m_pBelow->IsBusy();
}

const void* ThreadedFileSystem::GetBufferedData(FileRequest* request, uint32& size)
{
    Request* r = static_cast<Request*>(request);
    size = r && r->m_pData ? r->m_dataCount : 0;
    return size ? r->m_pData : nullptr;
}

void ThreadedFileSystem::Synchronize()
{
    KIV_ASSERT_MSG(m_inUpdate.load() == 0, "!m_inUpdate");
    if (m_inUpdate.load() != 0)
        return;
    while (IsBusy())
    {
        Update();
        // Nothing moves below a suspended file system: return rather than hang.
        if (IsSuspended())
            break;
        Sleep(10);
    }
}

// --- TFile ---

ThreadedFileSystem::TFile::TFile(ThreadedFileSystem* owner, File* below, const char* name)
    : m_pOwner(owner), m_pBelow(below)
{
    std::snprintf(m_name, sizeof(m_name), "%s", name ? name : "");
}

ThreadedFileSystem::TFile::~TFile()
{
    ScopedFSLock lock(m_pOwner);
    KIV_DELETE(m_pBelow);
}

FileRequest* ThreadedFileSystem::TFile::RequestRead(FileReceiver* receiver, const char*, uint32 startOffset)
{
    return m_pOwner->RequestRead(receiver, m_name, startOffset);
}

uint32 ThreadedFileSystem::TFile::GetSize()
{
    ScopedFSLock lock(m_pOwner);
    return m_pBelow->GetSize();
}
} // namespace kiv
