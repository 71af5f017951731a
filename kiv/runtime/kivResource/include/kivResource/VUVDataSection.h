#pragma once
// kiv::VUVDataSection (section type 7): design data, the records every game
// subsystem reads by id. Each resource is one block of the resolve heap under
// the memory tag "kivResource/DTPDATA": a 16-byte VUVResourceEntry, then the
// section's bytes. Resources are shared by id with a reference count; the rtrID
// is the id. The handler tells the resource type handler registered for the
// record's resource type (ResourceTypeHandler.h) when a resource is relocated,
// loaded and unloaded, and keeps the live-edit description (BinaryObject) that
// a section built with debug information ends with.
//
// The same module names design-data ids from the id map "dtpdata.ids" under
// the asset root (IdMap.h), loaded on first use.
//
// Section data are checked in every build: a piece of data reaching past the
// section is reported and dropped; a live-edit trailer whose description does
// not lie wholly inside the section (object, record array, records and their
// bytes, 4-aligned, at least one record) is reported and ignored -- the data
// load without live edit. The id 0xFFFFFFFF (INVALID_RTRID as an rtrID) is
// refused (the section is skipped).
//
// Everything here runs on the main thread.

#include "kivResource/ResolveSection.h"

#include <cstddef>

namespace kiv
{
struct BinaryObject;
class IdMap;

// The header of a resource block; the section's bytes follow it.
struct VUVResourceEntry
{
    uint16 m_refCount;
    uint16 m_version;
    uint8 m_isStreaming;  // 1 from start until ready
    uint8 m_resourceType; // < 256
    uint16 m_pad;
    BinaryObject* m_pBinaryObject;
    uint32 m_dataSize;    // bytes that follow

    uint8* GetData() { return reinterpret_cast<uint8*>(this + 1); }
};
static_assert(sizeof(VUVResourceEntry) == 16, "VUVResourceEntry: 16 bytes before the data");
static_assert(offsetof(VUVResourceEntry, m_isStreaming) == 4, "VUVResourceEntry layout");
static_assert(offsetof(VUVResourceEntry, m_resourceType) == 5, "VUVResourceEntry layout");
static_assert(offsetof(VUVResourceEntry, m_pBinaryObject) == 8, "VUVResourceEntry layout");

class VUVDataSection : public ResolveSection
{
public:
    using ResolveSection::StartResource;
    using ResolveSection::ReleaseResource;
    using ResolveSection::HandleResourceCancel;

    enum : uint32
    {
        kTrailer = 0xCAFEBABE,
        kDefaultHashSize = 12289,
    };

    // Creates the module's table (with the bucket count of the option
    // "kivResource/VUVDataSection/Hash Size") and registers the per-frame
    // statistics display with the shell. One handler at a time.
    VUVDataSection();
    // Frees every entry still held and the table.
    ~VUVDataSection() override;

    int32 StartResource(uint32 id, uint32 resourceType, uint16 version, uint32 size, bool& alreadyResident) override;
    void UpdateResource(int32 rtrID, const DRMSectionHeader& header) override;
    void ReleaseResource(int32 rtrID) override;
    uint32 HandleResourceData(int32 rtrID, const void* data, uint32 size, uint32 offset) override;
    void HandleResourceRelocated(int32 rtrID, const DRMSectionHeader& header) override;
    void HandleResourceCancel(int32 rtrID) override;
    void HandleResourceReady(int32 rtrID, const DRMSectionHeader& header) override;
    bool SupportsResourceUpdates(const DRMSectionHeader& header) override;
    void* GetBaseResourcePointer(int32 rtrID) override;
    // The section's size in bytes.
    uint32 GetResourceSize(int32 rtrID) override;
    uint32 GetRefCount(int32 rtrID) override;
    uint32 GetRefCountById(uint32 id) override;
    uint16 GetResourceVersion(int32 rtrID) override;
    int32 FindResource(uint32 id) override;
    // A 16-byte entry without data for the tools (`size` must be 0); false when
    // `id` exists.
    bool CreateToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size, uint32 extra1,
                            uint32 extra2) override;
    // Replaces entry `id` by one without data whose count is one more; false
    // when `id` does not exist.
    bool ReplaceToolResource(uint32 id, uint32 resourceType, uint16 version, uint32 size, uint32 extra1,
                             uint32 extra2) override;

    // --- the module's services ---

    // The data of a loaded resource: the entry's bytes or, when it has a
    // live-edit description, its primary sub-section's (the edited copy).
    // Null when absent, still streaming or without a handler.
    static void* GetData(uint32 id);
    static bool IsResident(uint32 id);
    // The resource type of `id`, -1 when absent.
    static int32 GetResourceType(uint32 id);
    // The binary-object slot of an entry with a positive count (live edit), or null.
    static BinaryObject** GetBinaryObjectSlot(uint32 id);
    // The entry's binary object, made on demand with one primary sub-section of
    // `primaryHash`; null when absent or out of memory.
    static BinaryObject* CreateBinaryObject(uint32 id, uint32 primaryHash);
    // After a live edit: flag 8 on the binary object, the relocated hook, flag
    // 0x10, the loaded hook. False when the resource is absent or streaming.
    static bool Reannounce(uint32 id);
    static uint32 GetNumEntries();

    // --- design-data id names ("dtpdata.ids") ---

    // The part of the id's name after its last backslash, into `out`
    // (capacity > 0); with `link` and the tool link connected, the link form
    // (short name as caption, whole name as id, at most 512 characters).
    // "?" while id names are suppressed; empty for an id without a name.
    static const char* GetIdText(char* out, uint32 capacity, uint32 id, bool link);
    // The whole name (link form: at most 320 characters).
    static const char* GetIdFullText(char* out, uint32 capacity, uint32 id, bool link);
    // Whether the id has a name (true while names are suppressed).
    static bool HasIdName(uint32 id);
    // The lowest id whose name equals `name` without regard to case; 0 when
    // none (and while names are suppressed).
    static uint32 GetIdByName(const char* name);
    // The asset root under which "%s\\dtpdata.ids" is read (at most 259
    // characters; set by the game start-up before the first look-up). A new
    // root drops the names read so far; the next look-up reads them again.
    static void SetAssetRoot(const char* root);
    // The game's setting that turns id names into "?".
    static void SetSuppressIdNames(bool suppress);
    // The "dtpdata.ids" map, read on first use (tried once; empty when
    // unreadable). Freed with the other maps by IdMap::FreeAll.
    static const IdMap& GetIdMap();

    // --- the table and its statistics ---

    // Rebuilds the table: 0 makes a growable table sized to the entries, any
    // other value a fixed table of that many buckets.
    static void RebuildTable(uint32 hashSize);
    static uint32 GetBucketCount();
    static bool IsTableGrowable();
    // Chain lengths: counts[n] buckets hold n entries (n < 15), counts[15]
    // those holding 15 or more. Returns the bucket count.
    static uint32 GetChainStats(uint32 (&counts)[16]);
    // Draws the statistics (the per-frame display while "Show hash stats" is on).
    static void DrawHashStats();

    VUVDataSection(const VUVDataSection&) = delete;
    VUVDataSection& operator=(const VUVDataSection&) = delete;
};
} // namespace kiv
