// The terrain-node intersection job: one query over one division of a
// terrain's node tree. The division's ancestors are tested first (each must be
// partly visible for the descent to start; a wholly visible one marks the
// rest); then the division's subtree is walked, skipping what a node's test
// rejects and marking without tests what it accepts wholly. Every mark is an
// interlocked OR, so jobs of several queries may mark one word at once.

#include "kivRender/culling/CullingIntersection.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTerrain.h"
#include "kivScene/SceneVolumes.h"
#include "kivScene/StaticOcclusionTree.h"

#include <cmath>
#include <new>

namespace kiv
{
namespace
{
struct TerrainJobContext
{
    const TerrainNodeQuery* m_query;
    const StaticOcclusionTree* m_tree;
    const TerrainNode* m_nodes;   // the division's subtree (or the whole tree)
    uint32 m_count;               // nodes in m_nodes
    uint32 m_firstWord;           // word of m_nodes[0]
    Vector3 m_offset;
    uint32* m_words;
};

struct TerrainJobInput
{
    SceneJobNode* m_node;
    const TerrainNodeQuery* m_query;
    const TerrainNodeTreeData* m_division;  // null: the whole tree (kind 2)
    const StaticOcclusionTree* m_tree;
    uint32 m_break;  // stop in the debugger first
    uint32 m_pad[3];
};
static_assert(sizeof(TerrainJobInput) % 16 == 0, "job inputs are whole 16-byte blocks");

void TerrainMark(const TerrainJobContext& ctx, uint32 word, uint32 value)
{
    if (word < ctx.m_query->m_nodeCount)
        __atomic_fetch_or(&ctx.m_words[word], value, __ATOMIC_RELAXED);
}

uint32 TerrainMarkValue(const TerrainNodeQuery& q)
{
    switch (q.m_kind)
    {
    case TerrainNodeQuery::kStaticTree:
        return SceneTerrain::kViewBit;
    case TerrainNodeQuery::kClipPlane:
        return SceneTerrain::kClipPlaneBit;
    case TerrainNodeQuery::kSunRegions:
    case TerrainNodeQuery::kSunRegionsHull:
    case TerrainNodeQuery::kVolumeShadow:
    case TerrainNodeQuery::kVolumeHull:
    case TerrainNodeQuery::kLightBitShadow:
    case TerrainNodeQuery::kLightBitHull:
        return uint32(q.m_pattern) | (uint32(q.m_pattern) << 16);
    default:
        return q.m_pattern;
    }
}

// What a node hands its children: the sun regions it may lie in and those
// still to test, and which tests it passed wholly (they need not be repeated).
struct TerrainTestState
{
    enum : uint32
    {
        kInsideVolume = 1u << 0,
        kInsideHull = 1u << 1,
    };
    uint32 m_hit = 0xF;
    uint32 m_undecided = 0xF;
    uint32 m_inside = 0;
};

uint32 TerrainHullTest(const TerrainNodeQuery& q, const Vector3& c, const Vector3& e)
{
    return uint32(Classify(CullingBox::FromAabb(CullingAabb(c, e)), *reinterpret_cast<const PackedConvexHull*>(q.m_shadowHull)));
}

// 0 outside, 1 partly, 2 inside (a whole subtree then gets `*value` untested).
uint32 TerrainTest(const TerrainJobContext& ctx, const TerrainNode& node, uint32 index, TerrainTestState& state,
                   uint32* value)
{
    const Vector3 c(node.m_centre[0] + ctx.m_offset.x, node.m_centre[1] + ctx.m_offset.y,
                    node.m_centre[2] + ctx.m_offset.z, 0);
    const Vector3 e(node.m_halfExtents[0], node.m_halfExtents[1], node.m_halfExtents[2], 0);
    const TerrainNodeQuery& q = *ctx.m_query;
    switch (q.m_kind)
    {
    case TerrainNodeQuery::kStaticTree:
        return ctx.m_tree ? ctx.m_tree->ClassifyBox(c, e) : 0u;
    case TerrainNodeQuery::kClipPlane:
    {
        const float mid = q.m_clipPlane[0] * c.x + q.m_clipPlane[1] * c.y + q.m_clipPlane[2] * c.z;
        const float ext = std::fabs(q.m_clipPlane[0]) * e.x + std::fabs(q.m_clipPlane[1]) * e.y +
                          std::fabs(q.m_clipPlane[2]) * e.z;
        const float d = q.m_clipPlane[3];
        return d < mid - ext ? 0u : (d <= mid + ext ? 1u : 2u);
    }
    case TerrainNodeQuery::kVolume:
    case TerrainNodeQuery::kVolumeShadow:
    {
        if (q.m_volume.GetType() == CullingVolumeType::Box)
            return VolumeMeetsAabb(q.m_volume, c, e) ? 1u : 0u;
        return uint32(Classify(CullingAabb(c, e), q.m_volume));
    }
    case TerrainNodeQuery::kVolumeHull:
    {
        if (!(state.m_inside & TerrainTestState::kInsideVolume))
        {
            const uint32 r = q.m_volume.GetType() == CullingVolumeType::Box
                                 ? (VolumeMeetsAabb(q.m_volume, c, e) ? 1u : 0u)
                                 : uint32(Classify(CullingAabb(c, e), q.m_volume));
            if (r == 0)
                return 0;
            if (r == 2)
                state.m_inside |= TerrainTestState::kInsideVolume;
        }
        if (!(state.m_inside & TerrainTestState::kInsideHull))
        {
            const uint32 r = TerrainHullTest(q, c, e);
            if (r == 0)
                return 0;
            if (r == 2)
                state.m_inside |= TerrainTestState::kInsideHull;
        }
        return state.m_inside == (TerrainTestState::kInsideVolume | TerrainTestState::kInsideHull) ? 2u : 1u;
    }
    case TerrainNodeQuery::kLightBit:
    case TerrainNodeQuery::kLightBitShadow:
    case TerrainNodeQuery::kLightBitHull:
    {
        const uint64 mask = q.m_pLightData && index < q.m_nodeCount ? q.m_pLightData[index] : 0;
        if (q.m_lightBit >= 64 || !(mask & (uint64(1) << q.m_lightBit)))
            return 0;
        if (q.m_kind == TerrainNodeQuery::kLightBitHull && !(state.m_inside & TerrainTestState::kInsideHull))
        {
            const uint32 r = TerrainHullTest(q, c, e);
            if (r == 0)
                return 0;
            if (r == 2)
                state.m_inside |= TerrainTestState::kInsideHull;
        }
        return 1;
    }
    case TerrainNodeQuery::kSunRegions:
    case TerrainNodeQuery::kSunRegionsHull:
    {
        if (q.m_kind == TerrainNodeQuery::kSunRegionsHull && !(state.m_inside & TerrainTestState::kInsideHull))
        {
            const uint32 r = TerrainHullTest(q, c, e);
            if (r == 0)
                return 0;
            if (r == 2)
                state.m_inside |= TerrainTestState::kInsideHull;
        }
        // The node's box projected on the sun's two axes against each region still undecided.
        float lo[2], hi[2];
        for (uint32 a = 0; a < 2; ++a)
        {
            const float* axis = q.GetRegionAxis(a);
            const float mid = axis[0] * c.x + axis[1] * c.y + axis[2] * c.z;
            const float ext = std::fabs(axis[0]) * e.x + std::fabs(axis[1]) * e.y + std::fabs(axis[2]) * e.z;
            lo[a] = mid - ext;
            hi[a] = mid + ext;
        }
        const float* rects = q.GetRegionRects();
        for (uint32 r = 0; r < 4; ++r)
        {
            const uint32 bit = 1u << r;
            if (!(state.m_undecided & bit))
                continue;
            const float* rect = rects + 4 * r;
            if (hi[0] < rect[0] || lo[0] > rect[1] || hi[1] < rect[2] || lo[1] > rect[3])
                state.m_hit &= ~bit, state.m_undecided &= ~bit;
            else if (lo[0] >= rect[0] && hi[0] <= rect[1] && lo[1] >= rect[2] && hi[1] <= rect[3])
                state.m_undecided &= ~bit;
        }
        if (!state.m_hit)
            return 0;
        *value = TerrainMarkValue(q) | (state.m_hit << 28);
        const bool hullDone = q.m_kind == TerrainNodeQuery::kSunRegions || (state.m_inside & TerrainTestState::kInsideHull);
        return (!state.m_undecided && hullDone) ? 2u : 1u;
    }
    default:
        return 0;
    }
}

void TerrainMarkSubtree(const TerrainJobContext& ctx, uint32 local, uint32 value)
{
    uint32 size = ctx.m_nodes[local].m_subtreeSize;
    if (size == 0 || local + size > ctx.m_count)
        size = ctx.m_count - local;
    for (uint32 i = 0; i < size; ++i)
        TerrainMark(ctx, ctx.m_firstWord + local + i, value);
}

void TerrainDescend(const TerrainJobContext& ctx, uint32 local, TerrainTestState state, uint32 depth)
{
    if (local >= ctx.m_count || depth > 256)
        return;
    const TerrainNode& node = ctx.m_nodes[local];
    uint32 value = TerrainMarkValue(*ctx.m_query);
    const uint32 r = TerrainTest(ctx, node, ctx.m_firstWord + local, state, &value);
    if (r == 0)
        return;
    if (r == 2)
    {
        TerrainMarkSubtree(ctx, local, value);
        return;
    }
    TerrainMark(ctx, ctx.m_firstWord + local, value);
    uint32 child = local + 1;
    for (uint32 c = 0; c < node.m_childCount && child < ctx.m_count; ++c)
    {
        TerrainDescend(ctx, child, state, depth + 1);
        const uint32 size = ctx.m_nodes[child].m_subtreeSize;
        child += size ? size : 1;
    }
}

void TerrainRunDivision(const TerrainJobContext& ctx, const TerrainNodeTreeData& division)
{
    // Path phase: the ancestors, outermost first, each handing its state on.
    TerrainTestState state;
    for (uint32 i = 0; i < division.m_depth && i < TerrainNodeTreeData::kMaxNodes; ++i)
    {
        uint32 value = TerrainMarkValue(*ctx.m_query);
        const uint32 r = TerrainTest(ctx, division.m_pathCopies[i], uint32(division.m_pathNodes[i]), state, &value);
        if (r == 0)
            return;
        if (r == 2)
        {
            for (uint32 k = i; k < division.m_depth; ++k)
                TerrainMark(ctx, uint32(division.m_pathNodes[k]), value);
            TerrainMarkSubtree(ctx, 0, value);
            return;
        }
        TerrainMark(ctx, uint32(division.m_pathNodes[i]), value);
    }
    TerrainDescend(ctx, 0, state, 0);
}

void JobTerrainNodeIntersections_Entry(const void* input)
{
    const TerrainJobInput* in = static_cast<const TerrainJobInput*>(input);
    // "kivScene/Jobs/Break on intersection job": stop in the debugger before any work.
    if (in->m_break)
        KIV_ASSERT(false);
    const TerrainNodeQuery& q = *in->m_query;
    if (q.m_kind == TerrainNodeQuery::kAllNodes)
    {
        for (uint32 i = 0; i < q.m_nodeCount; ++i)
            __atomic_fetch_or(&q.m_pNodeDrawData[i], uint32(q.m_pattern), __ATOMIC_RELAXED);
    }
    else if (in->m_division)
    {
        const TerrainNodeTreeData& d = *in->m_division;
        TerrainJobContext ctx;
        ctx.m_query = &q;
        ctx.m_tree = in->m_tree;
        ctx.m_nodes = d.m_rootAddress;
        ctx.m_firstWord = uint32(d.m_firstNode);
        const uint32 size = d.m_rootAddress->m_subtreeSize;
        ctx.m_count = uint32(d.m_firstNode) < q.m_nodeCount
                          ? ((size && uint32(d.m_firstNode) + size <= q.m_nodeCount) ? size : q.m_nodeCount - uint32(d.m_firstNode))
                          : 0u;
        ctx.m_offset = d.m_translated ? Vector3(d.m_offset[0], d.m_offset[1], d.m_offset[2], 0) : Vector3(0, 0, 0, 0);
        ctx.m_words = q.m_pNodeDrawData;
        TerrainRunDivision(ctx, d);
    }
    SceneJobManager::SignalDone(in->m_node);
}

void OnTerrainJobDone(Scene*, void* const*)
{
}
} // namespace

void SceneTerrain::Kick(TerrainNodeQuery* query, const StaticOcclusionTree* tree)
{
    if (!query->m_pNodeDrawData || !m_numNodes)
        return;
    const uint32 jobs = query->m_kind == TerrainNodeQuery::kAllNodes ? 1 : m_numDivisions;
    for (uint32 j = 0; j < jobs; ++j)
    {
        TerrainJobInput* in = static_cast<TerrainJobInput*>(m_pScene->HeapAlloc(sizeof(TerrainJobInput)));
        SceneJobNode* node = new (m_pScene->HeapAlloc(sizeof(SceneJobNode))) SceneJobNode();
        in->m_node = node;
        in->m_query = query;
        in->m_division = query->m_kind == TerrainNodeQuery::kAllNodes ? nullptr : &m_divisions[j];
        in->m_tree = tree;
        in->m_break = SceneOptions::BreakOnIntersectionJob() ? 1u : 0u;
        node->m_callback = &OnTerrainJobDone;
        m_pScene->GetViewJobManager().AddJob(&JobTerrainNodeIntersections_Entry, in, 0x8000, node);
    }
}

void SceneTerrain::MarkDirect(const TerrainNodeQuery& query, const TerrainNode* nodes, uint32 count,
                              const Vector3& offset, const StaticOcclusionTree* tree, uint32* words)
{
    TerrainJobContext ctx;
    ctx.m_query = &query;
    ctx.m_tree = tree;
    ctx.m_nodes = nodes;
    ctx.m_count = count;
    ctx.m_firstWord = 0;
    ctx.m_offset = Vector3(offset.x, offset.y, offset.z, 0);
    ctx.m_words = words;
    if (query.m_kind == TerrainNodeQuery::kAllNodes)
    {
        for (uint32 i = 0; i < count; ++i)
            words[i] |= query.m_pattern;
        return;
    }
    if (count)
        TerrainDescend(ctx, 0, TerrainTestState(), 0);
}
} // namespace kiv
