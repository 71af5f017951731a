#include "kivScene/CookedBSP.h"

namespace kiv
{
int32 CookedBSP::LocateLeaf(const Vector3& p) const
{
    const CookedBSPNode* node = m_nodes;
    // The binder guarantees a tree, so the walk ends within m_count steps; the
    // bound only guards against data changed after binding.
    for (uint32 steps = 0; node && steps <= m_count; ++steps)
    {
        const float s = node->plane.x * p.x + node->plane.y * p.y + node->plane.z * p.z - node->plane.w;
        const bool front = s > 0.0f;
        const CookedBSPNode* next = front ? node->front : node->back;
        const int32 leaf = front ? node->frontLeaf : node->backLeaf;
        if (IsLeaf(next))
            return leaf;
        node = next;
    }
    return kBSPLeafNothing;
}
} // namespace kiv
