#include "kivFile/ArchiveIndex.h"

#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
TraceLog s_archiveLog("Archive", &g_defaultLog, TraceLog::kOn);

// CRC-32, MSB first, polynomial 0x04C11DB7: one table entry per leading byte.
struct CrcTable
{
    uint32 m_entries[256];
    CrcTable()
    {
        for (uint32 i = 0; i < 256; ++i)
        {
            uint32 crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
            m_entries[i] = crc;
        }
    }
};

const CrcTable& GetCrcTable()
{
    static const CrcTable s_table;
    return s_table;
}

template <class HashAt, class MaskAt>
ArchiveLookup FindVariant(uint32 count, uint32 hash, uint32 archiveMask, HashAt hashAt, MaskAt maskAt)
{
    ArchiveLookup result = {-1, false};
    uint32 lo = 0;
    uint32 hi = count;
    while (lo < hi)
    {
        uint32 mid = lo + (hi - lo) / 2;
        if (hashAt(mid) < hash)
            lo = mid + 1;
        else if (hashAt(mid) > hash)
            hi = mid;
        else
        {
            result.m_hashFound = true;
            // The hit first, then its neighbours of the same hash, earlier ones first.
            if ((maskAt(mid) & archiveMask) == archiveMask)
            {
                result.m_index = int32(mid);
                return result;
            }
            for (uint32 i = mid; i-- > 0 && hashAt(i) == hash;)
            {
                if ((maskAt(i) & archiveMask) == archiveMask)
                {
                    result.m_index = int32(i);
                    return result;
                }
            }
            for (uint32 i = mid + 1; i < count && hashAt(i) == hash; ++i)
            {
                if ((maskAt(i) & archiveMask) == archiveMask)
                {
                    result.m_index = int32(i);
                    return result;
                }
            }
            return result;
        }
    }
    return result;
}
} // namespace

uint32 GetArchiveLogId()
{
    return uint32(s_archiveLog.GetIndex());
}

uint32 ArchiveNameHash(const char* name)
{
    const CrcTable& table = GetCrcTable();
    uint32 crc = 0xFFFFFFFFu;
    for (uint32 i = 0; name[i] && i < kArchiveMaxNameLength; ++i)
    {
        uint8 c = uint8(name[i]);
        if (c >= 'A' && c <= 'Z')
            c = uint8(c - 'A' + 'a');
        crc = (crc << 8) ^ table.m_entries[(crc >> 24) ^ c];
    }
    return ~crc;
}

ArchiveLookup FindArchiveVariant(const DadezRecord* records, uint32 count, uint32 hash, uint32 archiveMask)
{
    return FindVariant(
        count, hash, archiveMask, [records](uint32 i) { return records[i].m_hash; },
        [records](uint32 i) { return records[i].m_specMask; });
}

ArchiveLookup FindArchiveVariant(const uint32* hashes, const BigfileRecord* records, uint32 count, uint32 hash,
                                 uint32 archiveMask)
{
    return FindVariant(
        count, hash, archiveMask, [hashes](uint32 i) { return hashes[i]; },
        [records](uint32 i) { return records[i].m_specMask; });
}

bool CheckDadezHeader(const DadezHeader& header, uint32 indexFileSize, const char* archiveName)
{
    if (std::memcmp(header.m_magic, "TAFS", 4) != 0 || header.m_version != kDadezVersion)
    {
        TraceLogPrintf(GetArchiveLogId(), "DadezArchive header mismatch in %s!", archiveName);
        return false;
    }
    if (header.m_numParts == 0 || header.m_numParts > kDadezMaxParts)
    {
        TraceLogPrintf(GetArchiveLogId(), "DadezArchive %s: part count %u out of range (1..%d)", archiveName,
                       header.m_numParts, int(kDadezMaxParts));
        return false;
    }
    const uint64 indexSize = uint64(sizeof(DadezHeader)) + uint64(sizeof(DadezRecord)) * header.m_numRecords;
    if (indexSize > indexFileSize)
    {
        TraceLogPrintf(GetArchiveLogId(), "DadezArchive %s: index of %u records (%llu bytes) is truncated (file has %u bytes)",
                       archiveName, header.m_numRecords, (unsigned long long)indexSize, indexFileSize);
        return false;
    }
    return true;
}

bool CheckDadezRecords(const DadezRecord* records, uint32 count, const uint32* partSizes, uint32 numParts,
                       const char* archiveName)
{
    for (uint32 i = 0; i < count; ++i)
    {
        const DadezRecord& r = records[i];
        if (i > 0 && r.m_hash < records[i - 1].m_hash)
        {
            TraceLogPrintf(GetArchiveLogId(), "DadezArchive %s: record %u is out of hash order", archiveName, i);
            return false;
        }
        const uint32 part = DadezLocation::GetPart(r.m_location);
        if (part >= numParts)
        {
            TraceLogPrintf(GetArchiveLogId(), "DadezArchive %s: record %u names part %u of %u", archiveName, i, part,
                           numParts);
            return false;
        }
        const uint64 end = uint64(DadezLocation::GetOffset(r.m_location)) + r.m_size;
        if (end > partSizes[part])
        {
            TraceLogPrintf(GetArchiveLogId(), "DadezArchive %s: record %u (%u bytes at %u) lies past the end of part %u (%u bytes)",
                           archiveName, i, r.m_size, DadezLocation::GetOffset(r.m_location), part, partSizes[part]);
            return false;
        }
    }
    return true;
}

bool CheckBigfileRecords(const uint32* hashes, const BigfileRecord* records, uint32 count, const uint32* partSizes,
                         uint32 numParts, const char* archiveName)
{
    for (uint32 i = 0; i < count; ++i)
    {
        if (i > 0 && hashes[i] < hashes[i - 1])
        {
            TraceLogPrintf(GetArchiveLogId(), "Bigfile %s: record %u is out of hash order", archiveName, i);
            return false;
        }
        const uint64 offset = uint64(records[i].m_sector) * kArchiveSectorSize;
        const uint32 part = BigfilePart(offset);
        const uint64 end = uint64(BigfilePosition(offset)) + records[i].m_size;
        if (part >= numParts || end > partSizes[part])
        {
            TraceLogPrintf(GetArchiveLogId(), "Bigfile %s: record %u (%u bytes at %llu) lies past the end of the archive",
                           archiveName, i, records[i].m_size, (unsigned long long)offset);
            return false;
        }
    }
    return true;
}
} // namespace kiv
