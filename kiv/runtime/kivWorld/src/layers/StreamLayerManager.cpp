#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/scene/IMFTreeProcess.h"
#include "kivWorld/scene/ImfStreamingManager.h"

#include "layers/StreamLayerOptions.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/UnitData.h"

#include "kivSave/SavedBlock.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstring>
#include <strings.h>

namespace kiv
{
static_assert(sizeof(StreamLayerManager::LayerAction) == SavedStreamLayerHead::kActionBytes, "saved action");
static_assert(sizeof(StreamLayerManager::UnitState) == SavedStreamLayerHead::kStateBytes, "saved unit state");
static_assert(sizeof(StreamLayerManager::WaitRecord) == 8, "wait record");

StreamLayerManager* StreamLayerManager::s_instance = nullptr;

namespace
{
uint32 LayerManagerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/StreamLayerManager.cpp");
    return s_tag;
}

TraceLog& LayerLog()
{
    static TraceLog s_log("StreamLayer", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

} // namespace

StreamLayerManager::StreamLayerManager()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    m_lastReportedUnit = -1;
}

void StreamLayerManager::Create()
{
    KIV_ASSERT_MSG(!s_instance, "!s_instance");
    if (s_instance)
        return;
    void* mem = KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(StreamLayerManager), LayerManagerTag());
    if (!mem)
        return;
    s_instance = new (mem) StreamLayerManager();
    s_instance->Reset();
    // Make sure the options exist before anything reads them.
    streamlayer::LayerNameToActivate();
    streamlayer::LayerNameToDeactivate();
}

void StreamLayerManager::Destroy()
{
    KIV_ASSERT_MSG(s_instance, "s_instance");
    if (!s_instance)
        return;
    s_instance->Reset();
    s_instance->~StreamLayerManager();
    Alloc::GetDefaultAllocator()->Free(s_instance);
    s_instance = nullptr;
}

StreamLayerManager* StreamLayerManager::GetInstance()
{
    KIV_ASSERT_MSG(s_instance, "s_instance");
    return s_instance;
}

void StreamLayerManager::Reset()
{
    m_queueCount = 0;
    m_batchCount = 0;
    m_numUnitStates = 0;
    m_numCached = 0;
    std::memset(m_cachedInUse, 0, sizeof(m_cachedInUse));
    m_streamWaitRequestCount = 0;
    m_waitResultCount = 0;
    m_numSpawned = 0;
    if (m_imfQueue)
        Alloc::GetDefaultAllocator()->Free(m_imfQueue);
    m_imfQueue = nullptr;
    m_imfQueueCount = 0;
}

const char* StreamLayerManager::GetActionName(int32 kind)
{
    switch (kind)
    {
    case kLoad:
        return "Load";
    case kUnload:
        return "Unload";
    case kActivate:
        return "Activate";
    case kDeactivate:
        return "Deactivate";
    case kHide:
        return "Hide";
    default:
        KIV_ASSERT_MSG(false, "0");
        return "";
    }
}

const char* StreamLayerManager::GetStreamLayerName(const StreamUnit* unit, int32 layer)
{
    if (layer == StreamLayerBits::kDefaultLayer)
        return "default";
    const UnitData* d = unit && unit->level ? unit->level->unitData : nullptr;
    if (!d || layer < 0 || layer >= d->numStreamLayers || !d->streamLayers[layer].name)
        return "";
    return d->streamLayers[layer].name;
}

int32 StreamLayerManager::GetStreamLayerCount(const StreamUnit* unit)
{
    const UnitData* d = unit && unit->level ? unit->level->unitData : nullptr;
    return d ? d->numStreamLayers : 0;
}

bool StreamLayerManager::IsStreamLayerActive(const StreamUnit* unit, int32 layer)
{
    return unit && unit->activeStreamLayers && unit->activeStreamLayers->Test(layer);
}

bool StreamLayerManager::IsStreamLayerLoadReady(const StreamUnit* unit, int32 layer)
{
    return unit && unit->loadReadyStreamLayers && unit->loadReadyStreamLayers->Test(layer);
}

bool StreamLayerManager::IsStreamLayerLoaded(const StreamUnit* unit, int32 layer)
{
    return unit && unit->loadedStreamLayers && unit->loadedStreamLayers->Test(layer);
}

StreamLayerManager::UnitState* StreamLayerManager::FindUnitState(int32 unitId)
{
    for (uint32 i = 0; i < m_numUnitStates; ++i)
        if (m_unitStates[i].unitId == unitId)
            return &m_unitStates[i];
    return nullptr;
}

StreamLayerManager::UnitState* StreamLayerManager::GetUnitState(int32 unitId)
{
    if (UnitState* s = FindUnitState(unitId))
        return s;
    if (m_numUnitStates >= kMaxUnitStates)
    {
        // The table must not be overrun: the unit goes without a record.
        KIV_ASSERTF(false, "StreamLayerManager: no room for the stream layers of unit %d (%u units)", int(unitId),
                    uint32(kMaxUnitStates));
        return nullptr;
    }
    UnitState& s = m_unitStates[m_numUnitStates++];
    s = UnitState();
    s.unitId = unitId;
    return &s;
}

void StreamLayerManager::ApplyAction(UnitState& s, int32 layer, int32 kind)
{
    if (!StreamLayerBits::IsValidIndex(layer))
        return;
    switch (kind)
    {
    case kLoad:
        s.loaded.Set(layer);
        break;
    case kUnload:
        if (!s.active.Test(layer))
            s.loaded.Clear(layer);
        break;
    case kActivate:
        s.active.Set(layer);
        s.loaded.Set(layer);
        break;
    case kDeactivate:
        s.active.Clear(layer);
        s.loaded.Clear(layer);
        break;
    case kHide:
        s.active.Clear(layer);
        break;
    default:
        KIV_ASSERT_MSG(false, "0");
        break;
    }
}

void StreamLayerManager::QueueAction(int32 unitId, int32 layer, int32 kind)
{
    TraceLogPrintf(LayerLog().GetIndex(), "Queueing %s UnitID(%d):StreamLayerID(%d)\n", GetActionName(kind),
                   int(unitId), int(layer));
    WorldGameLog(0, "Queueing %s UnitID(%d):StreamLayerID(%d)", GetActionName(kind), int(unitId), int(layer));
    if (m_queueCount > kActionWarning)
        KIV_ASSERTF(false,
                    "You have queued more than %u streamlayer actions this frame.  Are you setting multiple checkpoints "
                    "in one frame?",
                    uint32(kActionWarning));
    if (m_queueCount >= kMaxActions)
    {
        KIV_ASSERTF(false, "Exceeded max streamlayer action queue! (%u) Further actions will be discarded",
                    uint32(kMaxActions));
        return;
    }
    LayerAction& a = m_queue[m_queueCount++];
    a.streamLayer = layer;
    a.unitId = uint16(unitId);
    a.reserved = 0;
    a.kind = kind;
}

void StreamLayerManager::BatchAction(int32 unitId, int32 layer, int32 kind)
{
    TraceLogPrintf(LayerLog().GetIndex(), "Batch queueing %s UnitID(%d):StreamLayerID(%d)\n", GetActionName(kind),
                   int(unitId), int(layer));
    WorldGameLog(0, "Batch queueing %s UnitID(%d):StreamLayerID(%d)", GetActionName(kind), int(unitId), int(layer));
    if (m_batchCount > kActionWarning)
        KIV_ASSERTF(false,
                    "You have batched more than %u streamlayer actions this frame.  Are you setting multiple "
                    "checkpoints in one frame?",
                    uint32(kActionWarning));
    if (m_batchCount >= kMaxActions)
    {
        KIV_ASSERTF(false, "Exceeded max streamlayer action batch size! (%u) Further actions will be discarded",
                    uint32(kMaxActions));
        KIV_ASSERT_MSG(m_batchCount < kMaxActions, "m_batchCount < 256");
        return;
    }
    LayerAction& a = m_batch[m_batchCount++];
    a.streamLayer = layer;
    a.unitId = uint16(unitId);
    a.reserved = 0;
    a.kind = kind;
}

bool StreamLayerManager::PopQueuedAction(int32 unitId, int32& layer, int32& kind)
{
    for (uint32 i = 0; i < m_queueCount; ++i)
    {
        if (m_queue[i].unitId != uint16(unitId))
            continue;
        layer = m_queue[i].streamLayer;
        kind = m_queue[i].kind;
        std::memmove(&m_queue[i], &m_queue[i + 1], (m_queueCount - i - 1) * sizeof(LayerAction));
        --m_queueCount;
        return true;
    }
    return false;
}

void StreamLayerManager::RunAction(StreamUnit* unit, int32 layer, int32 kind)
{
    if (!StreamLayerBits::IsValidIndex(layer))
    {
        KIV_ASSERTF(false, "Invalid streamLayerIndex %d set on StreamUnitID %d", int(layer), int(unit->StreamUnitID));
        return;
    }
    switch (kind)
    {
    case kLoad:
        LoadStreamLayerAssets(unit, layer);
        break;
    case kUnload:
        UnloadStreamLayerAssets(unit, layer, false);
        break;
    case kActivate:
        SetStreamLayer(unit, layer, true, false);
        break;
    case kDeactivate:
        SetStreamLayer(unit, layer, false, false);
        break;
    case kHide:
        SetStreamLayer(unit, layer, false, true);
        break;
    default:
        KIV_ASSERT_MSG(false, "0");
        break;
    }
}

void StreamLayerManager::SetStreamLayerState(int32 unitId, int32 layer, int32 kind, bool immediate)
{
    StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    if (unit && immediate)
    {
        RunAction(unit, layer, kind);
        return;
    }
    if (unit)
    {
        BatchAction(unitId, layer, kind);
        return;
    }
    UnitState* state = GetUnitState(unitId);
    if (!state)
        return;
    if (state->initialised)
    {
        if (layer >= state->numLayers)
            KIV_ASSERTF(false, "Invalid streamLayerIndex %d set on StreamUnitID %d (number of StreamLayers is %d)!",
                        int(layer), int(unitId), int(state->numLayers));
        TraceLogPrintf(LayerLog().GetIndex(), "Action %s on unloaded UnitID(%d):StreamLayerID(%d)\n",
                       GetActionName(kind), int(unitId), int(layer));
        ApplyAction(*state, layer, kind);
    }
    else
        QueueAction(unitId, layer, kind);
}

void StreamLayerManager::ExecuteBatchedActions()
{
    if (m_batchCount == 0)
        return;
    BeginImfQueue();
    // An action may batch further ones (it then runs next frame).
    LayerAction batch[kMaxActions];
    const uint32 count = m_batchCount;
    std::memcpy(batch, m_batch, count * sizeof(LayerAction));
    m_batchCount = 0;
    for (uint32 i = 0; i < count; ++i)
        SetStreamLayerState(batch[i].unitId, batch[i].streamLayer, batch[i].kind, true);
    EndImfQueue();
    // The batch's own work settles first; the tree work waits two frames.
    IMFTreeProcess::SetSkipFrames(2);
}

void StreamLayerManager::InitActiveStreamLayers(StreamUnit* unit, bool isReset)
{
    BeginImfQueue();
    UnitState* state = GetUnitState(unit->StreamUnitID);
    if (!state)
    {
        EndImfQueue();
        return;
    }
    unit->activeStreamLayers = &state->active;
    unit->loadReadyStreamLayers = &state->loadReady;
    unit->loadedStreamLayers = &state->loaded;
    WorldGameLog(1, "InitActiveStreamLayers beginning for %s, bIsReset=%s", unit->name, isReset ? "true" : "false");
    const UnitData* d = unit->level->unitData;
    const int32 numLayers = d ? d->numStreamLayers : 0;
    if (!state->initialised)
    {
        state->initialised = 1;
        state->numLayers = numLayers;
        state->active.Set(-1);
        state->loadReady.Set(-1);
        state->loaded.Set(-1);
        const char* toActivate = streamlayer::LayerNameToActivate().Get();
        const char* toDeactivate = streamlayer::LayerNameToDeactivate().Get();
        for (int32 i = 0; i < numLayers; ++i)
        {
            const StreamLayerRecord& rec = d->streamLayers[i];
            const char* name = rec.name ? rec.name : "";
            if (rec.preloadedByDefault)
            {
                TraceLogPrintf(LayerLog().GetIndex(), "Default preload %s:%s\n", unit->name, name);
                state->loaded.Set(i);
            }
            if (rec.activeByDefault)
            {
                TraceLogPrintf(LayerLog().GetIndex(), "Default active %s:%s\n", unit->name, name);
                state->active.Set(i);
            }
            else
                TraceLogPrintf(LayerLog().GetIndex(), "Default inactive %s:%s\n", unit->name, name);
            if (toActivate && *toActivate && strcasecmp(name, toActivate) == 0)
            {
                TraceLogPrintf(LayerLog().GetIndex(), "Option override activation %s:%s\n", unit->name, name);
                state->active.Set(i);
            }
            if (toDeactivate && *toDeactivate && strcasecmp(name, toDeactivate) == 0)
            {
                TraceLogPrintf(LayerLog().GetIndex(), "Option override deactivation %s:%s\n", unit->name, name);
                state->active.Clear(i);
                state->loaded.Clear(i);
            }
        }
        int32 layer, kind;
        while (PopQueuedAction(unit->StreamUnitID, layer, kind))
        {
            TraceLogPrintf(LayerLog().GetIndex(), "InitActiveStreamLayers: Queued %s %s:%s\n", GetActionName(kind),
                           unit->name, GetStreamLayerName(unit, layer));
            ApplyAction(*state, layer, kind);
        }
    }
    for (uint32 i = 0; i < m_batchCount; ++i)
    {
        if (m_batch[i].unitId != uint16(unit->StreamUnitID))
            continue;
        TraceLogPrintf(LayerLog().GetIndex(), "InitActiveStreamLayers: Batch %s %s:%s\n",
                       GetActionName(m_batch[i].kind), unit->name, GetStreamLayerName(unit, m_batch[i].streamLayer));
        ApplyAction(*state, m_batch[i].streamLayer, m_batch[i].kind);
    }
    const UnitState* cached = nullptr;
    if (isReset)
    {
        for (uint32 i = 0; i < m_numCached; ++i)
        {
            if (m_cachedInUse[i] && m_cached[i].unitId == unit->StreamUnitID)
            {
                m_cachedInUse[i] = false;
                cached = &m_cached[i];
                break;
            }
        }
        if (!cached)
            KIV_ASSERTF(false, "StreamLayerManager - No cached load state found for unit %s", unit->name);
    }
    const int32 last = numLayers < state->numLayers ? numLayers : state->numLayers;
    for (int32 i = -1; i < last; ++i)
    {
        WorldGameLog(1, "InitActiveStreamlayers processing %s:%s(%d)", unit->name, GetStreamLayerName(unit, i),
                     int(i));
        if (!isReset)
        {
            if (state->loaded.Test(i))
            {
                state->loaded.Clear(i);
                LoadStreamLayerAssets(unit, i);
            }
            else
                WorldGameLog(1, "InitActiveStreamLayers not loaded %s:%s", unit->name, GetStreamLayerName(unit, i));
        }
        else if (cached)
        {
            const bool before = cached->loaded.Test(i);
            const bool now = state->loaded.Test(i);
            if (!before && now)
            {
                state->loaded.Clear(i);
                LoadStreamLayerAssets(unit, i);
            }
            else if (before && !now)
            {
                state->loaded.Set(i);
                UnloadStreamLayerAssets(unit, i, false);
            }
        }
        if (state->active.Test(i))
        {
            state->active.Clear(i);
            SetStreamLayer(unit, i, true, false);
        }
        else
        {
            SetStreamLayerTerrainGroups(unit, i, false);
            UpdateStreamLayerUnitLights(unit, i, false, false);
            WorldGameLog(1, "InitActiveStreamLayers not active %s:%s", unit->name, GetStreamLayerName(unit, i));
        }
    }
    // The unit's placed models of the base layer and of its active layers.
    for (int32 layer = -1; layer < GetStreamLayerCount(unit); ++layer)
        if (layer == -1 || unit->activeStreamLayers->Test(layer))
        {
            ImfStreamingManager::AddStreamLayerImfs(unit, layer);
            ImfStreamingManager::ActivateStreamLayerImfs(unit, layer, true);
        }
    WorldGameLog(1, "InitActiveStreamLayers ended for %s", unit->name);
    EndImfQueue();
}

void StreamLayerManager::OnUnitDumped(StreamUnit* unit)
{
    for (uint32 i = 0; i < m_numCached; ++i)
    {
        if (m_cachedInUse[i] && m_cached[i].unitId == unit->StreamUnitID)
        {
            // The unit keeps answering from its cached record until it is gone.
            m_cachedInUse[i] = false;
            unit->activeStreamLayers = &m_cached[i].active;
            unit->loadReadyStreamLayers = &m_cached[i].loadReady;
            unit->loadedStreamLayers = &m_cached[i].loaded;
            break;
        }
    }
    DumpStreamUnitStuff(unit);
    const int32 numLayers = GetStreamLayerCount(unit);
    for (int32 i = -1; i < numLayers; ++i)
        UnloadStreamLayerAssets(unit, i, true);
}

uint32 StreamLayerManager::GetSaveDataSize() const
{
    return SavedStreamLayerHead::kStatesOffset + SavedStreamLayerHead::kStateBytes * m_numUnitStates;
}

void StreamLayerManager::WriteSaveData(void* block) const
{
    uint8* p = static_cast<uint8*>(block);
    std::memcpy(p + 8, &m_queueCount, 4);
    std::memset(p + 12, 0, kMaxActions * sizeof(LayerAction));
    std::memcpy(p + 12, m_queue, m_queueCount * sizeof(LayerAction));
    std::memcpy(p + SavedStreamLayerHead::kStateCountOffset, &m_numUnitStates, 4);
    UnitState* states = reinterpret_cast<UnitState*>(p + SavedStreamLayerHead::kStatesOffset);
    std::memcpy(states, m_unitStates, m_numUnitStates * sizeof(UnitState));
    // The frame's batched actions are saved as already carried out.
    for (uint32 b = 0; b < m_batchCount; ++b)
        for (uint32 i = 0; i < m_numUnitStates; ++i)
            if (states[i].unitId == int32(m_batch[b].unitId))
                const_cast<StreamLayerManager*>(this)->ApplyAction(states[i], m_batch[b].streamLayer, m_batch[b].kind);
}

void StreamLayerManager::RestoreSaveData(const void* block, uint32 blockBytes)
{
    const uint8* p = static_cast<const uint8*>(block);
    if (blockBytes < SavedStreamLayerHead::kStatesOffset)
        return;
    uint32 queued, states;
    std::memcpy(&queued, p + 8, 4);
    std::memcpy(&states, p + SavedStreamLayerHead::kStateCountOffset, 4);
    if (queued > kMaxActions || states > kMaxUnitStates ||
        uint64(SavedStreamLayerHead::kStatesOffset) + uint64(states) * sizeof(UnitState) > blockBytes)
    {
        TraceLogPrintf(LayerLog().GetIndex(), "StreamLayerManager: saved data with %u actions, %u states refused\n",
                       queued, states);
        return;
    }
    m_batchCount = 0;
    m_queueCount = queued;
    std::memcpy(m_queue, p + 12, queued * sizeof(LayerAction));

    // Cache the present records of the loaded units.
    m_numCached = 0;
    std::memset(m_cachedInUse, 0, sizeof(m_cachedInUse));
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits && m_numCached < kMaxCachedStates; ++s)
    {
        if (!table[s].IsLoaded())
            continue;
        const UnitState* current = FindUnitState(table[s].StreamUnitID);
        if (!current)
            continue;
        m_cached[m_numCached] = *current;
        m_cachedInUse[m_numCached++] = true;
    }
    const UnitState* saved = reinterpret_cast<const UnitState*>(p + SavedStreamLayerHead::kStatesOffset);
    m_numUnitStates = 0;
    for (uint32 i = 0; i < states; ++i)
    {
        UnitState s;
        std::memcpy(&s, &saved[i], sizeof(s));
        if (s.numLayers < 0 || s.numLayers > int32(UnitData::kMaxStreamLayers))
            s.numLayers = 0;
        StreamUnit* loaded = StreamUnit::FindLoaded(s.unitId);
        const UnitState* present = nullptr;
        for (uint32 c = 0; c < m_numCached; ++c)
            if (m_cached[c].unitId == s.unitId)
                present = &m_cached[c];
        if (loaded && present)
            s.loadReady = present->loadReady;
        else
        {
            s.loadReady.ClearAll();
            s.loadReady.Set(-1);
        }
        m_unitStates[m_numUnitStates++] = s;
    }
    // The table was replaced: a loaded unit answers from its restored record,
    // or from its cached one, never from a slot that now holds another unit.
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        if (!table[s].IsLoaded())
            continue;
        UnitState* st = FindUnitState(table[s].StreamUnitID);
        for (uint32 c = 0; !st && c < m_numCached; ++c)
            if (m_cached[c].unitId == table[s].StreamUnitID)
                st = &m_cached[c];
        table[s].activeStreamLayers = st ? &st->active : nullptr;
        table[s].loadReadyStreamLayers = st ? &st->loadReady : nullptr;
        table[s].loadedStreamLayers = st ? &st->loaded : nullptr;
    }
}
} // namespace kiv
