#include "kivScene/SceneEntity.h"

#include "kivRender/common/IDrawable.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneDebug.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneSubCell.h"
#include "kivScene/CellDataLoader.h"
#include "kivScene/SceneIrradiance.h"
#include "kivScene/SceneOptions.h"
#include "kivRender/common/IrradianceVolume.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace kiv
{
SceneEntity::SceneEntity(Scene* scene, bool isLight)
    : m_seen(0), m_viewStamp(0), m_index(0), m_pScene(scene), m_id(0), m_name(isLight ? "Light" : "Entity"),
      m_isLight(isLight ? 1 : 0), m_enabled(1), m_updateMode(kDynamic), m_flags(0), m_lightMask(0xFFFFFFFF),
      m_pDrawable(nullptr), m_pCellGroup(nullptr), m_cacheRadiusSq(0.0f), m_castsShadows(false), m_useLodRange(false),
      m_lodToBounds(false), m_lodMin(0.0f), m_lodMax(0.0f), m_lodScale(1.0f), m_lodBias(0.0f), m_regionBits(0), m_pPrevFrustum(nullptr),
      m_pNextFrustum(nullptr), m_lightingFlags(0), m_pLightingCache(nullptr)
{
    m_transform.SetIdentity();
    m_id = scene->GetNumEntities();
    scene->AddEntity(this);
}

SceneEntity::~SceneEntity()
{
    if (m_pLightingCache)
    {
        if (m_pLightingCache->m_flags & SceneLightingCache::kNeedsUpdate)
            m_pScene->RemoveFromCacheUpdateList(this);
        KIV_DELETE(m_pLightingCache);
    }
    LeaveShadowLights();
    LeaveAllSubCells();
    if (m_flags & kFlagFrustumCulled)
        m_pScene->UnlinkFrustumEntity(this);
    if (m_pDrawable)
        m_pDrawable->OnRemovedFromScene();
    m_pScene->RemoveEntity(this);
}

void SceneEntity::Release()
{
    KIV_DELETE(this);
}

void SceneEntity::SetName(const char* name)
{
    m_name = name;
    if (ISceneMutationListener* listener = m_pScene->GetDebug().GetMutationListener())
        listener->OnEntityRenamed(this, m_id);
}

void SceneEntity::SetTransform(const Matrix& matrix)
{
    if (matrix == m_transform)
        return;
    m_transform = matrix;
    UpdateBounds();
}

void SceneEntity::WarnUnnamed() const
{
    if (strcmp(m_name, IsLight() ? "Light" : "Entity") == 0)
        TraceLogPrintf(GetSceneLogId(),
                       IsLight() ? "Warning, light %d has no name set. Please use SetName() for debugging purposes.\n"
                                 : "Warning, entity %d has no name set. Please use SetName() for debugging purposes.\n",
                       int(m_id));
}

void SceneEntity::SetDrawable(IDrawable* drawable)
{
    WarnUnnamed();
    m_pDrawable = drawable;
    UpdateBounds();
}

bool SceneEntity::ApplyProperties(const SceneEntityProperties& p)
{
    bool changed = false, force = false;
    if ((p.m_mask & SceneEntityProperties::kEnabled) && (m_enabled != 0) != p.m_enabled)
    {
        m_enabled = p.m_enabled ? 1 : 0;
        changed = force = true;
        if (!p.m_enabled)
        {
            m_seen = 0;
            LeaveShadowLights();
            LeaveAllSubCells();
        }
    }
    if (p.m_mask & SceneEntityProperties::kDrawable)
    {
        WarnUnnamed();
        m_pDrawable = p.m_pDrawable;
        changed = true;
    }
    if (p.m_mask & SceneEntityProperties::kCellGroup)
    {
        KIV_ASSERT_MSG(!p.m_pCellGroup || p.m_pCellGroup->GetScene() == m_pScene,
                       "SceneEntity::SetCellGroup(): invalid cellgroup pointer");
        if (p.m_pCellGroup != m_pCellGroup)
        {
            m_seen = 0;
            m_pCellGroup = p.m_pCellGroup;
            changed = force = true;
        }
    }
    bool moved = false;
    if ((p.m_mask & SceneEntityProperties::kTransform) && !(p.m_transform == m_transform))
    {
        m_transform = p.m_transform;
        changed = moved = true;
    }
    if ((p.m_mask & SceneEntityProperties::kUpdateMode) && p.m_updateMode != m_updateMode)
    {
        // The move between the static and the dynamic part of the sub-cells is
        // the placement's; only the mode changes here.
        const bool wasDynamic = IsDynamic();
        m_updateMode = p.m_updateMode;
        if (m_enabled && wasDynamic != IsDynamic())
        {
            if (IsDynamic())
                LeaveShadowLights();
            for (SceneSubCell* sub : m_subCells)
                sub->MobilityChanged(this);
        }
        changed = true;
    }
    const bool fromDrawable =
        (p.m_mask & (SceneEntityProperties::kDrawable | SceneEntityProperties::kBoundsFromDrawable |
                     SceneEntityProperties::kLodData)) != 0;
    if (fromDrawable || moved)
    {
        ComputeBounds();
        changed |= fromDrawable;
    }
    if (!m_enabled || !changed)
        return false;
    RefreshCells(force);
    return true;
}

float SceneEntity::GetLodDistance(const SceneJobContext& context) const
{
    const Vector3 p = m_transform.GetRow(3);
    float d = m_lodToBounds && m_volume.GetType() != CullingVolumeType::Empty
                  ? m_volume.GetDistanceSquaredFromPoint(context.m_eye)
                  : Vector3(p.x - context.m_eye.x, p.y - context.m_eye.y, p.z - context.m_eye.z, 0).Length3();
    d = (d + context.m_lodBias) * context.m_lodScale * m_lodScale + m_lodBias;
    return d < 0.0f ? 0.0f : d;
}

bool SceneEntity::TestLodDistance(const SceneJobContext& context) const
{
    if ((m_regionBits & context.m_regionMask) != context.m_regionValue)
        return false;
    if (!m_useLodRange)
        return true;
    const float d = GetLodDistance(context);
    return m_lodMin <= d && d <= m_lodMax;
}

void SceneEntity::UpdateBounds()
{
    ComputeBounds();
    RefreshCells(false);
}

void SceneEntity::ComputeBounds()
{
    m_lightingFlags = m_pDrawable ? m_pDrawable->GetLightingFlags() : 0;
    m_useLodRange = m_pDrawable && m_pDrawable->GetLodRange(&m_lodMin, &m_lodMax, &m_lodToBounds);
    Vector3 centre, half;
    if (m_pDrawable && m_pDrawable->GetBoundingBox(&centre, &half))
    {
        // The local box placed by the transform: an oriented box.
        Matrix box;
        for (int i = 0; i < 3; ++i)
        {
            Vector3 axis = m_transform.GetRow(i) * half[i];
            axis.w = 0.0f;
            box.SetRow(i, axis);
        }
        Vector3 c = m_transform.TransformPoint(Vector3(centre.x, centre.y, centre.z, 1.0f));
        c.w = 1.0f;
        box.SetRow(3, c);
        m_volume = BasicCullingVolume(CullingBox(box));
    }
    else if (!IsLight())
        m_volume = BasicCullingVolume();
}

bool SceneEntity::GetLighting(const Vector3& position, bool keepValid, Vector3* coefficients)
{
    SceneLightingCache* cache = m_pLightingCache;
    if (!cache)
    {
        cache = m_pLightingCache = KIV_NEW(SceneLightingCache, SceneMemTags::EntityData());
        if (!cache)
            return false;
        memset(static_cast<void*>(cache), 0, sizeof(SceneLightingCache));
        const float neutral[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f};
        memcpy(cache->m_current, neutral, sizeof(neutral));
        memcpy(cache->m_target, neutral, sizeof(neutral));
        cache->m_samplePosition = Vector3(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
    }
    const bool wasValid = (cache->m_flags & SceneLightingCache::kValid) != 0;
    const bool moved = cache->m_samplePosition.x != position.x || cache->m_samplePosition.y != position.y ||
                       cache->m_samplePosition.z != position.z;
    if (moved && (!wasValid || !keepValid))
    {
        SceneIrradianceSample sample;
        if (!m_pScene->SampleIrradiance(position, &sample))
        {
            if (cache->m_flags & SceneLightingCache::kNeedsUpdate)
                m_pScene->RemoveFromCacheUpdateList(this);
            return false;
        }
        for (uint32 k = 0; k < 9; ++k)
            cache->m_coefficients[k] = sample.m_coefficients[k];
        cache->m_target[0] = sample.m_colour.x;
        cache->m_target[1] = sample.m_colour.y;
        cache->m_target[2] = sample.m_colour.z;
        cache->m_target[3] = 0.0f;
        cache->m_target[4] = float(sample.m_flags);
        cache->m_target[5] = sample.m_weight;
        if (wasValid)
        {
            const bool differs = cache->m_target[0] != cache->m_current[0] || cache->m_target[1] != cache->m_current[1] ||
                                 cache->m_target[2] != cache->m_current[2] || cache->m_target[4] != cache->m_current[4] ||
                                 cache->m_target[5] != cache->m_current[5];
            const bool listed = (cache->m_flags & SceneLightingCache::kNeedsUpdate) != 0;
            if (differs && !listed)
                m_pScene->AddToCacheUpdateList(this);
            else if (!differs && listed)
                m_pScene->RemoveFromCacheUpdateList(this);
        }
        else
        {
            memcpy(cache->m_current, cache->m_target, sizeof(cache->m_current));
            if (cache->m_flags & SceneLightingCache::kNeedsUpdate)
                m_pScene->RemoveFromCacheUpdateList(this);
        }
    }
    cache->m_samplePosition = Vector3(position.x, position.y, position.z, 0.0f);
    cache->m_flags |= SceneLightingCache::kValid;
    CombineSHLighting(cache->m_coefficients, Vector3(cache->m_current[0], cache->m_current[1], cache->m_current[2], 0.0f),
                      cache->m_current[4], cache->m_current[5], coefficients);
    return true;
}

void SceneEntity::SetUpdateMode(int32 mode)
{
    const bool wasDynamic = IsDynamic();
    m_updateMode = mode;
    if (!m_enabled || wasDynamic == IsDynamic())
        return;
    if (IsDynamic())
        LeaveShadowLights();
    for (SceneSubCell* sub : m_subCells)
    {
        sub->MobilityChanged(this);
        // Static now: a caster of the static lights that reach the sub-cell.
        if (!IsDynamic() && sub->m_pOwner)
            sub->m_pOwner->UpdateStaticCasters(this, sub);
    }
}

void SceneEntity::SetCastsShadows(bool on)
{
    if (on == m_castsShadows)
        return;
    m_castsShadows = on;
    LeaveShadowLights();
    if (on && !IsDynamic())
    {
        for (SceneSubCell* sub : m_subCells)
        {
            if (sub->m_pOwner)
                sub->m_pOwner->UpdateStaticCasters(this, sub);
        }
    }
}

void SceneEntity::LeaveShadowLights()
{
    while (!m_shadowLights.empty())
        m_shadowLights.back()->RemoveShadowCaster(this);
}

void SceneEntity::RemoveShadowLight(SceneLight* light)
{
    for (uint32 i = 0; i < m_shadowLights.size(); ++i)
    {
        if (m_shadowLights[i] == light)
        {
            m_shadowLights[i] = m_shadowLights.back();
            m_shadowLights.pop_back();
            return;
        }
    }
}

void SceneEntity::SetFlags(uint32 set, uint32 clear)
{
    const uint32 old = m_flags;
    m_flags = set | (m_flags & ~clear);
    if ((old ^ m_flags) & kFlagFrustumCulled)
    {
        if (m_flags & kFlagFrustumCulled)
            m_pScene->LinkFrustumEntity(this);
        else
            m_pScene->UnlinkFrustumEntity(this);
    }
}

void SceneEntity::SetEnabled(bool on)
{
    m_enabled = on ? 1 : 0;
    if (!on)
    {
        m_seen = 0;
        LeaveShadowLights();
        LeaveAllSubCells();
    }
    else
        RefreshCells(true);
}

void SceneEntity::SetCellGroup(SceneCellGroup* group)
{
    KIV_ASSERT_MSG(!group || group->GetScene() == m_pScene, "SceneEntity::SetCellGroup(): invalid cellgroup pointer");
    if (group == m_pCellGroup)
        return;
    m_seen = 0;
    m_pCellGroup = group;
    RefreshCells(true);
}

void SceneEntity::Relocate(const Vector3& offset)
{
    Vector3 row = m_transform.GetRow(3);
    row.x += offset.x;
    row.y += offset.y;
    row.z += offset.z;
    m_transform.SetRow(3, row);
    m_volume.Translate(offset);
    m_cacheCentre += Vector3(offset.x, offset.y, offset.z, 0);
}

uint32 SceneEntity::CollectCells(Array<SceneCell*>& list)
{
    const uint32 first = list.size();
    for (SceneSubCell* sub : m_subCells)
    {
        SceneCell* cell = sub->m_pOwner;
        if (cell && !cell->m_collectMark)
        {
            cell->m_collectMark = 1;
            list.push_back(cell);
        }
    }
    for (uint32 i = first; i < list.size(); ++i)
        list[i]->m_collectMark = 0;
    return list.size() - first;
}

void SceneEntity::LeaveAllSubCells()
{
    for (SceneSubCell* sub : m_subCells)
        sub->RemoveEntity(this);
    m_subCells.clear();
    m_cacheRadiusSq = 0.0f;
}

void SceneEntity::ForgetSubCell(SceneSubCell* subCell)
{
    subCell->RemoveEntity(this);
    for (uint32 i = 0; i < m_subCells.size(); ++i)
    {
        if (m_subCells[i] == subCell)
        {
            m_subCells.erase(m_subCells.begin() + i);
            break;
        }
    }
    m_cacheRadiusSq = 0.0f;
}

void SceneEntity::RefreshCells(bool force)
{
    if (!m_enabled || !m_pDrawable)
    {
        m_seen &= ~1u;
        return;
    }
    if (!IsDynamic())
        LeaveShadowLights();
    if (!m_pCellGroup || !m_pCellGroup->IsBuiltIn())
    {
        m_pScene->UpdateEntityCells(this, force);
        return;
    }
    SceneSubCell* sub = m_pCellGroup->GetCell(0)->GetSubCell(0);
    if (!force && m_subCells.size() == 1 && m_subCells[0] == sub)
    {
        m_pScene->RefreshStaticCasters(this);
        return;
    }
    for (SceneSubCell* other : m_subCells)
    {
        if (other != sub)
            other->RemoveEntity(this);
    }
    const bool had = std::find(m_subCells.begin(), m_subCells.end(), sub) != m_subCells.end();
    m_subCells.clear();
    m_subCells.push_back(sub);
    if (!had)
        sub->AddEntity(this);
}
} // namespace kiv
