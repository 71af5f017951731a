// Level and unit loading: requests, the loader's completions, the check and
// initialisation of a unit, the joining of neighbours through their portals,
// and the blocking waits.
#include "kivWorld/Stream.h"
#include "kivWorld/scene/ImfStreamingManager.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/InstanceSave.h"
#include "kivWorld/RunnableManager.h"
#include "kivWorld/SceneLayer.h"
#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/UnitDataCheck.h"
#include "kivWorld/unit/WorldData.h"

#include "kivCollide/CollisionMesh.h"
#include "kivFile/FileSystem.h"
#include "kivFile/FileSystemStack.h"
#include "kivObjects/Intro.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/GameNotifier.h"
#include "kivResource/Resolve.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/GUIComm.h"
#include "kivAnim/SplineComponent.h"
#include "kivSys/TraceLog.h"
#include "platform/Clock.h"

#include "../scene/SceneLayerInternal.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace kiv
{
namespace
{
char s_lastLevelName[StreamUnit::kNameBytes];
char s_currentLevelName[StreamUnit::kNameBytes];
char s_dataRoot[260];
LevelLoadedCallback s_levelLoaded = nullptr;
LoadingFrameCallback s_loadingFrame = nullptr;
QuitQuery s_quitQuery = nullptr;
UnitScriptHook s_createScript = nullptr;
UnitScriptHook s_releaseScript = nullptr;
int32 s_startingCheckpointOverride = -1;
int32 s_pendingExtraUnit = -1;

// Global terrain groups: a default record whose settings are the module's defaults.
TerrainGroupSettings s_defaultSettings;

DebugTimeRecord& UnitLoadDoneTimer()
{
    static DebugTimeRecord s_record("Streaming", "Unit Load Done");
    return s_record;
}

DebugTimeRecord& PollLoadQueueTimer()
{
    static DebugTimeRecord s_record("Misc", "STREAM_PollLoadQueue");
    return s_record;
}

uint32 StreamTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/stream");
    return s_tag;
}

void InitStep(const StreamUnit* unit, uint32 step, const char* what)
{
    TraceLogPrintf(StreamInitLog().GetIndex(), "InitUnit %s: %u %s\n", unit->name, step, what);
}

void FormUnitPath(char* out, uint32 capacity, const char* name)
{
    // A path that does not fit is cut and then names no file.
    const int n = std::snprintf(out, capacity, "%s%.127s.drm", STREAM_GetDataRoot(), name);
    if (n < 0 || uint32(n) >= capacity)
        out[0] = 0;
}

void CopyUnitName(char* out, const char* name)
{
    std::snprintf(out, StreamUnit::kNameBytes, "%.127s", name ? name : "");
}

void SendUnitMessage(uint16 kind, const StreamUnit* unit)
{
    GUIComm* link = GUIComm::GetConnected();
    if (!link)
        return;
    uint8 body[4 + StreamUnit::kNameBytes];
    const uint32 id = uint32(unit->StreamUnitID);
    std::memcpy(body, &id, 4);
    const uint32 len = uint32(std::strlen(unit->name));
    std::memcpy(body + 4, unit->name, len + 1);
    link->SendMessage(kind, unit->level ? unit->level->toolId : 0, uint16(len + 5), body);
}

void ClaimRecord(StreamUnit* u, const char* name, int32 unitId)
{
    u->SetState(StreamUnit::kLoading);
    CopyUnitName(u->name, name);
    u->StreamUnitID = unitId;
    u->overlayOwner = 0;
    u->isOverlay = 0;
    u->unitFlags = 0;
    u->pSOA = nullptr;
    u->lastTouched = 0;
    u->pCoreUnit = nullptr;
    u->level = nullptr;
    u->pCellGroup = nullptr;
    u->activeStreamLayers = u->loadReadyStreamLayers = u->loadedStreamLayers = nullptr;
    u->graphicsData = nullptr;
    u->fogOverride = 0;
    u->blendWeight = 0.0f;
}

// A dumped record still holding the file of `name` lets it go first, so that
// the new request reads the file afresh (the held copy was already changed by
// its initialisation).
void FreeDumpedNamed(const char* name)
{
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit& u = table[s];
        if (u.GetState() == StreamUnit::kDumped && strcasecmp(u.name, name) == 0)
        {
            Resolve::ReleaseHandle(u.resolveObj);
            u.resolveObj = nullptr;
            u.SetState(StreamUnit::kFree);
            u.level = nullptr;
            u.unitFlags = 0;
            u.isOverlay = 0;
        }
    }
}

StreamUnit* FirstFreeRecord()
{
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
        if (table[s].GetState() == StreamUnit::kFree)
            return &table[s];
    return nullptr;
}

void MainLevelDone(void* primary, void* fromUnit, void* record, ResolveObject* object);
void StreamedUnitDone(void* primary, void* fromUnit, void* record, ResolveObject* object);

// Requests the unit's file; a file that does not exist is not requested (the
// file system would stop the program): the unit is refused at once.
bool RequestUnitFile(StreamUnit* u, bool mainLevel, StreamUnit* fromUnit)
{
    char path[300];
    FormUnitPath(path, sizeof(path), u->name);
    if (!path[0] || !g_pFS || !g_pFS->FileExists(path))
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Unit %s refused: %s does not exist\n", u->name, path);
        u->resolveObj = nullptr;
        u->SetState(StreamUnit::kFree);
        return false;
    }
    u->resolveObj = Resolve::Load(path, mainLevel ? &MainLevelDone : &StreamedUnitDone, fromUnit, u,
                                  reinterpret_cast<void**>(&u->level), nullptr, nullptr, false, 3);
    return true;
}

// Refuses a unit whose file failed or whose data are unusable: its file goes,
// its slot is free again, and the game goes on without it.
void RefuseUnit(StreamUnit* u, const char* reason)
{
    TraceLogPrintf(StreamLog().GetIndex(), "Unit %s refused: %s\n", u->name, reason);
    if (u->resolveObj)
        Resolve::ReleaseHandle(u->resolveObj);
    u->resolveObj = nullptr;
    u->level = nullptr;
    u->unitFlags = 0;
    u->isOverlay = 0;
    u->SetState(StreamUnit::kFree);
}

const StreamPortal* FindPortalBySignal(const LevelData* level, int16 signalId)
{
    const Terrain* t = level->terrain;
    for (uint32 i = 0; i < t->numStreamPortals; ++i)
        if (t->streamPortals[i].signalID == signalId)
            return &t->streamPortals[i];
    return nullptr;
}

// The joins a streamed unit will make must all find their counterparts: the
// check runs before anything of the unit is changed.
bool CheckPortalCounterparts(StreamUnit* u, StreamUnit* fromUnit, char* reason, uint32 reasonBytes)
{
    if (u->StreamUnitID == StreamFocus::GetInstance().m_currentUnitId)
        return true;
    StreamUnit* m = fromUnit && fromUnit->StreamUnitID != u->StreamUnitID ? fromUnit : nullptr;
    if (!fromUnit)
        m = StreamUnit::FindLoaded(StreamFocus::GetInstance().m_currentUnitId);
    if (!m || !m->level)
        return true;
    const Terrain* t = u->level->terrain;
    for (uint32 i = 0; i < t->numStreamPortals; ++i)
    {
        const StreamPortal& p = t->streamPortals[i];
        if (StreamUnit::FindLoaded(p.streamID) == m && !FindPortalBySignal(m->level, p.toSignalID))
        {
            std::snprintf(reason, reasonBytes, "Can't find signal %d in unit %s. Unit %s is trying to hook up to it",
                          int(p.toSignalID), m->name, u->name);
            return false;
        }
    }
    const Terrain* mt = m->level->terrain;
    for (uint32 i = 0; i < mt->numStreamPortals; ++i)
    {
        const StreamPortal& r = mt->streamPortals[i];
        if (!r.destination && r.streamID == u->StreamUnitID && !FindPortalBySignal(u->level, r.toSignalID))
        {
            std::snprintf(reason, reasonBytes, "Can't find signal %d in unit %s. Unit %s is trying to hook up to it",
                          int(r.toSignalID), u->name, m->name);
            return false;
        }
    }
    return true;
}

// Checks the unit's file; false after the unit was refused.
bool AcceptUnitData(StreamUnit* u, StreamUnit* fromUnit, ResolveObject* object, bool streamed)
{
    char reason[400];
    const uint32 bytes = GetPrimaryResourceBytes(object);
    if (!u->level || !CheckUnitData(u->level, bytes, reason, sizeof(reason)))
    {
        if (u->level && u->level->version != LevelData::kVersion)
            TraceLogPrintf(StreamLog().GetIndex(), "Make sure you have the latest code and latest tools.\n");
        RefuseUnit(u, u->level ? reason : "the file has no level record");
        return false;
    }
    if (streamed)
    {
        // The unit's id comes from its data; the checks of joins need it.
        const int32 previousId = u->StreamUnitID;
        u->StreamUnitID = u->level->unitId;
        if (!CheckPortalCounterparts(u, fromUnit, reason, sizeof(reason)))
        {
            RefuseUnit(u, reason);
            return false;
        }
        u->StreamUnitID = previousId;
    }
    return true;
}

void SubtractVector(float* v, const Float4& o)
{
    v[0] -= o.x;
    v[1] -= o.y;
    v[2] -= o.z;
}

bool WorldStateListsObject(const UnitData* d, uint16 objectId)
{
    const WorldStateObjectList* list = d->worldState.currentObjects;
    if (!list)
        return false;
    for (uint32 i = 0; i < list->count; ++i)
        if (list->objects[i].objectId == objectId)
            return true;
    return false;
}

const Intro* StartingCheckpointIntro(const LevelData* level)
{
    const WorldData* w = level->worldData;
    const int32 index = level->unitData->worldState.startingCheckpoint;
    return index >= 0 && uint32(index) < w->m_introCount ? w->m_ppIntros[index] : nullptr;
}

void InitUnit(StreamUnit* u, StreamUnit* fromUnit, bool isMainLevel)
{
    LevelData* level = u->level;
    KIV_ASSERT_MSG(level->unitData, "level->pUnitData");
    UnitData* unit = level->unitData;
    WorldData* world = level->worldData;
    Terrain* terrain = level->terrain;

    InitStep(u, 1, "level loaded");
    if (isMainLevel && s_levelLoaded)
        s_levelLoaded(level);

    InitStep(u, 2, "world offset");
    if (u->pCoreUnit)
    {
        const Vector3 t = u->pCoreUnit->HasTranslation() ? u->pCoreUnit->GetTranslation() : Vector3();
        level->worldOffset = {-t.x, -t.y, -t.z, 0.0f};
        const Terrain* coreTerrain = u->pCoreUnit->level ? u->pCoreUnit->level->terrain : nullptr;
        if (terrain->signalTerrainGroup && coreTerrain && coreTerrain->signalTerrainGroup)
            terrain->signalTerrainGroup->position = coreTerrain->signalTerrainGroup->position;
    }
    else
    {
        for (uint32 i = 0; i < terrain->numTerrainGroups; ++i)
            if (!terrain->terrainGroups[i]->settings)
                terrain->terrainGroups[i]->settings = &s_defaultSettings;
    }

    InitStep(u, 3, "placed positions");
    const Float4 offset = level->worldOffset;
    for (uint32 i = 0; i < world->m_introCount; ++i)
    {
        SubtractVector(world->m_ppIntros[i]->position, offset);
        SubtractVector(world->m_ppIntros[i]->secondPoint, offset);
    }
    for (uint32 i = 0; i < world->numPlacedRecords; ++i)
    {
        SubtractVector(&world->placedRecords[i].position.x, offset);
        SubtractVector(&world->placedRecords[i].second.x, offset);
    }
    for (uint32 i = 0; i < world->numMarkers; ++i)
        SubtractVector(&world->markers[i]->position.x, offset);

    InitStep(u, 4, "version");
    InitStep(u, 5, "loaded");
    u->used = uint8(StreamUnit::kIntrosPending | StreamUnit::kLoaded);

    InitStep(u, 6, "unit data object");
    StreamUnitSOA* soa = KIV_NEW(StreamUnitSOA, StreamTag());
    if (soa)
        soa->Build(u, false);
    u->pSOA = soa;

    InitStep(u, 7, "notifier: unit data in");
    IGameNotifier::GetInstance()->OnUnitMaterialsInit(level);

    InitStep(u, 8, "overlay intros");
    InitStep(u, 9, "water height");
    if (level->waterZ == 0.0f)
        level->waterZ = (unit->flags & UnitData::kFlagWaterHigh) ? kWaterZHigh : kWaterZLow;
    else if (terrain->signalTerrainGroup)
        level->waterZ += terrain->signalTerrainGroup->position.z;

    InitStep(u, 10, "intro flags");
    if (!u->pCoreUnit)
    {
        for (uint32 i = 0; i < world->m_introCount; ++i)
        {
            Intro* in = world->m_ppIntros[i];
            if (in->flagsB & Intro::kB_Introduced)
                in->flagsC |= 0x08; // marked introduced before the unit loaded (0x800)
            const char* objectName = ObjectManager::GetObjectNameById(in->objectId);
            if (objectName && strcasecmp(objectName, "player") == 0)
            {
                for (uint32 g = 0; g < terrain->numTerrainGroups; ++g)
                {
                    TerrainGroup* group = terrain->terrainGroups[g];
                    if (group->settings && (group->settings->flags & TerrainGroupSettings::kWaterPlane))
                    {
                        group->position2 = group->position;
                        group->position2.x -= in->position[0];
                        group->position2.y -= in->position[1];
                        group->position2.z -= in->position[2];
                    }
                }
            }
            if (WorldStateListsObject(unit, in->objectId))
                in->SetIntroduced();
        }
    }

    InitStep(u, 11, "pre stream in");
    SceneLayer::PreStreamIn(u);
    InitStep(u, 12, "connect");
    if (!u->pCoreUnit)
        STREAM_ConnectUnit(u, fromUnit);
    InitStep(u, 13, "post stream in");
    SceneLayer::PostStreamIn(u);
    InitStep(u, 14, "map objects");

    InitStep(u, 15, "world state, local state, stream layers");
    if (StreamLayerManager* lm = StreamLayerManager::TryGetInstance())
    {
        lm->ProcessWorldState(u);
        if (isMainLevel)
            lm->ProcessLocalState(u, StartingCheckpointIntro(level));
        lm->InitActiveStreamLayers(u, false);
    }

    InitStep(u, 16, "placed model trees");
    ImfStreamingManager::AddModelInstanceImfTreesAfterUnitLoad(u);
    InitStep(u, 17, "unit settings");
    u->fogNear = unit->fogNear;
    u->fogFar = unit->fogFar;
    u->farDistance = unit->farDistance;
    std::memcpy(u->fogColour, unit->fogColour, 3);
    u->unitFlags |= StreamUnit::kSettingsCopied;
    if (u->StreamUnitID == StreamFocus::GetInstance().m_currentUnitId)
        u->unitFlags |= StreamUnit::kWasCurrent;
    if (!u->graphicsData)
        u->graphicsData = &unit->defaultGraphics;

    InitStep(u, 18, "saved instances");
    ReintroduceSavedInstances(u);
    InitStep(u, 19, "planner");

    InitStep(u, 20, "collision");
    if (!u->pCoreUnit)
    {
        for (uint32 g = 0; g < terrain->numTerrainGroups; ++g)
        {
            const TerrainGroup* group = terrain->terrainGroups[g];
            for (uint32 m = 0; m < group->numCollisionMeshes; ++m)
                CollisionScene::AddMesh(group->collisionMeshes[m]);
        }
    }

    InitStep(u, 21, "tool link");
    if (GUIComm* link = GUIComm::GetConnected())
    {
        link->SendMessage(11, 0, 0, nullptr);
        SendUnitMessage(22, u);
    }

    InitStep(u, 22, "initialised");
    u->unitFlags |= StreamUnit::kInitFinished;
    IGameNotifier::GetInstance()->OnUnitInit(level);

    InitStep(u, 23, "unit script");
    STREAM_CreateUnitScript(u);
    InitStep(u, 24, "effects and markup");
    InitStep(u, 25, "action graphs");
    InitStep(u, 26, "save check");
    InitStep(u, 27, "loaded");
    TraceLogPrintf(StreamLog().GetIndex(), "Loaded unit: %s\n", u->name);
}

void MainLevelDone(void* primary, void* fromUnitPtr, void* recordPtr, ResolveObject* object)
{
    KIV_UNUSED(primary);
    DebugTimeScope timer(UnitLoadDoneTimer());
    StreamUnit* u = static_cast<StreamUnit*>(recordPtr);
    StreamUnit* fromUnit = static_cast<StreamUnit*>(fromUnitPtr);
    KIV_ASSERT_MSG(u->resolveObj == object, "streamUnit->resolveObj == pResolveObj");
    if (u->resolveObj != object || u->GetState() != StreamUnit::kLoading)
        return;
    if (!AcceptUnitData(u, fromUnit, object, false))
        return;
    LevelData* level = u->level;
    level->firstWord = level->unitData->firstWord;
    STREAM_ResolveStreamPortals(level);
    if (RunnableManager* runnable = RunnableManager::GetInstance())
        runnable->OnUnitLoaded(level);
    else
    {
        WorldStateRecord& ws = level->unitData->worldState;
        ws.currentObjects = ws.defaultObjects;
        ws.currentPersistent = ws.defaultPersistent;
    }
    if (s_startingCheckpointOverride > 0)
    {
        const WorldData* w = level->worldData;
        bool found = false;
        for (uint32 i = 0; i < w->m_introCount && !found; ++i)
        {
            if (int32(w->m_ppIntros[i]->uniqueId) == s_startingCheckpointOverride)
            {
                level->unitData->worldState.startingCheckpoint = int32(i);
                found = true;
            }
        }
        if (!found)
            KIV_ASSERTF(false,
                        "The starting checkpoint set in STREAM_SetStartingCheckpointOverride (%d) does not exist in the "
                        "current unit!",
                        int(s_startingCheckpointOverride));
    }
    s_startingCheckpointOverride = -1;
    u->StreamUnitID = level->unitId;
    StreamFocus::GetInstance().SetCurrentUnit(u->StreamUnitID);
    InitUnit(u, fromUnit, true);
}

void StreamedUnitDone(void* primary, void* fromUnitPtr, void* recordPtr, ResolveObject* object)
{
    KIV_UNUSED(primary);
    DebugTimeScope timer(UnitLoadDoneTimer());
    StreamUnit* u = static_cast<StreamUnit*>(recordPtr);
    StreamUnit* fromUnit = static_cast<StreamUnit*>(fromUnitPtr);
    KIV_ASSERT_MSG(u->resolveObj == object, "streamUnit->resolveObj == pResolveObj");
    if (u->resolveObj != object || u->GetState() != StreamUnit::kLoading)
        return;
    if (fromUnit && !fromUnit->IsLoaded())
        fromUnit = nullptr;
    if (!AcceptUnitData(u, fromUnit, object, true))
        return;
    LevelData* level = u->level;
    level->firstWord = level->unitData->firstWord;
    STREAM_ResolveStreamPortals(level);
    WorldStateRecord& ws = level->unitData->worldState;
    ws.currentObjects = ws.defaultObjects;
    u->StreamUnitID = level->unitId;
    u->graphicsData = &level->unitData->defaultGraphics;
    InitUnit(u, fromUnit, false);
}

// Loading records whose file failed never get their completion: they are
// refused when the failure shows.
void RefuseFailedLoads()
{
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit& u = table[s];
        if (u.GetState() == StreamUnit::kLoading && u.resolveObj && u.resolveObj->HasFailed())
        {
            RefuseUnit(&u, "its file could not be read");
        }
        else if (u.GetState() == StreamUnit::kLoading && u.resolveObj && u.resolveObj->IsLoaded())
        {
            // The file was already in when the unit asked for it (another file
            // named it to load first): the loader calls a sharer of a loaded
            // file never back, so the unit would wait for ever.
            RefuseUnit(&u, "its file was already loaded for another file");
        }
    }
}
} // namespace

void STREAM_SetLevelLoadedCallback(LevelLoadedCallback callback)
{
    s_levelLoaded = callback;
}

void STREAM_SetLoadingFrameCallback(LoadingFrameCallback callback)
{
    s_loadingFrame = callback;
}

void STREAM_SetQuitQuery(QuitQuery query)
{
    s_quitQuery = query;
}

void STREAM_SetUnitScriptHooks(UnitScriptHook create, UnitScriptHook release)
{
    s_createScript = create;
    s_releaseScript = release;
}

void STREAM_SetDataRoot(const char* root)
{
    std::snprintf(s_dataRoot, sizeof(s_dataRoot), "%s", root ? root : "");
}

const char* STREAM_GetDataRoot()
{
    if (s_dataRoot[0])
        return s_dataRoot;
    const char* root = Resolve::IsInitialised() ? Resolve::GetRoot() : nullptr;
    return root ? root : "";
}

void STREAM_ClearLastLevelName()
{
    s_lastLevelName[0] = 0;
}

const char* STREAM_GetCurrentLevelName()
{
    return s_currentLevelName;
}

void STREAM_SetCurrentLevelName(const char* name)
{
    CopyUnitName(s_currentLevelName, name);
}

void STREAM_SetStartingCheckpointOverride(int32 introUniqueId)
{
    s_startingCheckpointOverride = introUniqueId;
}

void STREAM_SetPendingExtraUnit(int32 unitId)
{
    s_pendingExtraUnit = unitId;
}

void STREAM_InitObjectStreaming();
void STREAM_DestroyObjectStreaming();

void STREAM_Init(bool resetTable)
{
    WorldOptions::LinkRegistrations();
    // Spline playback steps by the game loop's time step, as the scene does.
    SplineComponent::Hooks splineHooks = SplineComponent::GetHooks();
    splineHooks.frameStep = &scenelayer::FrameTimeStep;
    SplineComponent::SetHooks(splineHooks);
    TraceLogPrintf(StreamLog().GetIndex(), "STREAM_Init\n");
    if (!UnitList::IsLoaded())
    {
        if (resetTable)
            StreamUnit::ResetTable(true);
        char path[300];
        std::snprintf(path, sizeof(path), "%sobjlist.dat", STREAM_GetDataRoot());
        if (GUIComm* link = GUIComm::GetConnected())
            link->SendMessage(45, 0, uint16(std::strlen(path) + 1), path);
        UnitList::Load(path);
    }
    s_defaultSettings = TerrainGroupSettings();
    s_defaultSettings.flags = 0xC0;
    s_defaultSettings.flags2 = 0x01;
    s_defaultSettings.float68 = 1.0f;
    s_defaultSettings.byte72 = 127;
    s_defaultSettings.byte73 = 44;
    s_defaultSettings.word76 = 1;
    s_defaultSettings.renderCopy = 1;
    s_defaultSettings.word80 = 0;
    STREAM_InitObjectStreaming();
}

void STREAM_FreeUnitList()
{
    UnitList::Free();
    STREAM_DestroyObjectStreaming();
}

StreamUnit* STREAM_GetStreamUnitWithName(const char* name)
{
    return StreamUnit::FindByName(name);
}

namespace
{
StreamUnit* FindOrReuseUnit(const char* name, StreamPortal* portal, StreamUnit* fromUnit)
{
    StreamUnit* u = StreamUnit::FindByName(name);
    if (!u)
        return nullptr;
    if (u->GetState() == StreamUnit::kLoading)
        return u;
    u->lastTouched = 0;
    if (!portal)
    {
        CopyUnitName(s_currentLevelName, name);
        StreamFocus::GetInstance().SetCurrentUnit(u->StreamUnitID);
        return u;
    }
    STREAM_ConnectUnit(u, fromUnit);
    return u;
}
} // namespace

StreamUnit* STREAM_LoadLevel(const char* name, StreamPortal* portal, StreamUnit* fromUnit)
{
    TraceLogPrintf(StreamLog().GetIndex(), "STREAM_LoadLevel(%s)\n", name);
    WorldGameLog(0, "StreamLoadLevel %s", name);
    const int32 unitId = portal ? portal->streamID : -1;
    if (StreamUnit* existing = FindOrReuseUnit(name, portal, fromUnit))
        return existing;
    FreeDumpedNamed(name);
    StreamUnit* u = FirstFreeRecord();
    if (!u)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "STREAM_LoadLevel(%s): no free unit slot\n", name);
        return nullptr;
    }
    ClaimRecord(u, name, unitId);
    if (portal)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Streaming unit: %s\n", name);
        portal->destination = nullptr;
        if (!RequestUnitFile(u, false, fromUnit))
            return nullptr;
    }
    else
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Loading unit: %s\n", name);
        CopyUnitName(s_currentLevelName, name);
        StreamFocus::GetInstance().SetCurrentUnit(u->StreamUnitID);
        if (!RequestUnitFile(u, true, fromUnit))
            return nullptr;
    }
    return u;
}

StreamUnit* STREAM_LoadUnconnectedLevel(const char* name)
{
    TraceLogPrintf(StreamLog().GetIndex(), "STREAM_LoadUnconnectedLevel(%s)\n", name);
    TraceLogPrintf(StreamLog().GetIndex(), "Streaming: %s\n", name);
    FreeDumpedNamed(name);
    StreamUnit* u = FirstFreeRecord();
    if (!u)
        return nullptr;
    ClaimRecord(u, name, -1);
    return RequestUnitFile(u, false, nullptr) ? u : nullptr;
}

StreamUnit* STREAM_LoadOverlayUnit(const char* name, StreamUnit* coreUnit, int32 owner)
{
    if (StreamUnit* present = StreamUnit::FindPresentByName(name))
        return present;
    char path[300];
    FormUnitPath(path, sizeof(path), name);
    if (!g_pFS || !g_pFS->FileExists(path))
    {
        TraceLogPrintf(StreamLog().GetIndex(), "STREAM_LoadOverlayUnit(%s): %s does not exist\n", name, path);
        return nullptr;
    }
    TraceLogPrintf(StreamLog().GetIndex(), "STREAM_LoadOverlayUnit(%s)\n", name);
    TraceLogPrintf(StreamLog().GetIndex(), "Streaming: %s\n", name);
    FreeDumpedNamed(name);
    StreamUnit* u = FirstFreeRecord();
    if (!u)
        return nullptr;
    ClaimRecord(u, name, -1);
    u->overlayOwner = owner;
    u->isOverlay = 1;
    u->pCoreUnit = coreUnit;
    return RequestUnitFile(u, false, nullptr) ? u : nullptr;
}

StreamUnit* STREAM_LoadConnectedUnit(const char* name)
{
    StreamUnit* current = StreamUnit::FindLoaded(StreamFocus::GetInstance().m_currentUnitId);
    if (!current || !current->level || !name)
        return nullptr;
    Terrain* t = current->level->terrain;
    for (uint32 i = 0; i < t->numStreamPortals; ++i)
        if (strcasecmp(t->streamPortals[i].name, name) == 0)
            return STREAM_LoadLevel(name, &t->streamPortals[i], current);
    return nullptr;
}

bool STREAM_WaitStep()
{
    if (s_quitQuery && s_quitQuery())
        return false;
    platform::SleepMilliseconds(5);
    if (s_loadingFrame)
        s_loadingFrame();
    return !(s_quitQuery && s_quitQuery());
}

bool STREAM_WaitForUnit(StreamUnit* u)
{
    if (!u)
        return false;
    char name[StreamUnit::kNameBytes];
    CopyUnitName(name, u->name);
    auto stillOurs = [u, &name] { return u->IsPresent() && strcasecmp(u->name, name) == 0; };
    if (u->GetState() == StreamUnit::kLoading || !(u->unitFlags & StreamUnit::kInitFinished))
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Waiting for %s to load\n", u->name);
        while (stillOurs() && u->GetState() == StreamUnit::kLoading)
        {
            if (s_quitQuery && s_quitQuery())
            {
                TraceLogPrintf(StreamLog().GetIndex(), "Stopped waiting for %s: quitting\n", name);
                return false;
            }
            STREAM_PollLoadQueue();
            if (!stillOurs() || u->GetState() != StreamUnit::kLoading)
                break;
            STREAM_WaitStep();
        }
    }
    if (!stillOurs() || !u->IsLoaded())
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Stopped waiting for %s: it did not load\n", name);
        return false;
    }
    return true;
}

bool STREAM_PollLoadQueue()
{
    bool busy = false;
    if (g_pFS)
    {
        DebugTimeScope timer(PollLoadQueueTimer());
        busy = g_pFS->IsBusy();
        g_pFS->Update();
    }
    RefuseFailedLoads();
    return busy || (g_pFS && g_pFS->IsBusy());
}

bool STREAM_IsLoadQueueBusy()
{
    return g_pFS && (g_pFS->IsBusy() || g_pFS->IsBusy());
}

void STREAM_ResolveStreamPortals(LevelData* level)
{
    Terrain* t = level->terrain;
    UnitData* d = level->unitData;
    for (uint32 i = 0; i < t->numStreamPortals; ++i)
    {
        StreamPortal& p = t->streamPortals[i];
        if (p.signalIndex < 0 || uint32(p.signalIndex) >= d->numStreamingSignals)
            continue;
        const StreamingSignal& s = d->streamingSignals[p.signalIndex];
        if (s.numAlternatives)
        {
            const SignalAlternative& alt = s.alternatives[0];
            p.toSignalID = alt.toSignalID;
            p.streamID = alt.unitId;
            p.destination = StreamUnit::FindLoaded(alt.unitId);
            std::memset(p.name, 0, sizeof(p.name));
            std::snprintf(p.name, sizeof(p.name), "%.127s", alt.name ? alt.name : "");
        }
        else
        {
            KIV_ASSERT_MSG(p.toSignalID == s.uniqueID, "streamPortal.toSignalID == streamingSignal.uniqueID");
            KIV_ASSERT_MSG(p.streamID == s.unit2, "streamPortal.streamID == streamingSignal.unit2");
        }
    }
}

void STREAM_ConnectUnit(StreamUnit* u, StreamUnit* fromUnit)
{
    if (!u || !u->level)
        return;
    Terrain* t = u->level->terrain;
    WorldData* w = u->level->worldData;
    for (uint32 i = 0; i < t->numStreamPortals; ++i)
    {
        const StreamPortal& p = t->streamPortals[i];
        for (uint32 s = 0; s < w->numSignals; ++s)
        {
            if (w->signals[s].signalID == p.signalID)
            {
                w->signals[s].portalIndex = int32(i);
                w->signals[s].streamSignalIndex = p.signalIndex;
                break;
            }
        }
    }
    if (u->StreamUnitID == StreamFocus::GetInstance().m_currentUnitId)
        return;
    if (fromUnit)
    {
        if (fromUnit->StreamUnitID != u->StreamUnitID)
            STREAM_HookUpUnit(u, fromUnit);
        return;
    }
    StreamUnit* mainUnit = StreamUnit::FindLoaded(StreamFocus::GetInstance().m_currentUnitId);
    KIV_ASSERT_MSG(mainUnit, "mainUnit");
    if (mainUnit)
        STREAM_HookUpUnit(u, mainUnit);
}

void STREAM_HookUpUnit(StreamUnit* u, StreamUnit* m)
{
    if (!u || !m || !u->level || !m->level)
        return;
    Terrain* ut = u->level->terrain;
    bool relocated = false;
    for (uint32 i = 0; i < ut->numStreamPortals; ++i)
    {
        StreamPortal& p = ut->streamPortals[i];
        if (p.destination)
            continue;
        p.destination = StreamUnit::FindLoaded(p.streamID);
        if (p.destination != m)
            continue;
        const StreamPortal* q = FindPortalBySignal(m->level, p.toSignalID);
        if (!q)
        {
            // Checked when the unit arrived; a unit joined later may still miss it.
            TraceLogPrintf(StreamLog().GetIndex(), "Can't find signal %d in unit %s.\nUnit %s is trying to hook up to it\n",
                           int(p.toSignalID), m->name, u->name);
            p.destination = nullptr;
            continue;
        }
        TraceLogPrintf(StreamLog().GetIndex(), "1) hooking %s [signal%d] to mainunit %s [signal%d]\n", u->name,
                       int(p.signalID), m->name, int(q->signalID));
        if (!relocated)
        {
            relocated = true;
            STREAM_RelocateUnit(u, Vector3(q->position.x - p.position.x, q->position.y - p.position.y,
                                           q->position.z - p.position.z, 0.0f));
        }
    }
    StreamUnit* table = StreamUnit::Table();
    for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
    {
        StreamUnit* other = &table[s];
        if (other == u || !other->IsLoaded() || !other->level)
            continue;
        Terrain* st = other->level->terrain;
        for (uint32 r = 0; r < st->numStreamPortals; ++r)
        {
            StreamPortal& rp = st->streamPortals[r];
            if (rp.destination || rp.streamID != u->StreamUnitID)
                continue;
            rp.destination = u;
            const StreamPortal* p = FindPortalBySignal(u->level, rp.toSignalID);
            if (other == m)
            {
                TraceLogPrintf(StreamLog().GetIndex(), "2) hooking %s [signal%d] to mainunit %s [signal%d]\n", u->name,
                               p ? int(p->signalID) : -1, m->name, int(rp.signalID));
                if (p && !relocated)
                {
                    const Vector3 offset(rp.position.x - p->position.x, rp.position.y - p->position.y,
                                         rp.position.z - p->position.z, 0.0f);
                    if (!STREAM_IsOffsetNone(offset))
                    {
                        relocated = true;
                        STREAM_RelocateUnit(u, offset);
                    }
                }
                if (!p)
                    TraceLogPrintf(StreamLog().GetIndex(),
                                   "Can't find signal %d in unit %s.\nUnit %s is trying to hook up to it\n",
                                   int(rp.toSignalID), u->name, m->name);
            }
            if (p)
            {
                SceneLayer::BindPortal(u, uint32(p - u->level->terrain->streamPortals), other);
                SceneLayer::BindPortal(other, r, u);
            }
        }
    }
    SceneLayer::ResolvePendingBindings();
}

void STREAM_CreateUnitScript(StreamUnit* u)
{
    KIV_ASSERT_MSG(u->m_scriptObject == nullptr, "streamUnit->m_scriptObject == 0");
    if (!s_createScript)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "Could not find script game/script/game/unit\n");
        return;
    }
    s_createScript(u);
}

void STREAM_ReleaseUnitScript(StreamUnit* u)
{
    if (u->m_scriptObject && s_releaseScript)
        s_releaseScript(u);
    u->m_scriptObject = nullptr;
}

const char* STREAM_GetLastLevelName()
{
    return s_lastLevelName;
}

StreamUnit* STREAM_LevelLoadAndInit(const char* name, bool loadFromSavedState)
{
    TraceLogPrintf(StreamLog().GetIndex(), "STREAM_LevelLoadAndInit %s\n", name);
    WorldGameLog(0, "STREAM_LevelLoadAndInit %s", name);
    if (s_lastLevelName[0] && strcasecmp(s_lastLevelName, name) == 0)
        if (StreamUnit* u = STREAM_GetStreamUnitWithName(name))
            return u;
    CopyUnitName(s_lastLevelName, name);
    StreamUnit* mainUnit = STREAM_GetStreamUnitWithName(name);
    if (!mainUnit)
    {
        if (RunnableManager* runnable = RunnableManager::GetInstance())
            runnable->LoadRunnable();
        mainUnit = STREAM_LoadLevel(name, nullptr, nullptr);
    }
    if (!mainUnit || !STREAM_WaitForUnit(mainUnit))
    {
        s_lastLevelName[0] = 0;
        return nullptr;
    }
    StreamFocus& focus = StreamFocus::GetInstance();
    CopyUnitName(s_currentLevelName, name);
    focus.SetCurrentUnit(mainUnit->StreamUnitID);
    mainUnit->unitFlags |= StreamUnit::kFocusTarget;
    StreamUnit::AdvanceGeneration();

    SaveInfo* save = SaveInfo::GetWorking();
    const SavedUnitLoadStateBlock* state = save ? reinterpret_cast<const SavedUnitLoadStateBlock*>(
                                                      save->FindUnitLoadState(uint32(mainUnit->StreamUnitID)))
                                                : nullptr;
    SavedUnitLoadStateBlock::Entry entries[SavedUnitLoadStateBlock::kMaxEntries];
    uint32 numEntries = 0;
    if (state)
    {
        // The block was checked with its image; its room bounds the entries again.
        const uint32 room = (state->header >> 8) * 4 >= 16 ? ((state->header >> 8) * 4 - 16) / 136 : 0;
        numEntries = state->count < room ? state->count : room;
        if (numEntries > SavedUnitLoadStateBlock::kMaxEntries)
            numEntries = SavedUnitLoadStateBlock::kMaxEntries;
        std::memcpy(entries, state->Entries(), numEntries * sizeof(entries[0]));
        for (uint32 i = 0; i < numEntries; ++i)
        {
            entries[i].name[SavedUnitLoadStateBlock::kNameBytes - 1] = 0;
            StreamUnit::Touch(int32(entries[i].unitId));
        }
        if (s_pendingExtraUnit >= 0)
            StreamUnit::Touch(s_pendingExtraUnit);
    }
    else
    {
        const Terrain* t = mainUnit->level->terrain;
        for (uint32 i = 0; i < t->numStreamPortals; ++i)
            StreamUnit::Touch(t->streamPortals[i].streamID);
    }
    s_pendingExtraUnit = -1;
    StreamUnit::Touch(mainUnit->StreamUnitID);
    STREAM_ResolveStreamPortals(mainUnit->level);
    STREAM_DumpUntouchedUnits();

    if (state)
    {
        for (uint32 i = 0; i < numEntries; ++i)
        {
            const char* entryName = entries[i].name;
            if (StreamUnit::FindPresentByName(entryName))
                continue;
            if (loadFromSavedState)
            {
                StreamUnit* u = STREAM_LoadConnectedUnit(entryName);
                if (u && STREAM_WaitForUnit(u))
                    STREAM_HookUpUnit(u, mainUnit);
                continue;
            }
            Terrain* t = mainUnit->level->terrain;
            StreamPortal* portal = nullptr;
            for (uint32 p = 0; p < t->numStreamPortals && !portal; ++p)
                if (strcasecmp(t->streamPortals[p].name, entryName) == 0)
                    portal = &t->streamPortals[p];
            if (!portal)
            {
                KIV_ASSERTF(false, "Corrupted unit load state data!  Could not find portal for unit %s from main unit %s",
                            entryName, mainUnit->name);
                continue;
            }
            StreamingSignal& signal = mainUnit->level->unitData->streamingSignals[portal->signalIndex];
            const bool skip = signal.skipLoad != 0;
            signal.skipLoad = 0;
            if (!skip)
                STREAM_LoadLevel(portal->name, portal, mainUnit);
        }
    }
    else
    {
        // The portal units.
        Terrain* t = mainUnit->level->terrain;
        for (uint32 i = 0; i < t->numStreamPortals; ++i)
        {
            StreamPortal& p = t->streamPortals[i];
            bool seen = false;
            for (uint32 k = 0; k < i && !seen; ++k)
                seen = strcasecmp(t->streamPortals[k].name, p.name) == 0;
            if (seen)
                continue;
            if (StreamUnit::FindByName(p.name))
                FindOrReuseUnit(p.name, &p, mainUnit);
            else if (mainUnit->level->unitData->streamingSignals[p.signalIndex].loadFlags & 1)
                STREAM_LoadLevel(p.name, &p, mainUnit);
        }
    }
    return mainUnit;
}
} // namespace kiv
