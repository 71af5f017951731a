#include "kivScene/StaticOcclusionTree.h"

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
} // namespace

bool StaticOcclusionTree::IsVisible(const BasicCullingVolume& volume) const
{
    const uint32 count = GetNodeCount();
    if (count == 0)
        return false;
    return StaticNodeVisible(GetNodes(), count, 0, volume, 0);
}
} // namespace kiv
