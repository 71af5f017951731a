#pragma once
// The on-disk index formats of the two archive kinds, the name hash both use,
// the variant lookup, and the checks an index must pass before it is trusted.
//
// ".dadez" index (little-endian), at the start of part 0:
//   DadezHeader (52 bytes) then DadezRecord[numRecords], sorted by name hash
//   (ascending, unsigned; records sharing a hash are variants of one file).
// Older bigfile index, at the start of "<base>.000":
//   u32 0, char platform[64] ("pc..."), u32 numFiles   (long header), or
//   u32 numFiles                                        (short header);
//   then u32 hashes[numFiles] ascending, then BigfileRecord[numFiles].
//
// Names are never stored: a file is found by ArchiveNameHash alone.

#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
enum
{
    kArchiveMaxNameLength = 255,   // longer names are hashed on their first 255 bytes
    kArchiveSectorSize = 2048,     // every archived file starts on such a boundary
    kDadezMaxParts = 16,           // a location has 4 bits of part index
    kDadezVersion = 3,
    kBigfilePartSize = 0x7FF00000, // bytes per part of the older format
};

// The archive name hash: the name copied with A-Z lowered (nothing else changes:
// slashes, dots and bytes >= 0x80 stay), then CRC-32 with polynomial 0x04C11DB7,
// MSB first, initial value 0xFFFFFFFF, result complemented. "123456789" hashes to
// 0xFC891918.
uint32 ArchiveNameHash(const char* name);

struct DadezHeader
{
    char m_magic[4];           // "TAFS"
    uint32 m_version;          // 3
    uint32 m_numParts;         // 1..16
    uint32 m_numRecords;
    uint32 m_dlcIndex;         // archive id; locations hold its low 7 bits
    char m_configName[32];     // zero-terminated
};
static_assert(sizeof(DadezHeader) == 52, "dadez index header is 52 bytes");

// Packing of a location word: bits 0-3 part, 4-10 archive id, 11-31 offset / 2048.
struct DadezLocation
{
    static uint32 GetPart(uint32 location) { return location & 0xF; }
    static uint32 GetArchiveId(uint32 location) { return (location >> 4) & 0x7F; }
    static uint32 GetOffset(uint32 location) { return location & ~uint32(0x7FF); }
    static uint32 Make(uint32 part, uint32 archiveId, uint32 offset)
    {
        return (part & 0xF) | ((archiveId & 0x7F) << 4) | (offset & ~uint32(0x7FF));
    }
};

struct DadezRecord
{
    uint32 m_hash;
    uint32 m_specMask;         // the specialisation bits this variant has
    uint32 m_size;             // bytes
    uint32 m_location;         // DadezLocation packing
};
static_assert(sizeof(DadezRecord) == 16, "dadez record is 16 bytes");
static_assert(offsetof(DadezRecord, m_location) == 12, "dadez record layout");

// A "name" that is really this record: 4-byte aligned, first byte '>'. Reads a
// known stretch of an archive without a name.
struct DadezDirectOffsetRequest
{
    enum : uint32
    {
        kMagic = 0x3A71723E, // the bytes '>' 'r' 'q' ':'
    };
    uint32 m_magic;
    uint32 m_size;
    uint32 m_location;

    // True when `name` is laid out as a direct offset request (aligned, '>' first).
    static bool IsDirect(const char* name)
    {
        return name && (reinterpret_cast<uintptr_t>(name) & 3) == 0 && name[0] == '>';
    }
};
static_assert(sizeof(DadezDirectOffsetRequest) == 12, "direct offset request is 12 bytes");

struct BigfileRecord
{
    uint32 m_size;
    uint32 m_sector;           // byte offset / 2048, over all parts
    uint32 m_specMask;
    uint32 m_sizeHint;         // passed to FileRequest::SetSizeHint
};
static_assert(sizeof(BigfileRecord) == 16, "bigfile record is 16 bytes");

// Result of a variant lookup.
struct ArchiveLookup
{
    int32 m_index;             // the chosen record, -1 when none
    bool m_hashFound;          // some record has the hash (maybe no variant qualified)
};

// Finds the variant of `hash` for `archiveMask` among `count` records whose hashes
// ascend: a record qualifies when it has every bit of the mask; the binary-search
// hit is tried first, then the earlier records of that hash nearest first, then
// the later ones nearest first.
ArchiveLookup FindArchiveVariant(const DadezRecord* records, uint32 count, uint32 hash, uint32 archiveMask);
ArchiveLookup FindArchiveVariant(const uint32* hashes, const BigfileRecord* records, uint32 count, uint32 hash,
                                 uint32 archiveMask);

// Checks of outside data, made in every build. Each logs one line naming
// `archiveName` and what is wrong, and returns false.
//
// The header: magic "TAFS", version 3, 1..16 parts, and an index that fits in
// `indexFileSize` bytes (computed without 32-bit overflow).
bool CheckDadezHeader(const DadezHeader& header, uint32 indexFileSize, const char* archiveName);
// The records: sorted by hash, each in a part that exists (`partSizes[part]` bytes
// long, `numParts` entries) and ending inside it.
bool CheckDadezRecords(const DadezRecord* records, uint32 count, const uint32* partSizes, uint32 numParts,
                       const char* archiveName);
// The older index: hashes ascending and each record ending inside its part of the
// file set whose part sizes are given (`numParts` entries).
bool CheckBigfileRecords(const uint32* hashes, const BigfileRecord* records, uint32 count,
                         const uint32* partSizes, uint32 numParts, const char* archiveName);

// Where a byte offset of the older format lies: part and position in it.
inline uint32 BigfilePart(uint64 offset) { return uint32(offset / kBigfilePartSize); }
inline uint32 BigfilePosition(uint64 offset) { return uint32(offset % kBigfilePartSize); }

// The archive layers' trace channel ("Archive"); errors of the checks go here.
uint32 GetArchiveLogId();
} // namespace kiv
