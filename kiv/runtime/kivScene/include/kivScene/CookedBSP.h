#pragma once
// A cooked BSP of bound unit data (CellData.h): a flat array of 32-byte nodes,
// root first, whose child fields are node addresses or -1. The binder has checked
// that the nodes form a tree and that every leaf code is valid for the owner.

#include "kivScene/CellData.h"
#include "kivMath/Vector3.h"

namespace kiv
{
class CookedBSP
{
public:
    void Init(const CookedBSPNode* nodes, uint32 count)
    {
        m_nodes = count ? nodes : nullptr;
        m_count = nodes ? count : 0;
    }
    void Clear() { Init(nullptr, 0); }
    bool HasData() const { return m_count != 0; }
    uint32 GetCount() const { return m_count; }
    const CookedBSPNode* GetRoot() const { return m_nodes; }

    // The leaf code of the point's region: front when dot(n, p) - d > 0, else
    // back (a point on a plane lies behind it). -2 on the way ends at once.
    int32 LocateLeaf(const Vector3& p) const;

    static bool IsLeaf(const CookedBSPNode* child) { return reinterpret_cast<intptr_t>(child) == -1; }

private:
    const CookedBSPNode* m_nodes = nullptr;
    uint32 m_count = 0;
};
} // namespace kiv
