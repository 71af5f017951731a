#include "kivSave/SaveInfo.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/SymbolManager.h"
#include "kivSys/SystemClock.h"
#include "kivSys/TraceLog.h"

#include <cstring>
#include <new>

namespace kiv
{
static_assert(offsetof(SaveInfo, m_retro) == 0x28, "retro-save record at 0x28");
static_assert(offsetof(SaveInfo, m_usedBytes) == SaveInfo::kUsedBytesOffset, "used bytes");
static_assert(offsetof(SaveInfo, m_blocks) == SaveInfo::kBlockAreaOffset, "block area");
static_assert(offsetof(SaveInfo, m_deadBits) == SaveInfo::kDeadBitsOffset, "dead bits");
static_assert(offsetof(SaveInfo, m_firstDeletedBlock) == SaveInfo::kFirstDeletedOffset, "deleted list head");
static_assert(offsetof(SaveInfo, m_guard) == SaveInfo::kGuardOffset, "guard");
static_assert(offsetof(SaveInfo, m_stats) == SaveInfo::kImageBytes, "the image ends before the statistics");

namespace
{
SaveInfo* s_working = nullptr;
ISaveAreaListener* s_listener = nullptr;
SaveInfo::ClearHook s_clearHook = nullptr;

uint64 SaveInfoSystemClock()
{
    return SystemClock::GetMicroseconds();
}
SaveInfo::MicrosecondClock s_clock = &SaveInfoSystemClock;

uint32 SaveInfoTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivSave/SAVEINFO");
    return s_tag;
}

bool IsGlobalKind(uint32 kind)
{
    return (kind >= SAVED_ID_STICKY_BOOLS && kind <= SAVED_ID_STREAMLAYERDATA) ||
           (kind >= SAVED_ID_MISSIONOBJECTIVES && kind <= SAVED_ID_PLAYERDATA) || kind == SAVED_ID_CAMPSITES ||
           kind == SAVED_ID_MAP;
}

// The kinds whose word 4 holds the unit id they belong to.
bool KeepsUnitAtWord4(uint32 kind)
{
    return kind == SAVED_ID_LEVEL || kind == SAVED_ID_INSTANCE || kind == SAVED_ID_INSTANCE_WITH_INTRO;
}

uint32 ReadWord(const SavedBlock* b, uint32 offset)
{
    uint32 v;
    std::memcpy(&v, reinterpret_cast<const uint8*>(b) + offset, 4);
    return v;
}
} // namespace

TraceLog& SaveLog()
{
    static TraceLog s_log("Save", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

bool SaveInfo::IsVerboseDump()
{
    static Option<bool> s_verbose("kivSave/Verbose save block dump", false);
    return s_verbose.Get();
}

SaveInfo* SaveInfo::Create()
{
    void* mem = KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(SaveInfo), SaveInfoTag());
    return mem ? new (mem) SaveInfo() : nullptr;
}

void SaveInfo::Destroy(SaveInfo* info)
{
    if (!info)
        return;
    if (s_working == info)
        s_working = nullptr;
    info->~SaveInfo();
    Alloc::GetDefaultAllocator()->Free(info);
}

SaveInfo::SaveInfo()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_guard = kGuard;
}

SaveInfo::~SaveInfo()
{
    ReleaseSymbols();
}

void SaveInfo::HoldSymbols()
{
    SymbolManager* sm = SymbolManager::s_instance;
    for (uint32 i = 0; i < RetroSaveData::kMaxStickies; ++i)
    {
        const uint16 id = m_retro.stickies[i].GetSymbol();
        if (id && sm)
            sm->AddRefSymbol(id);
    }
}

void SaveInfo::ReleaseSymbols()
{
    SymbolManager* sm = SymbolManager::s_instance;
    for (int32 i = int32(RetroSaveData::kMaxStickies) - 1; i >= 0; --i)
    {
        RetroSaveData::Sticky& s = m_retro.stickies[i];
        const uint16 id = s.GetSymbol();
        if (id && sm)
            sm->ReleaseSymbol(id);
        s.SetSymbol(0);
    }
}

void SaveInfo::NotifyReplaced()
{
    if (s_listener)
        s_listener->OnAreaReplaced(*this);
}

void SaveInfo::Clear()
{
    TraceLogPrintf(SaveLog().GetIndex(), "SaveInfo::Clear()\n");
    if (s_clearHook)
        s_clearHook();
    ReleaseSymbols();
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_guard = kGuard;
    m_firstDeletedBlock = 0;
    s_working = this;
    NotifyReplaced();
}

void SaveInfo::CopyFrom(const SaveInfo& other)
{
    if (&other == this)
        return;
    // The new symbols first, then the old ones go: a symbol both hold never
    // drops to zero in between.
    SymbolManager* sm = SymbolManager::s_instance;
    for (uint32 i = 0; i < RetroSaveData::kMaxStickies; ++i)
    {
        const uint16 id = other.m_retro.stickies[i].GetSymbol();
        if (id && sm)
            sm->AddRefSymbol(id);
    }
    ReleaseSymbols();
    std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
    NotifyReplaced();
}

bool SaveInfo::LoadImage(const void* image, uint32 size)
{
    char reason[kReasonBytes];
    if (!CheckImage(image, size, reason, sizeof(reason)))
    {
        TraceLogPrintf(SaveLog().GetIndex(), "Load save game error: %s\n", reason);
        return false;
    }
    // Symbols of the new image gain their references before the old ones go.
    const RetroSaveData* retro =
        reinterpret_cast<const RetroSaveData*>(static_cast<const uint8*>(image) + offsetof(SaveInfo, m_retro));
    SymbolManager* sm = SymbolManager::s_instance;
    for (uint32 i = 0; i < RetroSaveData::kMaxStickies; ++i)
    {
        const uint16 id = retro->stickies[i].GetSymbol();
        if (id && sm)
            sm->AddRefSymbol(id);
    }
    ReleaseSymbols();
    std::memcpy(static_cast<void*>(this), image, kImageBytes);
    NotifyReplaced();
    return true;
}

bool SaveInfo::IsImageValid(char* reason, uint32 reasonBytes) const
{
    return CheckImage(this, kImageBytes, reason, reasonBytes);
}

SavedBlock* SaveInfo::BlockAt(uint32 offset)
{
    return reinterpret_cast<SavedBlock*>(reinterpret_cast<uint8*>(this) + offset);
}

SavedBlock* SaveInfo::First()
{
    if (m_usedBytes < kMinSavedBlockBytes || m_usedBytes > kBlockAreaBytes)
        return nullptr;
    return Next(nullptr);
}

SavedBlock* SaveInfo::Next(SavedBlock* block)
{
    uint32 at = 0;
    if (block)
    {
        const uint32 size = block->GetSize();
        at = uint32(reinterpret_cast<uint8*>(block) - m_blocks) + size;
        if (size < kMinSavedBlockBytes)
        {
            KIV_ASSERT_MSG(false, "savedBlock->GetSize() > 0");
            return nullptr;
        }
    }
    const uint32 used = m_usedBytes <= kBlockAreaBytes ? m_usedBytes : 0;
    if (at + kMinSavedBlockBytes > used)
        return nullptr;
    SavedBlock* next = reinterpret_cast<SavedBlock*>(m_blocks + at);
    const uint32 size = next->GetSize();
    if (size < kMinSavedBlockBytes || size > used - at)
    {
        TraceLogPrintf(SaveLog().GetIndex(), "Broken save block at %u (size %u, used %u): walk stopped\n", at, size,
                       used);
        KIV_ASSERT_MSG(false, "saveIntro->GetNextBlock() <= GetFreeBlock()");
        return nullptr;
    }
    return next;
}

SavedBlock* SaveInfo::AllocBlock(uint32 kind, uint32 bytes)
{
    KIV_ASSERT_MSG(kind < SAVED_ID_MAX_IDS, "saveType<SAVED_ID_MAX_IDS");
    if (kind == SAVED_ID_NONE || kind >= SAVED_ID_MAX_IDS)
    {
        TraceLogPrintf(SaveLog().GetIndex(), "illegal save type %u\n", kind);
        return nullptr;
    }
    if (bytes > kBlockAreaBytes)
    {
        KIV_ASSERT_MSG(false, "sizeOfSave<=(((1 << 24) - 1)<<2)");
        TraceLogPrintf(SaveLog().GetIndex(), "save %u is too big! (type %u)\n", bytes, kind);
        return nullptr;
    }
    bytes = (bytes + 3u) & ~3u;
    if (bytes < kMinSavedBlockBytes)
        bytes = kMinSavedBlockBytes;

    bool compacted = false;
    while (bytes >= GetFreeBytes())
    {
        if (!compacted)
        {
            compacted = true;
            TraceLogPrintf(SaveLog().GetIndex(), "Clearing delete blocks, need %u, free %u\n", bytes, GetFreeBytes());
            CompactDeletedBlocks(0);
            TraceLogPrintf(SaveLog().GetIndex(), "Delete blocks cleared, need %u, free %u\n", bytes, GetFreeBytes());
            continue;
        }
        TraceLogPrintf(SaveLog().GetIndex(), "must purge save blocks, need %u, free %u\n", bytes, GetFreeBytes());
        if (!PurgeBlock())
        {
            // A full area fails this one save; the game goes on.
            TraceLogPrintf(SaveLog().GetIndex(), "ran out of saved memory. needed %u, free %u.\nincrease from %u\n",
                           bytes, GetFreeBytes(), uint32(kImageBytes));
            return nullptr;
        }
    }
    SavedBlock* block = reinterpret_cast<SavedBlock*>(m_blocks + m_usedBytes);
    std::memset(block, 0, bytes);
    block->SetHeader(kind, bytes);
    m_usedBytes += bytes;
    return block;
}

void SaveInfo::DeleteBlock(SavedBlock* block)
{
    if (!block)
        return;
    const uint32 kind = block->GetKind();
    KIV_ASSERT_MSG(kind != SAVED_ID_DELETED, "Deleting already deleted block!");
    KIV_ASSERT_MSG(kind > 0 && kind < SAVED_ID_MAX_IDS,
                   "(savedBlock->savedID>0) && (savedBlock->savedID<SAVED_ID_MAX_IDS)");
    KIV_ASSERT_MSG(block->GetSize() >= kMinSavedBlockBytes, "savedBlock->GetSize() > 0");
    const uint8* p = reinterpret_cast<const uint8*>(block);
    if (kind == SAVED_ID_DELETED || kind == SAVED_ID_NONE || kind >= SAVED_ID_MAX_IDS ||
        block->GetSize() < kMinSavedBlockBytes || p < m_blocks || p + block->GetSize() > m_blocks + m_usedBytes)
        return;

    if ((kind == SAVED_ID_INSTANCE || kind == SAVED_ID_INSTANCE_WITH_INTRO) && s_listener)
        s_listener->OnInstanceBlockDeleted(*this, ReadWord(block, 16));

    const uint32 offset = OffsetOf(block);
    block->header = (block->header & ~0xFFu) | SAVED_ID_DELETED;
    if (m_firstDeletedBlock == 0 || offset < m_firstDeletedBlock)
    {
        block->word4 = m_firstDeletedBlock;
        m_firstDeletedBlock = offset;
        return;
    }
    SavedBlock* prev = BlockAt(m_firstDeletedBlock);
    while (prev->word4 != 0 && prev->word4 < offset)
        prev = BlockAt(prev->word4);
    block->word4 = prev->word4;
    prev->word4 = offset;
}

bool SaveInfo::CompactStep()
{
    if (m_firstDeletedBlock == 0)
        return false;
    const uint32 areaEnd = kBlockAreaOffset + m_usedBytes;
    const uint32 d = m_firstDeletedBlock;
    SavedBlock* hole = BlockAt(d);
    // Neighbouring holes merge into one.
    while (hole->word4 != 0 && hole->word4 == d + hole->GetSize())
    {
        const SavedBlock* next = BlockAt(hole->word4);
        const uint32 merged = hole->GetSize() + next->GetSize();
        const uint32 link = next->word4;
        hole->SetHeader(SAVED_ID_DELETED, merged);
        hole->word4 = link;
    }
    const uint32 gap = hole->GetSize();
    const uint32 n = hole->word4;
    // A remembered used size beyond the hole (one save's live instances were
    // appended after it) keeps naming the same block boundary.
    const uint32 holeAt = d - kBlockAreaOffset;
    if (m_usedBytesMark > holeAt)
        m_usedBytesMark = m_usedBytesMark >= holeAt + gap ? m_usedBytesMark - gap : holeAt;
    const uint32 moveBegin = d + gap;
    const uint32 moveEnd = n ? n : areaEnd;
    uint8* base = reinterpret_cast<uint8*>(this);
    if (n)
    {
        const SavedBlock* nextHole = BlockAt(n);
        const uint32 nextSize = nextHole->GetSize();
        const uint32 nextLink = nextHole->word4;
        std::memmove(base + d, base + moveBegin, moveEnd - moveBegin);
        SavedBlock* merged = BlockAt(moveEnd - gap);
        merged->SetHeader(SAVED_ID_DELETED, gap + nextSize);
        merged->word4 = nextLink;
        m_firstDeletedBlock = moveEnd - gap;
    }
    else
    {
        std::memmove(base + d, base + moveBegin, moveEnd - moveBegin);
        m_usedBytes -= gap;
        m_firstDeletedBlock = 0;
    }
    if (s_listener && moveEnd > moveBegin)
        s_listener->OnBlocksMoved(*this, base + moveBegin, base + moveEnd, gap);
    return true;
}

void SaveInfo::CompactDeletedBlocks(uint32 budgetMicroseconds)
{
    const uint64 start = s_clock();
    while (CompactStep())
    {
        if (budgetMicroseconds != 0 && s_clock() - start > budgetMicroseconds)
            break;
    }
}

bool SaveInfo::PurgeBlock()
{
    for (SavedBlock* b = First(); b; b = Next(b))
    {
        const uint8* p = reinterpret_cast<const uint8*>(b);
        const bool purgeable = (b->GetKind() == SAVED_ID_INSTANCE && p[32] != 0) ||
                               (b->GetKind() == SAVED_ID_INSTANCE_WITH_INTRO && p[20] != 0);
        if (purgeable)
        {
            DeleteBlock(b);
            CompactDeletedBlocks(0);
            return true;
        }
    }
    return false;
}

SavedBlock* SaveInfo::FindBlock(uint32 kind)
{
    for (SavedBlock* b = First(); b; b = Next(b))
        if (b->GetKind() == kind)
            return b;
    return nullptr;
}

SavedBlock* SaveInfo::FindUnitLoadState(uint32 unitId)
{
    for (SavedBlock* b = First(); b; b = Next(b))
        if (b->GetKind() == SAVED_ID_UNITLOADSTATE && ReadWord(b, 8) == unitId)
            return b;
    return nullptr;
}

SavedBlock* SaveInfo::FindLightData(uint32 unitId)
{
    for (SavedBlock* b = First(); b; b = Next(b))
        if (b->GetKind() == SAVED_ID_LIGHTDATA && ReadWord(b, 8) == unitId)
            return b;
    return nullptr;
}

bool SaveInfo::DeleteLightData(uint32 unitId)
{
    SavedBlock* b = FindLightData(unitId);
    if (!b)
        return false;
    DeleteBlock(b);
    return true;
}

SavedBlock* SaveInfo::FindSmallInstanceBlock(uint32 id)
{
    for (SavedBlock* b = First(); b; b = Next(b))
        if (b->GetKind() == SAVED_ID_SMALL_INSTANCE && ReadWord(b, 16) == id)
            return b;
    return nullptr;
}

SavedBlock* SaveInfo::FindIntroInstanceBlock(uint32 id)
{
    for (SavedBlock* b = First(); b; b = Next(b))
        if (b->GetKind() == SAVED_ID_INSTANCE_WITH_INTRO && ReadWord(b, 16) == id)
            return b;
    return nullptr;
}

SavedBlock* SaveInfo::FindSplineBlock(uint32 id)
{
    for (SavedBlock* b = First(); b; b = Next(b))
        if (b->GetKind() == SAVED_ID_INSTANCE_SPLINE && ReadWord(b, 8) == id)
            return b;
    return nullptr;
}

SavedBlock* SaveInfo::FindInstanceBlock(uint32 id)
{
    for (SavedBlock* b = First(); b; b = Next(b))
    {
        const uint32 kind = b->GetKind();
        if ((kind == SAVED_ID_INSTANCE || kind == SAVED_ID_INSTANCE_WITH_INTRO) && ReadWord(b, 16) == id)
            return b;
    }
    return nullptr;
}

bool SaveInfo::DeleteInstanceBlock(uint32 id)
{
    for (SavedBlock* b = First(); b; b = Next(b))
    {
        const uint32 kind = b->GetKind();
        const bool match = ((kind == SAVED_ID_SMALL_INSTANCE || kind == SAVED_ID_INSTANCE ||
                             kind == SAVED_ID_INSTANCE_WITH_INTRO) &&
                            ReadWord(b, 16) == id) ||
                           (kind == SAVED_ID_INSTANCE_SPLINE && ReadWord(b, 8) == id);
        if (match)
        {
            DeleteBlock(b);
            return true;
        }
    }
    return false;
}

void SaveInfo::DeleteUnitBlocks(uint32 unitId)
{
    for (SavedBlock* b = First(); b; b = Next(b))
    {
        const uint32 kind = b->GetKind();
        if ((KeepsUnitAtWord4(kind) && b->word4 == unitId) ||
            (kind == SAVED_ID_INSTANCE && ReadWord(b, 24) == unitId))
            DeleteBlock(b);
    }
}

void SaveInfo::DeleteGlobalBlocks()
{
    for (SavedBlock* b = First(); b; b = Next(b))
        if (IsGlobalKind(b->GetKind()))
            DeleteBlock(b);
}

SavedBlock* SaveInfo::GetGameSpecificBlock()
{
    SavedBlock* b = First();
    return b && b->GetKind() == SAVED_ID_GAME_SPECIFIC ? b : nullptr;
}

void SaveInfo::TruncateTo(uint32 usedBytes)
{
    KIV_ASSERT_MSG(usedBytes <= m_usedBytes && (usedBytes & 3u) == 0, "usedBytesMark");
    KIV_ASSERT_MSG(m_firstDeletedBlock == 0 || m_firstDeletedBlock < kBlockAreaOffset + usedBytes,
                   "no hole beyond the mark");
    if (usedBytes > m_usedBytes || (usedBytes & 3u))
        return;
    m_usedBytes = usedBytes;
}

void SaveInfo::SetDead(uint32 id, bool dead)
{
    if (id > kMaxDeadBitId)
        return;
    const uint32 byte = id / 8;
    if (byte >= kDeadBitBytes)
    {
        TraceLogPrintf(SaveLog().GetIndex(), "Ran out of dead bits, size = %u, uniqueID = %u\n", uint32(kDeadBitBytes),
                       id);
        KIV_ASSERT_MSG(false, "Ran out of dead bits");
        return;
    }
    if (dead)
        m_deadBits[byte] = uint8(m_deadBits[byte] | (1u << (id & 7)));
    else
        m_deadBits[byte] = uint8(m_deadBits[byte] & ~(1u << (id & 7)));
}

bool SaveInfo::IsDead(uint32 id) const
{
    if (id > kMaxDeadBitId)
        return false;
    const uint32 byte = id / 8;
    if (byte >= kDeadBitBytes)
    {
        TraceLogPrintf(SaveLog().GetIndex(), "Ran out of dead bits, size = %u, uniqueID = %u\n", uint32(kDeadBitBytes),
                       id);
        KIV_ASSERT_MSG(false, "Ran out of dead bits");
        return false;
    }
    return (m_deadBits[byte] >> (id & 7)) & 1u;
}

void SaveInfo::ClearDeadBits()
{
    std::memset(m_deadBits, 0, sizeof(m_deadBits));
}

const SaveInfo::Stats* SaveInfo::ComputeStatistics()
{
    std::memset(m_stats, 0, sizeof(m_stats));
    std::memset(&m_total, 0, sizeof(m_total));
    for (SavedBlock* b = First(); b; b = Next(b))
    {
        const uint32 kind = b->GetKind();
        // A kind past the table is counted in the totals only.
        if (kind < SAVED_ID_MAX_IDS)
        {
            m_stats[kind].blocks += 1;
            m_stats[kind].bytes += b->GetSize();
        }
        m_total.blocks += 1;
        m_total.bytes += b->GetSize();
    }
    return m_stats;
}

SaveInfo* SaveInfo::GetWorking()
{
    return s_working;
}

void SaveInfo::SetWorking(SaveInfo* info)
{
    s_working = info;
}

void SaveInfo::SetListener(ISaveAreaListener* listener)
{
    s_listener = listener;
}

ISaveAreaListener* SaveInfo::GetListener()
{
    return s_listener;
}

void SaveInfo::SetClearHook(ClearHook hook)
{
    s_clearHook = hook;
}

void SaveInfo::SetClock(MicrosecondClock clock)
{
    s_clock = clock ? clock : &SaveInfoSystemClock;
}

void SaveProgressData::InitDateTime(uint8* record)
{
    std::memset(record, 0, 24);
    const uint16 year = 1601;
    std::memcpy(record + 8, &year, 2);
    record[12] = record[13] = record[14] = 1;
}
} // namespace kiv
