// Taking units out of the world, freeing their files, and loading and
// releasing the object types of units and stream layers.
#include "kivWorld/Stream.h"

#include "kivWorld/InstanceSave.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/IntroRemoval.h"
#include "kivWorld/SaveGame.h"
#include "kivWorld/SavedIntroQueue.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "IntroFlagWord.h"

#include "kivCollide/CollisionMesh.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivResource/GameNotifier.h"
#include "kivResource/Resolve.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/GUIComm.h"
#include "kivSys/ProfileSpan.h"
#include "kivSys/TraceLog.h"

#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
bool s_dumping = false;
bool s_objectStreamingMode = true;

DebugTimeRecord& UnitDumpTimer()
{
    static DebugTimeRecord s_record("Streaming", "Unit Dump");
    return s_record;
}
DebugTimeRecord& LoadObjectsTimer()
{
    static DebugTimeRecord s_record("Streaming", "Load Objects");
    return s_record;
}
DebugTimeRecord& DumpObjectsTimer()
{
    static DebugTimeRecord s_record("Streaming", "Dump Objects");
    return s_record;
}
DebugTimeRecord& LayerObjectsTimer()
{
    static DebugTimeRecord s_record("Streaming", "Load StreamLayer Objects");
    return s_record;
}

bool IsPlayerObject(uint32 objectId)
{
    const char* name = ObjectManager::GetObjectNameById(objectId);
    return name && strcasecmp(name, "player") == 0;
}

// Intros whose object is not loaded with the unit: none, the player's.
void FlagUnitIndependentIntros(StreamUnit* unit)
{
    const WorldData* w = unit->level->worldData;
    for (uint32 i = 0; i < w->m_introCount; ++i)
    {
        Intro* in = w->m_ppIntros[i];
        if (in->objectId == 0 || IsPlayerObject(in->objectId))
            introflags::Set(in, introflags::kNotLoadedWithUnit);
    }
}

void SendDumpMessage(const StreamUnit* unit)
{
    GUIComm* link = GUIComm::GetConnected();
    if (!link)
        return;
    uint8 body[4 + StreamUnit::kNameBytes];
    const uint32 id = uint32(unit->StreamUnitID);
    std::memcpy(body, &id, 4);
    const uint32 len = uint32(std::strlen(unit->name));
    std::memcpy(body + 4, unit->name, len + 1);
    link->SendMessage(23, unit->level ? unit->level->toolId : 0, uint16(len + 5), body);
}
} // namespace

bool STREAM_IsDumping()
{
    return s_dumping;
}

void STREAM_InitObjectStreaming()
{
    s_objectStreamingMode = true;
}

void STREAM_DestroyObjectStreaming()
{
}

void STREAM_LoadLevelObjects(StreamUnit* unit, int32 layer)
{
    DebugTimeScope timer(LoadObjectsTimer());
    if (!unit || !unit->level || !unit->pSOA)
        return;
    StreamUnitSOA* soa = unit->pSOA;
    if (!soa->introsLoadedOnce)
    {
        soa->introsLoadedOnce = true;
        FlagUnitIndependentIntros(unit);
    }
    if (!StreamLayerBits::IsValidIndex(layer))
        return;
    const WorldData* w = unit->level->worldData;
    const StreamUnitSOA::Range& r = soa->introLayerRange[layer + 1];
    for (uint32 i = r.first; i < r.first + r.count && i < w->m_introCount; ++i)
    {
        Intro* in = w->m_ppIntros[i];
        KIV_ASSERT_MSG(in->m_streamLayer == layer || !StreamLayerBits::IsValidIndex(in->m_streamLayer),
                       "(*ppIntro)->m_streamLayer == streamLayerIndex");
        if (!(introflags::Word(in) & introflags::kNotLoadedWithUnit))
            ObjectManager::RequestObjectLoad(in->objectId);
    }
}

void STREAM_DumpLevelObjects(StreamUnit* unit, int32 layer)
{
    ProfileSpan::Enter("STREAM_DumpLevelObjects");
    DebugTimeScope timer(DumpObjectsTimer());
    if (unit && unit->level && unit->pSOA && StreamLayerBits::IsValidIndex(layer))
    {
        const WorldData* w = unit->level->worldData;
        const StreamUnitSOA::Range& r = unit->pSOA->introLayerRange[layer + 1];
        for (uint32 i = r.first; i < r.first + r.count && i < w->m_introCount; ++i)
        {
            const Intro* in = w->m_ppIntros[i];
            if (!(introflags::Word(in) & introflags::kNotLoadedWithUnit))
                ObjectManager::ReleaseObject(in->objectId);
        }
    }
    ProfileSpan::Leave();
}

bool STREAM_AreStreamLayerObjectsLoaded(LevelData* level, int32 layer)
{
    DebugTimeScope timer(LayerObjectsTimer());
    StreamUnit* unit = StreamUnit::FindByLevel(level);
    if (!unit || !unit->IsLoaded())
        return false;
    const WorldData* w = level->worldData;
    for (uint32 i = 0; i < w->m_introCount; ++i)
    {
        const Intro* in = w->m_ppIntros[i];
        if (in->m_streamLayer != layer || in->objectId == 0 || (introflags::Word(in) & introflags::kNotLoadedWithUnit))
            continue;
        if (!ObjectManager::GetLoadedObject(in->objectId))
            return false;
    }
    return true;
}

void STREAM_RemoveInstancesWithIDInInstanceList(StreamUnit* unit, bool save, bool keepPersistent)
{
    ProfileSpan::Enter("STREAM_RemoveInstancesWithIDInInstanceList");
    KIV_UNUSED(keepPersistent);
    KeepSaveBlocksScope keep;
    IntroRemoval::RemoveProcessFlushAll();
    InstanceManager& im = InstanceManager::Get();
    for (Instance* instance = im.GetFirst(); instance; instance = im.GetNext(instance))
    {
        StreamComponent* sc = instance->GetStreamComponent();
        if (!sc)
            continue;
        if (sc->m_currentUnit == unit->StreamUnitID)
        {
            if (save)
                SAVE_SaveInstance(instance, unit->level);
            Instance::QueueForRemoval(instance);
            if (ObjectComponent* oc = instance->GetObjectComponent())
                oc->m_flags &= ~uint32(ObjectComponent::kKilledClear);
        }
        else if (sc->m_introUnit == unit->StreamUnitID)
        {
            // It lives on in another unit: it no longer has an intro to return to.
            if (IntroComponent* ic = instance->GetIntroComponent())
            {
                ic->m_intro = nullptr;
                ic->m_dataBlock = nullptr;
            }
        }
    }
    im.RemoveQueuedInstances();
    im.RemoveQueuedInstances();
    IntroManager::Get().RemoveAllPendingIntros(uint32(unit->StreamUnitID));
    SavedIntroQueue::RemoveUnit(unit->StreamUnitID);
    ProfileSpan::Leave();
}

void STREAM_DumpUnit(StreamUnit* unit, bool save)
{
    if (!unit || !unit->IsInUse())
        return;
    ProfileSpan::Enter("STREAM_DumpUnit");
    DebugTimeScope timer(UnitDumpTimer());
    WorldGameLog(0, "STREAM_DumpUnit %s", unit->name);
    s_dumping = true;
    const StreamFocus& focus = StreamFocus::GetInstance();
    for (uint32 i = 0; i < focus.m_numActiveFocusPoints; ++i)
        if (focus.m_points[i].unitId == unit->StreamUnitID && unit->IsLoaded())
            KIV_ASSERT_MSG(false, "Dumping an unit that has still has focus");
    IGameNotifier::GetInstance()->OnUnitDumpBegin(unit->level);
    const bool wasLoading = unit->GetState() == StreamUnit::kLoading;
    unit->SetState(StreamUnit::kDumped);
    STREAM_ReleaseUnitScript(unit);
    TraceLogPrintf(StreamLog().GetIndex(), "Dumping: %s\n", unit->name);

    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        if (!table[s].IsLoaded() || !table[s].level)
            continue;
        Terrain* t = table[s].level->terrain;
        for (uint32 p = 0; p < t->numStreamPortals; ++p)
            if (t->streamPortals[p].destination == unit)
                t->streamPortals[p].destination = nullptr;
    }
    if (wasLoading)
    {
        Resolve::ReleaseHandle(unit->resolveObj);
        unit->resolveObj = nullptr;
        unit->SetState(StreamUnit::kFree);
        unit->unitFlags = 0;
        unit->isOverlay = 0;
        unit->level = nullptr;
        TraceLogPrintf(StreamLog().GetIndex(), "Dumping a level that is being loaded %s\n", unit->name);
        s_dumping = false;
        ProfileSpan::Leave();
        return;
    }
    SendDumpMessage(unit);
    STREAM_RemoveInstancesWithIDInInstanceList(unit, save, false);
    if (save)
        SAVE_SaveLevel(unit->StreamUnitID, unit->level);
    IGameNotifier::GetInstance()->OnUnitDump(unit->level);
    if (StreamLayerManager* lm = StreamLayerManager::TryGetInstance())
        lm->OnUnitDumped(unit);
    if (!unit->pCoreUnit && unit->level)
    {
        const Terrain* t = unit->level->terrain;
        for (uint32 g = 0; g < t->numTerrainGroups; ++g)
            for (uint32 m = 0; m < t->terrainGroups[g]->numCollisionMeshes; ++m)
                CollisionScene::RemoveMesh(t->terrainGroups[g]->collisionMeshes[m]);
    }
    SceneLayer::RemoveAllImfs(unit);
    SceneLayer::StreamOut(unit);
    IGameNotifier::GetInstance()->OnUnitDumpEnd(unit->level);
    s_dumping = false;
    ProfileSpan::Leave();
}

void STREAM_FreeDumpedUnits()
{
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit& u = table[s];
        if (u.GetState() != StreamUnit::kDumped)
            continue;
        TraceLogPrintf(StreamLog().GetIndex(), "Freeing unit %s resources\n", u.name);
        Resolve::ReleaseHandle(u.resolveObj);
        u.resolveObj = nullptr;
        u.SetState(StreamUnit::kFree);
        u.level = nullptr;
        u.unitFlags = 0;
        u.isOverlay = 0;
        u.activeStreamLayers = u.loadReadyStreamLayers = u.loadedStreamLayers = nullptr;
    }
}

void STREAM_DumpUntouchedUnits()
{
    const uint32 generation = StreamUnit::GetGeneration();
    StreamUnit* table = StreamUnit::Table();
    for (int32 s = int32(StreamUnit::kMaxUnits) - 1; s >= 0; --s)
    {
        StreamUnit& u = table[s];
        if (!u.IsInUse() || u.lastTouched == generation)
            continue;
        // A unit with a focus point (a player) in it stays.
        const StreamFocus& focus = StreamFocus::GetInstance();
        bool occupied = false;
        for (uint32 i = 0; i < focus.m_numActiveFocusPoints && !occupied; ++i)
            occupied = focus.m_points[i].unitId == u.StreamUnitID && u.IsLoaded();
        if (occupied)
        {
            TraceLogPrintf(StreamLog().GetIndex(), "Cannot dump '%s' because the player %s is still in it\n", u.name,
                           "");
            continue;
        }
        STREAM_DumpUnit(&u, true);
    }
}

void STREAM_DumpAllUnits(int32 exceptUnitId, bool save)
{
    StreamFocus& focus = StreamFocus::GetInstance();
    focus.m_currentUnitChanged = 0;
    focus.m_previousUnitId = focus.m_currentUnitId;
    focus.m_currentUnitId = -1;
    focus.m_numActiveFocusPoints = 0;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit& u = table[s];
        if (u.IsInUse() && !u.isOverlay && u.StreamUnitID != exceptUnitId)
            STREAM_DumpUnit(&u, save);
    }
}

void STREAM_DumpUnitAndOverlays(StreamUnit* unit)
{
    STREAM_DumpUnit(unit, true);
    if (!unit || unit->pCoreUnit)
        return;
    StreamUnit* table = StreamUnit::Table();
    for (int32 s = int32(StreamUnit::kMaxUnits) - 1; s >= 0; --s)
        if (table[s].IsInUse() && table[s].pCoreUnit == unit)
            STREAM_DumpUnit(&table[s], true);
}

void STREAM_DumpUnitsNotInLoadState(const SavedBlock* block)
{
    const SavedUnitLoadStateBlock* b = reinterpret_cast<const SavedUnitLoadStateBlock*>(block);
    const uint32 room = block && block->GetSize() >= 16 ? (block->GetSize() - 16) / 136 : 0;
    const uint32 n = b ? (b->count < room ? b->count : room) : 0;
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit& u = table[s];
        if (!u.IsPresent())
            continue;
        bool keep = false;
        for (uint32 i = 0; i < n && !keep; ++i)
            keep = !b->Entries()[i].loading &&
                   strncasecmp(b->Entries()[i].name, u.name, SavedUnitLoadStateBlock::kNameBytes) == 0;
        if (!keep)
            STREAM_DumpUnit(&u, false);
    }
}

void STREAM_DumpOverlayUnit(StreamUnit* unit, bool save)
{
    KIV_ASSERT_MSG(unit && unit->pCoreUnit, "streamUnit->pCoreUnit");
    if (!unit || !unit->pCoreUnit)
        return;
    InstanceManager& im = InstanceManager::Get();
    KeepSaveBlocksScope keep;
    STREAM_DumpUnit(unit, save);
    for (Instance* instance = im.GetFirst(); instance; instance = im.GetNext(instance))
    {
        StreamComponent* sc = instance->GetStreamComponent();
        if (!sc || sc->m_introUnit != unit->StreamUnitID)
            continue;
        if (save)
        {
            StreamUnit* current = StreamUnit::FindLoaded(sc->m_currentUnit);
            KIV_ASSERT_MSG(current, "currentStreamUnit");
            if (current)
                SAVE_SaveInstance(instance, current->level);
        }
        Instance::QueueForRemoval(instance);
    }
    im.RemoveQueuedInstances();
    if (!save)
        if (SaveInfo* info = SaveInfo::GetWorking())
            info->DeleteUnitBlocks(uint32(unit->StreamUnitID));
    unit->overlayOwner = 0;
}

void STREAM_Shutdown()
{
    StreamFocus::GetInstance().Reset();
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].IsInUse())
            STREAM_DumpUnit(&table[s], false);
    STREAM_FreeDumpedUnits();
    StreamUnit::ResetTable(true);
    StreamFocus::GetInstance().Reset();
    STREAM_FreeUnitList();
    STREAM_ClearLastLevelName();
    IntroRemoval::Clear();
    SavedIntroQueue::Clear();
    CollisionScene::Clear();
}
} // namespace kiv
