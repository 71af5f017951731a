#include "kivFile/MultiFileSystem.h"

#include "kivFile/FileRegistrations.h"
#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
class ScopedStackLock
{
public:
    ScopedStackLock() { LockFileSystem(); }
    ~ScopedStackLock() { UnlockFileSystem(); }
};
} // namespace

MultiFileSystem::MultiFileSystem() : m_numSystems(0), m_pRequests(nullptr), m_numRequests(0), m_maxRequests(0)
{
    std::memset(m_systems, 0, sizeof(m_systems));
    m_maxRequests = 256;
    m_pRequests = static_cast<MapEntry*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(MapEntry) * m_maxRequests, GetFileMemTag()));
    if (!KIV_VERIFY(m_pRequests != nullptr))
        m_maxRequests = 0;
}

MultiFileSystem::~MultiFileSystem()
{
    for (uint32 i = 0; i < m_numRequests; ++i)
        m_pRequests[i].m_pRequest->Release();
    if (m_pRequests)
        Alloc::GetDefaultAllocator()->Free(m_pRequests);
}

bool MultiFileSystem::InsertEntry(FileSystem* fileSystem, bool promote, bool atFront)
{
    KIV_ASSERT_MSG(fileSystem != nullptr, "aFileSystem != 0");
    KIV_ASSERT_MSG(m_numSystems < MAX_SYSTEMS - 1, "m_NumSystems < (MAX_SYSTEMS - 1)");
    if (!fileSystem || m_numSystems >= MAX_SYSTEMS - 1)
        return false;
    uint32 index = m_numSystems;
    if (atFront)
    {
        std::memmove(&m_systems[1], &m_systems[0], sizeof(Entry) * m_numSystems);
        index = 0;
    }
    Entry& e = m_systems[index];
    e.m_pFileSystem = fileSystem;
    std::snprintf(e.m_name, sizeof(e.m_name), "Unnamed");
    e.m_promote = promote;
    ++m_numSystems;
    return true;
}

bool MultiFileSystem::Add(FileSystem* fileSystem, bool promote, bool atFront)
{
    ScopedStackLock lock;
    return InsertEntry(fileSystem, promote, atFront);
}

void MultiFileSystem::Remove(FileSystem* fileSystem)
{
    ScopedStackLock lock;
    KIV_ASSERT_MSG(m_numSystems != 0, "m_NumSystems");
    for (uint32 i = 0; i < m_numSystems; ++i)
    {
        if (m_systems[i].m_pFileSystem == fileSystem)
        {
            std::memmove(&m_systems[i], &m_systems[i + 1], sizeof(Entry) * (m_numSystems - i - 1));
            --m_numSystems;
            return;
        }
    }
}

void MultiFileSystem::SetName(FileSystem* fileSystem, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    for (uint32 i = 0; i < m_numSystems; ++i)
        if (m_systems[i].m_pFileSystem == fileSystem)
            std::snprintf(m_systems[i].m_name, sizeof(m_systems[i].m_name), "%.31s", text);
}

FileSystem* MultiFileSystem::FindSystem(const char* fileName)
{
    KIV_ASSERT_MSG(m_numSystems != 0, "m_NumSystems");
    if (m_numSystems == 0 || !fileName)
        return nullptr;
    for (uint32 i = 0; i < m_numSystems; ++i)
    {
        FileSystem* fs = m_systems[i].m_pFileSystem;
        if (!fs->FileExists(fileName))
            continue;
        if (IsSuspendedBy(SUSPEND_ARCHIVES, 0))
            TraceLogPrintf(FileTraceLogs::MultiFileSystem().GetIndex(), "Accessing '%s' \n", fileName);
        else
            TraceLogPrintf(FileTraceLogs::MultiFileSystem().GetIndex(), "Accessing '%s' in '%s'\n", fileName, m_systems[i].m_name);
        if (i > 0 && m_systems[i].m_promote)
        {
            Entry moved = m_systems[i];
            std::memmove(&m_systems[1], &m_systems[0], sizeof(Entry) * i);
            m_systems[0] = moved;
        }
        return fs;
    }
    return m_systems[0].m_pFileSystem;
}

uint32 MultiFileSystem::FindRequest(FileRequest* request) const
{
    uint32 lo = 0, hi = m_numRequests;
    while (lo < hi)
    {
        const uint32 mid = (lo + hi) / 2;
        if (uintptr_t(m_pRequests[mid].m_pRequest) < uintptr_t(request))
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < m_numRequests && m_pRequests[lo].m_pRequest == request) ? lo : m_numRequests;
}

FileRequest* MultiFileSystem::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver != nullptr, "pReceiver");
    KIV_ASSERT_MSG(fileName != nullptr, "pFileName");
    if (!receiver || !fileName)
        return nullptr;
    FileSystem* member = FindSystem(fileName);
    if (!member)
        return nullptr;
    FileRequest* request = member->RequestRead(receiver, fileName, startOffset);
    if (!request)
        return request;
    if (m_numRequests == m_maxRequests)
    {
        const uint32 newMax = m_maxRequests ? m_maxRequests * 2 : 256;
        MapEntry* grown = static_cast<MapEntry*>(
            KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(MapEntry) * newMax, GetFileMemTag()));
        if (!KIV_VERIFY(grown != nullptr))
            return request; // served, just not tracked for GetBufferedData
        if (m_pRequests)
        {
            std::memcpy(grown, m_pRequests, sizeof(MapEntry) * m_numRequests);
            Alloc::GetDefaultAllocator()->Free(m_pRequests);
        }
        m_pRequests = grown;
        m_maxRequests = newMax;
    }
    uint32 at = 0;
    while (at < m_numRequests && uintptr_t(m_pRequests[at].m_pRequest) < uintptr_t(request))
        ++at;
    std::memmove(&m_pRequests[at + 1], &m_pRequests[at], sizeof(MapEntry) * (m_numRequests - at));
    m_pRequests[at].m_pRequest = request;
    m_pRequests[at].m_pMember = member;
    ++m_numRequests;
    request->AddRef();
    return request;
}

File* MultiFileSystem::OpenFile(const char* fileName)
{
    FileSystem* member = FindSystem(fileName);
    return member ? member->OpenFile(fileName) : nullptr;
}

bool MultiFileSystem::FileExists(const char* fileName)
{
    for (uint32 i = 0; i < m_numSystems; ++i)
        if (m_systems[i].m_pFileSystem->FileExists(fileName))
            return true;
    return false;
}

uint32 MultiFileSystem::GetFileSize(const char* fileName)
{
    FileSystem* member = FindSystem(fileName);
    return member ? member->GetFileSize(fileName) : 0;
}

uint64 MultiFileSystem::GetFileTime(const char* fileName)
{
    FileSystem* member = FindSystem(fileName);
    return member ? member->GetFileTime(fileName) : 0;
}

FileSystem* MultiFileSystem::GetRealFileSystem(const char* fileName)
{
    FileSystem* member = FindSystem(fileName);
    return member ? member->GetRealFileSystem(fileName) : nullptr;
}

#define KIV_MFS_EACH(call)                     \
    for (uint32 i = 0; i < m_numSystems; ++i)  \
    m_systems[i].m_pFileSystem->call

void MultiFileSystem::SetSpecMask(uint32 specMask) { KIV_MFS_EACH(SetSpecMask(specMask)); }
void MultiFileSystem::SetEventManager(FileEventManager* manager) { KIV_MFS_EACH(SetEventManager(manager)); }
void MultiFileSystem::BeginRequestBatch() { KIV_MFS_EACH(BeginRequestBatch()); }
void MultiFileSystem::Suspend() { KIV_MFS_EACH(Suspend()); }
void MultiFileSystem::PushSuspend(int kind, uint32 argument) { KIV_MFS_EACH(PushSuspend(kind, argument)); }
void MultiFileSystem::PopSuspend(int kind) { KIV_MFS_EACH(PopSuspend(kind)); }

#undef KIV_MFS_EACH

void MultiFileSystem::Synchronize()
{
    for (uint32 i = 0; i < m_numSystems; ++i)
        m_systems[i].m_pFileSystem->Synchronize();
    Sweep();
}

uint32 MultiFileSystem::GetSpecMask()
{
    return m_numSystems ? m_systems[0].m_pFileSystem->GetSpecMask() : 0xFFFFFFFFu;
}

bool MultiFileSystem::IsBusy()
{
    for (uint32 i = 0; i < m_numSystems; ++i)
        if (m_systems[i].m_pFileSystem->IsBusy())
            return true;
    return false;
}

bool MultiFileSystem::IsSuspended()
{
    for (uint32 i = 0; i < m_numSystems; ++i)
        if (m_systems[i].m_pFileSystem->IsSuspended())
            return true;
    return false;
}

bool MultiFileSystem::IsSuspendedBy(int kind, uint32 argument)
{
    for (uint32 i = 0; i < m_numSystems; ++i)
        if (m_systems[i].m_pFileSystem->IsSuspendedBy(kind, argument))
            return true;
    return false;
}

bool MultiFileSystem::Resume()
{
    bool all = true;
    for (uint32 i = 0; i < m_numSystems; ++i)
        all = m_systems[i].m_pFileSystem->Resume() && all;
    return all;
}

void MultiFileSystem::Sweep()
{
    uint32 write = 0;
    for (uint32 i = 0; i < m_numRequests; ++i)
    {
        FileRequest* r = m_pRequests[i].m_pRequest;
        const int status = r->GetStatus();
        if (status == FileRequest::COMPLETE || status == FileRequest::CANCELLED)
            r->Release();
        else
            m_pRequests[write++] = m_pRequests[i];
    }
    m_numRequests = write;
}

void MultiFileSystem::Update()
{
    for (uint32 i = 0; i < m_numSystems; ++i)
        m_systems[i].m_pFileSystem->Update();
    Sweep();
}

int MultiFileSystem::CompleteRequest(FileRequest* request)
{
    if (!request)
        return FileRequest::CANCELLED;
    const uint32 index = FindRequest(request);
    if (index < m_numRequests)
    {
        // The member that serves it knows when it is finished.
        const int status = m_pRequests[index].m_pMember->CompleteRequest(request);
        Sweep();
        return status;
    }
    while (request->GetStatus() != FileRequest::COMPLETE && request->GetStatus() != FileRequest::CANCELLED &&
           request->GetStatus() != FileRequest::SETUP)
    {
        for (uint32 i = 0; i < m_numSystems; ++i)
            m_systems[i].m_pFileSystem->Update();
    }
    Sweep();
    return request->GetStatus();
}

const void* MultiFileSystem::GetBufferedData(FileRequest* request, uint32& size)
{
    size = 0;
    const uint32 index = FindRequest(request);
    if (index >= m_numRequests)
        return nullptr;
    return m_pRequests[index].m_pMember->GetBufferedData(request, size);
}

bool MultiFileSystem::GetStats(FileStats& stats)
{
    bool any = false;
    for (uint32 i = 0; i < m_numSystems; ++i)
        any = m_systems[i].m_pFileSystem->GetStats(stats) || any;
    return any;
}

uint32 MultiFileSystem::GetNumActiveRequests()
{
    uint32 total = 0;
    for (uint32 i = 0; i < m_numSystems; ++i)
        total += m_systems[i].m_pFileSystem->GetNumActiveRequests();
    return total;
}

void MultiFileSystem::GetRequestInfo(uint32 index, FileRequestInfo& info)
{
    KIV_ASSERT_MSG(index < GetNumActiveRequests(), "requestIndex < GetNumActiveRequests()");
    for (uint32 i = 0; i < m_numSystems; ++i)
    {
        const uint32 share = m_systems[i].m_pFileSystem->GetNumActiveRequests();
        if (index < share)
        {
            m_systems[i].m_pFileSystem->GetRequestInfo(index, info);
            return;
        }
        index -= share;
    }
    std::memset(&info, 0, sizeof(info));
    std::snprintf(info.m_name, sizeof(info.m_name), "?");
}
} // namespace kiv
