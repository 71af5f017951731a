#pragma once
// kiv::SaveInfo: the engine's fixed-size save area. Everything of the world
// that must outlive a stream unit or a reload lives here: a header with the
// progress summary and the retro-save record, a block area of typed,
// variable-length blocks (kivSave/SavedBlock.h), and a bitmap of dead
// instances. A save game is the first kImageBytes of a SaveInfo as they stand.
//
// Three save infos matter to the save sequence: the current one (the live
// world), the saved one (the image of the last save, written to and read from
// files) and the working one, the object that Clear last cleared, into which
// every block writer writes.
//
// Blocks are appended at the end of the used area and deleted in place; a
// deletion leaves a hole on the sorted list of deleted blocks that compaction
// closes by sliding the later blocks down. A block address is therefore valid
// only until the next AllocBlock, DeleteBlock, CompactDeletedBlocks or
// PurgeBlock; the listener (the intro manager's saved-intro cache) is told
// of every move.
//
// Images that come from files are checked whole before anything uses them
// (CheckImage, LoadImage): a damaged image is refused with a logged reason and
// the save info it was meant for stays as it was. In memory the deleted list
// is kept as offsets from the start of the save info, never as addresses.
// Main thread only.

#include "kivSave/RetroSaveData.h"
#include "kivSave/SaveProgressData.h"
#include "kivSave/SavedBlock.h"

namespace kiv
{
class SaveInfo;
class TraceLog;

// The trace channel "Save".
TraceLog& SaveLog();

// Told about blocks that go away or move (the saved-intro cache).
class ISaveAreaListener
{
public:
    virtual ~ISaveAreaListener() {}
    // An instance or intro-instance block of `introUniqueId` is being deleted.
    virtual void OnInstanceBlockDeleted(SaveInfo& info, uint32 introUniqueId) = 0;
    // The blocks that lay in [begin, end) of `info` now lie `distance` bytes lower.
    virtual void OnBlocksMoved(SaveInfo& info, const uint8* begin, const uint8* end, uint32 distance) = 0;
    // Every block of `info` was replaced (a clear, an image load, a copy).
    virtual void OnAreaReplaced(SaveInfo& info) = 0;
};

// Names shown by the block dump (null: shown as ids only).
class ISaveNameResolver
{
public:
    virtual ~ISaveNameResolver() {}
    virtual const char* GetUnitName(uint32 unitId) = 0;
    virtual const char* GetIntroName(uint32 introUniqueId) = 0;
    virtual const char* GetObjectName(uint32 objectId) = 0;
};

class SaveInfo
{
public:
    enum : uint32
    {
        kImageBytes = 0x80000,
        kUsedBytesOffset = 0x2148,
        kBlockAreaOffset = 0x214C,
        kBlockAreaBytes = 507568,
        kDeadBitsOffset = 0x7DFFC,
        kDeadBitBytes = 8188,
        kFirstDeletedOffset = 0x7FFF8,
        kGuardOffset = 0x7FFFC,
        kGuard = 0xDEADBEEF,
        // Ids of instances made at run time have no dead bit.
        kMaxDeadBitId = 0x3FFFFFFF,
        kScratchInitialBytes = 3072,
        kReasonBytes = 160,
    };
    struct Stats
    {
        uint32 bytes;
        uint32 blocks;
    };
    // The scratch answer record of the save-state query.
    struct ScratchRecord
    {
        uint32 size;
        void* data; // record + 16
        uint32 unused[2];
    };
    static_assert(sizeof(ScratchRecord) == 16, "scratch record head");

    // A save info from the default heap, constructed empty (null when out of memory).
    static SaveInfo* Create();
    static void Destroy(SaveInfo* info);

    // Resets the retro-save record, zeroes everything, sets the guard.
    SaveInfo();
    // Releases the symbols held by the retro-save record.
    ~SaveInfo();
    SaveInfo(const SaveInfo&) = delete;
    SaveInfo& operator=(const SaveInfo&) = delete;

    // Traces "SaveInfo::Clear()", runs the clear hook (the sticky manager
    // empties itself), zeroes the object (symbols released), sets the guard and
    // makes this the working save info.
    void Clear();
    // Copies everything of `other` (header, retro-save record, blocks, dead
    // bits, statistics, mark), keeping symbol references right.
    void CopyFrom(const SaveInfo& other);

    // Checks a persisted image (exactly kImageBytes): guard, save version,
    // used bytes, every block (size, bounds, kind, payload counts), no pending
    // deletions, the retro-save counts and symbols. False with `reason` set.
    static bool CheckImage(const void* image, uint32 size, char* reason, uint32 reasonBytes);
    // Replaces the persisted part of this save info by `image` once it passed
    // CheckImage; a refused image is logged and leaves everything untouched.
    bool LoadImage(const void* image, uint32 size);
    // Checks this save info's own persisted part as CheckImage does.
    bool IsImageValid(char* reason, uint32 reasonBytes) const;
    const void* GetImage() const { return this; }

    // Appends a zeroed block of `bytes` (rounded up to 4, at least 8). Holes
    // are compacted, then purgeable instance blocks purged, while the block
    // does not fit; null (logged "ran out of saved memory") when it still does
    // not. A kind outside 1..19 or an oversized block is refused (asserted).
    SavedBlock* AllocBlock(uint32 kind, uint32 bytes);
    // Marks the block deleted and links it into the sorted deleted list.
    void DeleteBlock(SavedBlock* block);
    // Closes holes until none is left or `budgetMicroseconds` (0: no limit)
    // is spent; at least one step runs when there is a hole.
    void CompactDeletedBlocks(uint32 budgetMicroseconds);
    // One compaction step; false when there was no hole.
    bool CompactStep();
    // Deletes the first purgeable instance block and compacts; false when none.
    bool PurgeBlock();

    // Walking in address order; Next is null at the end or at a block whose
    // size breaks the area (reported), so no walk can loop or leave the area.
    SavedBlock* First();
    SavedBlock* Next(SavedBlock* block);
    const SavedBlock* First() const { return const_cast<SaveInfo*>(this)->First(); }
    const SavedBlock* Next(const SavedBlock* block) const
    {
        return const_cast<SaveInfo*>(this)->Next(const_cast<SavedBlock*>(block));
    }

    // Lookups: the first match in address order, or null.
    SavedBlock* FindBlock(uint32 kind);
    SavedBlock* FindUnitLoadState(uint32 unitId);
    SavedBlock* FindLightData(uint32 unitId);
    bool DeleteLightData(uint32 unitId);
    SavedBlock* FindSmallInstanceBlock(uint32 introUniqueId);
    SavedBlock* FindIntroInstanceBlock(uint32 introUniqueId);
    SavedBlock* FindSplineBlock(uint32 introUniqueId);
    // A kind 4 or 5 block of the id.
    SavedBlock* FindInstanceBlock(uint32 introUniqueId);
    // Deletes the first block of the id (kinds 3-5 by offset 16, kind 6 by offset 8).
    bool DeleteInstanceBlock(uint32 introUniqueId);
    // Deletes the level, instance and intro-instance blocks of the unit (the
    // kinds that keep a unit id at offset 4) and the instance blocks whose home
    // unit is the unit.
    void DeleteUnitBlocks(uint32 unitId);
    // Deletes every block of kinds 8-11, 13-15, 17 and 18.
    void DeleteGlobalBlocks();
    // The game-specific block (the first block, of kind 7), or null.
    SavedBlock* GetGameSpecificBlock();

    // Dead-instance bits: ids above kMaxDeadBitId are never dead; ids past the
    // bitmap are reported ("Ran out of dead bits") and ignored.
    void SetDead(uint32 introUniqueId, bool dead);
    bool IsDead(uint32 introUniqueId) const;
    void ClearDeadBits();

    // Per-kind statistics (20 entries) followed by the totals.
    const Stats* ComputeStatistics();

    uint32 GetUsedBytes() const { return m_usedBytes; }
    uint32 GetFreeBytes() const { return kBlockAreaBytes - m_usedBytes; }
    bool HasPendingDeletes() const { return m_firstDeletedBlock != 0; }
    uint8* GetBlockArea() { return m_blocks; }
    const uint8* GetBlockArea() const { return m_blocks; }
    // Drops the blocks appended since `usedBytes` was remembered (the live
    // instances of one save); there must be no hole beyond it.
    void TruncateTo(uint32 usedBytes);

    // Retro-save record operations.
    // Adds experience of a control id (a second id asserts; the later one wins).
    void RetroSaveAddXP(int32 amount, int32 controlId);
    // Adds to the item of the kind, or appends it; a 17th kind is refused (logged).
    bool RetroSaveAddItem(uint32 key, int32 amount);
    // The next sticky record, or null (asserted) when 256 are in use.
    RetroSaveData::Sticky* RetroSaveAllocSticky();
    // Sets a sticky record's symbol, moving the reference this save info holds.
    void SetRetroStickySymbol(RetroSaveData::Sticky& sticky, uint16 symbol);

    // Dump of one block / of the whole area to the "Save" channel.
    void DumpEntry(const SavedBlock* block) const;
    void DumpArea() const;
    void DumpUnitLoadStates() const;

    // Module state.
    static SaveInfo* GetWorking();
    static void SetWorking(SaveInfo* info);
    static void SetListener(ISaveAreaListener* listener);
    static ISaveAreaListener* GetListener();
    static void SetNameResolver(ISaveNameResolver* resolver);
    // Called by Clear before the area is zeroed (the sticky manager).
    typedef void (*ClearHook)();
    static void SetClearHook(ClearHook hook);
    // The microsecond clock of the compaction budget (tests install their own).
    typedef uint64 (*MicrosecondClock)();
    static void SetClock(MicrosecondClock clock);
    // Verbose instance lines in dumps ("kivSave/Verbose save block dump").
    static bool IsVerboseDump();

    // The scratch answer record: InitScratch makes the initial buffer,
    // ReserveScratch grows it (without copying) and returns the record;
    // valid until the next reservation.
    static void InitScratch();
    static void FreeScratch();
    static ScratchRecord* ReserveScratch(uint32 len);
    static ScratchRecord* ReserveScratch(uint32 len, const void* source);

    // The persisted image.
    SaveProgressData m_progress;
    RetroSaveData m_retro;
    uint32 m_usedBytes;
    uint8 m_blocks[kBlockAreaBytes];
    uint8 m_deadBits[kDeadBitBytes];
    uint32 m_firstDeletedBlock; // offset of the lowest hole from the start of this object, 0 for none
    uint32 m_guard;
    // Never written to a file.
    Stats m_stats[SAVED_ID_MAX_IDS];
    Stats m_total;
    uint32 m_usedBytesMark;

private:
    SavedBlock* BlockAt(uint32 offset);
    uint32 OffsetOf(const void* p) const { return uint32(static_cast<const uint8*>(p) - reinterpret_cast<const uint8*>(this)); }
    void HoldSymbols();
    void ReleaseSymbols();
    void NotifyReplaced();
};
} // namespace kiv
