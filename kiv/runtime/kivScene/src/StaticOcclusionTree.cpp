#include "kivScene/StaticOcclusionTree.h"

#include <cmath>

namespace kiv
{
namespace
{
bool StaticNodeVisible(const StaticOcclusionTree::Node* nodes, uint32 count, uint32 index,
                       const BasicCullingVolume& volume, uint32 depth)
{
    while (index < count && depth < 4096)
    {
        const StaticOcclusionTree::Node& n = nodes[index];
        if (n.m_word & StaticOcclusionTree::kLeafBit)
            return !(n.m_word & StaticOcclusionTree::kOccludedBit);
        float lo, hi;
        VolumeInterval(volume, Vector3(n.m_plane[0], n.m_plane[1], n.m_plane[2], 0), &lo, &hi);
        const float d = n.m_plane[3];
        const uint32 negative = n.m_word & StaticOcclusionTree::kChildMask;
        const bool visitNegative = lo <= d;
        const bool visitPositive = hi >= d;
        if (visitNegative && visitPositive)
        {
            if (StaticNodeVisible(nodes, count, negative, volume, depth + 1))
                return true;
            index = index + 1;
        }
        else
            index = visitNegative ? negative : index + 1;
        ++depth;
    }
    return false;
}
uint32 StaticNodeClassify(const StaticOcclusionTree::Node* nodes, uint32 count, uint32 index, const Vector3& c,
                          const Vector3& e, uint32 depth)
{
    while (index < count && depth < 4096)
    {
        const StaticOcclusionTree::Node& n = nodes[index];
        if (n.m_word & StaticOcclusionTree::kLeafBit)
            return (n.m_word & StaticOcclusionTree::kOccludedBit) ? 0u : 2u;
        const float mid = n.m_plane[0] * c.x + n.m_plane[1] * c.y + n.m_plane[2] * c.z;
        const float ext = std::fabs(n.m_plane[0]) * e.x + std::fabs(n.m_plane[1]) * e.y + std::fabs(n.m_plane[2]) * e.z;
        const float lo = mid - ext, hi = mid + ext, d = n.m_plane[3];
        const uint32 negative = n.m_word & StaticOcclusionTree::kChildMask;
        if (hi <= d)
            index = negative;
        else if (d <= lo)
            index = index + 1;
        else
        {
            const uint32 back = StaticNodeClassify(nodes, count, negative, c, e, depth + 1);
            if (back == 1)
                return 1;
            const uint32 front = StaticNodeClassify(nodes, count, index + 1, c, e, depth + 1);
            return front == back ? back : 1u;
        }
        ++depth;
    }
    return 0;
}
// The view limits before the nodes: 0 outside them, 1 across a limit, 2 within.
uint32 StaticTreeLimits(const StaticOcclusionTree& tree, float loF, float hiF, float loC, float hiC)
{
    uint32 result = 2;
    if (tree.m_flags & StaticOcclusionTree::kDepthRangeBit)
    {
        if (!(hiF > tree.m_minDepth && loF < tree.m_maxDepth))
            return 0;
        if (loF < tree.m_minDepth || hiF > tree.m_maxDepth)
            result = 1;
    }
    if (tree.m_flags & StaticOcclusionTree::kClipPlaneBit)
    {
        if (hiC < tree.m_clipPlane[3])
            return 0;
        if (loC < tree.m_clipPlane[3])
            result = 1;
    }
    return result;
}

} // namespace

uint32 StaticOcclusionTree::ClassifyBox(const Vector3& centre, const Vector3& halfExtents) const
{
    const uint32 count = GetNodeCount();
    if (!count)
        return 0;
    const Vector3 f(m_forward[0], m_forward[1], m_forward[2], 0), c(m_clipPlane[0], m_clipPlane[1], m_clipPlane[2], 0);
    const float mf = Dot3Scalar(f, centre), ef = std::fabs(f.x) * halfExtents.x + std::fabs(f.y) * halfExtents.y + std::fabs(f.z) * halfExtents.z;
    const float mc = Dot3Scalar(c, centre), ec = std::fabs(c.x) * halfExtents.x + std::fabs(c.y) * halfExtents.y + std::fabs(c.z) * halfExtents.z;
    const uint32 limits = StaticTreeLimits(*this, mf - ef, mf + ef, mc - ec, mc + ec);
    if (limits == 0)
        return 0;
    const uint32 nodes = StaticNodeClassify(GetNodes(), count, 0, centre, halfExtents, 0);
    return nodes < limits ? nodes : limits;
}

bool StaticOcclusionTree::IsVisible(const BasicCullingVolume& volume) const
{
    const uint32 count = GetNodeCount();
    if (count == 0)
        return false;
    if (m_flags & (kDepthRangeBit | kClipPlaneBit))
    {
        float loF = 0, hiF = 0, loC = 0, hiC = 0;
        if (m_flags & kDepthRangeBit)
            VolumeInterval(volume, Vector3(m_forward[0], m_forward[1], m_forward[2], 0), &loF, &hiF);
        if (m_flags & kClipPlaneBit)
            VolumeInterval(volume, Vector3(m_clipPlane[0], m_clipPlane[1], m_clipPlane[2], 0), &loC, &hiC);
        if (StaticTreeLimits(*this, loF, hiF, loC, hiC) == 0)
            return false;
    }
    return StaticNodeVisible(GetNodes(), count, 0, volume, 0);
}
} // namespace kiv
