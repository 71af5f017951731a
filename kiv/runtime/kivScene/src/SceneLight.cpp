#include "kivScene/SceneLight.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/Scene.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneDebug.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/CellDataLoader.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"
#include "SceneArrayUtil.h"

#include <cmath>

namespace kiv
{
SceneLight::SceneLight(Scene* scene, int32 type, float range)
    : SceneEntity(scene, true), m_lightIndex(-1), m_viewFlags(0), m_viewStamp(0), m_viewLightMask(0), m_viewShadowMask(0), m_pViewShadowHull(nullptr), m_pNextFlush(nullptr),
      m_onFlushList(false), m_type(type), m_range(range), m_coneFactors{0.5f, 0.0f}, m_shadowMask(0xFFFFFFFF), m_pRenderLight(nullptr),
      m_pFixedCell(nullptr), m_fixedCellMode(0), m_fixedCellParams{0, 0}, m_shadowsAllowed(false), m_cullingObjects(true),
      m_shadowFadeOn(false), m_shadowInRangeNear(true), m_shadowInRangeFar(true), m_shadowFadeNear(0.0f),
      m_shadowFadeFar(0.0f), m_pHomeCell(nullptr), m_pAltCell(nullptr), m_pTraceListener(nullptr), m_forward(true), m_castsShadows(false), m_usesTrees(false), m_walkBudget(0)
{
    m_enabled = 0;
    scene->AddLight(this);
    if (CommonRenderDevice* device = scene->GetRenderDevice())
        m_pRenderLight = device->CreateRenderLight(type, range, m_name);
    RebuildVolume();
}

SceneLight::~SceneLight()
{
    UnregisterAll();
    m_pScene->RemoveLight(this);
    if (m_pRenderLight)
        m_pScene->GetRenderDevice()->ReleaseRenderLight(m_pRenderLight);
}

void SceneLight::RebuildVolume()
{
    const Vector3& p = m_transform.GetRow(3);
    if (m_type == kDirectional || m_type == kDirectionalVariant)
        m_volume = MakeInfiniteVolume();
    else if (m_type == kCone)
    {
        // Apex at the light, along its forward axis (row 2), as long as the range.
        CullingCone cone;
        Vector3 axis = m_transform.GetRow(2);
        axis.w = 0.0f;
        axis.SafeNormalize3();
        const float nearRadius = m_coneFactors[1];
        float farRadius = m_range * m_coneFactors[0] + m_coneFactors[1];
        if (farRadius <= nearRadius)
            farRadius = nearRadius + 1e-3f;  // the cone needs a wider far cap than its near cap
        cone.Setup(Vector3(p.x, p.y, p.z, 0), axis, m_range > 1e-3f ? m_range : 1e-3f, farRadius, nearRadius);
        m_volume = BasicCullingVolume(cone);
    }
    else
        m_volume = MakeSphereVolume(Vector3(p.x, p.y, p.z, 0), m_range);
}

void SceneLight::SetConeFactors(float first, float second)
{
    m_coneFactors[0] = first;
    m_coneFactors[1] = second;
    UpdateCells(false);
}

bool SceneLight::ApplyProperties(const SceneEntityProperties& properties)
{
    const Matrix before = m_transform;
    const bool wasEnabled = m_enabled != 0;
    const int32 wasMode = m_updateMode;
    SceneCellGroup* const wasGroup = m_pCellGroup;
    SceneEntity::ApplyProperties(properties);
    const bool changed = !(before == m_transform) || wasEnabled != (m_enabled != 0) || wasMode != m_updateMode ||
                         wasGroup != m_pCellGroup || (properties.m_mask & SceneEntityProperties::kDrawable);
    if (!changed)
        return false;
    if (!m_enabled)
    {
        UnregisterAll();
        m_pHomeCell = m_pAltCell = nullptr;
        return true;
    }
    if (wasMode != m_updateMode)
        UnregisterAll();
    UpdateCells(true);
    return true;
}

void SceneLight::SetTransform(const Matrix& matrix)
{
    if (matrix == m_transform)
        return;
    m_transform = matrix;
    UpdateCells(false);
}

void SceneLight::SetName(const char* name)
{
    m_name = name;
    if (m_pRenderLight)
        m_pRenderLight->m_name = name;
    if (ISceneMutationListener* listener = m_pScene->GetDebug().GetMutationListener())
    {
        listener->OnEntityRenamed(this, m_id);
        listener->OnLightRenamed(this, uint32(m_lightIndex));
    }
}

void SceneLight::SetRange(float range)
{
    m_range = range;
    if (m_pRenderLight)
        m_pRenderLight->m_range = range;
    UpdateCells(false);
}

void SceneLight::SetEnabled(bool on)
{
    const bool changed = (m_enabled != 0) != on;
    m_enabled = on ? 1 : 0;
    if (!changed)
        return;
    if (on)
        UpdateCells(true);
    else
    {
        UnregisterAll();
        m_pHomeCell = m_pAltCell = nullptr;
    }
}

void SceneLight::SetUpdateMode(int32 mode)
{
    const bool wasDynamic = IsDynamic();
    m_updateMode = mode;
    if (wasDynamic != IsDynamic())
    {
        UnregisterAll();
        if (m_enabled)
            UpdateCells(true);
    }
}

void SceneLight::SetCellGroup(SceneCellGroup* group)
{
    if (group == m_pCellGroup)
        return;
    m_pCellGroup = group;
    UpdateCells(true);
}

void SceneLight::SetFixedCell(SceneCell* cell)
{
    if (cell == m_pFixedCell)
        return;
    m_pFixedCell = cell;
    UpdateCells(true);
}

bool SceneLight::MayEnter(const SceneCell* cell) const
{
    return cell->IsEnabled() && !cell->m_excluded && !(IsSun() && cell->IsNoSun());
}

void SceneLight::AddCell(SceneCell* cell, const OcclusionTree* tree)
{
    if (!SceneArrayContains(m_cells, cell))
        m_cells.push_back(cell);
    cell->RegisterLight(this, tree);
}

void SceneLight::SetCastShadows(bool on)
{
    if (on == m_castsShadows)
        return;
    m_castsShadows = on;
    if (m_pRenderLight)
        m_pRenderLight->m_castsShadows = on;
    m_shadowInRangeNear = m_shadowInRangeFar = true;
    UpdateCells(true);
}

void SceneLight::SetCullingObjects(bool on)
{
    if (on == m_cullingObjects)
        return;
    m_cullingObjects = on;
    UpdateCells(false);
}

void SceneLight::SetShadowFade(bool on, float nearDistance, float farDistance)
{
    if (m_pRenderLight)
    {
        m_pRenderLight->m_shadowFade = on;
        m_pRenderLight->m_shadowFadeNear = nearDistance;
        m_pRenderLight->m_shadowFadeFar = farDistance;
    }
    m_shadowFadeOn = on;
    m_shadowFadeNear = nearDistance;
    m_shadowFadeFar = farDistance;
}

void SceneLight::UpdateShadowFade(const Vector3& point)
{
    if (IsDynamic() || !m_castsShadows || !m_shadowFadeOn)
        return;
    const BasicCullingVolume& v = m_volume;
    float d = 0.0f;
    if (v.GetType() == CullingVolumeType::Sphere || v.GetType() == CullingVolumeType::Box)
        d = v.GetDistanceSquaredFromPoint(Vector3(point.x, point.y, point.z, 1.0f));  // the distance itself
    else if (v.GetType() != CullingVolumeType::Infinite)
    {
        const Vector3& p = m_transform.GetRow(3);
        d = Vector3(point.x - p.x, point.y - p.y, point.z - p.z, 0.0f).Length3();
    }
    m_shadowInRangeNear = !(m_shadowFadeNear < d);
    const bool far = !(d > m_shadowFadeFar);
    if (far == m_shadowInRangeFar)
        return;
    // The shadow casters a static light keeps are gathered when its cells are.
    m_shadowInRangeFar = far;
    UpdateCells(false);
}

void SceneLight::AddShadowCaster(SceneEntity* entity)
{
    for (SceneEntity* e : m_casters)
    {
        if (e == entity)
            return;
    }
    m_casters.push_back(entity);
    entity->AddShadowLight(this);
}

void SceneLight::RemoveShadowCaster(SceneEntity* entity)
{
    for (uint32 i = 0; i < m_casters.size(); ++i)
    {
        if (m_casters[i] == entity)
        {
            m_casters[i] = m_casters.back();
            m_casters.pop_back();
            break;
        }
    }
    entity->RemoveShadowLight(this);
}

void SceneLight::UnregisterAll()
{
    while (!m_casters.empty())
        RemoveShadowCaster(m_casters.back());
    for (SceneCell* cell : m_cells)
        cell->RemoveLight(this);
    m_cells.clear();
    FreeTrees();
}

void SceneLight::FreeTrees()
{
    for (OcclusionTree* tree : m_trees)
        KIV_DELETE(tree);
    m_trees.clear();
}

void SceneLight::SetUsesTrees(bool on)
{
    if (on == m_usesTrees)
        return;
    m_usesTrees = on;
    UpdateCells(true);
}

void SceneLight::ForgetCell(SceneCell* cell)
{
    cell->RemoveLight(this);
    for (uint32 i = 0; i < m_cells.size(); ++i)
    {
        if (m_cells[i] == cell)
        {
            m_cells[i] = m_cells.back();
            m_cells.pop_back();
            break;
        }
    }
    if (m_pHomeCell == cell)
        m_pHomeCell = nullptr;
    if (m_pAltCell == cell)
        m_pAltCell = nullptr;
    if (m_pFixedCell == cell)
        m_pFixedCell = nullptr;
    // Cells go with their group, which has a light flush scheduled: the light is
    // placed again once the group is gone (never while the cell is half gone).
    if (m_pScene->IsFlushScheduled())
        m_pScene->ReplaceLight(this);
}

void SceneLight::SetHomeCells(SceneCell* home, SceneCell* alternative)
{
    m_pHomeCell = home;
    m_pAltCell = alternative;
}

void SceneLight::UpdateCells(bool force)
{
    if (!m_enabled)
        return;
    RebuildVolume();
    const bool builtIn = m_pCellGroup && m_pCellGroup->IsBuiltIn();
    if (!(IsDynamic() && !force && builtIn))
        UnregisterAll();
    m_pHomeCell = m_pAltCell = nullptr;
    if (m_pFixedCell && m_fixedCellMode == 2 && force)
        m_pHomeCell = m_pFixedCell;
    else if (builtIn)
        m_pHomeCell = m_pFixedCell ? m_pFixedCell : m_pCellGroup->GetCell(0);
    else
    {
        m_pScene->PlaceLight(this);
        if (m_pFixedCell)
            m_pHomeCell = m_pFixedCell;
        if (!m_pHomeCell && m_cells.empty())
        {
            if (!m_pCellGroup)
                m_pHomeCell = m_pScene->GetGlobalCell();
            else if (!m_pCellGroup->HasBSP())
                m_pHomeCell = m_pCellGroup->GetCell(0);
        }
    }
    if (!m_pHomeCell)
        return;
    if (!IsDynamic())
    {
        Array<SceneCell*> path;
        ISceneTraceListener* trace = m_pTraceListener;
        if (trace)
            trace->Begin();
        // With trees the walk starts from what the light sees from its position.
        OcclusionTree* root = nullptr;
        if (UsesTrees())
        {
            root = KIV_NEW(OcclusionTree, SceneMemTags::OcclusionTree(), nullptr, false);
            if (root)
            {
                const Vector3& p = m_transform.GetRow(3);
                root->InitOpen(Vector3(p.x, p.y, p.z, 0));
                m_trees.push_back(root);
            }
        }
        m_walkBudget = kMaxWalkCells;
        RegisterWalk(m_pHomeCell, path, nullptr, 0, false, root);
        if (trace)
            trace->End();
    }
    else
        AddCell(m_pHomeCell);
}

void SceneLight::RegisterWalk(SceneCell* cell, Array<SceneCell*>& path, SceneCell* from, uint32 portal, bool omni,
                              OcclusionTree* tree)
{
    // Registers the light with every cell its volume reaches through open
    // portals (and omni portals) from the home cell; the path keeps a walk from
    // entering a cell twice. Without trees what a cell leads to does not depend
    // on the way there, so a cell already registered is not walked again; with
    // trees every way counts, within a budget of cell visits.
    if (!tree && SceneArrayContains(m_cells, cell))
        return;
    if (tree && m_walkBudget-- == 0)
    {
        TraceLogPrintf(GetSceneLogId(), "Light %s reaches too many cells through portals; its walk stops\n", m_name);
        return;
    }
    if (ISceneTraceListener* trace = m_pTraceListener)
    {
        if (omni)
            trace->EnterCellThroughOmniPortal(cell, from);
        else
            trace->EnterCell(cell, from, from ? &portal : nullptr, from ? 1 : 0);
    }
    path.push_back(cell);
    // The cell's occluders shadow the light from here on.
    const bool tookOccluders = tree != nullptr;
    if (tree)
    {
        OcclusionTree* withOccluders = m_pScene->AddOccluders(cell, tree, true);
        if (withOccluders != tree)
            m_trees.push_back(withOccluders);
        tree = withOccluders;
    }
    AddCell(cell, tree);
    if (cell->IsEnabled() && (cell == m_pHomeCell || cell != m_pScene->GetExteriorCell()))
    {
        const Vector3& pos = m_transform.GetRow(3);
        for (uint32 i = 0; i < cell->GetNumStaticOmniTargets(); ++i)
        {
            SceneCell* t = cell->GetStaticOmniTarget(i);
            if (MayEnter(t) && !SceneArrayContains(path, t))
                RegisterWalk(t, path, cell, 0, true, tree);
        }
        for (SceneCell* t : cell->GetDynamicOmniTargets())
        {
            if (MayEnter(t) && !SceneArrayContains(path, t))
                RegisterWalk(t, path, cell, 0, true, tree);
        }
        const uint32 numStatic = cell->GetNumStaticPortals();
        const uint32 total = numStatic + cell->GetNumDynamicPortals();
        for (uint32 i = 0; i < total; ++i)
        {
            ScenePortalRecord* p =
                i < numStatic ? cell->GetStaticPortal(i) : &cell->GetDynamicPortal(i - numStatic)->m_portal;
            if (p->m_inUse || !p->m_open || !p->m_pTarget || !MayEnter(p->m_pTarget) || SceneArrayContains(path, p->m_pTarget))
                continue;
            bool passes;
            if (IsSun() || m_type == kDirectionalVariant)
                passes = Dot3Scalar(p->m_plane, m_transform.GetRow(2)) <= 0.0f;
            else
                passes = PlaneDistance(p->m_plane, pos) > 0.0f;
            if (!passes || !VolumeMeetsAabb(m_volume, p->m_boxCentre, p->m_boxHalfExtents))
                continue;
            OcclusionTree* child = nullptr;
            if (tree)
            {
                // Narrowed to what the light sees through this portal.
                child = KIV_NEW(OcclusionTree, SceneMemTags::OcclusionTree(), nullptr, false);
                const Vector3* polygon = p->m_vertices;
                const uint32 count = p->m_numVertices;
                if (!child || !child->InitThroughPortals(*tree, &polygon, &count, 1))
                {
                    KIV_DELETE(child);
                    continue;
                }
                m_trees.push_back(child);
            }
            p->m_inUse = 1;
            RegisterWalk(p->m_pTarget, path, cell, i, false, child);
            p->m_inUse = 0;
        }
    }
    if (tookOccluders)
        m_pScene->ReleaseOccluders(cell);
    path.pop_back();
    if (m_pTraceListener)
        m_pTraceListener->Exit();
}
} // namespace kiv
