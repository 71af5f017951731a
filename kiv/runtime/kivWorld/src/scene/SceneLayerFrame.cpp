// The scene layer's frame: static light flushes after unit changes, the scene
// entities of the world's instances (made on the first dirty frame while their
// unit is loaded, then sent their transform and visibility), the light and
// scene updates, the render pass, drawing the scene for the camera's unit, and
// frames drawn outside the game loop.

#include "kivWorld/SceneLayer.h"

#include "kivWorld/CellStreamPrediction.h"

#include "kivWorld/Stream.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/light/WorldLightManager.h"
#include "kivWorld/trigger/TriggerManager.h"

#include "scene/SceneLayerInternal.h"

#include "kivAnim/TransformComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectConfig.h"
#include "kivObjects/StreamComponent.h"
#include "kivRender/common/IDrawable.h"
#include "kivRender/common/RenderFrame.h"
#include "kivResource/BinaryObject.h"
#include "kivScene/CameraViewParams.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/ProfileSpan.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
// The scene's view of one instance: its drawable drawn where the scene puts it.
class InstanceSceneDrawable : public IDrawable
{
public:
    bool GetBoundingBox(Vector3* centre, Vector3* halfExtents) const override
    {
        const Instance* i = m_handle.GetInstance();
        const float r = i && i->radius > 0.0f ? i->radius : 1.0f;
        *centre = Vector3();
        *halfExtents = Vector3(r, r, r, 0.0f);
        return true;
    }
    void Draw(const Matrix& transform, const DrawParams& params) override
    {
        KIV_UNUSED(params);
        Instance* i = m_handle.GetInstance();
        InstanceDrawable* d = i ? i->GetDrawableComponent() : nullptr;
        if (!d)
            return;
        const Vector3 at = transform.GetRow(3);
        const float distance = params.m_drawValue > 0.0f ? params.m_drawValue : at.Length3();
        d->PrepareDraw(distance, 0);
        d->Draw(distance);
    }

    InstanceHandle m_handle;
    SceneEntity* m_entity = nullptr;
};

InstanceSceneDrawable s_drawables[kMaxInstances];
int32 s_renderPass = SceneLayer::kRenderPassMain;
int32 s_cameraUnitId = -1;
bool s_waterPlaneVisible = false;
uint32 s_updatedDrawables = 0;
uint32 s_simpleFrames = 0;
CameraViewParams s_mainView;
bool s_mainViewValid = false;
CameraViewParams s_frozenCamera;
bool s_cameraFrozen = false;
Vector3 s_cameraPosition;
bool s_hasCameraPosition = false;
SceneLayer::TimeStepQuery s_timeStepQuery = nullptr;

enum : uint32
{
    kObjectFlagGlobal = 1u << 14,
    kObjectFlagFading = 1u << 19,
};

uint32 ObjectFlagsOf(const Instance* i)
{
    return i && i->object ? objdata::Flags1Of(i->object) : 0u;
}

Matrix InstanceMatrix(Instance* i)
{
    const TransformComponent* tc = i->GetTransformComponent();
    if (tc && tc->HasMatrices() && tc->GetCurrentPool())
        return tc->GetCurrentPool()[0];
    Matrix m;
    m.BuildRotationZYX(i->rotation);
    m.Row(3) = Vector3(i->position.x, i->position.y, i->position.z, 1.0f);
    return m;
}

// An instance's unit hides it when the unit is not loaded or is an overlay.
StreamUnit* UnitOf(const Instance* i, bool* hidden)
{
    const StreamComponent* sc = i->GetStreamComponent();
    StreamUnit* unit = sc ? StreamUnit::FindLoaded(sc->m_currentUnit) : nullptr;
    *hidden = !unit || unit->pCoreUnit != nullptr;
    return unit;
}

void UpdateDrawable(Scene* scene, InstanceDrawable* d)
{
    Instance* i = d->GetInstance();
    if (!i)
        return;
    InstanceSceneDrawable& sd = s_drawables[i->GetHandle().m_index % kMaxInstances];
    if (sd.m_entity && sd.m_handle != i->GetHandle())
    {
        // The slot was reused: the old instance's entity goes.
        sd.m_entity->Release();
        sd.m_entity = nullptr;
    }
    bool hiddenByUnit = false;
    StreamUnit* unit = UnitOf(i, &hiddenByUnit);
    if (!sd.m_entity && !hiddenByUnit)
    {
        sd.m_handle = i->GetHandle();
        sd.m_entity = scene->CreateEntity();
        if (sd.m_entity)
        {
            SceneEntityProperties p;
            p.m_mask = SceneEntityProperties::kDrawable | SceneEntityProperties::kCellGroup |
                       SceneEntityProperties::kUpdateMode | SceneEntityProperties::kTransform |
                       SceneEntityProperties::kBoundsFromDrawable;
            p.m_pDrawable = &sd;
            p.m_updateMode = SceneEntity::kDynamic;
            p.m_pCellGroup = (ObjectFlagsOf(i) & kObjectFlagGlobal) ? scene->GetCellGroup(0) : unit->pCellGroup;
            p.m_transform = InstanceMatrix(i);
            sd.m_entity->ApplyProperties(p);
            sd.m_entity->SetName(i->GetName());
        }
    }
    if (sd.m_entity)
    {
        SceneEntityProperties p;
        if (d->GetDirtyReasons() & InstanceDrawable::kDirtyTransform)
        {
            p.m_mask |= SceneEntityProperties::kTransform;
            p.m_transform = InstanceMatrix(i);
        }
        const bool fading = (ObjectFlagsOf(i) & kObjectFlagFading) != 0;
        const bool visible = !(d->GetFlags() & InstanceDrawable::kHidden) && !hiddenByUnit && !fading &&
                             !WorldOptions::DisableWorldInstances().Get();
        p.m_mask |= SceneEntityProperties::kEnabled | SceneEntityProperties::kUpdateMode;
        p.m_enabled = visible;
        p.m_updateMode = fading ? SceneEntity::kPosStatic : SceneEntity::kDynamic;
        sd.m_entity->ApplyProperties(p);
    }
    d->ClearDirty();
}

void FlushStaticLightCommand()
{
    SceneLayer::SetStaticLightDirty();
}

void DumpEntitiesCommand(bool verbose)
{
    if (Scene* scene = SceneLayer::GetScene())
        scene->DumpEntities(verbose);
}

// "SHMeshUpdate": a live edit of a unit's spherical-harmonics mesh data (event
// kind 3) reaches the scene; the scene has no mesh-update entry yet, so the
// edit only marks the static lights for a flush.
void SHMeshUpdateCallback(const char*, uint32 changeType, uint32, const void*, uint32, void*, uint32, uint32, void*,
                          uint32)
{
    if (changeType == 3)
        SceneLayer::SetStaticLightDirty();
}

BinaryObjectCallback& SHMeshCallback()
{
    static BinaryObjectCallback s_callback = {"SHMeshUpdate", &SHMeshUpdateCallback, nullptr};
    return s_callback;
}
bool s_shMeshRegistered = false;
} // namespace

void scenelayer::OnSceneCreated()
{
    CellStreamPrediction::Install();
    scenelayer::InstallTerrainCallback(true);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdFlushStaticLightData, &FlushStaticLightCommand);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpSceneEntityList, [] { DumpEntitiesCommand(false); });
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpVerboseSceneEntityList, [] { DumpEntitiesCommand(true); });
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpVerboseEntitiesAtCursor, [] { DumpEntitiesCommand(true); });
    WorldOptions::SetChangeHook(WorldOptions::kHookStreamAllStreamGroups, [] {
        if (!WorldOptions::StreamAllStreamGroups().Get())
            return;
        StreamUnit* table = StreamUnit::Table();
        for (uint32 s = 0; s < StreamUnit::kMaxUnits; ++s)
            if (table[s].IsLoaded())
                SceneLayer::LoadAllStreamGroups(&table[s]);
    });
    if (!s_shMeshRegistered && !BinaryObjectCallbacks::Get().FindCallbackByName("SHMeshUpdate"))
    {
        BinaryObjectCallbacks::Get().Register(&SHMeshCallback());
        s_shMeshRegistered = true;
    }
    s_renderPass = SceneLayer::kRenderPassMain;
    s_cameraUnitId = -1;
    s_cameraFrozen = false;
}

void scenelayer::OnSceneDestroying()
{
    CellStreamPrediction::Uninstall();
    scenelayer::InstallTerrainCallback(false);
    s_hasCameraPosition = false;
    for (InstanceSceneDrawable& sd : s_drawables)
    {
        if (sd.m_entity)
            sd.m_entity->Release();
        sd.m_entity = nullptr;
        sd.m_handle = InstanceHandle();
    }
    WorldOptions::SetCommandHandler(WorldOptions::kCmdFlushStaticLightData, nullptr);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpSceneEntityList, nullptr);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpVerboseSceneEntityList, nullptr);
    WorldOptions::SetCommandHandler(WorldOptions::kCmdDumpVerboseEntitiesAtCursor, nullptr);
    WorldOptions::SetChangeHook(WorldOptions::kHookStreamAllStreamGroups, nullptr);
    if (s_shMeshRegistered)
    {
        BinaryObjectCallbacks::Get().Remove(&SHMeshCallback());
        s_shMeshRegistered = false;
    }
}

void SceneLayer::Process()
{
    Scene* scene = GetScene();
    if (scenelayer::TakeStaticLightDirty() && scene)
    {
        ProfileSpan::Enter("SceneLayer - FlushStaticLightData");
        scene->FlushLights(!WorldOptions::DisableFlushSchedule().Get());
        TraceLogPrintf(StreamLog().GetIndex(), "Flush Static Light Data\n");
        ProfileSpan::Leave();
    }
    if (!scene)
        return;
    if (ITriggerPlayers* players = TriggerManager::GetPlayers())
        for (uint32 p = 0; p < players->GetCount(); ++p)
        {
            Instance* i = players->GetInstance(p);
            const StreamComponent* sc = i ? i->GetStreamComponent() : nullptr;
            if (sc && !StreamUnit::FindLoaded(sc->m_currentUnit))
                return;
        }
    WorldTimers::DirtyInstances().Start();
    if (WorldOptions::AlwaysInvalidateAllInstances().Get())
    {
        InstanceManager& im = InstanceManager::Get();
        for (Instance* i = im.GetFirst(); i; i = im.GetNext(i))
            if (InstanceDrawable* d = i->GetDrawableComponent())
                d->MarkAllDirty();
    }
    s_updatedDrawables = 0;
    while (InstanceDrawable* d = InstanceDrawable::GetFirstDirty())
    {
        KIV_ASSERT_MSG(d->IsInDirtyList(), "pDrawable->IsInDirtyList()");
        UpdateDrawable(scene, d);
        ++s_updatedDrawables;
        if (d->IsInDirtyList())
            break; // a drawable that does not leave the list would hold the frame
    }
    WorldTimers::DirtyInstances().Stop();
    if (WorldOptions::ShowCellsPlayerIsIn().Get())
        TraceLogPrintf(StreamLog().GetIndex(), "List of cells player is in:\n");
    const float dt = scenelayer::FrameTimeStep() / 30.0f;
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->Update(dt);
    scene->UpdateEntityCaches(dt);
    if (WorldOptions::ImfTreeProcessDuringSceneLayer().Get())
        scenelayer::ProcessImfTrees(uint32(WorldOptions::ImfTreeTimeoutDuringPlay().Get()) * 1000u);
}

void SceneLayer::RemoveInstanceSceneEntity(Instance* instance)
{
    if (!instance || !GetScene())
        return;
    InstanceSceneDrawable& sd = s_drawables[instance->GetHandle().m_index % kMaxInstances];
    if (sd.m_entity && sd.m_handle == instance->GetHandle())
    {
        sd.m_entity->Release();
        sd.m_entity = nullptr;
    }
}

void scenelayer::ReleaseEntitiesOfGroup(SceneCellGroup* group)
{
    Scene* scene = SceneLayer::GetScene();
    if (!scene || !group)
        return;
    for (InstanceSceneDrawable& sd : s_drawables)
        if (sd.m_entity && sd.m_entity->GetCellGroup() == group)
        {
            sd.m_entity->Release();
            sd.m_entity = nullptr;
        }
    SceneCellGroup* global = scene->GetCellGroup(0);
    for (uint32 i = 0; i < scene->GetNumEntities(); ++i)
        if (SceneEntity* e = scene->GetEntity(i))
            if (e->GetCellGroup() == group)
                e->SetCellGroup(global);
    for (uint32 i = 0; i < scene->GetNumLights(); ++i)
        if (SceneLight* l = scene->GetLight(i))
            if (l->GetCellGroup() == group)
                l->SetCellGroup(global);
}

void SceneLayer::ResetInstanceDrawableFlags()
{
    InstanceManager& im = InstanceManager::Get();
    for (Instance* i = im.GetFirst(); i; i = im.GetNext(i))
        if (InstanceDrawable* d = i->GetDrawableComponent())
            d->ClearFrameFlags();
}

uint32 SceneLayer::GetUpdatedDrawableCount()
{
    return s_updatedDrawables;
}

void SceneLayer::RenderScene(int32 cameraUnitId, const CameraViewParams* views, uint32 numViews, bool isExtraView)
{
    s_cameraUnitId = cameraUnitId;
    Scene* scene = GetScene();
    if (!scene || !views || numViews == 0)
        return;
    StreamUnit* unit = StreamUnit::FindLoaded(cameraUnitId);
    if (!isExtraView)
    {
        KIV_ASSERT_MSG(unit && unit->pCellGroup, "pStreamUnit->pCellGroup");
        scene->SetForcedCameraCellGroup(unit ? unit->pCellGroup : nullptr);
    }
    if (WorldOptions::DrawCameraInfo().Get())
    {
        const Vector3 at = views[0].m_camera.GetRow(3);
        const SceneCell* cell = scene->FindCell(at);
        TraceLogPrintf(StreamLog().GetIndex(), "Pos: (%.2f, %.2f, %.2f)\nCamera Unit: %s -> %s\n", double(at.x),
                       double(at.y), double(at.z), unit ? unit->name : "?",
                       cell && cell->GetName() ? cell->GetName() : "[void]");
    }
    if (SceneLight* debug = GetDebugLight())
    {
        debug->SetEnabled(WorldOptions::EnableDebugLight().Get());
        debug->SetTransform(views[0].m_camera);
    }
    if (WorldOptions::FreezeCullingCamera().Get())
    {
        if (!s_cameraFrozen)
        {
            s_frozenCamera = views[0];
            s_cameraFrozen = true;
        }
    }
    else
        s_cameraFrozen = false;
    if (!isExtraView)
    {
        s_cameraPosition = views[0].m_camera.GetRow(3);
        s_hasCameraPosition = true;
    }
    s_waterPlaneVisible = false;
    for (uint32 v = 0; v < numViews; ++v)
    {
        const CameraViewParams& view = s_cameraFrozen && v == 0 ? s_frozenCamera : views[v];
        PrepareViewLights(view);
        scene->Render(view, nullptr, 0);
    }
}

void SceneLayer::PrepareViewLights(const CameraViewParams& view)
{
    if (WorldLightManager* lights = WorldLightManager::Get())
        lights->UpdateLights(view.m_camera.GetRow(3));
}

void SceneLayer::SetRenderPass(int32 pass)
{
    const int32 forced = WorldOptions::ForceRenderPass().Get();
    if (forced != 0)
        pass = forced - 1;
    KIV_ASSERT_MSG(pass >= kRenderPassMain && pass <= kRenderPassCapture,
                   "pass >= kRenderPassMain && pass <= kRenderPassCapture");
    if (pass < kRenderPassMain || pass > kRenderPassCapture)
        return;
    static const uint32 kLightMasks[3] = {1u, 2u, 0x80000000u};
    if (Scene* scene = GetScene())
    {
        scene->SetLightSelectMask(kLightMasks[pass]);
        scene->SetLightSelectValue(kLightMasks[pass]);
    }
    s_renderPass = pass;
}

int32 SceneLayer::GetRenderPass()
{
    return s_renderPass;
}

int32 SceneLayer::GetCameraUnitID()
{
    return s_cameraUnitId;
}

bool SceneLayer::IsWaterPlaneVisible()
{
    return s_waterPlaneVisible;
}

Vector3 SceneLayer::GetCameraPosition()
{
    return s_cameraPosition;
}

bool SceneLayer::HasCameraPosition()
{
    return s_hasCameraPosition;
}

void SceneLayer::SetWaterPlaneVisible()
{
    s_waterPlaneVisible = true;
}

void SceneLayer::SetMainView(const CameraViewParams& view)
{
    s_mainView = view;
    s_mainViewValid = true;
}

void SceneLayer::BeginSimpleFrame()
{
    RenderFrame::Begin();
    SetRenderPass(kRenderPassMain);
}

void SceneLayer::EndSimpleFrame()
{
    scenelayer::FlushRenderLayer();
    RenderFrame::End(0);
    scenelayer::ClearWaterDistortion();
    ++s_simpleFrames;
}

void SceneLayer::FlushFrames()
{
    for (int i = 0; i < 4; ++i)
    {
        BeginSimpleFrame();
        EndSimpleFrame();
    }
}

void SceneLayer::SetTimeStepQuery(TimeStepQuery query)
{
    s_timeStepQuery = query;
}

float scenelayer::FrameTimeStep()
{
    return s_timeStepQuery ? s_timeStepQuery() : 1.0f;
}

uint32 SceneLayer::GetSimpleFrameCount()
{
    return s_simpleFrames;
}
} // namespace kiv
