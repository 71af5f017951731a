// The per-frame streaming decisions: the focus change, the queueing of the
// intros of loaded units and of their saved instances.
#include "kivWorld/Stream.h"
#include "kivWorld/scene/IMFTreeProcess.h"
#include "kivWorld/scene/ImfStreamingManager.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/IntroManager.h"
#include "kivWorld/IntroRemoval.h"
#include "kivWorld/SavedIntroQueue.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivScene/CellData.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivWorld/WorkBudget.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "IntroFlagWord.h"

#include "kivFile/FileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/Option.h"
#include "kivSys/ProfileSpan.h"
#include "kivSys/SystemClock.h"
#include "kivSys/TraceLog.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace kiv
{
namespace
{
Option<bool>& IntroduceUponStreamGroupLoad()
{
    return WorldOptions::IntroduceUponStreamGroupLoad();
}
Option<bool>& DebugIntroDependencies()
{
    return WorldOptions::DebugIntroDependencies();
}
Option<bool>& DebugWorldRelocation()
{
    return WorldOptions::DebugWorldRelocation();
}
Option<bool>& RecenterWorld()
{
    return WorldOptions::RecenterWorldOnMainUnit();
}
Option<int>& RemoveProcessTimeout()
{
    return WorldOptions::RemoveProcessTimeout();
}
DebugTimeRecord& RelocateFocusTimer()
{
    static DebugTimeRecord s_record("Streaming", "Relocate Focus");
    return s_record;
}
DebugTimeRecord& InstancesQueueTimer()
{
    static DebugTimeRecord s_record("Streaming", "Instances Queue");
    return s_record;
}
DebugTimeRecord& InstancesRemoveTimer()
{
    static DebugTimeRecord s_record("Streaming", "Instances Remove");
    return s_record;
}

TraceLog& DependencyLog()
{
    static TraceLog s_log("IntroDependencies", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

// The intro instance blocks of the working save area, sorted by intro unique
// id: one walk of the area per queueing pass instead of one per intro.
struct SavedIntroIndex
{
    struct Entry
    {
        uint32 uniqueId;
        const SavedIntroInstanceBlock* block;
    };
    Array<Entry> entries;

    void Build(SaveInfo* save)
    {
        entries.clear();
        for (SavedBlock* b = save ? save->First() : nullptr; b; b = save->Next(b))
            if (b->GetKind() == SAVED_ID_INSTANCE_WITH_INTRO)
            {
                const SavedIntroInstanceBlock* i = reinterpret_cast<const SavedIntroInstanceBlock*>(b);
                entries.push_back({i->introUniqueId, i});
            }
        // The first block of an id in area order wins, as a walk of the area finds it.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.uniqueId < b.uniqueId; });
    }
    const SavedIntroInstanceBlock* Find(uint32 uniqueId) const
    {
        const Entry* e = std::lower_bound(entries.begin(), entries.end(), uniqueId,
                                          [](const Entry& a, uint32 id) { return a.uniqueId < id; });
        return e != entries.end() && e->uniqueId == uniqueId ? e->block : nullptr;
    }
};

// Queues one intro, or its saved instance when the save area holds one.
void QueueIntroOrSaved(Intro* in, int32 unitId, const SavedIntroIndex& index)
{
    SaveInfo* save = SaveInfo::GetWorking();
    const SavedIntroInstanceBlock* saved = save ? index.Find(in->uniqueId) : nullptr;
    if (saved)
    {
        if (int32(saved->homeUnit) == unitId)
            SavedIntroQueue::Queue(in->uniqueId, SAVED_ID_INSTANCE_WITH_INTRO, unitId, in);
        return;
    }
    if (save && save->IsDead(in->uniqueId))
    {
        in->SetIntroduced();
        return;
    }
    IntroManager::Get().QueueIntro(in, uint32(unitId));
}

// Where each slot's queueing pass stands (a pass of a large unit is spread
// over frames by the intro budget).
uint32 s_queueCursor[StreamUnit::kMaxUnits];

// True when the pass reached the unit's last intro.
bool QueueLayerIntros(StreamUnit* unit, const WorkBudget* budget)
{
    const WorldData* w = unit->level->worldData;
    SavedIntroIndex index;
    index.Build(SaveInfo::GetWorking());
    uint32& cursor = s_queueCursor[unit->GetSlot()];
    if (cursor > w->m_introCount)
        cursor = 0;
    for (uint32 i = cursor; i < w->m_introCount; ++i)
    {
        // At least one intro per frame, so a spent budget still makes progress.
        if (budget && i > cursor && budget->IsSpent())
        {
            cursor = i;
            return false;
        }
        Intro* in = w->m_ppIntros[i];
        const uint32 f = introflags::Word(in);
        if (in->IsIntroduced() || (f & (introflags::kNotLoadedWithUnit | introflags::kExcludedFromQueue)))
            continue;
        if (!StreamLayerManager::IsStreamLayerActive(unit, in->m_streamLayer))
            continue;
        if (STREAM_IntroDependenciesPending(w, in))
            continue;
        QueueIntroOrSaved(in, unit->StreamUnitID, index);
    }
    cursor = 0;
    return true;
}
} // namespace

void STREAM_ProcessFocusChange()
{
    DebugTimeScope timer(RelocateFocusTimer());
    StreamFocus& focus = StreamFocus::GetInstance();
    // Radial streaming of the units' streamed placed models around the focus points.
    if (ImfStreamingManager* imfs = ImfStreamingManager::Get())
        if (imfs->GetMode() == ImfStreamingManager::kModeRadial)
        {
            Vector3 positions[StreamFocus::kMaxFocusPoints];
            for (uint32 i = 0; i < focus.m_numActiveFocusPoints; ++i)
                positions[i] = focus.m_points[i].position;
            StreamUnit* table = StreamUnit::Table();
            for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
                if (table[s].IsLoaded())
                {
                    imfs->StreamInRadialImfs(&table[s], positions, focus.m_numActiveFocusPoints);
                    imfs->StreamOutRadialImfs(&table[s], positions, focus.m_numActiveFocusPoints);
                }
        }
    bool anyChanged = false;
    for (uint32 i = 0; i < focus.m_numActiveFocusPoints; ++i)
        anyChanged = anyChanged || focus.m_points[i].unitChanged;
    if (!anyChanged && !DebugWorldRelocation().Get())
        return;
    StreamUnit* mainUnit = StreamUnit::FindLoaded(focus.m_currentUnitId);
    if (!mainUnit)
        return;
    STREAM_SetCurrentLevelName(mainUnit->name);
    if (focus.m_currentUnitChanged || DebugWorldRelocation().Get())
    {
        StreamUnit* previous = StreamUnit::FindLoaded(focus.m_previousUnitId);
        if (!previous)
            KIV_ASSERT_MSG(false, "Streaming Error: Could not process stream focus change, since the previous 'from' "
                                  "unit no longer exists.  Content is likely unloading the unit too early (i.e. "
                                  "before we're safely in the new unit)");
        Vector3 offset;
        const TerrainGroup* ref = mainUnit->level->terrain->signalTerrainGroup;
        if (ref && RecenterWorld().Get())
            offset = Vector3(-ref->position.x, -ref->position.y, -ref->position.z, 0.0f);
        if (DebugWorldRelocation().Get())
        {
            const float t = float(SystemClock::GetMilliseconds()) / 1000.0f;
            offset = Vector3(50.0f * std::sin(1.0111f * t), 50.0f * std::sin(1.0321f * t),
                             50.0f * std::sin(1.0531f * t), 0.0f);
        }
        STREAM_MoveWorld(offset, mainUnit);
        if (previous && previous->level)
        {
            Vector3 align;
            const Terrain* pt = previous->level->terrain;
            const Terrain* mt = mainUnit->level->terrain;
            bool found = false;
            for (uint32 p = 0; p < pt->numStreamPortals && !found; ++p)
            {
                if (pt->streamPortals[p].streamID != mainUnit->StreamUnitID)
                    continue;
                for (uint32 q = 0; q < mt->numStreamPortals && !found; ++q)
                {
                    if (mt->streamPortals[q].signalID != pt->streamPortals[p].toSignalID)
                        continue;
                    align = Vector3(mt->streamPortals[q].position.x - pt->streamPortals[p].position.x,
                                    mt->streamPortals[q].position.y - pt->streamPortals[p].position.y,
                                    mt->streamPortals[q].position.z - pt->streamPortals[p].position.z, 0.0f);
                    found = !STREAM_IsOffsetNone(align);
                }
            }
            if (found)
            {
                StreamUnit* table = StreamUnit::Table();
                for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
                {
                    if (!table[s].IsLoaded() || &table[s] == mainUnit)
                        continue;
                    TraceLogPrintf(StreamLog().GetIndex(),
                                   "Relocating unit(%s) based on the main unit(offset(%f,%f,%f)\n", table[s].name,
                                   double(align.x), double(align.y), double(align.z));
                    STREAM_RelocateUnit(&table[s], align);
                }
            }
        }
    }
    StreamUnit::AdvanceGeneration();
    for (uint32 i = 0; i < focus.m_numActiveFocusPoints; ++i)
    {
        StreamFocus::Point& p = focus.m_points[i];
        if (!StreamUnit::IsPresent(p.unitId))
            KIV_ASSERT_MSG(false, "Cannot load a unit wich isn't an adjacent unit of already loaded units");
        StreamUnit::Touch(p.unitId);
        StreamUnit* u = StreamUnit::FindLoaded(p.unitId);
        if (!u)
            continue;
        STREAM_ResolveStreamPortals(u->level);
        Terrain* t = u->level->terrain;
        for (uint32 k = 0; k < t->numStreamPortals; ++k)
        {
            StreamPortal& portal = t->streamPortals[k];
            if (!StreamUnit::IsPresent(portal.streamID) &&
                (u->level->unitData->streamingSignals[portal.signalIndex].loadFlags & 1))
                STREAM_LoadLevel(portal.name, &portal, u);
            StreamUnit::Touch(portal.streamID);
        }
        if (p.unitChanged)
            u->unitFlags |= StreamUnit::kFocusTarget;
    }
    if (focus.m_numActiveFocusPoints > 0)
        STREAM_DumpUntouchedUnits();
}

void STREAM_MoveIntoNewStreamUnit(int32 unitId, bool argument)
{
    StreamFocus::GetInstance().SetCurrentUnit(unitId);
    StreamUnit* u = StreamUnit::FindLoaded(unitId);
    if (!u)
        return;
    TraceLogPrintf(StreamLog().GetIndex(), "STREAM_MoveIntoNewStreamUnit(%s)\n", u->name);
    WorldGameLog(0, "STREAM_MoveIntoNewStreamUnit %s", u->name);
    STREAM_LevelLoadAndInit(u->name, argument);
}

void STREAM_RemoveInstances()
{
    DebugTimeScope timer(InstancesRemoveTimer());
    InstanceManager::Get().RemoveQueuedInstances();
    const int32 ms = RemoveProcessTimeout().Get();
    IntroRemoval::RemoveProcessUpdate(ms > 0 ? uint32(ms) * 1000u : 0u);
}

bool STREAM_ProcessImfTrees()
{
    const int32 ms = WorldOptions::ImfTreeTimeoutDuringPlay().Get();
    return IMFTreeProcess::ProcessFrame(ms > 0 ? ms * 1000 : 0);
}

bool STREAM_ProcessIntroductions(uint32 budgetMicroseconds)
{
    ProfileSpan::Enter("Remove Instances");
    STREAM_RemoveInstances();
    ProfileSpan::Leave();

    const WorkBudget budget = WorkBudget::Start(budgetMicroseconds);
    bool pending = false;
    ProfileSpan::Enter("Queue Introductions");
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit& u = table[s];
        if (!u.IsLoaded() || !((u.used & StreamUnit::kIntrosPending) || IntroduceUponStreamGroupLoad().Get()))
            continue;
        if (!u.level || (u.pCoreUnit && u.isOverlay))
            continue;
        DebugTimeScope queueTimer(InstancesQueueTimer());
        if (QueueLayerIntros(&u, &budget))
            u.used &= uint8(~StreamUnit::kIntrosPending);
        if (budget.IsSpent())
        {
            pending = true;
            break;
        }
    }
    ProfileSpan::Leave();
    ProfileSpan::Enter("Process Introductions");
    const bool savedLeft = SavedIntroQueue::Process(budget);
    const bool introsLeft = IntroManager::Get().Process(budget);
    ProfileSpan::Leave();
    return pending || savedLeft || introsLeft || IntroManager::Get().GetNumPending() != 0;
}

bool STREAM_QueueUnitIntros(StreamUnit* unit)
{
    DebugTimeScope timer(InstancesQueueTimer());
    if (!unit || !unit->level)
        return false;
    if (unit->pCoreUnit && unit->isOverlay)
        return false;
    s_queueCursor[unit->GetSlot()] = 0;
    QueueLayerIntros(unit, nullptr);
    return true;
}

void STREAM_RequestUnitIntros(StreamUnit* unit)
{
    if (!unit)
        return;
    unit->used |= StreamUnit::kIntrosPending;
    s_queueCursor[unit->GetSlot()] = 0;
}

bool STREAM_IntroDependenciesPending(const WorldData* w, const Intro* intro)
{
    if (!intro->dependencyCount)
        return false;
    const bool debug = DebugIntroDependencies().Get();
    if (debug)
        TraceLogPrintf(DependencyLog().GetIndex(), "%s depends on:\n", intro->GetName(""));
    bool pending = false;
    for (uint32 d = 0; d < intro->dependencyCount; ++d)
    {
        const int32 index = int32(intro->dependencies[2 * d + 1]);
        if (index < 0 || uint32(index) >= w->m_introCount)
        {
            if (index < 0)
                TraceLogPrintf(DependencyLog().GetIndex(), "Intro %s has a bad dependency!\n", intro->GetName(""));
            else
                TraceLogPrintf(DependencyLog().GetIndex(), "Intro %s has a bad dependency! %d > %u\n",
                               intro->GetName(""), int(index), w->m_introCount);
            continue;
        }
        const Intro* dep = w->m_ppIntros[index];
        if (debug)
            TraceLogPrintf(DependencyLog().GetIndex(), "     %s : %s\n", dep->GetName(""),
                           dep->IsIntroduced() ? "introduced" : "pending");
        if (dep->uniqueId == intro->uniqueId)
        {
            TraceLogPrintf(DependencyLog().GetIndex(),
                           "Intro %s has itself set as a load dependency, so it will never load. Please fix in "
                           "content!\n",
                           intro->GetName(""));
            pending = true;
            continue;
        }
        if (!dep->IsIntroduced())
            pending = true;
    }
    return pending;
}

bool STREAM_ReintroduceSavedBlock(SavedBlock* block, StreamUnit* unit, const Vector3& translation)
{
    if (!block || !unit)
        return false;
    const uint32 kind = block->GetKind();
    uint32 id;
    std::memcpy(&id, reinterpret_cast<const uint8*>(block) + 16, 4);
    if (kind != SAVED_ID_INSTANCE_WITH_INTRO)
        return SavedIntroQueue::Queue(id, kind, unit->StreamUnitID, nullptr);
    Intro* intro = unit->pSOA ? unit->pSOA->FindIntro(unit, id) : nullptr;
    KIV_ASSERT_MSG(intro, "intro");
    if (!intro)
        return false;
    const SavedIntroInstanceBlock* b = reinterpret_cast<const SavedIntroInstanceBlock*>(block);
    if (b->hasPosition)
    {
        float pos[3];
        std::memcpy(pos, reinterpret_cast<const uint8*>(block) + 32, 12);
        pos[0] += translation.x;
        pos[1] += translation.y;
        pos[2] += translation.z;
        if (pos[0] != intro->position[0] || pos[1] != intro->position[1] || pos[2] != intro->position[2])
        {
            intro->flagsA |= Intro::kA_SavedPosition;
            intro->savedPosition[0] = pos[0];
            intro->savedPosition[1] = pos[1];
            intro->savedPosition[2] = pos[2];
            intro->savedPosition[3] = 1.0f;
        }
    }
    const uint32 f = introflags::Word(intro);
    if (unit->level->unitData->flags & UnitData::kFlagStreamGroups)
    {
        if (intro->IsIntroduced() || (f & introflags::kNotLoadedWithUnit))
            return false;
        if (!(f & introflags::kWithUnit) && !StreamFocus::GetInstance().IsNearAnyFocus(intro))
            return false;
    }
    else
    {
        if ((f & introflags::kMeanRadius) && !StreamFocus::GetInstance().IsInsideMeanRadius(intro))
            return false;
        if (!StreamLayerManager::IsStreamLayerActive(unit, intro->m_streamLayer))
            return false;
    }
    return SavedIntroQueue::Queue(id, kind, unit->StreamUnitID, intro);
}

bool STREAM_IntroIgnoresStreamGroups(StreamUnit* unit, uint32 introUniqueId)
{
    if (!IntroduceUponStreamGroupLoad().Get())
        return true;
    KIV_ASSERT_MSG(unit && unit->level, "level");
    Intro* intro = unit && unit->pSOA ? unit->pSOA->FindIntro(unit, introUniqueId) : nullptr;
    KIV_ASSERT_MSG(intro, "intro");
    if (!intro)
        return true;
    if (introflags::Word(intro) & introflags::kWithUnit)
        return true;
    // An intro outside the unit's cells, or in a cell without a named stream
    // group, comes with its unit.
    const SceneCell* cell = unit->pCellGroup ? unit->pCellGroup->FindCell(Vector3(intro->position[0], intro->position[1],
                                                                                    intro->position[2], 0.0f))
                                             : nullptr;
    const CellStreamGroup* group = cell ? cell->GetStreamGroup() : nullptr;
    return !group || !group->name;
}

bool STREAM_AreAllStreamsLoadedAndIntrosReady(bool includeDumping)
{
    if (g_pFS && g_pFS->IsBusy())
        return false;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        const StreamUnit& u = table[s];
        const char* why = nullptr;
        if (u.GetState() == StreamUnit::kLoading)
            why = "is being loaded";
        else if (u.GetState() == StreamUnit::kDumped && includeDumping)
            why = "is being dumped";
        else if (u.IsLoaded() && (u.used & StreamUnit::kIntrosPending))
            why = "has intros queued";
        else if (u.IsLoaded() && (IntroManager::Get().UnitIntrosPending(uint32(u.StreamUnitID)) ||
                                  SavedIntroQueue::UnitPending(u.StreamUnitID)))
            why = "has intros still pending";
        if (why)
        {
            TraceLogPrintf(StreamLog().GetIndex(), "STREAM_AreAllStreamsLoadedAndIntrosReady -> NO! %s %s\n", u.name,
                           why);
            return false;
        }
    }
    return true;
}
} // namespace kiv
