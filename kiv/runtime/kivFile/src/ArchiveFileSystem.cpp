#include "kivFile/ArchiveFileSystem.h"

#include "ArchiveFileSystemRead.h"
#include "kivFile/DadezArchiveFileSystem.h"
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
enum
{
    kLongHeaderSize = 72,
    kMaxFiles = 0x4000000, // keeps the index size far below 4 GiB
};

bool ReadSync(FileSystem* below, File* file, const char* name, void* dest, uint32 size)
{
    ArchiveIndexReceiver receiver(dest, size);
    FileRequest* request = file->RequestRead(&receiver, name, 0);
    if (!request)
        return false;
    request->SetSize(size);
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    request->Release();
    below->Synchronize();
    return receiver.IsComplete();
}

uint32 ReadU32(const uint8* p)
{
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}
} // namespace

ArchiveFileSystem::ArchiveFileSystem(FileSystem* below)
    : ArchiveFileSystemBase(below), m_specMask(1), m_numParts(0), m_pIndex(nullptr), m_pHashes(nullptr),
      m_pRecords(nullptr), m_numFiles(0), m_archivesSuspended(0)
{
    std::memset(m_parts, 0, sizeof(m_parts));
    m_configName[0] = 0;
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    Close();
}

void ArchiveFileSystem::Close()
{
    if (m_pIndex)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pIndex);
    m_pIndex = nullptr;
    m_pHashes = nullptr;
    m_pRecords = nullptr;
    m_numFiles = 0;
    for (uint32 i = 0; i < kMaxParts; ++i)
    {
        KIV_DELETE(m_parts[i]);
        m_parts[i] = nullptr;
    }
    m_numParts = 0;
}

bool ArchiveFileSystem::OpenArchive(const char* name)
{
    LockFileSystem();
    const uint32 log = GetArchiveLogId();
    TraceLogPrintf(log, "Opening distributed archive %s...\n", name);
    KIV_ASSERT_MSG(!m_pNext->IsSuspended(), "!m_pNext->IsSuspended()");

    char base[260];
    std::snprintf(base, sizeof(base), "%s", name);
    char* dot = std::strrchr(base, '.');
    if (dot && dot != base)
        *dot = 0;
    char partName[280];
    std::snprintf(partName, sizeof(partName), "%s.000", base);

    bool ok = !m_pIndex && m_pNext->FileExists(partName);
    File* part0 = ok ? m_pNext->OpenFile(partName) : nullptr;
    const uint32 part0Size = part0 ? part0->GetSize() : 0;
    uint8 head[kLongHeaderSize] = {};
    uint32 headerSize = 4;
    uint32 numFiles = 0;
    if (!part0 || part0Size < 4 || !ReadSync(m_pNext, part0, partName, head, part0Size < 72 ? 4 : 72))
    {
        TraceLogPrintf(log, "Unable to open bigfile: %s", partName);
        ok = false;
    }
    else if (ReadU32(head) == 0)
    {
        // Long header: platform name, then the count.
        headerSize = kLongHeaderSize;
        if (part0Size < kLongHeaderSize || !((head[4] == 'p' && head[5] == 'c') || (head[4] == 'P' && head[5] == 'C')))
        {
            KIV_ASSERT_MSG(false, "Not a Pc Bigfile");
            TraceLogPrintf(log, "Bigfile %s: Not a Pc Bigfile", partName);
            ok = false;
        }
        std::memcpy(m_configName, head + 4, 63);
        m_configName[63] = 0;
        numFiles = ReadU32(head + 68);
    }
    else
        numFiles = ReadU32(head);

    const uint64 indexSize = uint64(headerSize) + 20ull * numFiles;
    if (ok && (numFiles > kMaxFiles || indexSize > part0Size))
    {
        TraceLogPrintf(log, "Bigfile %s: index of %u files is truncated (file has %u bytes)", partName, numFiles,
                       part0Size);
        ok = false;
    }
    uint8* index = nullptr;
    if (ok)
    {
        TraceLogPrintf(log, "Num of files in big file %d\n", int(numFiles));
        index = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), uint32(indexSize), GetFileMemTag()));
        ok = index && ReadSync(m_pNext, part0, partName, index, uint32(indexSize));
        if (!ok)
            TraceLogPrintf(log, "Bigfile %s: the index could not be read", partName);
    }

    File* parts[kMaxParts] = {part0};
    uint32 partSizes[kMaxParts] = {part0Size};
    uint32 numParts = 1;
    const uint32* hashes = index ? reinterpret_cast<const uint32*>(index + headerSize) : nullptr;
    const BigfileRecord* records = index ? reinterpret_cast<const BigfileRecord*>(index + headerSize + 4 * numFiles) : nullptr;
    if (ok)
    {
        uint64 largest = 0;
        for (uint32 i = 0; i < numFiles; ++i)
        {
            const uint64 end = uint64(records[i].m_sector) * kArchiveSectorSize + records[i].m_size;
            if (end > largest)
                largest = end;
        }
        // Parts needed to hold every record's end (at least the index's own part).
        const uint64 needed = (largest + kBigfilePartSize - 1) / kBigfilePartSize;
        numParts = needed > 1 ? uint32(needed) : 1;
        if (numParts > kMaxParts)
        {
            TraceLogPrintf(log, "Bigfile %s: records reach part %u (at most %d)", partName, numParts - 1, int(kMaxParts));
            ok = false;
        }
        for (uint32 i = 1; ok && i < numParts; ++i)
        {
            std::snprintf(partName, sizeof(partName), "%s.%03u", base, i);
            parts[i] = m_pNext->FileExists(partName) ? m_pNext->OpenFile(partName) : nullptr;
            if (!parts[i])
            {
                TraceLogPrintf(log, "Unable to open bigfile: %s", partName);
                ok = false;
                break;
            }
            partSizes[i] = parts[i]->GetSize();
        }
        // The last part must reach the end of the furthest record. (The
        // original bound, (largest + 0x7FEFFFFF) mod 0x7FF00000, is one byte
        // short of that end; the exact end is checked.)
        const uint64 lastNeeded = largest - uint64(numParts - 1) * kBigfilePartSize;
        bool largeEnough = true;
        if (ok && largest > 0 && partSizes[numParts - 1] < lastNeeded)
        {
            TraceLogPrintf(log, "Archive %s isn't large enough! (should be at least %d bytes)", name, int(lastNeeded));
            largeEnough = false;
        }
        ok = ok && CheckBigfileRecords(hashes, records, numFiles, partSizes, numParts, name) && largeEnough;
    }
    if (!ok)
    {
        for (uint32 i = 0; i < kMaxParts; ++i)
            KIV_DELETE(parts[i]);
        if (index)
            KIV_FREE(Alloc::GetDefaultAllocator(), index);
        m_configName[0] = 0;
        UnlockFileSystem();
        return false;
    }
    std::memcpy(m_parts, parts, sizeof(parts));
    m_numParts = numParts;
    m_pIndex = index;
    m_pHashes = hashes;
    m_pRecords = records;
    m_numFiles = numFiles;
    UnlockFileSystem();
    return true;
}

const char* ArchiveFileSystem::GetArchiveInfo()
{
    return m_pIndex ? m_configName : nullptr;
}

const BigfileRecord* ArchiveFileSystem::FindRecord(const char* fileName) const
{
    if (!m_pIndex)
        return nullptr;
    const ArchiveLookup found = FindArchiveVariant(m_pHashes, m_pRecords, m_numFiles, ArchiveNameHash(fileName), m_specMask);
    if (!found.m_hashFound)
        TraceLogPrintf(GetArchiveLogId(), "* Archived file '%s' NOT found *\n", fileName);
    else
        KIV_ASSERT_MSG(found.m_index >= 0, "Archived file has no variant for the specialisation mask");
    return found.m_index < 0 ? nullptr : &m_pRecords[found.m_index];
}

bool ArchiveFileSystem::FileExists(const char* fileName)
{
    if (m_archivesSuspended > 0)
        return m_pNext->FileExists(fileName);
    return FindRecord(fileName) != nullptr;
}

uint32 ArchiveFileSystem::GetFileSize(const char* fileName)
{
    if (m_archivesSuspended > 0)
        return m_pNext->GetFileSize(fileName);
    const BigfileRecord* record = FindRecord(fileName);
    return record ? record->m_size : 0;
}

File* ArchiveFileSystem::OpenFile(const char* fileName)
{
    if (m_archivesSuspended > 0)
        return m_pNext->OpenFile(fileName);
    RecordArchiveAccess(fileName, m_configName);
    const BigfileRecord* record = FindRecord(fileName);
    return record ? KIV_NEW(ArchiveFile, GetFileMemTag(), this, record) : nullptr;
}

FileRequest* ArchiveFileSystem::ReadRecord(FileReceiver* receiver, const char* fileName, const BigfileRecord* record,
                                           uint32 startOffset)
{
    KIV_ASSERT_MSG(startOffset < record->m_size || startOffset == 0, "startOffset < pRecord->size");
    if (startOffset >= record->m_size && startOffset != 0)
        return nullptr;
    const uint64 offset = uint64(record->m_sector) * kArchiveSectorSize + startOffset;
    const uint32 part = BigfilePart(offset - startOffset);
    if (part >= m_numParts)
        return nullptr;
    FileRequest* request = RequestArchiveRead(m_parts[part], part, receiver, fileName,
                                              BigfilePosition(offset - startOffset) + startOffset,
                                              record->m_size - startOffset);
    if (request)
        request->SetSizeHint(record->m_sizeHint);
    return request;
}

FileRequest* ArchiveFileSystem::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver, "pReceiver");
    KIV_ASSERT_MSG(fileName, "pFileName");
    if (!receiver || !fileName)
        return nullptr;
    if (m_archivesSuspended > 0 && m_pNext->GetFileSize(fileName) != 0)
        return m_pNext->RequestRead(receiver, fileName, startOffset);
    RecordArchiveAccess(fileName, m_configName);
    const BigfileRecord* record = FindRecord(fileName);
    if (!record)
    {
        FatalError("Can't open file %s\n", fileName);
        return nullptr;
    }
    return ReadRecord(receiver, fileName, record, startOffset);
}

void ArchiveFileSystem::SetSpecMask(uint32 specMask)
{
    KIV_ASSERT_MSG(specMask != 0, "specMask != 0");
    if (specMask != 0)
        m_specMask = specMask;
}

void ArchiveFileSystem::PushSuspend(int kind, uint32 argument)
{
    if (kind == SUSPEND_ARCHIVES)
        ++m_archivesSuspended;
    m_pNext->PushSuspend(kind, argument);
}

void ArchiveFileSystem::PopSuspend(int kind)
{
    if (kind == SUSPEND_ARCHIVES && m_archivesSuspended > 0)
        --m_archivesSuspended;
    m_pNext->PopSuspend(kind);
}

bool ArchiveFileSystem::IsSuspendedBy(int kind, uint32 argument)
{
    if (kind == SUSPEND_ARCHIVES)
        return m_archivesSuspended > 0;
    return m_pNext->IsSuspendedBy(kind, argument);
}

FileRequest* ArchiveFile::RequestRead(FileReceiver* receiver, const char* fileName, uint32 startOffset)
{
    KIV_ASSERT_MSG(receiver, "pReceiver");
    if (!receiver)
        return nullptr;
    return m_pArchive->ReadRecord(receiver, fileName ? fileName : "", m_pRecord, startOffset);
}
} // namespace kiv
