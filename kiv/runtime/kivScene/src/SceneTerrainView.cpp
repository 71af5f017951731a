// A terrain's words for one view: the view through the trees of the cells
// that see it, the view's clip plane, and one light slot per light of the view
// that reaches it, each light marked by the query kind its shadow needs.

#include "kivScene/SceneTerrain.h"

#include "kivRender/culling/CullingIntersection.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTimers.h"
#include "kivScene/StaticOcclusionTree.h"
#include "kivSys/DebugTimer.h"

#include <cstring>

namespace kiv
{
namespace
{
bool TerrainLightIsDirectional(const SceneLight* light)
{
    return light->GetType() == SceneLight::kDirectional || light->GetType() == SceneLight::kDirectionalVariant;
}
} // namespace

void SceneTerrain::UpdateVisibility(const StaticOcclusionTree* const* trees, uint32 numTrees, bool shadowOnly)
{
    DebugTimeScope timer(SceneTimers::TerrainSetup(), 1);
    Scene* scene = m_pScene;
    if (!m_numNodes || !m_nodes)
        return;
    // Once per view: a terrain reached again (a shared one from several cells)
    // keeps what its first preparation did.
    if (m_viewStamp == scene->GetFrame())
        return;
    if (shadowOnly && (!m_castsShadows || SceneOptions::DisableLights()))
        return;
    if ((scene->GetRegionMask() & m_regionBits) != scene->GetRegionValue())
        return;
    uint32* words = static_cast<uint32*>(scene->HeapAlloc(m_numNodes * 4));
    memset(words, 0, m_numNodes * 4);
    BeginView(scene->GetFrame(), words);
    const uint32 lightMask = uint32(scene->GetLightMaskFilter()) & m_lightMask;

    if (!shadowOnly)
    {
        DebugTimeScope view(SceneTimers::TerrainView());
        if (SceneOptions::DisablePortalCulling())
        {
            if (const StaticOcclusionTree* tree = scene->GetFlatViewTree())
                KickStaticTreeQuery(tree);
        }
        else
        {
            for (uint32 t = 0; t < numTrees; ++t)
                KickStaticTreeQuery(trees[t]);
        }
        const CameraViewParams& v = scene->GetView();
        if (v.m_hasClipPlane)
            KickClipPlaneQuery(v.m_clipPlane);
    }
    m_shadowOnly = shadowOnly;
    if (SceneOptions::DisableLights())
        return;

    DebugTimeScope lightsTimer(SceneTimers::TerrainLights());
    // The light list: directional lights first, then the view's dynamic lights,
    // then the static lights registered with the terrain (their light bit is
    // their place in that list).
    const bool allDynamic = SceneOptions::MakeLightsDynamic();
    SceneLight* list[kMaxLightSlots + 16 * (kMaxBuffers - 1)];
    int32 bits[kMaxLightSlots + 16 * (kMaxBuffers - 1)];
    const uint32 capacity = sizeof(list) / sizeof(list[0]);
    uint32 n = 0;
    const auto add = [&](SceneLight* light, int32 bit, bool front) {
        for (uint32 i = 0; i < n; ++i)
        {
            if (list[i] == light)
                return;
        }
        if (n == capacity)
            return;
        if (front)
        {
            memmove(list + 1, list, n * sizeof(list[0]));
            memmove(bits + 1, bits, n * sizeof(bits[0]));
            list[0] = light;
            bits[0] = bit;
        }
        else
        {
            list[n] = light;
            bits[n] = bit;
        }
        ++n;
    };
    const bool freeTerrain = m_key == nullptr;
    for (SceneLight* light : scene->GetViewLights())
    {
        if (TerrainLightIsDirectional(light))
            add(light, -1, true);
        else if (light->IsDynamic() || allDynamic || freeTerrain)
            add(light, -1, false);
    }
    if (!allDynamic)
    {
        for (uint32 i = 0; i < m_registeredLights.size(); ++i)
        {
            SceneLight* light = m_registeredLights[i];
            if (!TerrainLightIsDirectional(light))
                add(light, int32(i), false);
            else if (n == 0)
                add(light, int32(i), true);
        }
    }

    Vector3 sunU, sunV;
    float sunRects[16];
    const bool haveSun = scene->GetSunParameters(&sunU, &sunV, sunRects);
    Vector3 tc, th;
    GetBounds(&tc, &th);
    for (uint32 i = 0; i < n; ++i)
    {
        SceneLight* light = list[i];
        scene->UpdateLightForView(light);
        const uint8 flags = light->m_viewFlags;
        if (!(flags & SceneLight::kViewActive) || !(flags & SceneLight::kViewReaches))
            continue;
        if (!((light->m_viewLightMask | light->m_viewShadowMask) & lightMask))
            continue;
        const bool shadowTest = (flags & SceneLight::kViewShadowTest) != 0;
        if (shadowOnly && !shadowTest)
            continue;
        const bool lit = (light->m_viewLightMask & lightMask) != 0;
        bool shadowed = shadowTest && m_castsShadows && (light->m_viewShadowMask & lightMask) != 0;
        const bool directional = TerrainLightIsDirectional(light);
        const bool volumeTested = IsDynamic() || light->IsDynamic() || allDynamic || bits[i] < 0;
        if (!volumeTested && !directional && !VolumeMeetsAabb(light->GetVolume(), tc, th))
            continue;

        // The slot: 0..11 in buffer 0, then 16 to a buffer.
        const uint32 slot = m_numSlots;
        uint32 buffer = 0, bit = slot;
        if (slot >= kMaxLightSlots)
        {
            buffer = 1 + (slot - kMaxLightSlots) / 16;
            bit = (slot - kMaxLightSlots) % 16;
            if (buffer >= kMaxBuffers)
                break;
            if (buffer >= m_numBuffers)
            {
                uint32* more = static_cast<uint32*>(scene->HeapAlloc(m_numNodes * 4));
                memset(more, 0, m_numNodes * 4);
                m_buffers[m_numBuffers++] = more;
            }
        }
        m_slotLights[m_numSlots++] = light;
        const uint16 pattern = lit ? uint16(1u << bit) : uint16(0);

        // Whether the light's shadow hull decides per node.
        const bool dynamicShadows = light->CastsDynamicShadows();
        bool wholeShadow = dynamicShadows;
        const PackedConvexHull* hull = light->m_pViewShadowHull;
        uint32 hullSize = 0;
        if (shadowed && !dynamicShadows)
        {
            DebugTimeScope shadow(SceneTimers::TerrainLightsShdow(), 1);
            if (!hull)
                wholeShadow = true;
            else
            {
                const CullingResult r = Classify(CullingBox::FromAabb(CullingAabb(tc, th)), *hull);
                if (r == CullingResult::Outside)
                    shadowed = false;
                else if (r == CullingResult::Inside || m_numNodes == 1)
                    wholeShadow = true;
                else
                {
                    hullSize = PackedConvexHull::GetPackedSize(hull->m_numVertices, hull->m_numAxes);
                    // A hull too big for the query shadows the whole terrain.
                    if (hullSize > TerrainNodeQuery::kMaxShadowVolumeSize)
                        wholeShadow = true;
                }
            }
        }
        const auto withHull = [&](TerrainNodeQuery* q) {
            KIV_ASSERT_MSG(hullSize <= TerrainNodeQuery::kMaxShadowVolumeSize, "size <= kMaxShadowVolumeSize");
            memcpy(q->m_shadowHull, hull, hullSize);
            return q;
        };

        if (directional)
        {
            DebugTimeScope sun(SceneTimers::TerrainLightsSun(), 1);
            if (shadowed && haveSun)
            {
                TerrainNodeQuery* q = NewQuery(wholeShadow ? TerrainNodeQuery::kSunRegions : TerrainNodeQuery::kSunRegionsHull);
                q->m_pattern = pattern;
                const Vector3 axes[2] = {sunU, sunV};
                for (uint32 a = 0; a < 2; ++a)
                {
                    q->m_regionData[4 * a + 0] = axes[a].x;
                    q->m_regionData[4 * a + 1] = axes[a].y;
                    q->m_regionData[4 * a + 2] = axes[a].z;
                    q->m_regionData[4 * a + 3] = 0.0f;
                }
                memcpy(q->GetRegionRects(), sunRects, sizeof(sunRects));
                KickQuery(wholeShadow ? q : withHull(q), buffer);
                if (wholeShadow)
                {
                    TerrainNodeQuery* all = NewQuery(TerrainNodeQuery::kAllNodes);
                    all->m_pattern = pattern;
                    KickQuery(all, buffer);
                }
            }
            else
            {
                TerrainNodeQuery* q = NewQuery(TerrainNodeQuery::kAllNodes);
                q->m_pattern = pattern;
                KickQuery(q, buffer);
            }
        }
        else if (volumeTested)
        {
            const uint32 kind = shadowed ? (wholeShadow ? TerrainNodeQuery::kVolumeShadow : TerrainNodeQuery::kVolumeHull)
                                         : TerrainNodeQuery::kVolume;
            TerrainNodeQuery* q = NewQuery(kind);
            q->m_pattern = pattern;
            q->m_volume = light->GetVolume();
            KickQuery(kind == TerrainNodeQuery::kVolumeHull ? withHull(q) : q, buffer);
        }
        else
        {
            DebugTimeScope lightBit(shadowed && wholeShadow ? SceneTimers::TerrainLightsAllin()
                                                            : SceneTimers::TerrainLightsStatc(),
                                    1);
            const uint32 kind = shadowed ? (wholeShadow ? TerrainNodeQuery::kLightBitShadow : TerrainNodeQuery::kLightBitHull)
                                         : TerrainNodeQuery::kLightBit;
            TerrainNodeQuery* q = NewQuery(kind);
            q->m_pattern = pattern;
            q->m_lightBit = uint32(bits[i]);
            KickQuery(kind == TerrainNodeQuery::kLightBitHull ? withHull(q) : q, buffer);
        }
    }
}
} // namespace kiv
