// Stream waits of action graphs, the world and local states of units, and the
// check of the loaded layers against the focus unit's stream-layer sets.
#include "kivWorld/StreamLayerManager.h"

#include "layers/StreamLayerOptions.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/unit/UnitData.h"

#include "kivObjects/Intro.h"
#include "kivObjects/ObjectManager.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
StreamLayerManager::OneShotGraphRunner s_oneShotRunner = nullptr;

TraceLog& WaitLog()
{
    static TraceLog s_log("StreamLayerWaits", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

// Blocks until `done` holds; false when the wait was given up (the program
// quits, or nothing is loading any more while `done` still fails).
template <class Done>
bool BlockUntil(Done done)
{
    while (!done())
    {
        const bool busy = STREAM_PollLoadQueue();
        if (done())
            return true;
        if (!STREAM_WaitStep() || (!busy && !STREAM_IsLoadQueueBusy() && !done()))
            return done();
    }
    return true;
}

struct SetPair
{
    int32 unitId;
    int32 layer;
};
} // namespace

void StreamLayerManager::SetOneShotGraphRunner(OneShotGraphRunner runner)
{
    s_oneShotRunner = runner;
}

void StreamLayerManager::RequestStreamWait(int32 unitId, int32 layer, bool waitForAll)
{
    KIV_ASSERT_MSG(m_streamWaitRequestCount < kMaxWaits, "m_streamWaitRequestCount < 32");
    if (m_streamWaitRequestCount >= kMaxWaits)
        return;
    WorldGameLog(1, "StreamLayerManager::RequestStreamWait called unit=%d streamLayerIndex=%d bWaitForAll=%s",
                 int(unitId), int(layer), waitForAll ? "true" : "false");
    WaitRecord& r = m_waitRequests[m_streamWaitRequestCount++];
    r.streamLayer = layer;
    r.unitId = uint16(unitId);
    r.flags = waitForAll ? 1 : 0;
    r.reserved = 0;
}

void StreamLayerManager::ProcessStreamWaits()
{
    m_waitResultCount = 0;
    bool foundAny = false;
    for (uint32 i = 0; i < m_streamWaitRequestCount; ++i)
    {
        const WaitRecord req = m_waitRequests[i];
        StreamUnit* unit = nullptr;
        StreamUnit* table = StreamUnit::Table();
        for (uint32 s = 0; s < StreamUnit::kMaxUnits && !unit; ++s)
            if (table[s].IsPresent() && table[s].StreamUnitID == int32(req.unitId))
                unit = &table[s];
        bool success = false;
        if (unit)
        {
            foundAny = true;
            if (req.flags & 1)
            {
                WaitForStreamLayerObjects(unit, -1);
                const UnitState* state = FindUnitState(unit->StreamUnitID);
                for (int32 j = 0; state && j < state->numLayers; ++j)
                    if (state->loaded.Test(j))
                        WaitForStreamLayerObjects(unit, j);
                success = true;
            }
            else
                success = WaitForStreamLayerObjects(unit, req.streamLayer);
        }
        else
            TraceLogPrintf(WaitLog().GetIndex(),
                           "Failed to wait for unit (%d) because it is not currently loading or loaded.\n",
                           int(req.unitId));
        WaitRecord& res = m_waitResults[m_waitResultCount++];
        res = req;
        res.flags = uint8((req.flags & 1) | (success ? 2 : 0));
    }
    m_streamWaitRequestCount = 0;
    KIV_UNUSED(foundAny);
}

bool StreamLayerManager::WaitForStreamLayerObjects(StreamUnit* unit, int32 layer)
{
    bool waitedUnit = false, waitedLayer = false;
    if (unit->GetState() == StreamUnit::kLoading)
    {
        TraceLogPrintf(WaitLog().GetIndex(), "Waiting for unit (%d).\n", int(unit->StreamUnitID));
        waitedUnit = true;
        if (!BlockUntil([unit] { return unit->GetState() != StreamUnit::kLoading; }))
            return false;
    }
    if (!unit->IsLoaded() || !unit->loadedStreamLayers || !unit->loadedStreamLayers->Test(layer))
    {
        TraceLogPrintf(WaitLog().GetIndex(),
                       "Failed to wait for unit(%d) streamlayer(%d).  StreamLayer is not set to load!\n",
                       int(unit->StreamUnitID), int(layer));
        return false;
    }
    LevelData* level = unit->level;
    if (!STREAM_AreStreamLayerObjectsLoaded(level, layer))
    {
        waitedLayer = true;
        if (!BlockUntil([level, layer] { return STREAM_AreStreamLayerObjectsLoaded(level, layer); }))
        {
            TraceLogPrintf(WaitLog().GetIndex(), "Gave up waiting for unit(%d) streamlayer(%d).\n",
                           int(unit->StreamUnitID), int(layer));
            return false;
        }
    }
    TraceLogPrintf(WaitLog().GetIndex(), "Successfully waited for unit(%d) streamlayer(%d).\n",
                   int(unit->StreamUnitID), int(layer));
    if (waitedUnit)
        WorldGameLog(1, "WaitForStreamLayerObjects waited for unit (%s)", unit->name);
    if (waitedLayer)
        WorldGameLog(1, "WaitForStreamLayerObjects waited for unit (%s) streamlayer (%s)", unit->name,
                     GetStreamLayerName(unit, layer));
    return true;
}

bool StreamLayerManager::QueryStreamWaitResults(int32 unitId, int32 layer, bool waitForAll) const
{
    for (uint32 i = 0; i < m_waitResultCount; ++i)
    {
        const WaitRecord& r = m_waitResults[i];
        if (r.unitId != uint16(unitId))
            continue;
        if ((waitForAll && (r.flags & 1)) || r.streamLayer == layer)
            return (r.flags & 2) != 0;
    }
    KIV_ASSERTF(false, "QueryStreamWaitResults could not find a result for unit(%d), streamLayerIndex(%d), "
                       "bWaitForAll(%s)",
                int(unitId), int(layer), waitForAll ? "true" : "false");
    return false;
}

void StreamLayerManager::ProcessWorldState(StreamUnit* unit)
{
    const UnitData* d = unit->level ? unit->level->unitData : nullptr;
    TraceLogPrintf(WaitLog().GetIndex(),
                   "StreamLayerManager::ProcessWorldState (%s ) is executing a oneShot actionGraph for world state\n",
                   unit->name);
    WorldGameLog(1, "StreamLayerManager::ProcessWorldState (%s) begin world state", unit->name);
    if (d && d->worldStateActionGraph && s_oneShotRunner)
        s_oneShotRunner(d->worldStateActionGraph, unit->StreamUnitID);
    WorldGameLog(1, "StreamLayerManager::ProcessWorldState (%s) end world state", unit->name);
}

void StreamLayerManager::ProcessLocalState(StreamUnit* unit, const void* checkpointIntro)
{
    const Intro* checkpoint = static_cast<const Intro*>(checkpointIntro);
    if (!checkpoint)
    {
        TraceLogPrintf(WaitLog().GetIndex(), "StreamLayerManager::ProcessLocalState (%s ) called with a NULL checkpoint\n",
                       unit->name);
        return;
    }
    const char* objectName = ObjectManager::GetObjectNameById(checkpoint->objectId);
    if (!objectName || strcasecmp(objectName, "checkpoint") != 0)
    {
        KIV_ASSERTF(false, "StreamLayerManager::ProcessLocalState was given a bad starting checkpoint!  Is (%s) "
                           "actually a checkpoint?",
                    checkpoint->GetName(""));
        return;
    }
    // The checkpoint's object data names its local state; without data there is none.
    int32 index = -1;
    if (checkpoint->dataBlock)
        std::memcpy(&index, static_cast<const uint8*>(checkpoint->dataBlock) + 4, 4);
    const UnitData* d = unit->level ? unit->level->unitData : nullptr;
    if (index < 0 || !d || uint32(index) >= d->numLocalStates)
    {
        TraceLogPrintf(WaitLog().GetIndex(), "StreamLayerManager::ProcessLocalState (%s: %s)  No localstate specified\n",
                       unit->name, checkpoint->GetName(""));
        return;
    }
    const LocalStateRecord& rec = d->localStates[index];
    TraceLogPrintf(WaitLog().GetIndex(),
                   "StreamLayerManager::ProcessLocalState (%s :%s) is executing a oneShot actionGraph for local state "
                   "%s\n",
                   unit->name, checkpoint->GetName(""), rec.name ? rec.name : "(unnamed)");
    WorldGameLog(1, "StreamLayerManager::ProcessLocalState (%s checkpointID=%u) begin local state", unit->name,
                 checkpoint->uniqueId);
    if (rec.actionGraph && s_oneShotRunner)
        s_oneShotRunner(rec.actionGraph, unit->StreamUnitID);
    WorldGameLog(1, "StreamLayerManager::ProcessLocalState (%s checkpointID=%u) end local state", unit->name,
                 checkpoint->uniqueId);
}

bool StreamLayerManager::VerifyStreamLayerSets()
{
    StreamUnit* focus = StreamUnit::FindLoaded(StreamFocus::GetInstance().m_currentUnitId);
    const bool strict = streamlayer::StrictSetVerification().Get();
    SetPair pairs[kMaxSetPairs];
    uint32 n = 0;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* u = &table[s];
        if (!u->IsLoaded() || (!strict && u != focus) || !u->loadedStreamLayers)
            continue;
        const int32 count = GetStreamLayerCount(u);
        for (int32 layer = strict ? -1 : 0; layer < count; ++layer)
        {
            if (!u->loadedStreamLayers->Test(layer))
                continue;
            KIV_ASSERT_MSG(n < kMaxSetPairs, "m_size < S");
            if (n < kMaxSetPairs)
                pairs[n++] = {u->StreamUnitID, layer};
        }
    }
    if (!focus)
        return false;
    const UnitData* d = focus->level ? focus->level->unitData : nullptr;
    bool fits = !d || d->numStreamLayerSets <= 0;
    const StreamLayerSet* fitting = nullptr;
    for (int32 i = 0; d && !fits && i < d->numStreamLayerSets; ++i)
    {
        const StreamLayerSet& set = d->streamLayerSets[i];
        bool all = true;
        for (uint32 p = 0; p < n && all; ++p)
        {
            bool found = false;
            for (uint32 e = 0; e < set.count && !found; ++e)
                found = set.entries[e].unitId == uint16(pairs[p].unitId) && set.entries[e].streamLayer == pairs[p].layer;
            all = found;
        }
        fits = all;
        if (fits)
            fitting = &set;
    }
    if (fits)
    {
        if (fitting)
            streamlayer::OnSetFits(focus, fitting->name);
        m_lastReportedUnit = -1;
        streamlayer::AfterVerify();
        return true;
    }
    if (focus->StreamUnitID != m_lastReportedUnit)
    {
        m_lastReportedUnit = focus->StreamUnitID;
        if (streamlayer::SetAssertOption().Get())
            KIV_ASSERTF(false, "Loaded Streamlayers not consistent with any of the StreamLayerSets from %s", focus->name);
        TraceLogPrintf(WaitLog().GetIndex(), "Loaded Streamlayers not consistent with any of the StreamLayerSets from  %s \n",
                       focus->name);
        TraceLogPrintf(WaitLog().GetIndex(), "Loaded StreamLayers: \n");
        for (uint32 p = 0; p < n; ++p)
        {
            StreamUnit* u = StreamUnit::FindLoaded(pairs[p].unitId);
            TraceLogPrintf(WaitLog().GetIndex(), "unit %s (%03d): layer %s: active=%s \n", u ? u->name : "?",
                           int(pairs[p].unitId), GetStreamLayerName(u, pairs[p].layer),
                           IsStreamLayerActive(u, pairs[p].layer) ? "true " : "false");
        }
    }
    streamlayer::AfterVerify();
    return false;
}
} // namespace kiv
