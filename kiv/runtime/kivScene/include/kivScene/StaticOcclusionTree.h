#pragma once
// A flat, position-independent copy of an occlusion tree (OcclusionTree::Flatten)
// that jobs read from their input blocks: a 48-byte header and 32-byte nodes,
// root at index 0. An inner node's positive child (front, dot(n, p) - d > 0)
// follows it directly; its negative child's index is in bits 0..12 of its word.

#include "kivScene/SceneVolumes.h"

namespace kiv
{
struct StaticOcclusionTree
{
    enum : uint32
    {
        kChildMask = 0x1FFF,
        kLeafBit = 1u << 13,
        kOccludedBit = 1u << 14,
        kCountMask = 0xFFFFFF,
        kDepthRangeBit = 1u << 24,  // m_minDepth/m_maxDepth along m_forward hold
        kClipPlaneBit = 1u << 25,   // m_clipPlane holds (kept side positive)
        kMaxNodes = 8192,
    };
    struct Node
    {
        float m_plane[4];
        uint32 m_word;
        uint32 m_unused[3];
    };

    float m_forward[4];
    float m_clipPlane[4];
    float m_minDepth;
    float m_maxDepth;
    uint32 m_flags;  // bits 0..23: node count
    uint32 m_unused;

    static uint32 GetSizeFor(uint32 numNodes) { return 48 + 32 * numNodes; }
    uint32 GetNodeCount() const { return m_flags & kCountMask; }
    uint32 GetSize() const { return GetSizeFor(GetNodeCount()); }
    Node* GetNodes() { return reinterpret_cast<Node*>(this + 1); }
    const Node* GetNodes() const { return reinterpret_cast<const Node*>(this + 1); }

    // Whether any part of the volume lies in an open region; false for a tree
    // without nodes.
    bool IsVisible(const BasicCullingVolume& volume) const;
    // An axis-aligned box: 0 hidden, 1 partly visible, 2 wholly visible (a tree
    // without nodes gives 0).
    uint32 ClassifyBox(const Vector3& centre, const Vector3& halfExtents) const;
};
static_assert(sizeof(StaticOcclusionTree) == 48 && sizeof(StaticOcclusionTree::Node) == 32,
              "static occlusion tree layout");
} // namespace kiv
