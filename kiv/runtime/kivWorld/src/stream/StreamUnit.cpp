#include "kivWorld/StreamUnit.h"

#include "kivWorld/unit/UnitDataCheck.h"

#include "kivWorld/Stream.h"
#include "kivScene/SceneCellGroup.h"
#include "kivWorld/unit/UnitData.h"

#include "kivFile/FileSystemStack.h"
#include "kivSave/SavedBlock.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
StreamUnit s_units[StreamUnit::kMaxUnits];
uint32 s_generation = 0;

// The unit list image: a count and 132-byte entries.
uint8* s_streamUnitList = nullptr;
uint32 s_unitListCount = 0;

GameLogWriter s_gameLogWriter = nullptr;

uint32 UnitListTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/UNITOBJECTLIST");
    return s_tag;
}

const char* UnitListEntry(uint32 index)
{
    return reinterpret_cast<const char*>(s_streamUnitList + 4 + index * UnitList::kEntryBytes);
}

// The list's name matches the query: any case, a backslash in the list
// matching an underscore in the query.
bool UnitNameMatches(const char* entry, const char* query)
{
    for (;; ++entry, ++query)
    {
        const char e = char(*entry >= 'A' && *entry <= 'Z' ? *entry + 32 : *entry);
        const char q = char(*query >= 'A' && *query <= 'Z' ? *query + 32 : *query);
        if (e == 0)
            return q == 0;
        if (e == q || (e == '\\' && q == '_'))
            continue;
        return false;
    }
}
} // namespace

TraceLog& StreamLog()
{
    static TraceLog s_log("Stream", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

TraceLog& StreamInitLog()
{
    static TraceLog s_log("StreamInitUnit", &StreamLog(), TraceLog::kOff);
    return s_log;
}

void STREAM_SetGameLogWriter(GameLogWriter writer)
{
    s_gameLogWriter = writer;
}

void WorldGameLog(int level, const char* format, ...)
{
    static TraceLog s_log("GameLog", &g_defaultLog, TraceLog::kOff);
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (s_gameLogWriter)
        s_gameLogWriter(level, text);
    else
        TraceLogPrintf(s_log.GetIndex(), "%s\n", text);
}

uint32 StreamUnit::GetSlot() const
{
    const uint32 id = uint32(this - s_units);
    KIV_ASSERT_MSG(id < kMaxUnits, "id < 16");
    return id < kMaxUnits ? id : 0;
}

StreamUnit* StreamUnit::Table()
{
    return s_units;
}

void StreamUnit::ResetTable(bool clearAll)
{
    for (StreamUnit& u : s_units)
    {
        if (clearAll)
        {
            std::memset(static_cast<void*>(&u), 0, sizeof(u));
            continue;
        }
        u.used &= kIntrosPending;
        u.pSOA = nullptr;
        u.m_scriptObject = nullptr;
        u.actionGraphs = 0;
    }
}

StreamUnit* StreamUnit::FindLoaded(int32 unitId)
{
    for (StreamUnit& u : s_units)
        if (u.IsLoaded() && u.StreamUnitID == unitId)
            return &u;
    return nullptr;
}

LevelData* StreamUnit::FindLevelData(int32 unitId, int32* slot)
{
    StreamUnit* u = FindLoaded(unitId);
    if (slot)
        *slot = u ? int32(u->GetSlot()) : -1;
    return u ? u->level : nullptr;
}

StreamUnit* StreamUnit::FindByName(const char* name)
{
    if (!name)
        return nullptr;
    for (StreamUnit& u : s_units)
        if (u.IsInUse() && strcasecmp(u.name, name) == 0)
            return &u;
    return nullptr;
}

StreamUnit* StreamUnit::FindPresentByName(const char* name)
{
    if (!name)
        return nullptr;
    for (StreamUnit& u : s_units)
        if (u.IsPresent() && strcasecmp(u.name, name) == 0)
            return &u;
    return nullptr;
}

StreamUnit* StreamUnit::FindByLevel(const LevelData* level)
{
    if (!level)
        return nullptr;
    for (StreamUnit& u : s_units)
        if (u.IsPresent() && u.level == level)
            return &u;
    return nullptr;
}

StreamUnit* StreamUnit::FindByWorldData(const void* worldData)
{
    if (!worldData)
        return nullptr;
    for (StreamUnit& u : s_units)
        if (u.IsLoaded() && u.level && u.level->worldData == worldData)
            return &u;
    return nullptr;
}

StreamUnit* StreamUnit::FindOwnerOfRecord(const void* record)
{
    if (!record)
        return nullptr;
    const uint8* at = static_cast<const uint8*>(record);
    for (StreamUnit& u : s_units)
    {
        if (!u.IsLoaded() || !u.level)
            continue;
        const uint8* start = reinterpret_cast<const uint8*>(u.level);
        const uint32 bytes = GetPrimaryResourceBytes(u.resolveObj);
        if (at >= start && at < start + bytes)
            return &u;
    }
    return nullptr;
}

bool StreamUnit::IsPresent(int32 unitId)
{
    for (StreamUnit& u : s_units)
        if (u.IsPresent() && u.StreamUnitID == unitId)
            return true;
    return false;
}

bool StreamUnit::IsOverlayLoaded(int32 unitId)
{
    const StreamUnit* u = FindLoaded(unitId);
    return u && u->pCoreUnit;
}

void StreamUnit::Touch(int32 unitId)
{
    for (StreamUnit& u : s_units)
    {
        if (u.IsInUse() && u.StreamUnitID == unitId)
        {
            u.lastTouched = s_generation;
            return;
        }
    }
}

bool StreamUnit::HasTranslation() const
{
    if (pCoreUnit && pCoreUnit->pCellGroup)
        return true;
    return pCellGroup != nullptr;
}

Vector3 StreamUnit::GetTranslation() const
{
    KIV_ASSERT_MSG(HasTranslation(), "HasTranslation()");
    const SceneCellGroup* g = pCoreUnit ? pCoreUnit->pCellGroup : pCellGroup;
    if (!g)
        g = pCellGroup;
    return g ? g->GetOffset() : Vector3();
}

TerrainGroup* StreamUnit::FindTerrainGroupByIndex(int32 attachIndex) const
{
    KIV_ASSERT_MSG(level, "level");
    if (!level || !level->terrain)
        return nullptr;
    const Terrain* t = level->terrain;
    for (uint32 i = 0; i < t->numTerrainGroups; ++i)
        if (t->terrainGroups[i]->attachIndex == attachIndex)
            return t->terrainGroups[i];
    return nullptr;
}

TerrainGroup* StreamUnit::FindTerrainGroupById(uint32 levelId) const
{
    KIV_ASSERT_MSG(level, "level");
    if (!level || !level->terrain)
        return nullptr;
    const Terrain* t = level->terrain;
    for (uint32 i = 0; i < t->numTerrainGroups; ++i)
        if (t->terrainGroups[i]->levelId == levelId)
            return t->terrainGroups[i];
    return nullptr;
}

bool StreamUnit::IsTerrainGroupEnabled(const TerrainGroup* group)
{
    return group && group->settings &&
           (group->settings->flags & (TerrainGroupSettings::kNeverDrawn | TerrainGroupSettings::kDisabled)) == 0;
}

void StreamUnit::SuppressLoadsOfUnit(int32 unitId)
{
    for (StreamUnit& u : s_units)
    {
        if (!u.IsLoaded() || !u.level || !u.level->unitData)
            continue;
        UnitData* d = u.level->unitData;
        for (uint32 i = 0; i < d->numStreamingSignals; ++i)
            if (d->streamingSignals[i].unit2 == unitId)
                d->streamingSignals[i].skipLoad = 1;
    }
}

uint32 StreamUnit::GetGeneration()
{
    return s_generation;
}

void StreamUnit::AdvanceGeneration()
{
    ++s_generation;
}

uint32 StreamUnit::GetUnitLoadStateSize()
{
    uint32 n = 0;
    for (const StreamUnit& u : s_units)
        n += u.IsPresent() ? 1u : 0u;
    return 16u + uint32(sizeof(SavedUnitLoadStateBlock::Entry)) * n;
}

void StreamUnit::WriteUnitLoadState(void* block, uint32 mainUnitId)
{
    SavedUnitLoadStateBlock* b = static_cast<SavedUnitLoadStateBlock*>(block);
    uint32 n = 0;
    for (const StreamUnit& u : s_units)
    {
        if (!u.IsPresent())
            continue;
        SavedUnitLoadStateBlock::Entry& e = b->Entries()[n++];
        e.unitId = uint32(u.StreamUnitID);
        e.loading = u.GetState() == kLoading ? 1 : 0;
        // Unit names are at most 127 characters; the entry holds 131.
        std::snprintf(e.name, sizeof(e.name), "%.127s", u.name);
    }
    b->count = n;
    b->mainUnitId = mainUnitId;
}

// ---- Unit list ----

bool UnitList::Load(const char* path)
{
    Free();
    uint32 size = 0;
    uint8* data = g_pFS ? LoadFile(path, Alloc::GetDefaultAllocator(), UnitListTag(), &size) : nullptr;
    if (!data)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "couldn't read %s\n", path);
        return false;
    }
    int32 count = 0;
    if (size >= 4)
        std::memcpy(&count, data, 4);
    if (size < 4 || count < 0 || uint64(count) * kEntryBytes > uint64(size - 4))
    {
        TraceLogPrintf(StreamLog().GetIndex(), "unit list %s: %d entries do not fit its %u bytes\n", path, count,
                       size);
        Alloc::GetDefaultAllocator()->Free(data);
        return false;
    }
    for (int32 i = 0; i < count; ++i)
    {
        char* name = reinterpret_cast<char*>(data + 4 + uint32(i) * kEntryBytes);
        if (!std::memchr(name, 0, kEntryBytes))
        {
            TraceLogPrintf(StreamLog().GetIndex(), "unit list %s: entry %d has no name end\n", path, i);
            name[0] = 0;
        }
    }
    s_streamUnitList = data;
    s_unitListCount = uint32(count);
    return true;
}

void UnitList::Free()
{
    if (s_streamUnitList)
        Alloc::GetDefaultAllocator()->Free(s_streamUnitList);
    s_streamUnitList = nullptr;
    s_unitListCount = 0;
}

bool UnitList::IsLoaded()
{
    return s_streamUnitList != nullptr;
}

uint32 UnitList::GetCount()
{
    return s_unitListCount;
}

int32 UnitList::FindIndex(const char* name)
{
    if (!name)
        return -1;
    for (uint32 i = 0; i < s_unitListCount; ++i)
        if (UnitNameMatches(UnitListEntry(i), name))
            return int32(i);
    return -1;
}

const char* UnitList::FindName(const char* name)
{
    const int32 i = FindIndex(name);
    return i < 0 ? nullptr : UnitListEntry(uint32(i));
}

const char* UnitList::GetNameByIndex(int32 id)
{
    return id >= 0 && uint32(id) < s_unitListCount ? UnitListEntry(uint32(id)) : nullptr;
}

const char* UnitList::GetName(int32 id)
{
    const char* n = GetNameByIndex(id);
    return n ? n : "";
}

} // namespace kiv
