#include "kivFile/DadezArchiveFileSystem.h"

#include "ArchiveFileSystemRead.h"
#include "kivFile/FileSystemStack.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
// Archive ids of the open archives: two archives with one id could not tell
// their direct offset requests apart.
enum
{
    kMaxOpenArchives = 64,
};
int32 s_openArchiveIds[kMaxOpenArchives];
DadezArchiveFileSystem* s_openArchives[kMaxOpenArchives];
uint32 s_numOpenArchives = 0;

bool IsArchiveIdOpen(int32 id)
{
    for (uint32 i = 0; i < s_numOpenArchives; ++i)
        if (s_openArchiveIds[i] == id)
            return true;
    return false;
}

// By the archive, not its id: an index may carry any id, -1 (the "not open"
// mark) included, and its entry must go all the same.
void ReleaseArchive(const DadezArchiveFileSystem* archive)
{
    for (uint32 i = 0; i < s_numOpenArchives; ++i)
    {
        if (s_openArchives[i] == archive)
        {
            --s_numOpenArchives;
            s_openArchiveIds[i] = s_openArchiveIds[s_numOpenArchives];
            s_openArchives[i] = s_openArchives[s_numOpenArchives];
            return;
        }
    }
}

// Holds the file-system lock for a scope.
struct ScopedFileSystemLock
{
    ScopedFileSystemLock() { LockFileSystem(); }
    ~ScopedFileSystemLock() { UnlockFileSystem(); }
};
} // namespace

DadezArchiveFileSystem::DadezArchiveFileSystem(FileSystem* below)
    : ArchiveFileSystemBase(below), m_specMask(1), m_numParts(0), m_pIndex(nullptr), m_pRecords(nullptr),
      m_numRecords(0), m_archivesSuspended(0), m_archiveId(-1)
{
    std::memset(m_parts, 0, sizeof(m_parts));
    m_configName[0] = 0;
}

DadezArchiveFileSystem::~DadezArchiveFileSystem()
{
    Close();
}

void DadezArchiveFileSystem::Close()
{
    if (m_pIndex)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pIndex);
    m_pIndex = nullptr;
    m_pRecords = nullptr;
    m_numRecords = 0;
    for (uint32 i = 0; i < kDadezMaxParts; ++i)
    {
        KIV_DELETE(m_parts[i]);
        m_parts[i] = nullptr;
    }
    m_numParts = 0;
    ReleaseArchive(this);
    m_archiveId = -1;
}

bool DadezArchiveFileSystem::GetOpenPartSize(uint32 archiveId, uint32 part, uint32& size)
{
    for (uint32 i = 0; i < s_numOpenArchives; ++i)
    {
        const DadezArchiveFileSystem* archive = s_openArchives[i];
        if ((uint32(archive->m_archiveId) & 0x7F) != archiveId)
            continue;
        size = part < archive->m_numParts && archive->m_parts[part] ? archive->m_parts[part]->GetSize() : 0;
        return true;
    }
    size = 0;
    return false;
}

bool DadezArchiveFileSystem::ReadIndex(File* part0, const char* indexName, void* dest, uint32 size)
{
    ArchiveIndexReceiver receiver(dest, size);
    FileRequest* request = part0->RequestRead(&receiver, indexName, 0);
    if (!request)
        return false;
    request->SetSize(size);
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    request->Release();
    m_pNext->Synchronize();
    return receiver.IsComplete();
}

bool DadezArchiveFileSystem::OpenArchive(const char* name)
{
    ScopedFileSystemLock lock;
    const uint32 log = GetArchiveLogId();
    KIV_ASSERT_MSG(!IsOpen(), "!m_isOpen");
    if (IsOpen())
        return false;
    TraceLogPrintf(log, "Opening dadez archive %s\n", name);

    char indexName[300];
    const size_t len = std::strlen(name);
    if (len < 4 || len + 7 > sizeof(indexName))
    {
        TraceLogPrintf(log, "DadezArchive name %s is not an archive name", name);
        return false;
    }
    std::snprintf(indexName, sizeof(indexName), "%s.dadez", name);
    if (!m_pNext->FileExists(indexName))
        return false;
    TraceLogPrintf(log, " + file found\n");

    File* part0 = m_pNext->OpenFile(indexName);
    if (!part0)
        return false;
    const uint32 indexFileSize = part0->GetSize();
    DadezHeader header;
    std::memset(&header, 0, sizeof(header));
    if (indexFileSize < sizeof(header) || !ReadIndex(part0, indexName, &header, sizeof(header)))
    {
        TraceLogPrintf(log, "DadezArchive header mismatch in %s!", indexName);
        KIV_DELETE(part0);
        return false;
    }
    if (!CheckDadezHeader(header, indexFileSize, indexName))
    {
        KIV_DELETE(part0);
        return false;
    }
    const bool idTaken = IsArchiveIdOpen(int32(header.m_dlcIndex));
    KIV_ASSERT_MSG(!idTaken, "g_existingArchives.find(m_dlcIndex) == g_existingArchives.end()");
    if (idTaken || s_numOpenArchives >= kMaxOpenArchives)
    {
        TraceLogPrintf(log, "DadezArchive %s: archive id %u is already open", name, header.m_dlcIndex);
        KIV_DELETE(part0);
        return false;
    }
    TraceLogPrintf(log, " + numRecords = %d, dlcIndex = %d\n", int(header.m_numRecords), int(header.m_dlcIndex));
    TraceLogPrintf(log, " + opened archive\n");

    const uint32 indexSize = uint32(sizeof(DadezHeader) + sizeof(DadezRecord) * header.m_numRecords);
    uint8* index = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), indexSize, GetFileMemTag()));
    if (!index || !ReadIndex(part0, indexName, index, indexSize))
    {
        TraceLogPrintf(log, "DadezArchive %s: the index could not be read", indexName);
        if (index)
            KIV_FREE(Alloc::GetDefaultAllocator(), index);
        KIV_DELETE(part0);
        return false;
    }

    File* parts[kDadezMaxParts] = {};
    uint32 partSizes[kDadezMaxParts] = {};
    parts[0] = part0;
    partSizes[0] = indexFileSize;
    bool ok = true;
    if (header.m_numParts > 1)
    {
        KIV_ASSERT_MSG(!std::strcmp(name + len - 4, ".000"), "!strcmp(pArchiveFileName + len - 4, \".000\")");
        for (uint32 i = 1; i < header.m_numParts && ok; ++i)
        {
            char partName[300];
            std::snprintf(partName, sizeof(partName), "%.*s%03u.dadez", int(len - 3), name, i);
            if (!m_pNext->FileExists(partName) || !(parts[i] = m_pNext->OpenFile(partName)))
            {
                TraceLogPrintf(log, "DadezArchive %s: part %s is missing (%u parts expected)", name, partName,
                               header.m_numParts);
                ok = false;
                break;
            }
            partSizes[i] = parts[i]->GetSize();
        }
    }
    const DadezRecord* records = reinterpret_cast<const DadezRecord*>(index + sizeof(DadezHeader));
    ok = ok && CheckDadezRecords(records, header.m_numRecords, partSizes, header.m_numParts, name);
    if (!ok)
    {
        for (uint32 i = 0; i < kDadezMaxParts; ++i)
            KIV_DELETE(parts[i]);
        KIV_FREE(Alloc::GetDefaultAllocator(), index);
        return false;
    }

    std::memcpy(m_parts, parts, sizeof(m_parts));
    m_numParts = header.m_numParts;
    m_pIndex = index;
    m_pRecords = records;
    m_numRecords = header.m_numRecords;
    m_archiveId = int32(header.m_dlcIndex);
    s_openArchiveIds[s_numOpenArchives] = m_archiveId;
    s_openArchives[s_numOpenArchives++] = this;
    std::memcpy(m_configName, header.m_configName, sizeof(m_configName));
    m_configName[sizeof(m_configName) - 1] = 0;
    TraceLogPrintf(log, " + read directory\n");
    return true;
}

const char* DadezArchiveFileSystem::GetArchiveInfo()
{
    return IsOpen() ? m_configName : nullptr;
}

const DadezRecord* DadezArchiveFileSystem::FindRecord(const char* fileName) const
{
    if (!m_pRecords)
        return nullptr;
    const ArchiveLookup found = FindArchiveVariant(m_pRecords, m_numRecords, ArchiveNameHash(fileName), m_specMask);
    return found.m_index < 0 ? nullptr : &m_pRecords[found.m_index];
}

bool DadezArchiveFileSystem::FileExists(const char* fileName)
{
    if (m_archivesSuspended > 0)
        return m_pNext->FileExists(fileName);
    if (DadezDirectOffsetRequest::IsDirect(fileName))
    {
        const DadezDirectOffsetRequest* req = reinterpret_cast<const DadezDirectOffsetRequest*>(fileName);
        return IsOpen() && req->m_magic == DadezDirectOffsetRequest::kMagic &&
               DadezLocation::GetArchiveId(req->m_location) == (uint32(m_archiveId) & 0x7F);
    }
    return FindRecord(fileName) != nullptr;
}

uint32 DadezArchiveFileSystem::GetFileSize(const char* fileName)
{
    if (m_archivesSuspended > 0)
        return m_pNext->GetFileSize(fileName);
    const DadezRecord* record = FindRecord(fileName);
    return record ? record->m_size : 0;
}

File* DadezArchiveFileSystem::OpenFile(const char* fileName)
{
    if (m_archivesSuspended > 0)
        return m_pNext->OpenFile(fileName);
    NoteAccess(fileName);
    const DadezRecord* record = FindRecord(fileName);
    if (!record)
        return nullptr;
    TraceLogPrintf(GetArchiveLogId(), "Opening archive file %s\n", fileName);
    return KIV_NEW(DadezArchiveFile, GetFileMemTag(), this, record);
}

FileRequest* DadezArchiveFileSystem::ReadRecord(FileReceiver* receiver, const char* fileName, uint32 part,
                                                uint32 partOffset, uint32 size)
{
    KIV_ASSERT_MSG(part < m_numParts, "index < m_pArchiveFiles.size()");
    if (part >= m_numParts)
        return nullptr;
    return RequestArchiveRead(m_parts[part], part, receiver, fileName, partOffset, size);
}

FileRequest* DadezArchiveFileSystem::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver, "pReceiver");
    KIV_ASSERT_MSG(fileName, "pFileName");
    if (!receiver || !fileName)
        return nullptr;
    if (m_archivesSuspended > 0 && !DadezDirectOffsetRequest::IsDirect(fileName) && m_pNext->GetFileSize(fileName) != 0)
        return m_pNext->RequestRead(receiver, fileName, startOffset);

    if (DadezDirectOffsetRequest::IsDirect(fileName))
    {
        const DadezDirectOffsetRequest* req = reinterpret_cast<const DadezDirectOffsetRequest*>(fileName);
        KIV_ASSERT_MSG(req->m_magic == DadezDirectOffsetRequest::kMagic,
                       "pReq->magic == DadezDirectOffsetRequest::kMagic");
        if (req->m_magic != DadezDirectOffsetRequest::kMagic)
            return nullptr;
        const uint32 id = DadezLocation::GetArchiveId(req->m_location);
        if (!IsOpen() || id != (uint32(m_archiveId) & 0x7F))
        {
            // The location comes from a resource file's archive record: a damaged
            // record fails this read (and so its load) rather than the program.
            TraceLogPrintf(GetArchiveLogId(), "Dadez read request doesn't belong to this archive (was %d, expected %d)\n",
                           int(id), int(m_archiveId));
            return nullptr;
        }
        // Direct requests come from the section loader's own records: checked like the index.
        const uint32 part = DadezLocation::GetPart(req->m_location);
        const uint64 end = uint64(DadezLocation::GetOffset(req->m_location)) + req->m_size;
        KIV_ASSERT_MSG(part < m_numParts, "index < m_pArchiveFiles.size()");
        if (part >= m_numParts || end > m_parts[part]->GetSize() || startOffset > req->m_size)
        {
            TraceLogPrintf(GetArchiveLogId(), "Dadez direct read (part %u, %u bytes at %u + %u) lies outside the archive",
                           part, req->m_size, DadezLocation::GetOffset(req->m_location), startOffset);
            return nullptr;
        }
        return ReadRecord(receiver, "<direct>", part, DadezLocation::GetOffset(req->m_location) + startOffset,
                          req->m_size - startOffset);
    }

    NoteAccess(fileName);
    const DadezRecord* record = FindRecord(fileName);
    if (!record)
    {
        FatalError("Can't open file %s\n", fileName);
        return nullptr;
    }
    KIV_ASSERT_MSG(startOffset < record->m_size || startOffset == 0, "startOffset < pRecord->size");
    if (startOffset >= record->m_size && startOffset != 0)
        return nullptr;
    const uint32 start = startOffset < record->m_size ? startOffset : record->m_size;
    return ReadRecord(receiver, fileName, DadezLocation::GetPart(record->m_location),
                      DadezLocation::GetOffset(record->m_location) + start, record->m_size - start);
}

void DadezArchiveFileSystem::SetSpecMask(uint32 specMask)
{
    KIV_ASSERT_MSG(specMask != 0, "specMask != 0");
    if (specMask != 0)
        m_specMask = specMask;
}

void DadezArchiveFileSystem::PushSuspend(int kind, uint32 argument)
{
    if (kind == SUSPEND_ARCHIVES)
        ++m_archivesSuspended;
    m_pNext->PushSuspend(kind, argument);
}

void DadezArchiveFileSystem::PopSuspend(int kind)
{
    if (kind == SUSPEND_ARCHIVES && m_archivesSuspended > 0)
        --m_archivesSuspended;
    m_pNext->PopSuspend(kind);
}

bool DadezArchiveFileSystem::IsSuspendedBy(int kind, uint32 argument)
{
    if (kind == SUSPEND_ARCHIVES)
        return m_archivesSuspended > 0;
    return m_pNext->IsSuspendedBy(kind, argument);
}

void DadezArchiveFileSystem::NoteAccess(const char* fileName)
{
    RecordArchiveAccess(fileName, m_configName);
}

FileRequest* DadezArchiveFile::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver, "pReceiver");
    KIV_ASSERT_MSG(startOffset < m_pRecord->m_size || startOffset == 0, "startOffset < pRecord->size");
    if (!receiver || (startOffset >= m_pRecord->m_size && startOffset != 0))
        return nullptr;
    return m_pArchive->ReadRecord(receiver, fileName ? fileName : "", DadezLocation::GetPart(m_pRecord->m_location),
                                  DadezLocation::GetOffset(m_pRecord->m_location) + startOffset,
                                  m_pRecord->m_size - startOffset);
}
} // namespace kiv
