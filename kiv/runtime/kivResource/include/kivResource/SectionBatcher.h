#pragma once
// kiv::SectionBatcher: keeps the PC tool's view of the shared (unique-type)
// resources in step with the game. The loader reports every unique section
// it loads, shares, releases or cancels; the batcher gathers the changes in a
// fixed table keyed by (section type, id) and sends them over the tool link
// (kivSys/GUIComm.h) as message 33 packets written straight into its upload
// buffer, leaving the link's reserved space free for ordinary messages. While no tool is connected every
// operation returns at once, so the table stays empty.
//
//   SectionBatcher::Create();                      // Resolve::Init
//   SectionBatcher::ReportSection(header, refCount); // the loader
//   SectionBatcher::Get()->Flush(true);
//   SectionBatcher::Destroy();                     // Resolve::Shutdown
//
// Packet (message 33): u16 id 33, u16 payload bytes, u32 0xBEEFBABE, then
// records: a changed entry as its 16 bytes (Entry below), a reference-count
// change as 8 bytes {u32 1 | type << 2 | count << 6, u32 id}.
//
// Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class Allocator;
struct DRMSectionHeader;

class SectionBatcher
{
public:
    enum
    {
        kNumSlots = 10037,
        kMaxRefCount = 0xFFF,
        kMessageBatch = 33,
        kMessageConsistency = 55,
        kMaxConsistencyItems = 1000,
    };
    static const uint32 kPacketType = 0xBEEFBABEu;

    // Bits 0-1 of word 0.
    enum State
    {
        kStateChanged = 0,   // sent in full
        kStateRefCount = 1,  // only the reference count is sent
        kStateFree = 3,
    };

    // One table entry, also the 16-byte record of a changed entry.
    struct Entry
    {
        uint32 sizeState;    // bits 0-1 state, 2-31 section data size
        uint32 typeRefVer;   // bits 0-3 section type, 4-15 reference count, 16-31 version
        uint32 packed;       // the section's packed word
        uint32 id;

        State GetState() const { return State(sizeState & 3); }
        uint32 GetDataSize() const { return sizeState >> 2; }
        uint32 GetType() const { return typeRefVer & 0xF; }
        uint32 GetRefCount() const { return (typeRefVer >> 4) & kMaxRefCount; }
        uint32 GetVersion() const { return typeRefVer >> 16; }
    };

    // An entry {dataSize * 4, version << 16 | min(refCount, 0xFFF) << 4 | type,
    // packed, id}, state "changed".
    static Entry MakeEntry(uint32 dataSize, uint32 type, uint32 refCount, uint16 version, uint32 packed, uint32 id);

    // Creates the one instance, every slot free (assertion "!s_pSoleInstance"
    // when it exists; out of memory is fatal). Destroy does nothing without one.
    static void Create();
    static void Destroy();
    // The instance (assertion "SectionBatcher::s_pSoleInstance" and null before
    // Create).
    static SectionBatcher* Get();
    // The instance, or null before Create and after Destroy (no assertion).
    static SectionBatcher* TryGet();
    static bool Exists() { return s_pSoleInstance != nullptr; }

    // Loader reports: each is a no-op without a connected tool link and
    // otherwise goes to Get().
    // A unique section was loaded (or its resident copy shared): its header
    // and its handler's reference count (0 is an assertion "info.refCount").
    static void ReportSection(const DRMSectionHeader& header, uint32 refCount);
    // The reference count of (type, id) is now `refCount` (clamped to 0xFFF).
    static void ReportRefCount(uint32 type, uint32 id, uint32 refCount);

    // Enters `entry` as changed: overwrites the entry of the same (type, id)
    // or takes the first free slot from the key's slot on. The type must be
    // unique (assertion "SECTION_IsUnique((SectionType)info.sectionType)"; such
    // an entry is dropped). A full table is flushed first (waiting for the
    // link); when that frees nothing the entry is dropped (assertion
    // "!bDidFlushLastPass").
    void Add(const Entry& entry);
    // Sets the reference count of (type, id), clamped to 0xFFF: only its
    // count bits when the entry is present, else a new reference-count entry.
    // Type below NUM_SECTION_TYPES and unique (assertion
    // "SECTION_IsUnique((SectionType)sectionType)"; ignored otherwise). Full
    // table: as for Add.
    void SetRefCount(uint32 type, uint32 id, uint32 refCount);
    // Sends the entries while any remain and the link is connected, a packet
    // per send buffer, freeing each entry sent. A send buffer with no room for
    // the header and 24 bytes is committed empty; with `wait` the link is
    // pumped and asked again, and a second refusal in a row ends the flush
    // (assertion "!bDidFlushInLastPass"). Without `wait` at most one packet
    // goes out. An empty packet ends the flush.
    void Flush(bool wait);

    // Creates (or, with `replace`, replaces) a resource made by the PC tool
    // through the handler of `sectionType` (unique), then, when the handler
    // succeeded, enters {size * 4, version << 16 | refCount << 4 | type,
    // hasDebugData ? 3 : 2, id} with the handler's reference count for `id`
    // (assertion "refCount" when 0). Returns the handler's answer (false
    // without a handler).
    bool RegisterToolResource(uint32 sectionType, uint32 id, uint32 resourceType, uint16 version, uint32 size,
                              bool replace, bool hasDebugData);
    // Sends the consistency dump (message 55, the type word carrying the
    // phase): phase 1, then the resources held by every loaded DRM except
    // empty ones as items {u32 id, u16 reference count, u16 section type} in
    // packets of at most 1000 items with phase 2, then phase 3. Nothing
    // without a connected link.
    static void SendConsistencyDump();

    // Used entries, and the slot holding (type, id) or -1.
    uint32 GetNumUsed() const { return m_numUsed; }
    int32 FindSlot(uint32 type, uint32 id) const;
    // Slot `slot` (< kNumSlots) of the table.
    const Entry& GetSlot(uint32 slot) const { return m_pEntries[slot]; }
    // (id * 16 + type) mod kNumSlots.
    static uint32 GetKeySlot(uint32 type, uint32 id);

private:
    template <class T, class... Args>
    friend T* NewObject(Allocator* allocator, uint32 tag, Args&&... args);
    template <class T>
    friend void DeleteObject(Allocator* allocator, T* obj);

    SectionBatcher();
    ~SectionBatcher();
    SectionBatcher(const SectionBatcher&) = delete;
    SectionBatcher& operator=(const SectionBatcher&) = delete;

    int32 FindFreeSlot(uint32 type, uint32 id) const;
    // Writes records of the table into `out` (room bytes); returns the bytes
    // written.
    uint32 FillPacket(uint8* out, uint32 room);

    static SectionBatcher* s_pSoleInstance;

    uint32 m_numUsed;
    Entry* m_pEntries; // kNumSlots entries
};
static_assert(sizeof(SectionBatcher::Entry) == 16, "section batch record layout");
} // namespace kiv
