#include "kivWorld/SceneLayer.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamLayerManager.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/light/WorldLightManager.h"
#include "kivWorld/scene/CellGroupUserData.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/WorldData.h"

#include "scene/SceneLayerInternal.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderDeviceGlobal.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneManager.h"
#include "kivScene/SceneVolumes.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/ProfileSpan.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
Scene* s_pGlobalScene = nullptr;
CommonRenderDevice* s_pOwnDevice = nullptr;
SceneLight* s_pDebugLight = nullptr;
StreamingCallback* s_callbacks[SceneLayer::kMaxStreamingCallbacks];
uint32 s_numCallbacks = 0;
ISceneRefreshNotifier* s_pFirstSceneNotifier = nullptr;
ISceneRefreshNotifier* s_pLastSceneNotifier = nullptr;
bool s_staticLightDirty = false;
Vector3 s_worldOffset;

uint32 SceneLayerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/SceneLayer");
    return s_tag;
}

void ForwardStreamLayerLights(StreamUnit* unit, int32 layer, bool activate)
{
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->OnStreamLayerLights(unit, layer, activate);
}

} // namespace

ISceneRefreshNotifier::~ISceneRefreshNotifier()
{
    KIV_ASSERT_MSG(!m_pPrev && !m_pNext && s_pFirstSceneNotifier != this,
                   "!m_pPrev && !m_pNext && s_pFirstSceneNotifier != this");
}

void SceneLayer::CreateScene(int32 imfStreamingMode)
{
    KIV_ASSERT_MSG(!s_pGlobalScene, "s_pGlobalScene == 0");
    if (s_pGlobalScene)
        return;
    if (!SceneManager::Get())
        SceneManager::Create();
    CommonRenderDevice* device = GetRenderDevice();
    if (!device)
    {
        // A headless world (tools, tests) draws into a recording device of its own.
        s_pOwnDevice = KIV_NEW(CommonRenderDevice, SceneLayerTag());
        device = s_pOwnDevice;
    }
    s_pGlobalScene = SceneManager::Get()->CreateScene(device, 0, 1);
    WorldLightManager::Create();
    StreamLayerManager::SetUnitLightHook(&ForwardStreamLayerLights);
    if (s_pGlobalScene)
    {
        s_pDebugLight = s_pGlobalScene->CreateLight(SceneLight::kPoint, 10000.0f);
        if (s_pDebugLight)
        {
            s_pDebugLight->SetName("SceneLayer::s_pDebugLight");
            s_pDebugLight->SetEnabled(false);
            if (RenderLight* r = s_pDebugLight->GetRenderLight())
            {
                r->m_intensity = 1.0f;
                r->m_colour[0] = r->m_colour[1] = r->m_colour[2] = r->m_colour[3] = 1.0f;
            }
        }
    }
    scenelayer::CreateImfStreaming(imfStreamingMode);
    scenelayer::OnSceneCreated();
    s_staticLightDirty = false;
    s_worldOffset = Vector3();
}

void SceneLayer::DestroyScene()
{
    scenelayer::OnSceneDestroying();
    scenelayer::DestroyImfStreaming();
    StreamLayerManager::SetUnitLightHook(nullptr);
    WorldLightManager::Destroy();
    KIV_ASSERT_MSG(s_pGlobalScene, "s_pGlobalScene != 0");
    if (s_pDebugLight)
        s_pDebugLight->Release();
    s_pDebugLight = nullptr;
    scenelayer::ClearPortalState();
    if (s_pGlobalScene)
        KIV_DELETE(s_pGlobalScene);
    s_pGlobalScene = nullptr;
    s_numCallbacks = 0;
    if (SceneManager::Get() && SceneManager::Get()->GetNumScenes() == 0)
        SceneManager::Destroy();
    if (s_pOwnDevice)
        KIV_DELETE(s_pOwnDevice);
    s_pOwnDevice = nullptr;
}

bool SceneLayer::HasScene()
{
    return s_pGlobalScene != nullptr;
}

Scene* SceneLayer::GetScene()
{
    return s_pGlobalScene;
}

SceneLight* SceneLayer::GetDebugLight()
{
    return s_pDebugLight;
}

void SceneLayer::RegisterStreamingCallback(StreamingCallback* callback)
{
    KIV_ASSERT_MSG(s_numCallbacks < kMaxStreamingCallbacks, "s_numStreamingCallbacks < kMaxStreamingCallbacks");
    if (!callback || s_numCallbacks >= kMaxStreamingCallbacks)
        return;
    s_callbacks[s_numCallbacks++] = callback;
}

void SceneLayer::UnregisterStreamingCallback(StreamingCallback* callback)
{
    for (uint32 i = 0; i < s_numCallbacks; ++i)
    {
        if (s_callbacks[i] == callback)
        {
            s_callbacks[i] = s_callbacks[--s_numCallbacks];
            return;
        }
    }
}

uint32 SceneLayer::GetNumStreamingCallbacks()
{
    return s_numCallbacks;
}

StreamingCallback* SceneLayer::GetStreamingCallback(uint32 index)
{
    return index < s_numCallbacks ? s_callbacks[index] : nullptr;
}

void SceneLayer::AddSceneRefreshNotifier(ISceneRefreshNotifier* n)
{
    KIV_ASSERT_MSG(!n->m_pNext && s_pLastSceneNotifier != n, "!pNotifier->m_pNext && s_pLastSceneNotifier != pNotifier");
    if (n->m_pNext || s_pLastSceneNotifier == n)
        return;
    n->m_pPrev = nullptr;
    n->m_pNext = s_pFirstSceneNotifier;
    if (s_pFirstSceneNotifier)
        s_pFirstSceneNotifier->m_pPrev = n;
    else
        s_pLastSceneNotifier = n;
    s_pFirstSceneNotifier = n;
}

void SceneLayer::RemoveSceneRefreshNotifier(ISceneRefreshNotifier* n)
{
    KIV_ASSERT_MSG(n->m_pNext || s_pLastSceneNotifier == n, "pNotifier->m_pNext || s_pLastSceneNotifier == pNotifier");
    if (!n->m_pNext && s_pLastSceneNotifier != n)
        return;
    if (n->m_pPrev)
        n->m_pPrev->m_pNext = n->m_pNext;
    else
        s_pFirstSceneNotifier = n->m_pNext;
    if (n->m_pNext)
        n->m_pNext->m_pPrev = n->m_pPrev;
    else
        s_pLastSceneNotifier = n->m_pPrev;
    n->m_pNext = n->m_pPrev = nullptr;
}

ISceneRefreshNotifier* scenelayer::FirstRefreshNotifier()
{
    return s_pFirstSceneNotifier;
}

void scenelayer::CallUnitLoaded(StreamUnit* unit)
{
    for (uint32 i = 0; i < s_numCallbacks; ++i)
        s_callbacks[i]->OnUnitLoaded(unit);
}

void scenelayer::CallUnitDumped(StreamUnit* unit)
{
    for (uint32 i = 0; i < s_numCallbacks; ++i)
        s_callbacks[i]->OnUnitDumped(unit);
}

void scenelayer::CallStreamGroupLoaded(CellStreamGroup* group)
{
    for (uint32 i = 0; i < s_numCallbacks; ++i)
        s_callbacks[i]->OnStreamGroupLoaded(group);
}

void scenelayer::CallStreamGroupDumped(CellStreamGroup* group)
{
    for (uint32 i = 0; i < s_numCallbacks; ++i)
        s_callbacks[i]->OnStreamGroupDumped(group);
}

CellGroupUserData* SceneLayer::GetUserData(const StreamUnit* unit)
{
    return unit ? unit->pCellGroupUserData : nullptr;
}

SceneCell* SceneLayer::FindCellInRadius(SceneCellGroup* group, const Vector3& point, float radius)
{
    if (!group)
        return nullptr;
    if (SceneCell* cell = group->FindCell(point))
        return cell;
    SceneCell* cells[1];
    const uint32 n = group->GetCellsInVolume(MakeSphereVolume(point, radius), cells, 1);
    return n ? cells[0] : nullptr;
}

void SceneLayer::PreStreamIn(StreamUnit* unit)
{
    if (!unit || unit->pCellGroup)
        return;
    s_staticLightDirty = true;
    if (s_pGlobalScene && !WorldOptions::DisableFlushSchedule().Get())
        s_pGlobalScene->ScheduleFlush();
    TraceLogPrintf(StreamLog().GetIndex(), "PreStreamIn(%s)\n", unit->name);
    if (!unit->pCoreUnit && s_pGlobalScene && unit->level)
    {
        LevelData* level = unit->level;
        SceneCellGroup* group = nullptr;
        if (level->cellData && level->cellDataBytes)
            group = s_pGlobalScene->AddCellGroup(level->cellData, level->cellDataBytes);
        if (!group)
            TraceLogPrintf(StreamLog().GetIndex(), "PreStreamIn(%s): no cell group (cell data missing or refused)\n",
                           unit->name);
        else
        {
            CellGroupUserData* data = KIV_NEW(CellGroupUserData, SceneLayerTag(), unit);
            if (data)
                data->AddRef();
            unit->pCellGroupUserData = data;
            const Float4& o = level->worldOffset;
            group->Relocate(Vector3(-o.x, -o.y, -o.z, 0.0f));
            group->SetName(unit->name);
            unit->pCellGroup = group;
            if (data)
                scenelayer::CreateStreamPortals(unit, data);
        }
    }
    if (WorldLightManager* lights = WorldLightManager::Get())
        if (unit->pCellGroup || unit->pCoreUnit)
            lights->OnUnitStreamIn(unit);
    s_worldOffset = Vector3();
}

void SceneLayer::PostStreamIn(StreamUnit* unit)
{
    ProfileSpan::Enter("PostStreamIn: %s", unit->name);
    TraceLogPrintf(StreamLog().GetIndex(), "PostStreamIn(%s)\n", unit->name);
    if (unit->pCellGroup && !unit->pCoreUnit)
    {
        if (unit->level && unit->level->terrain)
        {
            // A water group's surface link in freshly loaded data is stale.
            Terrain* t = unit->level->terrain;
            for (uint32 i = 0; i < t->numTerrainGroups; ++i)
                if (TerrainGroup* g = t->terrainGroups[i])
                    if (g->settings && (g->settings->waterFlags & 1u))
                        g->settings->waterSurface = nullptr;
        }
        if (unit->pCellGroupUserData)
            unit->pCellGroupUserData->SetBound();
        ResolvePendingBindings();
    }
    scenelayer::CallUnitLoaded(unit);
    if (WorldOptions::StreamAllStreamGroups().Get())
        LoadAllStreamGroups(unit);
    ProfileSpan::Leave();
}

void SceneLayer::StreamOut(StreamUnit* unit)
{
    TraceLogPrintf(StreamLog().GetIndex(), "StreamOut(%s)\n", unit->name);
    if (!s_pGlobalScene || !unit->level)
        return;
    ProfileSpan::Enter("StreamOut: %s", unit->name);
    if (unit->pCellGroup && !unit->pCoreUnit && unit->level->terrain)
    {
        Terrain* t = unit->level->terrain;
        for (uint32 i = 0; i < t->numTerrainGroups; ++i)
            if (TerrainGroup* g = t->terrainGroups[i])
                if (g->settings && g->settings->waterSurface)
                    scenelayer::ReleaseWaterSurface(g);
    }
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->OnUnitStreamOut(unit);
    if (unit->pCellGroup && !unit->pCoreUnit)
    {
        scenelayer::DropPortalStateOf(unit);
        scenelayer::DumpStreamGroupsOf(unit);
    }
    scenelayer::CallUnitDumped(unit);
    if (unit->pCellGroup && !unit->pCoreUnit)
    {
        scenelayer::ReleaseUnitPortals(unit);
        scenelayer::ReleaseEntitiesOfGroup(unit->pCellGroup);
        s_pGlobalScene->RemoveCellGroup(unit->pCellGroup);
        if (unit->pCellGroupUserData)
            unit->pCellGroupUserData->Release();
    }
    unit->pCellGroup = nullptr;
    unit->pCellGroupUserData = nullptr;
    if (unit->pSOA)
    {
        unit->pSOA->ReleaseArrays();
        KIV_DELETE(unit->pSOA);
        unit->pSOA = nullptr;
    }
    ProfileSpan::Leave();
}

StreamUnit* SceneLayer::StreamUnitDataDumped(StreamUnit* unit)
{
    if (unit && unit->pCellGroup)
        return unit;
    TraceLogPrintf(StreamLog().GetIndex(), "StreamUnitDataDumped: No cellgroup for streamunit!\n");
    return nullptr;
}

void SceneLayer::RelocateUnit(StreamUnit* unit, const Vector3& requested)
{
    SceneCellGroup* group = unit->pCoreUnit ? unit->pCoreUnit->pCellGroup : unit->pCellGroup;
    CellGroupUserData* data = unit->pCoreUnit ? unit->pCoreUnit->pCellGroupUserData : unit->pCellGroupUserData;
    KIV_ASSERT_MSG(group, "pCellGroup");
    if (!group)
        return;
    Vector3 offset = requested;
    if (data && data->IsBound())
    {
        // A bound group already moved with the whole scene by the world offset.
        if (offset.x == s_worldOffset.x && offset.y == s_worldOffset.y && offset.z == s_worldOffset.z)
            return;
        offset = Vector3(offset.x - s_worldOffset.x, offset.y - s_worldOffset.y, offset.z - s_worldOffset.z, 0.0f);
        s_staticLightDirty = true;
    }
    if (!unit->pCoreUnit)
    {
        TraceLogPrintf(StreamLog().GetIndex(), "RelocateUnit (%s, (%g, %g, %g))\n", unit->name, double(offset.x),
                       double(offset.y), double(offset.z));
        group->Relocate(offset);
        const Vector3 origin = group->GetOffset();
        TraceLogPrintf(StreamLog().GetIndex(), "New location: (%g, %g, %g)\n", double(origin.x), double(origin.y),
                       double(origin.z));
    }
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->MoveUnitLights(unit, offset);
    scenelayer::RelocateUnitImfDrawables(unit, offset);
}

void SceneLayer::RelocateWorld(const Vector3& offset)
{
    TraceLogPrintf(StreamLog().GetIndex(), "RelocateWorld (%g, %g, %g)\n", double(offset.x), double(offset.y),
                   double(offset.z));
    // The whole scene moves: every unit's cell group and every light and entity in it.
    if (s_pGlobalScene)
        s_pGlobalScene->Relocate(offset);
    s_worldOffset = offset;
    s_staticLightDirty = true;
}

LightInstance* SceneLayer::GetUnitLight(StreamUnit* unit, uint32 index)
{
    const WorldData* w = unit && unit->level ? unit->level->worldData : nullptr;
    return w && index < w->numLights ? &w->lights[index] : nullptr;
}

Vector3 SceneLayer::GetWorldOffset()
{
    return s_worldOffset;
}

bool SceneLayer::IsStaticLightDirty()
{
    return s_staticLightDirty;
}

void SceneLayer::SetStaticLightDirty()
{
    s_staticLightDirty = true;
}

bool scenelayer::TakeStaticLightDirty()
{
    const bool was = s_staticLightDirty;
    s_staticLightDirty = false;
    return was;
}
} // namespace kiv
