// One view of the scene: set-up (frustum, root tree, camera cells), the
// cell-portal traversal with its jobs, the per-cell occlusion jobs, the light
// pass with its jobs, and the lit draw through the render device.

#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTerrain.h"
#include "kivScene/StaticOcclusionTree.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "kivRender/culling/CullingIntersection.h"
#include "SceneCullingAllocator.h"
#include "kivScene/CellDataLoader.h"
#include "kivSys/TraceLog.h"
#include "SceneArrayUtil.h"
#include "SceneTraversal.h"
#include "kivScene/SceneTimers.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "SceneTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kiv
{
namespace
{
const uint32 kMaxDrawLights = 64;

// The render lights of a light list in light order (at most kMaxDrawLights).
uint32 SceneRenderLights(Array<SceneLight*>& list, RenderLight** out)
{
    std::sort(list.begin(), list.end(),
              [](const SceneLight* a, const SceneLight* b) { return a->m_lightIndex < b->m_lightIndex; });
    uint32 n = 0;
    for (SceneLight* l : list)
    {
        if (n < kMaxDrawLights && l->GetRenderLight())
            out[n++] = l->GetRenderLight();
    }
    return n;
}

Vector3 OutwardPlaneThroughEye(const Vector3& eye, const Vector3& a, const Vector3& b, const Vector3& inside)
{
    Vector3 n = Cross3(a, b);
    n.w = 0.0f;
    n.SafeNormalize3();
    if (Dot3Scalar(n, inside) > 0.0f)
        n = n * -1.0f;
    n.w = Dot3Scalar(n, eye);
    return n;
}
} // namespace

// The renderer's global LOD bias, found by name: the option is the renderer's
// (registered by whichever module draws levels of detail), so the scene reads
// it without owning it. 0 when nothing registered it.
namespace
{
float SceneGlobalLodBias()
{
    static OptionBase* s_option = nullptr;
    static bool s_lookedUp = false;
    if (!s_lookedUp)
    {
        OptionBase* option = OptionManager::Get()->FindOptionByName("kivRender/LOD/Global LOD Bias");
        s_option = option && option->GetType() == kOptionTypeFloat ? option : nullptr;
        s_lookedUp = true;
    }
    return s_option ? static_cast<Option<float>*>(s_option)->Get() : 0.0f;
}
} // namespace

// A queued render request (on the scene heap): the view, the link, the
// callback and the forced cells, which follow the record.
struct Scene::QueuedRender
{
    CameraViewParams m_view;
    QueuedRender* m_next;
    SceneViewCallback* m_callback;
    uint32 m_numCells;
    SceneCell** m_cells;

    static uint32 SizeFor(uint32 numCells) { return uint32(sizeof(QueuedRender) + numCells * sizeof(SceneCell*)); }
};

void Scene::Render(const CameraViewParams& view, SceneCell* const* cells, uint32 numCells,
                   SceneViewCallback* callback)
{
    if (!cells)
        numCells = 0;
    if (m_isInRender)
    {
        // Queued for the render in progress, with a copy of its forced cells.
        QueuedRender* request =
            new (HeapAlloc(QueuedRender::SizeFor(numCells))) QueuedRender();
        request->m_view = view;
        request->m_callback = callback;
        request->m_numCells = numCells;
        request->m_cells = reinterpret_cast<SceneCell**>(request + 1);
        for (uint32 i = 0; i < numCells; ++i)
            request->m_cells[i] = cells[i];
        request->m_next = m_pPendingRenders;
        m_pPendingRenders = request;
        return;
    }
    if (SceneOptions::DisableSceneDraw())
        return;
    if (SceneOptions::DisableSubCells() != m_subCellsDisabled)
    {
        m_subCellsDisabled = SceneOptions::DisableSubCells();
        FlushLights(true);
        RefreshEntities();
    }
    DebugTimeScope total(SceneTimers::Total());
    m_isInRender = true;
    m_sceneHeap.Reset();
    m_pViewAllocator->ClearStatistics();
    m_pPendingRenders = nullptr;
    m_renderMark = m_sceneHeap.GetMark();
    m_view = view;
    m_pForcedCells = cells;
    m_numForcedCells = numCells;
    for (;;)
    {
        QueuedRender* const pendingBefore = m_pPendingRenders;
        if (callback)
            callback->BeginView(&m_view);
        ProcessView();
        if (callback)
            callback->EndView();
        if (m_sceneHeap.GetUsed() > m_sceneHeapPeak)
            m_sceneHeapPeak = m_sceneHeap.GetUsed();
        if (!m_pPendingRenders)
            break;
        if (m_pPendingRenders != pendingBefore)
            CompactQueuedRenders(pendingBefore);
        QueuedRender* next = m_pPendingRenders;
        m_pPendingRenders = next->m_next;
        m_view = next->m_view;
        callback = next->m_callback;
        m_pForcedCells = next->m_numCells ? next->m_cells : nullptr;
        m_numForcedCells = next->m_numCells;
    }
    m_pForcedCells = nullptr;
    m_numForcedCells = 0;
    m_isInRender = false;
}

void Scene::RefreshEntities()
{
    for (SceneEntity* e : m_entities)
        e->UpdateBounds();
}

void Scene::CompactQueuedRenders(QueuedRender* pendingBefore)
{
    // Everything the finished view allocated goes, except the requests queued
    // during it: they move down to the render's mark, and a new mark is taken
    // above them. The list runs newest first, so its new part lies at falling
    // addresses; it is reversed and copied from the lowest record up, each
    // record moving down (never past one still to be copied).
    QueuedRender* oldest = nullptr;
    for (QueuedRender* r = m_pPendingRenders; r != pendingBefore;)
    {
        QueuedRender* next = r->m_next;
        r->m_next = oldest;
        oldest = r;
        r = next;
    }
    m_sceneHeap.Restore(m_renderMark);
    QueuedRender* newest = pendingBefore;
    for (QueuedRender* r = oldest; r;)
    {
        QueuedRender* const next = r->m_next;
        const uint32 size = QueuedRender::SizeFor(r->m_numCells);
        QueuedRender* copy = static_cast<QueuedRender*>(HeapAlloc(size));
        KIV_ASSERT_MSG(copy <= r, "pNew < pCur");
        memmove(static_cast<void*>(copy), static_cast<const void*>(r), size);
        copy->m_cells = reinterpret_cast<SceneCell**>(copy + 1);
        copy->m_next = newest;
        newest = copy;
        r = next;
    }
    m_pPendingRenders = newest;
    m_renderMark = m_sceneHeap.GetMark();
}

void Scene::DrawEntitiesInView(const CameraViewParams& view)
{
    KIV_ASSERT(!m_isInRender);
    if (m_isInRender)
        return;
    m_sceneHeap.Reset();
    m_jobHeap.Reset();
    ++m_frame;
    m_view = view;
    m_view.m_fieldOfView = 0.0f;
    if (!SetupView() || !m_pRenderDevice)
        return;
    for (SceneEntity* e : m_entities)
    {
        if (!e->IsEnabled() || !e->GetDrawable() ||
            !VolumeInPlanes(e->GetBoundingVolume(), m_viewPlanes, m_numViewPlanes + 1))
            continue;
        DrawParams params;
        params.m_flags = 1;
        params.m_drawValue = 0.0f;
        m_pRenderDevice->SetLighting(false, nullptr, 0, nullptr, 0, m_regionMask, false);
        m_pRenderDevice->Draw(e->GetDrawable(), e->GetTransform(), params);
    }
    m_pViewTree = nullptr;
}

void Scene::ProcessView()
{
    DebugTimeScope timer(SceneTimers::View());
    ++m_frame;
    m_jobHeap.Reset();
    m_viewJobManager.Reset();
    m_lightJobManager.Reset();
    m_visibleCells.clear();
    m_visibleEntities.clear();
    m_shadowOnlyEntities.clear();
    m_visibleLights.clear();
    m_cameraCells.clear();
    const Vector3 eye = m_view.m_camera.GetRow(3);
    m_jobContext.m_eye = Vector3(eye.x, eye.y, eye.z, 1.0f);
    m_jobContext.m_forward = m_view.m_camera.GetRow(2);
    m_jobContext.m_frame = m_frame;
    m_jobContext.m_lodScale = m_view.m_lodScale;
    m_jobContext.m_lodBias = SceneGlobalLodBias();
    m_jobContext.m_regionMask = m_regionMask;
    m_jobContext.m_regionValue = m_regionValue;
    // Static lights whose shadows fade with distance measure from this eye
    // (before any job reads the cells they may re-place themselves in).
    for (SceneLight* light : m_lights)
        light->UpdateShadowFade(eye);
    if (SetupView())
    {
        GatherVisible();
        ProcessLights();
        PrepareTerrain();
        PrepareCellLights();
        DrawGathered();
        WaitForViewJobs();
        DrawDebugOverview();
    }
    if (m_jobHeap.GetUsed() > m_jobHeapPeak)
        m_jobHeapPeak = m_jobHeap.GetUsed();
    EndView();
}

bool Scene::SetupView()
{
    m_view.m_fieldOfView *= 1.05f;
    if (SceneOptions::SmallerViewport())
    {
        m_view.m_fieldOfView *= 0.5f;
        m_view.m_near += 10.0f;
    }
    if (!SceneOptions::EnableClipPlaneCulling())
        m_view.m_hasClipPlane = 0;
    const Matrix& cam = m_view.m_camera;
    Vector3 right = cam.GetRow(0), up = cam.GetRow(1), fwd = cam.GetRow(2);
    right.w = up.w = fwd.w = 0.0f;
    Vector3 eye = cam.GetRow(3);
    eye.w = 0.0f;
    m_numViewPlanes = 0;
    if (m_view.m_fieldOfView > 0.0f)
    {
        const float th = std::tan(0.5f * m_view.m_fieldOfView);
        const float tw = th * m_view.m_aspect;
        const Vector3 c[4] = {fwd + right * tw + up * th, fwd - right * tw + up * th, fwd - right * tw - up * th,
                              fwd + right * tw - up * th};
        for (int i = 0; i < 4; ++i)
            m_viewPlanes[m_numViewPlanes++] = OutwardPlaneThroughEye(eye, c[i], c[(i + 1) % 4], fwd);
    }
    else
    {
        const float hh = m_view.m_orthoHalfHeight, hw = hh * m_view.m_aspect;
        const Vector3 axes[4] = {right, right * -1.0f, up, up * -1.0f};
        const float ext[4] = {hw, hw, hh, hh};
        for (int i = 0; i < 4; ++i)
        {
            Vector3 n = axes[i];
            n.w = Dot3Scalar(n, eye) + ext[i];
            m_viewPlanes[m_numViewPlanes++] = n;
        }
    }
    Vector3 farPlane = fwd;
    farPlane.w = Dot3Scalar(fwd, eye) + m_view.m_far;
    m_viewPlanes[m_numViewPlanes++] = farPlane;
    if (m_view.m_hasClipPlane)
        m_viewPlanes[m_numViewPlanes++] = m_view.m_clipPlane;
    // The near plane culls entities tested against the frustum alone; the
    // trees leave it out, so a portal close to the eye still shows what lies behind it.
    Vector3 nearPlane = fwd * -1.0f;
    nearPlane.w = -(Dot3Scalar(fwd, eye) + m_view.m_near);
    m_viewPlanes[m_numViewPlanes] = nearPlane;

    // The same view as a culling frustum, for the lights' shadow hulls.
    m_pViewFrustum->Release();
    m_pViewFrustum->BuildFromCamera(m_view.m_near, m_view.m_far, m_view.m_fieldOfView, m_view.m_aspect,
                                    2.0f * m_view.m_orthoHalfHeight * m_view.m_aspect, 2.0f * m_view.m_orthoHalfHeight,
                                    m_view.m_camera);
    void* mem = HeapAlloc(sizeof(OcclusionTree));
    m_pViewTree = new (mem) OcclusionTree(&m_sceneHeap, false);
    m_pViewTree->InitFromPlanes(eye, fwd, m_viewPlanes, m_numViewPlanes);
    const float eyeDepth = Dot3Scalar(fwd, eye);
    m_pViewTree->SetViewLimits(eyeDepth + m_view.m_near, eyeDepth + m_view.m_far,
                               m_view.m_hasClipPlane ? &m_view.m_clipPlane : nullptr);
    if (m_pViewTree->IsEmpty())
        return false;
    FindCameraCells();
    return true;
}

void Scene::FindCameraCells()
{
    SceneCell* found[2];
    uint32 n = 0;
    SceneCellGroup* forcedGroup = m_pForcedCameraCellGroup;
    if (SceneOptions::IgnoreForcedCameraCell())
    {
        m_pForcedCells = nullptr;
        m_numForcedCells = 0;
        forcedGroup = nullptr;
    }
    const Vector3 eye = m_view.m_camera.GetRow(3);
    const BasicCullingVolume probe = MakeSphereVolume(Vector3(eye.x, eye.y, eye.z, 0), 1.0f);
    if (m_numForcedCells)
    {
        for (uint32 i = 0; i < m_numForcedCells && n < 2; ++i)
            found[n++] = m_pForcedCells[i];
    }
    else if (!forcedGroup)
        n = GetCellsIntersectingVolume(probe, found, 2, true, "Camera");
    else if (forcedGroup->HasBSP())
        n = forcedGroup->GetCellsInVolume(probe, found, 2);
    else
        found[n++] = forcedGroup->GetCell(0);
    m_cameraFallback = n == 0;
    if (n)
        m_pLastCameraCell = found[0];
    else
        found[n++] = m_pLastCameraCell ? m_pLastCameraCell : GetGlobalCell();
    for (uint32 i = 0; i < n; ++i)
        m_cameraCells.push_back(found[i]);
}

void Scene::GatherVisible()
{
    if (SceneOptions::DisablePortalCulling())
    {
        GatherBruteForce();
        return;
    }
    // The forced cells when the view has any, else the camera cells, and the global cell.
    SceneCell* global = GetGlobalCell();
    const uint32 numGiven = m_numForcedCells ? m_numForcedCells : m_cameraCells.size();
    SceneCell** starts = static_cast<SceneCell**>(HeapAlloc((numGiven + 1) * sizeof(SceneCell*)));
    uint32 numStarts = 0;
    for (uint32 i = 0; i < numGiven; ++i)
        starts[numStarts++] = m_numForcedCells ? m_pForcedCells[i] : m_cameraCells[i];
    bool hasGlobal = false;
    for (uint32 i = 0; i < numStarts; ++i)
        hasGlobal |= starts[i] == global;
    if (!hasGlobal)
        starts[numStarts++] = global;

    ISceneTraceListener* listener = m_debug.GetTraceListener();
    if (listener)
        m_pTraceRoot = new (HeapAlloc(sizeof(SceneTraceNode))) SceneTraceNode();
    const Vector3 eye = m_jobContext.m_eye;
    m_traversalVisits = 0;
    m_traversalOverflow = false;
    SceneTraversalPath path;
    path.Init(this, 64, 0);
    for (uint32 i = 0; i < numStarts; ++i)
    {
        if (starts[i]->IsEnabled() && !starts[i]->m_excluded)
            VisitCell(starts[i], eye, path, m_pViewTree);
    }
    const uint32 groupStart = uint32(path.m_omniStart < 0 ? 0 : path.m_omniStart);
    path.m_omniStart = -1;
    for (uint32 i = groupStart; i < path.m_count; ++i)
        ProcessPortals(path.m_cells[i], eye, path, path.m_trees[i]);

    if (!SceneOptions::DisableFrustumCullingEntities())
    {
        for (SceneEntity* e = m_pFirstFrustumEntity; e; e = e->m_pNextFrustum)
        {
            if (e->IsEnabled() && e->GetDrawable() && e->TestLodDistance(m_jobContext) &&
                VolumeInPlanes(e->GetBoundingVolume(), m_viewPlanes, m_numViewPlanes + 1))
                AddVisibleEntity(e);
        }
    }
    // Traversal jobs queue further traversal jobs from their completions.
    {
        DebugTimeScope idle(SceneTimers::ViewJobIdle());
        m_viewJobManager.Drain();
    }
    if (m_traversalOverflow)
    {
        TraceLogPrintf(GetSceneLogId(),
                       "The view reaches cells along more than %u ways through portals; it uses the frustum alone\n",
                       uint32(kMaxViewVisits));
        m_pTraceRoot = nullptr;
        m_visibleCells.clear();
        m_visibleEntities.clear();
        GatherBruteForce();
        return;
    }

    // A stable order whatever order the jobs finished in.
    std::sort(m_visibleCells.begin(), m_visibleCells.end(),
              [](const SceneCell* a, const SceneCell* b) { return a->m_orderKey < b->m_orderKey; });
    for (SceneCell* cell : m_visibleCells)
        KickCellJobs(cell);
    m_viewJobManager.Drain();
    if (listener && m_pTraceRoot)
    {
        SceneTraceNode* root = m_pTraceRoot;
        m_pTraceRoot = nullptr;
        listener->Begin();
        ReplayTrace(listener, root);
        listener->End();
    }
}

void Scene::GatherBruteForce()
{
    const uint32 numPlanes = m_numViewPlanes + 1;
    for (SceneEntity* e : m_entities)
    {
        if (e->IsEnabled() && e->GetDrawable() && e->TestLodDistance(m_jobContext) &&
            VolumeInPlanes(e->GetBoundingVolume(), m_viewPlanes, numPlanes))
            AddVisibleEntity(e);
    }
    for (SceneLight* l : m_lights)
    {
        if (l->IsEnabled() && VolumeInPlanes(l->GetVolume(), m_viewPlanes, numPlanes))
        {
            // Without cells every light the frustum holds reaches the view.
            AddVisibleLight(l);
            if (l->m_viewFlags & SceneLight::kViewListed)
                l->m_viewFlags |= SceneLight::kViewReaches;
        }
    }
    for (SceneCellGroup* group : m_cellGroups)
    {
        for (uint32 i = 0; i < group->GetNumCells(); ++i)
        {
            SceneCell* cell = group->GetCell(i);
            cell->ResetViewState();
            Vector3 c, h;
            if (!cell->GetBounds(&c, &h) ||
                VolumeInPlanes(MakeAabbVolume(c, h), m_viewPlanes, numPlanes))
            {
                cell->AddViewTree(m_pViewTree, HeapAlloc(sizeof(SceneCell::ViewTree)));
                cell->m_visibleStamp = m_frame;
                m_visibleCells.push_back(cell);
            }
            // Shared terrain in the frustum is listed once, seen through the view's tree.
            for (SceneTerrain* terrain : cell->GetSharedTerrainGroups())
            {
                terrain->ResetForView(m_frame);
                Vector3 tc, th;
                terrain->GetBounds(&tc, &th);
                if (terrain->m_listed || !VolumeInPlanes(MakeAabbVolume(tc, th), m_viewPlanes, numPlanes))
                    continue;
                terrain->m_visible = terrain->m_listed = true;
                m_visibleTerrainInstances.push_back(terrain);
            }
        }
    }
}

void Scene::AddVisibleEntity(SceneEntity* entity)
{
    if (entity->m_viewStamp != m_frame)
    {
        entity->m_viewStamp = m_frame;
        entity->m_seen = 0;
        entity->m_viewLights.clear();
        entity->m_viewShadowLights.clear();
    }
    if (entity->m_seen & 1)
        return;
    entity->m_seen |= 3;
    m_visibleEntities.push_back(entity);
}

void Scene::UpdateLightForView(SceneLight* light)
{
    if (light->m_viewStamp == m_frame)
        return;
    // Once per view: the filtered masks decide whether the light takes part.
    light->m_viewStamp = m_frame;
    light->m_viewLightMask = light->GetLightMask() & uint32(m_lightMaskFilter);
    light->m_viewShadowMask = light->GetShadowMask() & uint32(m_lightMaskFilter);
    const bool active = light->IsEnabled() && (light->m_viewLightMask & m_lightSelectMask) == m_lightSelectValue;
    light->m_viewFlags = active ? SceneLight::kViewActive : 0;
    light->m_pViewShadowHull = nullptr;
}

void Scene::AddVisibleLight(SceneLight* light)
{
    UpdateLightForView(light);
    if (!(light->m_viewFlags & SceneLight::kViewActive))
        return;
    if (light->m_viewFlags & SceneLight::kViewListed)
        return;
    light->m_viewFlags |= SceneLight::kViewListed;
    m_visibleLights.push_back(light);
}

void Scene::AddShadowEntity(SceneEntity* entity, SceneLight* light)
{
    if (!entity->IsEnabled() || !entity->GetDrawable())
        return;
    if (entity->m_viewStamp != m_frame)
    {
        entity->m_viewStamp = m_frame;
        entity->m_seen = 0;
        entity->m_viewLights.clear();
        entity->m_viewShadowLights.clear();
    }
    if (SceneArrayContains(entity->m_viewShadowLights, light))
        return;
    entity->m_viewShadowLights.push_back(light);
    light->m_viewFlags |= SceneLight::kViewReaches;
    if (!(entity->m_seen & 5))
    {
        entity->m_seen |= 4;
        m_shadowOnlyEntities.push_back(entity);
    }
}

void Scene::AddLitEntity(SceneEntity* entity, SceneLight* light)
{
    if (entity->m_viewStamp != m_frame || !(entity->m_seen & 1))
        return;
    if (!SceneArrayContains(entity->m_viewLights, light))
    {
        entity->m_viewLights.push_back(light);
        light->m_viewFlags |= SceneLight::kViewReaches;
    }
}

void Scene::DrawGathered()
{
    std::sort(m_visibleEntities.begin(), m_visibleEntities.end(),
              [](const SceneEntity* a, const SceneEntity* b) { return a->m_index < b->m_index; });
    // Entities that ask for it are checked by their drawable before the draw.
    for (uint32 i = 0; i < m_visibleEntities.size();)
    {
        SceneEntity* e = m_visibleEntities[i];
        DrawParams params;
        params.m_flags = 1u | (e->m_viewLights.empty() ? 0u : 2u) | (e->m_viewShadowLights.empty() ? 0u : 4u);
        params.m_drawValue = e->GetLodDistance(m_jobContext);
        if ((e->GetFlags() & SceneEntity::kFlagPrepareDraw) && !e->GetDrawable()->PrepareDraw(e->GetTransform(), params))
        {
            e->m_seen = 0;
            m_visibleEntities.erase(m_visibleEntities.begin() + i);
            continue;
        }
        ++i;
    }
    if (!m_pRenderDevice)
        return;
    DebugTimeScope timer(SceneTimers::Entities());
    RenderLight* lights[kMaxDrawLights];
    RenderLight* shadows[kMaxDrawLights];
    const int32 onlyEntity = SceneOptions::DebugSpecificEntity();
    const bool onlyLit = SceneOptions::OnlyDrawLitObjects();
    for (SceneEntity* e : m_visibleEntities)
    {
        if (onlyEntity >= 0 && uint32(onlyEntity) != e->m_index)
            continue;
        const uint32 flags = e->GetLightingFlags();
        uint32 n = 0;
        {
            DebugTimeScope setup(SceneTimers::EntitySetup(), 1);
            if ((flags & kLightingLit) && !(flags & kLightingIrradiance))
                n = SceneRenderLights(e->m_viewLights, lights);
        }
        const uint32 ns = SceneRenderLights(e->m_viewShadowLights, shadows);
        SceneTimers::EntitesLit().AddCount(int32(n));
        SceneTimers::EntitiesShadowed().AddCount(int32(ns));
        if (onlyLit && n == 0 && ns == 0)
            continue;
        if (flags & kLightingIrradiance)
        {
            DebugTimeScope irradiance(SceneTimers::EntityIrradiance(), 1);
            Vector3 coefficients[9];
            if (e->GetLighting(VolumeCentre(e->GetBoundingVolume()), true, coefficients))
                e->GetDrawable()->SetSHLighting(coefficients);
        }
        // A partition's clip plane clips what it may cut, when the entity allows it.
        bool clip = false;
        if (m_partitionActive && (e->GetFlags() & SceneEntity::kFlagClippable))
        {
            float lo, hi;
            VolumeInterval(e->GetBoundingVolume(), m_partitionPlane, &lo, &hi);
            clip = !(lo > m_partitionPlane.w);
        }
        const uint32 regionMask = (flags & kLightingRegionMask) ? m_jobContext.m_regionMask : 0u;
        {
            DebugTimeScope setLights(SceneTimers::EntitySetLights(), 1);
            if (flags & kLightingGatherLights)
            {
                m_pRenderDevice->SetLighting(n != 0, nullptr, 0, nullptr, 0, 0xFFFFFFFF, false);
                e->GetDrawable()->GatherLights(n != 0, lights, n, shadows, ns, regionMask, clip);
            }
            else
                m_pRenderDevice->SetLighting(n != 0, lights, n, shadows, ns, regionMask, clip);
        }
        DebugTimeScope draw(SceneTimers::EntityDraw(), 1);
        DrawParams params;
        params.m_flags = 1u | (n || ns ? 2u : 0u) | (ns ? 4u : 0u);
        params.m_drawValue = e->GetLodDistance(m_jobContext);
        m_pRenderDevice->Draw(e->GetDrawable(), e->GetTransform(), params);
    }
    // Entities that only cast shadows of lights the view sees.
    std::sort(m_shadowOnlyEntities.begin(), m_shadowOnlyEntities.end(),
              [](const SceneEntity* a, const SceneEntity* b) { return a->m_index < b->m_index; });
    for (SceneEntity* e : m_shadowOnlyEntities)
    {
        const uint32 ns = SceneRenderLights(e->m_viewShadowLights, shadows);
        m_pRenderDevice->SetLighting(false, nullptr, 0, shadows, ns, m_jobContext.m_regionMask, false);
        DrawParams params;
        params.m_flags = 4u;
        params.m_drawValue = 0.0f;
        m_pRenderDevice->Draw(e->GetDrawable(), e->GetTransform(), params);
    }
}

void Scene::EndView()
{
    m_partitionActive = false;
    m_pCurrentSun = nullptr;
    m_pFlatViewTree = nullptr;
    m_visibleTerrainInstances.clear();
    m_pViewFrustum->Release();
    m_lastVisibleCells.clear();
    m_lastVisibleEntities.clear();
    m_lastVisibleLights.clear();
    m_lastCameraCells.clear();
    for (SceneCell* c : m_visibleCells)
        m_lastVisibleCells.push_back(c);
    for (SceneEntity* e : m_visibleEntities)
        m_lastVisibleEntities.push_back(e);
    m_lastShadowOnlyEntities.clear();
    for (SceneEntity* e : m_shadowOnlyEntities)
        m_lastShadowOnlyEntities.push_back(e);
    for (SceneLight* l : m_visibleLights)
        m_lastVisibleLights.push_back(l);
    for (SceneCell* c : m_cameraCells)
        m_lastCameraCells.push_back(c);
    m_pViewTree = nullptr;
}
} // namespace kiv
