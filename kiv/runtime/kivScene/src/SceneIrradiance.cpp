// Irradiance at a point and the entities' lighting caches.

#include "kivScene/SceneIrradiance.h"

#include "kivRender/common/IrradianceVolume.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/ScenePortal.h"
#include "kivScene/SceneTimers.h"
#include "kivSys/DebugTimer.h"

#include <cfloat>
#include <cmath>

namespace kiv
{
namespace
{
void AddIrradianceTable(const SceneIrradianceData* data, float weight, SceneIrradianceSample* out)
{
    if (!data)
        return;
    const float s = data->m_scale * weight;
    for (uint32 k = 0; k < 9; ++k)
        out->m_coefficients[k] += Vector3(data->m_coefficients[k][0] * s, data->m_coefficients[k][1] * s,
                                          data->m_coefficients[k][2] * s, 0.0f);
}

// How far the point lies from the path's polygon: its distance from the
// plane, plus how far it lies outside each side (edges walked from Qn-1 to Q0,
// then Qi-1 to Qi) while the sum stays below the fade distance.
float IrradiancePathDistance(const SceneIrradiancePath& path, const Vector3& p)
{
    const uint32 n = path.m_numPoints;
    float d = Dot3Scalar(path.m_plane, p) - path.m_plane.w;
    for (uint32 i = 0; i < n && d < kIrradiancePathFade; ++i)
    {
        const Vector3& qi = path.m_points[i];
        const Vector3& prev = path.m_points[i == 0 ? n - 1 : i - 1];
        Vector3 e = i == 0 ? path.m_points[n - 1] - path.m_points[0] : prev - qi;
        e.w = 0.0f;
        Vector3 c = Cross3(path.m_plane, e);
        c.w = 0.0f;
        if (!c.CanNormalize3())
            continue;
        c.Normalize3();
        Vector3 v = p - qi;
        v.w = 0.0f;
        const float out = Dot3Scalar(v, c);
        if (out > 0.0f)
            d += out;
    }
    return d;
}
} // namespace

bool Scene::SampleIrradiance(const Vector3& point, SceneIrradianceSample* out)
{
    SceneCell* cell = FindCell(point);
    if (!cell && m_pIrradianceFallback)
        cell = m_pIrradianceFallback->GetIrradianceCell(point);
    for (uint32 k = 0; k < 9; ++k)
        out->m_coefficients[k] = Vector3(0, 0, 0, 0);
    out->m_colour = Vector3(1, 1, 1, 0);
    out->m_flags = 0;
    out->m_weight = 1.0f;
    if (!cell)
    {
        for (uint32 k = 0; k < 9; ++k)
            out->m_coefficients[k] = Vector3(1, 0, 0, 0);
        return true;
    }
    if (const IrradianceVolume* volume = cell->GetIrradianceVolume())
    {
        Vector3 c[9];
        if (volume->Sample(point, c, &out->m_colour, &out->m_flags, &out->m_weight))
        {
            for (uint32 k = 0; k < 9; ++k)
                out->m_coefficients[k] = Vector3(c[k].x, c[k].y, c[k].z, 0.0f);
            return true;
        }
        out->m_colour = Vector3(1, 1, 1, 0);
        out->m_flags = 0;
        out->m_weight = 1.0f;
    }
    AddIrradianceTable(cell->GetCellGroup()->GetIrradianceData(), 1.0f, out);
    float weights = 1.0f;
    const auto addPath = [&](const SceneIrradiancePath* path) {
        if (!path || !path->m_target || path->m_numPoints < 3 || !path->m_points)
            return;
        const float d = IrradiancePathDistance(*path, point);
        if (!(d < kIrradiancePathFade))
            return;
        const float w = 1.0f - d / kIrradiancePathFade;
        // A point behind the path's plane would weigh more than 1: it counts fully.
        KIV_ASSERT_MSG(w >= 0.0f, "weight >= 0.f");
        const float weight = w > 1.0f ? 1.0f : w;
        AddIrradianceTable(path->m_target, weight, out);
        weights += weight;
    };
    for (const SceneIrradiancePath* path : cell->GetIrradiancePaths())
        addPath(path);
    const uint32 numStatic = cell->GetNumStaticPortals();
    for (uint32 i = 0; i < numStatic + cell->GetNumDynamicPortals(); ++i)
    {
        const ScenePortalRecord* p =
            i < numStatic ? cell->GetStaticPortal(i) : &cell->GetDynamicPortal(i - numStatic)->m_portal;
        addPath(p->m_pIrradiancePath);
    }
    if (weights > 1.0f)
    {
        const float inv = 1.0f / weights;
        for (uint32 k = 0; k < 9; ++k)
            out->m_coefficients[k] = out->m_coefficients[k] * inv;
    }
    return true;
}

void Scene::AddToCacheUpdateList(SceneEntity* entity)
{
    SceneLightingCache* cache = entity->GetLightingCache();
    KIV_ASSERT_MSG(cache && !(cache->m_flags & SceneLightingCache::kNeedsUpdate), "pCache && !pCache->m_needsUpdate");
    if (!cache || (cache->m_flags & SceneLightingCache::kNeedsUpdate))
        return;
    cache->m_flags |= SceneLightingCache::kNeedsUpdate;
    cache->m_pPrev = m_pLastCacheEntity;
    cache->m_pNext = nullptr;
    if (m_pLastCacheEntity)
        m_pLastCacheEntity->GetLightingCache()->m_pNext = entity;
    else
        m_pFirstCacheEntity = entity;
    m_pLastCacheEntity = entity;
}

void Scene::RemoveFromCacheUpdateList(SceneEntity* entity)
{
    SceneLightingCache* cache = entity->GetLightingCache();
    KIV_ASSERT_MSG(cache && (cache->m_flags & SceneLightingCache::kNeedsUpdate), "pCache && pCache->m_needsUpdate");
    if (!cache || !(cache->m_flags & SceneLightingCache::kNeedsUpdate))
        return;
    if (cache->m_pPrev)
        cache->m_pPrev->GetLightingCache()->m_pNext = cache->m_pNext;
    else
        m_pFirstCacheEntity = cache->m_pNext;
    if (cache->m_pNext)
        cache->m_pNext->GetLightingCache()->m_pPrev = cache->m_pPrev;
    else
        m_pLastCacheEntity = cache->m_pPrev;
    cache->m_pPrev = cache->m_pNext = nullptr;
    cache->m_flags &= uint8(~SceneLightingCache::kNeedsUpdate);
}

void Scene::UpdateEntityCaches(float maxStep)
{
    DebugTimeScope timer(SceneTimers::IrradianceUpdate());
    const float step = maxStep > 0.0f ? maxStep : 0.0f;
    for (SceneEntity* entity = m_pFirstCacheEntity; entity;)
    {
        SceneLightingCache* cache = entity->GetLightingCache();
        SceneEntity* const next = cache->m_pNext;
        // A cache keeps converging while a colour lane is 2^-14 or more, or a
        // scalar 0.001 or more, away from its target after this step; so a step
        // larger than every difference arrives in one call.
        bool moving = false;
        for (uint32 i = 0; i < 6; ++i)
        {
            if (i == 3)
                continue;  // the fourth lane does not move
            const float diff = cache->m_target[i] - cache->m_current[i];
            const float delta = diff > step ? step : (diff < -step ? -step : diff);
            cache->m_current[i] += delta;
            moving |= std::fabs(diff - delta) >= (i < 3 ? 1.0f / 16384.0f : 0.001f);
        }
        if (!moving)
        {
            for (uint32 i = 0; i < 6; ++i)
                cache->m_current[i] = cache->m_target[i];
            RemoveFromCacheUpdateList(entity);
        }
        entity = next;
    }
}

void Scene::InvalidateEntityCaches()
{
    for (SceneEntity* entity : m_entities)
    {
        if (SceneLightingCache* cache = entity->GetLightingCache())
        {
            cache->m_flags &= uint8(~SceneLightingCache::kValid);
            cache->m_samplePosition = Vector3(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
        }
    }
}
} // namespace kiv
