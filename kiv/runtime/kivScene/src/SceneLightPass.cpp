// The light pass of a view: which lights take part and which cells they reach
// (static lights through their registration, dynamic lights walked again, the
// sun traced back from the visible cells), their jobs, then the terrain's words
// and the cells' own light preparation.

#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/SunCascades.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"
#include "kivRender/culling/CullingIntersection.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "kivScene/CellData.h"
#include "kivScene/CellDataLoader.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTerrain.h"
#include "kivScene/SceneTimers.h"
#include "kivScene/StaticOcclusionTree.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/TraceLog.h"
#include "SceneArrayUtil.h"
#include "SceneCullingAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kiv
{
namespace
{
// Cell visits of one sun backtrace: the walk is a reachability search over the
// visible cells' incoming portals, each cell visited once per view.
const uint32 kMaxSunVisits = 8192;

// The eight corners of the view frustum (near rectangle, then far).
void ViewCorners(const CameraViewParams& v, Vector3* corners)
{
    const Matrix& cam = v.m_camera;
    const Vector3 right = cam.GetRow(0), up = cam.GetRow(1), fwd = cam.GetRow(2);
    Vector3 eye = cam.GetRow(3);
    eye.w = 0.0f;
    const float tanY = v.m_fieldOfView > 0.0f ? std::tan(0.5f * v.m_fieldOfView) : 0.0f;
    for (int e = 0; e < 2; ++e)
    {
        const float z = e ? v.m_far : v.m_near;
        const float hy = v.m_fieldOfView > 0.0f ? z * tanY : v.m_orthoHalfHeight;
        const float hx = hy * v.m_aspect;
        for (int k = 0; k < 4; ++k)
        {
            const float sx = (k == 0 || k == 3) ? -1.0f : 1.0f, sy = k < 2 ? -1.0f : 1.0f;
            Vector3 p = eye + fwd * z + right * (sx * hx) + up * (sy * hy);
            p.w = 0.0f;
            corners[4 * e + k] = p;
        }
    }
}
} // namespace

void Scene::WaitForViewJobs()
{
    DebugTimeScope idle(SceneTimers::JobIdleTime());
    m_viewJobManager.Drain();
}

const StaticOcclusionTree* Scene::GetFlatViewTree()
{
    if (!m_pFlatViewTree && m_pViewTree)
    {
        m_pFlatViewTree = static_cast<StaticOcclusionTree*>(HeapAlloc(m_pViewTree->GetFlattenedSize()));
        m_pViewTree->Flatten(m_pFlatViewTree);
    }
    return m_pFlatViewTree;
}

bool Scene::GetSunParameters(Vector3* u, Vector3* v, float* rects) const
{
    if (!m_pCurrentSun)
        return false;
    *u = m_sunAxes[0];
    *v = m_sunAxes[1];
    memcpy(rects, m_sunRects, sizeof(m_sunRects));
    return true;
}

void Scene::ChooseSun()
{
    KIV_ASSERT_MSG(m_pCurrentSun == nullptr, "m_pCurrentSun==0");
    m_pCurrentSun = nullptr;
    for (SceneLight* light : m_visibleLights)
    {
        if (light->IsEnabled() && light->GetHomeCell() && light->IsSun())
        {
            m_pCurrentSun = light;
            ComputeSunCascadeBounds(light->GetTransform().GetRow(2), m_view.m_camera, m_view.m_near, m_view.m_far,
                                    m_view.m_fieldOfView, m_view.m_aspect, m_view.m_orthoHalfHeight, &m_sunAxes[0],
                                    &m_sunAxes[1], m_sunRects);
            return;
        }
    }
}

void Scene::BuildShadowHull(SceneLight* light)
{
    // Casters whose shadow can fall into the view lie in the hull of the view
    // frustum and the light (or the frustum swept towards a directional light).
    DebugTimeScope timer(SceneTimers::LightCreateShadow(), 1);
    light->m_pViewShadowHull = nullptr;
    CullingHull hull(m_pViewAllocator);
    if (light->IsInfinite())
    {
        Vector3 axis = light->GetTransform().GetRow(2);
        axis.w = 0.0f;
        hull.BuildFromFrustumAndPoint(*m_pViewFrustum, axis * -100000.0f, false);
    }
    else
    {
        Vector3 p = light->GetTransform().GetRow(3);
        p.w = 1.0f;
        hull.BuildFromFrustumAndPoint(*m_pViewFrustum, p, true);
    }
    const uint32 size = PackedConvexHull::GetPackedSize(hull);
    if (size && size <= m_sceneHeap.GetFree() / 2)
        light->m_pViewShadowHull = PackedConvexHull::Pack(hull, HeapAlloc(size), size);
    hull.Release();
    light->m_viewFlags |= SceneLight::kViewShadowTest;
}

void Scene::GatherLightInCell(SceneLight* light, SceneCell* cell)
{
    cell->ResetViewState();
    if (cell->m_pLastViewLight != light)
    {
        if (SceneArrayContains(cell->m_viewLights, light))
            return;  // gathered already in this view
        cell->m_pLastViewLight = light;
        if (cell->m_viewLights.empty())
            m_litCells.push_back(cell);
        cell->m_viewLights.push_back(light);
    }
    else
        return;
    const bool visible = cell->m_visibleStamp == m_frame;
    if (visible && !(light->m_viewFlags & SceneLight::kViewReaches))
    {
        Vector3 c, h;
        if (!cell->GetBounds(&c, &h) || VolumeMeetsAabb(light->GetVolume(), c, h))
            light->m_viewFlags |= SceneLight::kViewReaches;
    }
    // Cells the view does not see only matter for the shadows a moving light
    // finds there.
    if (visible || (light->CastsShadows() && (light->IsDynamic() || SceneOptions::MakeLightsDynamic())))
        KickLightJobs(light, cell);
}

void Scene::WalkDynamicLight(SceneLight* light, SceneCell* cell, Array<SceneCell*>& path, Array<SceneCell*>& reached)
{
    // What a cell leads to does not depend on the way there: each cell is walked once.
    if (SceneArrayContains(reached, cell))
        return;
    path.push_back(cell);
    reached.push_back(cell);
    if (cell->IsEnabled() && (cell == light->GetHomeCell() || cell != GetExteriorCell()))
    {
        for (uint32 i = 0; i < cell->GetNumStaticOmniTargets(); ++i)
        {
            SceneCell* t = cell->GetStaticOmniTarget(i);
            if (light->MayEnter(t) && !SceneArrayContains(path, t))
                WalkDynamicLight(light, t, path, reached);
        }
        for (SceneCell* t : cell->GetDynamicOmniTargets())
        {
            if (light->MayEnter(t) && !SceneArrayContains(path, t))
                WalkDynamicLight(light, t, path, reached);
        }
        const Vector3 pos = light->GetTransform().GetRow(3);
        const uint32 numStatic = cell->GetNumStaticPortals();
        const uint32 total = numStatic + cell->GetNumDynamicPortals();
        for (uint32 i = 0; i < total; ++i)
        {
            ScenePortalRecord* p =
                i < numStatic ? cell->GetStaticPortal(i) : &cell->GetDynamicPortal(i - numStatic)->m_portal;
            if (!p->m_open || !p->m_pTarget || !light->MayEnter(p->m_pTarget) || SceneArrayContains(path, p->m_pTarget))
                continue;
            const bool passes = light->IsInfinite() ? Dot3Scalar(p->m_plane, light->GetTransform().GetRow(2)) <= 0.0f
                                                    : PlaneDistance(p->m_plane, pos) > 0.0f;
            if (passes && VolumeMeetsAabb(light->GetVolume(), p->m_boxCentre, p->m_boxHalfExtents))
                WalkDynamicLight(light, p->m_pTarget, path, reached);
        }
    }
    path.pop_back();
}

void Scene::GatherSunStack(SceneLight* sun)
{
    ++m_sunGathers;
    for (SceneCell* cell : m_sunStack)
        GatherLightInCell(sun, cell);
}

void Scene::SunBacktraceCell(SceneLight* sun, SceneCell* cell, OcclusionTree* tree, bool withTrees)
{
    if (++m_sunVisits > kMaxSunVisits)
        return;
    Vector3 c, h;
    if (cell->GetBounds(&c, &h) && !tree->IsVisible(MakeAabbVolume(c, h)))
        return;
    if (cell->m_sunPathMark)
    {
        // A loop back into the path: what it holds counts as reached.
        GatherSunStack(sun);
        return;
    }
    if (cell->m_sunStamp == m_frame)
    {
        // Traced already in this view: the path leads to the sun through it or not at all.
        if (cell->m_sunReaches)
        {
            m_sunStack.push_back(cell);
            GatherSunStack(sun);
            m_sunStack.pop_back();
        }
        return;
    }
    cell->m_sunPathMark = 1;
    m_sunStack.push_back(cell);
    cell->ResetViewState();
    const uint32 gathersBefore = m_sunGathers;
    OcclusionTree* own = withTrees ? AddOccluders(cell, tree, true, true) : tree;
    if (cell == sun->GetHomeCell())
    {
        sun->m_viewFlags |= SceneLight::kViewReaches;
        GatherSunStack(sun);
    }
    else
    {
        for (SceneCell* source : cell->GetIncomingOmniSources())
        {
            if (sun->MayEnter(source) && !source->m_sunPathMark)
                SunBacktraceCell(sun, source, own, withTrees);
        }
        // Backwards through the portals that lead into the cell: the sun's
        // light passes a portal when it travels away from the portal's owner.
        const Vector3 axis = sun->GetTransform().GetRow(2);
        const Array<ScenePortalRecord*>& incoming = cell->GetIncomingPortals();
        for (uint32 i = 0; i < incoming.size(); ++i)
        {
            ScenePortalRecord* p = incoming[i];
            SceneCell* owner = p->m_pOwner;
            if (p->m_inUse || !p->m_open || !owner || !sun->MayEnter(owner) ||
                (owner->m_sunPathMark && owner != sun->GetHomeCell()))
                continue;
            const float d = Dot3Scalar(p->m_plane, axis);
            if (d > 0.0f)
                continue;
            p->m_inUse = 1;
            if (!withTrees)
                SunBacktraceCell(sun, owner, own, false);
            else
            {
                OcclusionTree* child = new (HeapAlloc(sizeof(OcclusionTree))) OcclusionTree(&m_sceneHeap, false);
                const Vector3* polygon = p->m_vertices;
                const uint32 count = p->m_numVertices;
                if (child->InitThroughPortals(*own, &polygon, &count, 1))
                    SunBacktraceCell(sun, owner, child, true);
            }
            p->m_inUse = 0;
        }
    }
    if (withTrees && own != tree)
        ReleaseOccluders(cell);
    m_sunStack.pop_back();
    cell->m_sunPathMark = 0;
    cell->m_sunStamp = m_frame;
    cell->m_sunReaches = m_sunGathers != gathersBefore;
}

void Scene::SunBacktrace(SceneLight* sun)
{
    DebugTimeScope timer(SceneTimers::LightSunBacktrace(), 1);
    KIV_ASSERT_MSG(sun->IsSun(), "pLight->IsSunLight()");
    if (m_visibleCells.empty())
        return;
    // What the sun can light in the view: the view frustum swept along the sun.
    Vector3 corners[8];
    ViewCorners(m_view, corners);
    OcclusionTree* tree = new (HeapAlloc(sizeof(OcclusionTree))) OcclusionTree(&m_sceneHeap, false);
    tree->InitOrthographic(sun->GetTransform().GetRow(2), corners, 8);
    const bool withTrees = sun->CastsShadows();
    const bool dynamic = sun->IsDynamic() || SceneOptions::MakeLightsDynamic();
    m_sunStack.clear();
    m_sunVisits = 0;
    m_sunGathers = 0;
    // The visible cells at the start (gathering adds none).
    const uint32 numVisible = m_visibleCells.size();
    for (uint32 i = 0; i < numVisible; ++i)
    {
        SceneCell* cell = m_visibleCells[i];
        if (cell->m_excluded || !cell->IsEnabled() || cell->IsNoSun())
            continue;
        if (!dynamic && !SceneArrayContains(sun->GetCells(), cell))
            continue;
        SunBacktraceCell(sun, cell, tree, withTrees);
    }
    if (m_sunVisits > kMaxSunVisits)
        TraceLogPrintf(GetSceneLogId(), "The sun %s reaches the view along too many ways; its backtrace stopped\n",
                       sun->GetName());
    m_sunStack.clear();
}

void Scene::ProcessLights()
{
    m_litCells.clear();
    for (SceneLight* l : m_lights)
    {
        if (l->IsInfinite() && l->IsEnabled())
            AddVisibleLight(l);
    }
    if (SceneOptions::DisableLights())
    {
        m_visibleLights.clear();
        return;
    }
    std::sort(m_visibleLights.begin(), m_visibleLights.end(),
              [](const SceneLight* a, const SceneLight* b) { return a->m_lightIndex < b->m_lightIndex; });
    ChooseSun();
    const int32 only = SceneOptions::DebugSpecificLight();
    const bool allDynamic = SceneOptions::MakeLightsDynamic();
    Array<SceneCell*> path, reached;
    for (SceneLight* light : m_visibleLights)
    {
        if (!(light->m_viewFlags & SceneLight::kViewActive))
            continue;
        if (only >= 0 && only != light->m_lightIndex)
        {
            light->m_viewFlags &= uint8(~SceneLight::kViewReaches);
            continue;
        }
        SceneCell* home = light->GetHomeCell();
        if (!home)
            continue;
        // A static light reaches the view only where one of its cells' entries
        // saw it (the cell jobs): one its own trees block lights nothing here.
        const bool sunPath = light->IsSun() && SceneOptions::EnableSunBacktrace();
        if (!sunPath && !light->IsDynamic() && !allDynamic && !light->IsInfinite() &&
            !(light->m_viewFlags & SceneLight::kViewReaches))
            continue;
        if (light->CastsShadows())
            BuildShadowHull(light);
        if (sunPath)
            SunBacktrace(light);
        else if (light->IsDynamic() || allDynamic)
        {
            DebugTimeScope timer(SceneTimers::LightDynamic(), 1);
            reached.clear();
            WalkDynamicLight(light, home, path, reached);
            for (SceneCell* cell : reached)
                GatherLightInCell(light, cell);
        }
        else
        {
            DebugTimeScope timer(SceneTimers::LightStatic(), 1);
            for (SceneCell* cell : light->GetCells())
                GatherLightInCell(light, cell);
        }
        // A static light's shadow casters were found when it was placed.
        if (light->CastsShadows() && !light->IsDynamic() && !allDynamic)
        {
            DebugTimeScope timer(SceneTimers::LightStcShadowTst(), 1);
            if (SceneOptions::UseJobsForStaticLightShadows())
                KickShadowTestingJobs(light);
            else
            {
                for (SceneEntity* caster : light->GetShadowCasters())
                {
                    if ((caster->GetLightMask() & light->m_viewShadowMask) && caster->TestLodDistance(m_jobContext) &&
                        (!light->m_pViewShadowHull || Intersects(*light->m_pViewShadowHull, caster->GetBoundingVolume())))
                        AddShadowEntity(caster, light);
                }
            }
        }
    }
    DebugTimeScope idle(SceneTimers::LightJobIdle());
    m_lightJobManager.Drain();
}

void Scene::PrepareTerrain()
{
    DebugTimeScope timer(SceneTimers::Terrain());
    // The terrain groups of the visible cells, through each cell's trees.
    for (SceneCell* cell : m_visibleCells)
    {
        for (uint32 t = 0; t < cell->GetNumTerrainGroups(); ++t)
            cell->GetTerrainGroup(t)->UpdateVisibility(cell->m_flatTrees, cell->m_flatTrees ? cell->m_numViewTrees : 0,
                                                       false);
    }
    // Cells the view does not see but its lights reach: their terrain casts shadows.
    if (!SceneOptions::DisableTerrainShadowFix())
    {
        for (SceneCell* cell : m_litCells)
        {
            if (cell->m_visibleStamp == m_frame)
                continue;
            for (uint32 t = 0; t < cell->GetNumTerrainGroups(); ++t)
                cell->GetTerrainGroup(t)->UpdateVisibility(nullptr, 0, true);
        }
    }
    // Shared terrain the cells' jobs saw, through the trees of those cells.
    for (SceneTerrain* terrain : m_visibleTerrainInstances)
    {
        uint32 n = 0;
        for (SceneTerrain::ViewTreeLink* l = terrain->m_pViewTrees; l; l = l->m_next)
            ++n;
        const StaticOcclusionTree** trees =
            static_cast<const StaticOcclusionTree**>(HeapAlloc((n ? n : 1) * sizeof(StaticOcclusionTree*)));
        n = 0;
        for (SceneTerrain::ViewTreeLink* l = terrain->m_pViewTrees; l; l = l->m_next)
            trees[n++] = l->m_tree;
        terrain->UpdateVisibility(trees, n, false);
    }
    // Terrain of no cell: the trees of every visible cell whose box reaches it.
    for (SceneTerrain* terrain : m_terrains)
    {
        if (!terrain->GetNumNodes())
            continue;
        Vector3 tc, th;
        terrain->GetBounds(&tc, &th);
        uint32 n = 0;
        const StaticOcclusionTree** trees = nullptr;
        if (!SceneOptions::DisablePortalCulling())
        {
            for (SceneCell* cell : m_visibleCells)
                n += cell->m_flatTrees ? cell->m_numViewTrees : 0;
            trees = static_cast<const StaticOcclusionTree**>(HeapAlloc((n ? n : 1) * sizeof(StaticOcclusionTree*)));
            n = 0;
            for (SceneCell* cell : m_visibleCells)
            {
                Vector3 c, h;
                if (!cell->m_flatTrees || (cell->GetBounds(&c, &h) && !VolumeMeetsAabb(MakeAabbVolume(c, h), tc, th)))
                    continue;
                for (uint32 t = 0; t < cell->m_numViewTrees; ++t)
                    trees[n++] = cell->m_flatTrees[t];
            }
        }
        terrain->UpdateVisibility(trees, n, false);
    }
    WaitForViewJobs();
    const bool forceRegions = SceneOptions::ForceRegionMasks();
    m_lastVisibleTerrains.clear();
    const auto collect = [&](SceneTerrain* terrain) {
        uint32* words = const_cast<uint32*>(terrain->GetViewWords());
        if (!words || terrain->GetViewStamp() != m_frame)
            return;
        if (forceRegions)
        {
            for (uint32 i = 0; i < terrain->GetNumNodes(); ++i)
                words[i] |= 0xF0000000u;
        }
        for (uint32 i = 0; i < terrain->GetNumNodes(); ++i)
        {
            if (words[i] & SceneTerrain::kViewBit)
            {
                if (!SceneArrayContains(m_lastVisibleTerrains, terrain))
                    m_lastVisibleTerrains.push_back(terrain);
                return;
            }
        }
    };
    for (SceneCell* cell : m_visibleCells)
    {
        for (uint32 t = 0; t < cell->GetNumTerrainGroups(); ++t)
            collect(cell->GetTerrainGroup(t));
    }
    for (SceneTerrain* terrain : m_visibleTerrainInstances)
        collect(terrain);
    for (SceneTerrain* terrain : m_terrains)
        collect(terrain);
}

void Scene::PrepareCellLights()
{
    // A cell's own mesh casts the shadows of the lights that reach the view
    // through it, when nothing else (omni connections, dynamic portals) joins it.
    if (!m_pRenderDevice || SceneOptions::DisableCellMeshShadows() || m_lightMaskFilter == 0)
        return;
    const auto prepare = [&](SceneCell* cell) {
        RenderModelInstance* mesh = cell->GetMeshModel();
        if (!mesh || cell->GetNumStaticOmniTargets() || !cell->GetDynamicOmniTargets().empty() ||
            cell->GetNumDynamicPortals())
            return;
        RenderLight* lights[64];
        uint32 n = 0;
        for (SceneLight* light : cell->m_viewLights)
        {
            if (!(light->m_viewFlags & SceneLight::kViewReaches) || !light->m_viewLightMask ||
                !(light->m_viewFlags & SceneLight::kViewShadowTest) || !light->GetRenderLight())
                continue;
            KIV_ASSERT_MSG(n < 64, "numShadowLights < 64");
            if (n == 64)
                break;
            lights[n++] = light->GetRenderLight();
        }
        if (n)
            m_pRenderDevice->CastModelShadow(mesh, lights, n, cell->GetCellGroup()->GetOffset(), 1.0f);
    };
    for (SceneCell* cell : m_visibleCells)
        prepare(cell);
    for (SceneCell* cell : m_litCells)
    {
        if (cell->m_visibleStamp != m_frame)
            prepare(cell);
    }
}
} // namespace kiv
