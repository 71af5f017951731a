#include "kivScene/SceneTerrain.h"

#include "kivScene/CellData.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/StaticOcclusionTree.h"
#include "kivSys/Alloc.h"

#include <cstring>
#include <new>

namespace kiv
{
SceneTerrain::SceneTerrain(Scene* scene, const TerrainNode* nodes, uint32 count, const Vector3& offset)
    : m_frameStamp(0), m_visible(false), m_listed(false), m_pViewTrees(nullptr), m_pScene(scene), m_nodes(nodes),
      m_numNodes(count), m_offset(offset.x, offset.y, offset.z, 0), m_divisions(nullptr), m_numDivisions(0),
      m_buffers{}, m_numBuffers(0), m_viewStamp(0), m_key(nullptr), m_name(nullptr), m_pOwnerGroup(nullptr),
      m_recordFlags(0), m_regionBits(0), m_lightMask(0xFFFFFFFF), m_shared(false), m_castsShadows(true),
      m_shadowOnly(false), m_lightData(nullptr), m_slotLights{}, m_numSlots(0)
{
    BuildDivisions();
}

SceneTerrain::SceneTerrain(Scene* scene, const CellTerrainRecord& record, SceneCellGroup* owner,
                           const Vector3& translation, bool shared)
    : SceneTerrain(scene, record.object ? record.object->nodes : nullptr, record.object ? record.object->numNodes : 0,
                   translation)
{
    m_key = record.object;
    m_name = record.object ? record.object->name : nullptr;
    m_pOwnerGroup = owner;
    m_recordFlags = record.words[0];
    m_regionBits = record.words[1];
    m_lightMask = record.words[2] ? record.words[2] : 0xFFFFFFFF;
    m_shared = shared;
    m_castsShadows = record.object && (record.object->flags & CellTerrainObject::kFlagCastsShadows);
}

SceneTerrain::~SceneTerrain()
{
    if (m_divisions)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_divisions);
    if (m_lightData)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_lightData);
}

void SceneTerrain::Translate(const Vector3& offset)
{
    m_offset += Vector3(offset.x, offset.y, offset.z, 0);
    const bool translated = m_offset.x != 0.0f || m_offset.y != 0.0f || m_offset.z != 0.0f;
    for (uint32 d = 0; d < m_numDivisions; ++d)
    {
        m_divisions[d].m_translated = translated ? 1 : 0;
        m_divisions[d].m_offset[0] = m_offset.x;
        m_divisions[d].m_offset[1] = m_offset.y;
        m_divisions[d].m_offset[2] = m_offset.z;
    }
    // The lights' marks follow the nodes' new places.
    if (!m_registeredLights.empty())
        RebuildLightData();
}

bool SceneTerrain::RegisterLight(SceneLight* light)
{
    for (SceneLight* l : m_registeredLights)
    {
        if (l == light)
            return true;
    }
    // A light bit per registered light: at most 64 (the nodes' masks).
    if (m_registeredLights.size() >= kMaxRegisteredLights || !m_numNodes)
        return false;
    Vector3 c, h;
    GetBounds(&c, &h);
    if (!VolumeMeetsAabb(light->GetVolume(), c, h))
        return false;
    if (!m_lightData)
    {
        m_lightData = static_cast<uint64*>(
            KIV_ALLOC(Alloc::GetDefaultAllocator(), m_numNodes * sizeof(uint64), SceneMemTags::TerrainData()));
        if (!m_lightData)
            return false;
        memset(m_lightData, 0, m_numNodes * sizeof(uint64));
    }
    m_registeredLights.push_back(light);
    MarkLight(m_registeredLights.size() - 1, light);
    return true;
}

void SceneTerrain::UnregisterLight(SceneLight* light)
{
    for (uint32 i = 0; i < m_registeredLights.size(); ++i)
    {
        if (m_registeredLights[i] == light)
        {
            // The last light takes the freed bit: the marks are made again.
            m_registeredLights[i] = m_registeredLights.back();
            m_registeredLights.pop_back();
            RebuildLightData();
            return;
        }
    }
}

void SceneTerrain::MarkLight(uint32 bit, const SceneLight* light)
{
    const uint64 mask = uint64(1) << bit;
    for (uint32 n = 0; n < m_numNodes; ++n)
    {
        const TerrainNode& node = m_nodes[n];
        const Vector3 c(node.m_centre[0] + m_offset.x, node.m_centre[1] + m_offset.y, node.m_centre[2] + m_offset.z, 0);
        const Vector3 h(node.m_halfExtents[0], node.m_halfExtents[1], node.m_halfExtents[2], 0);
        if (VolumeMeetsAabb(light->GetVolume(), c, h))
            m_lightData[n] |= mask;
    }
}

void SceneTerrain::RebuildLightData()
{
    if (!m_lightData)
        return;
    memset(m_lightData, 0, m_numNodes * sizeof(uint64));
    for (uint32 i = 0; i < m_registeredLights.size(); ++i)
        MarkLight(i, m_registeredLights[i]);
}

void SceneTerrain::ResetForView(uint32 frame)
{
    if (m_frameStamp == frame)
        return;
    m_frameStamp = frame;
    m_visible = false;
    m_listed = false;
    m_pViewTrees = nullptr;
}

void SceneTerrain::GetBounds(Vector3* centre, Vector3* halfExtents) const
{
    if (!m_numNodes)
    {
        *centre = m_offset;
        *halfExtents = Vector3(0, 0, 0, 0);
        return;
    }
    const TerrainNode& root = m_nodes[0];
    *centre = Vector3(root.m_centre[0] + m_offset.x, root.m_centre[1] + m_offset.y, root.m_centre[2] + m_offset.z, 0);
    *halfExtents = Vector3(root.m_halfExtents[0], root.m_halfExtents[1], root.m_halfExtents[2], 0);
}

void SceneTerrain::BuildDivisions()
{
    if (!m_numNodes)
        return;
    m_divisions = static_cast<TerrainNodeTreeData*>(KIV_ALLOC(
        Alloc::GetDefaultAllocator(), kMaxDivisions * sizeof(TerrainNodeTreeData), SceneMemTags::Scene()));
    if (!m_divisions)
        return;
    // Depth first with an explicit stack of (node, children left); branch points
    // (subtrees of 2048 nodes or more) are descended, smaller subtrees become
    // divisions.
    struct StackEntry
    {
        uint32 m_node;
        uint32 m_childrenLeft;
    };
    StackEntry stack[TerrainNodeTreeData::kMaxNodes];
    uint32 depth = 0;
    uint32 node = 0;
    const bool translated = m_offset.x != 0.0f || m_offset.y != 0.0f || m_offset.z != 0.0f;
    for (;;)
    {
        while (node < m_numNodes && m_nodes[node].m_subtreeSize >= kBranchPointSize && m_nodes[node].m_childCount)
        {
            KIV_ASSERT(depth < TerrainNodeTreeData::kMaxNodes);
            if (depth >= TerrainNodeTreeData::kMaxNodes)
                return;
            stack[depth++] = StackEntry{node, m_nodes[node].m_childCount};
            ++node;
        }
        if (node >= m_numNodes)
            return;
        KIV_ASSERT(m_numDivisions < kMaxDivisions);
        if (m_numDivisions >= kMaxDivisions)
            return;
        TerrainNodeTreeData& d = m_divisions[m_numDivisions++];
        memset(static_cast<void*>(&d), 0, sizeof(d));
        d.m_depth = uint16(depth);
        d.m_rootFlag = uint8(node & 1);
        d.m_translated = translated ? 1 : 0;
        d.m_firstNode = int32(node);
        for (uint32 i = 0; i < depth; ++i)
        {
            d.m_pathNodes[i] = int32(stack[i].m_node);
            d.m_pathCopies[i] = m_nodes[stack[i].m_node];
        }
        d.m_offset[0] = m_offset.x;
        d.m_offset[1] = m_offset.y;
        d.m_offset[2] = m_offset.z;
        d.m_rootAddress = &m_nodes[node];
        d.m_lightDataIndex = int32(node - d.m_rootFlag);
        // Next: the sibling after this subtree, popping levels whose children are done.
        const uint32 size = m_nodes[node].m_subtreeSize ? m_nodes[node].m_subtreeSize : 1;
        node += size;
        while (depth > 0 && --stack[depth - 1].m_childrenLeft == 0)
            --depth;
        if (depth == 0)
            return;
    }
}

void SceneTerrain::BeginView(uint32 frame, uint32* words)
{
    m_viewStamp = frame;
    m_buffers[0] = words;
    m_numBuffers = words ? 1 : 0;
    m_numSlots = 0;
    m_shadowOnly = false;
}

TerrainNodeQuery* SceneTerrain::NewQuery(uint32 kind)
{
    void* mem = m_pScene->HeapAlloc(sizeof(TerrainNodeQuery));
    TerrainNodeQuery* q = new (mem) TerrainNodeQuery();
    q->m_kind = kind;
    q->m_lightBit = 0;
    q->m_pattern = 0;
    q->m_nodeCount = m_numNodes;
    q->m_pNodeDrawData = m_buffers[0];
    q->m_pLightData = m_lightData;
    q->m_volume.SetType(CullingVolumeType::Infinite);
    return q;
}

void SceneTerrain::KickQuery(TerrainNodeQuery* query, uint32 buffer)
{
    query->m_pNodeDrawData = buffer < m_numBuffers ? m_buffers[buffer] : nullptr;
    query->m_pLightData = m_lightData;
    Kick(query, nullptr);
}

void SceneTerrain::KickStaticTreeQuery(const StaticOcclusionTree* tree)
{
    Kick(NewQuery(TerrainNodeQuery::kStaticTree), tree);
}

void SceneTerrain::KickAllNodesQuery(uint16 pattern)
{
    TerrainNodeQuery* q = NewQuery(TerrainNodeQuery::kAllNodes);
    q->m_pattern = pattern;
    Kick(q, nullptr);
}

void SceneTerrain::KickVolumeQuery(const BasicCullingVolume& volume, uint16 pattern, bool shadow)
{
    TerrainNodeQuery* q = NewQuery(shadow ? TerrainNodeQuery::kVolumeShadow : TerrainNodeQuery::kVolume);
    q->m_pattern = pattern;
    q->m_volume = volume;
    Kick(q, nullptr);
}

void SceneTerrain::KickClipPlaneQuery(const Vector3& plane)
{
    TerrainNodeQuery* q = NewQuery(TerrainNodeQuery::kClipPlane);
    q->m_clipPlane[0] = plane.x;
    q->m_clipPlane[1] = plane.y;
    q->m_clipPlane[2] = plane.z;
    q->m_clipPlane[3] = plane.w;
    Kick(q, nullptr);
}
} // namespace kiv
