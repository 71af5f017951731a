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
} // namespace

uint32 StaticOcclusionTree::ClassifyBox(const Vector3& centre, const Vector3& halfExtents) const
{
    const uint32 count = GetNodeCount();
    return count ? StaticNodeClassify(GetNodes(), count, 0, centre, halfExtents, 0) : 0u;
}

bool StaticOcclusionTree::IsVisible(const BasicCullingVolume& volume) const
{
    const uint32 count = GetNodeCount();
    if (count == 0)
        return false;
    return StaticNodeVisible(GetNodes(), count, 0, volume, 0);
}
} // namespace kiv
