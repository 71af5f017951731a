#pragma once
// The ".drm" resource file: records and layout rules shared by the stream parser,
// the relocation code and the offline writers.
//
// Stream order (after any CDRM container has been decoded; positions count from
// the stream's first byte, all integers little-endian):
//   DRMHeader (32) | numSections x DRMSectionHeader (20) | load-after list |
//   load-first list | [archive path: numSections x DRMArchiveRecord (16)] |
//   skip area | per section: relocation table, data.
// With DRM_FLAG_ALIGNED the skip area ends on a 16-byte boundary, every
// relocation table and data block starts on one, and every section's data but
// the last is padded up to one. Without the flag there is no padding at all.

#include "kivResource/SectionTypes.h"

namespace kiv
{
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "DRM records are read in place: little-endian host only");

enum
{
    DRM_VERSION = 0x16,
    DRM_FLAG_ALIGNED = 0x1,     // DRMHeader::flags bit 0: 16-byte payload alignment
    DRM_ALIGNMENT = 16,
    DRM_MAX_SECTIONS = 0xFFFF,  // numSections must stay below 65 536
    DRM_SECTION_SKIP = 0x1,     // the loader's own copy: DRMSectionHeader::flags bit 0
};

struct DRMHeader
{
    uint32 version;            // DRM_VERSION
    uint32 loadFirstListSize;  // bytes of the load-first list
    uint32 loadAfterListSize;  // bytes of the load-after list
    uint32 skipSize;           // bytes between the tables and the first payload
    uint32 projectedSize;      // expected final file size, 0 when unknown (load-time emulation only)
    uint32 flags;              // DRM_FLAG_ALIGNED; other bits are carried, not read
    uint32 numSections;        // <= DRM_MAX_SECTIONS
    int32 primarySection;      // index of the main resource's section, or -1
};
static_assert(sizeof(DRMHeader) == 32, "DRMHeader is a file record");
static_assert(offsetof(DRMHeader, skipSize) == 0x0C, "DRMHeader layout");
static_assert(offsetof(DRMHeader, numSections) == 0x18, "DRMHeader layout");
static_assert(offsetof(DRMHeader, primarySection) == 0x1C, "DRMHeader layout");

struct DRMSectionHeader
{
    uint32 dataSize;   // bytes of section data
    uint8 type;        // SectionType, < NUM_SECTION_TYPES
    uint8 flags;       // stored value unused; the loader's copy keeps DRM_SECTION_SKIP here
    uint16 versionID;  // content version, compared with a resident resource's version
    uint32 packed;     // bit 0 carried (debug data present); bits 1-7 resource type; bits 8-31 relocation size
    uint32 id;         // the resource's id within its section type
    uint32 specMask;   // loaded when every bit of the current mask is set here; never 0

    uint32 GetResourceType() const { return (packed >> 1) & 0x7F; }
    uint32 GetRelocationSize() const { return packed >> 8; }
    bool HasDebugData() const { return (packed & 1) != 0; }
    bool IsSkipped() const { return (flags & DRM_SECTION_SKIP) != 0; }
};
static_assert(sizeof(DRMSectionHeader) == 20, "DRMSectionHeader is a file record");
static_assert(offsetof(DRMSectionHeader, type) == 0x04, "DRMSectionHeader layout");
static_assert(offsetof(DRMSectionHeader, versionID) == 0x06, "DRMSectionHeader layout");
static_assert(offsetof(DRMSectionHeader, packed) == 0x08, "DRMSectionHeader layout");
static_assert(offsetof(DRMSectionHeader, specMask) == 0x10, "DRMSectionHeader layout");

// One per section, only in DRM files read through the archive index. The first
// word is the section's unique id there; the other three belong to the
// single-section loader that reads the section.
struct DRMArchiveRecord
{
    uint32 uniqueId;
    uint32 location;
    uint32 compressedSize;
    uint32 streamOffset;
};
static_assert(sizeof(DRMArchiveRecord) == 16, "DRMArchiveRecord is a file record");

// Front of every relocation table; the five entry arrays follow in this order.
struct DRMRelocationHeader
{
    uint32 numInternal;          // 8-byte entries: {patch byte offset, target byte offset}
    uint32 numExternal;          // 8-byte entries: u64 {target section:16, patch word:23, target offset:25}
    uint32 numResourceIds;       // 4-byte entries: {patch word:25, section type:7}
    uint32 numShortResourceIds;  // 8-byte entries: {u16 type, u16 id high half, u32 patch byte offset}
    uint32 numResourcePointers;  // 4-byte entries: {patch word:25, section type:7}; word bit 31 = optional
};
static_assert(sizeof(DRMRelocationHeader) == 20, "DRMRelocationHeader is a file record");

struct DRMInternalPointer
{
    uint32 offset;  // byte offset of the 32-bit word to patch
    uint32 target;  // byte offset in the same section
};
static_assert(sizeof(DRMInternalPointer) == 8, "DRMInternalPointer is a file record");

struct DRMShortResourceId
{
    uint16 type;    // section type of the referenced resource
    uint16 idHigh;  // high half of the referenced id; the low half sits at `offset`
    uint32 offset;  // byte offset of the 16-bit field to patch (any alignment)
};
static_assert(sizeof(DRMShortResourceId) == 8, "DRMShortResourceId is a file record");

// Field access of the packed entries.
inline uint32 DRMExternalSection(uint64 v) { return uint32(v & 0xFFFF); }
inline uint32 DRMExternalPatchWord(uint64 v) { return uint32((v >> 16) & 0x7FFFFF); }
inline uint32 DRMExternalTargetOffset(uint64 v) { return uint32(v >> 39); }
inline uint32 DRMEntryPatchWord(uint32 v) { return v & 0x1FFFFFF; }
inline uint32 DRMEntryType(uint32 v) { return v >> 25; }

// Exact byte size a relocation table with these counts must have (64-bit: the
// counts come from the file and may be anything).
uint64 DRMRelocationTableSize(const DRMRelocationHeader& counts);

// Bytes of items 1-5 (header, section table, both lists, archive records).
uint64 DRMTablesSize(const DRMHeader& header, bool archivePath);

// Rounds a stream position up to DRM_ALIGNMENT when `aligned`.
inline uint64 DRMAlignPosition(uint64 position, bool aligned)
{
    return aligned ? (position + (DRM_ALIGNMENT - 1)) & ~uint64(DRM_ALIGNMENT - 1) : position;
}

// The skip area actually passed over: skipSize, enlarged with DRM_FLAG_ALIGNED so
// that the first payload starts on a 16-byte boundary of the stream.
uint64 DRMAlignedSkipSize(const DRMHeader& header, bool archivePath);

// Walks a load list (names packed back to back, each NUL-terminated):
//   uint32 pos = 0; const char* name;
//   while ((name = DRMNextListName(list, size, pos)) != nullptr) ...
// Returns null at the end, and also when the rest of the list holds no NUL
// (a damaged list: DRMIsListValid rejects it beforehand).
const char* DRMNextListName(const char* list, uint32 size, uint32& pos);
// True when `size` is 0 or the list's last byte is a NUL (every name terminated).
bool DRMIsListValid(const char* list, uint32 size);

// The path of a listed DRM file: "<root><name>.drm" when the name has no '.',
// "<root><name>" otherwise. False (and `out` emptied) when it does not fit in
// `capacity` characters including the terminator.
bool DRMFormatListPath(char* out, uint32 capacity, const char* root, const char* name);
} // namespace kiv
