#include "kivScene/SceneCellContainer.h"

#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneSubCell.h"

#include <cmath>

namespace kiv
{
struct SceneCellContainer::GatherRequest
{
    BasicCullingVolume m_local;      // the volume in the owner group's coordinates
    BasicCullingVolume m_world;
    Vector3 m_offset;
    bool m_gatherSubCells;
    bool m_skipAttached;
    bool m_silentlyIgnoreMaxCells;
    float m_nearest;
    void** m_output;
    uint32 m_numCells;
    uint32 m_maxCells;

    void Retarget(const Vector3& origin)
    {
        m_offset = origin;
        m_local = m_world;
        m_local.Translate(Vector3(-origin.x, -origin.y, -origin.z, 0));
    }
    // Appends an item; true when it was stored.
    bool Append(void* item)
    {
        const bool stored = m_numCells < m_maxCells;
        if (stored)
            m_output[m_numCells] = item;
        else
            KIV_ASSERT(m_silentlyIgnoreMaxCells || m_numCells < m_maxCells);
        ++m_numCells;
        return stored;
    }
};

SceneCellContainer::SceneCellContainer()
    : m_pScene(nullptr), m_pOwnerGroup(nullptr), m_children(nullptr), m_numChildren(0), m_pParentCell(nullptr),
      m_pSelfCell(nullptr)
{
}

SceneCell* SceneCellContainer::GetChild(uint32 i) const
{
    KIV_ASSERT(i < m_numChildren);
    return i < m_numChildren ? m_children[i] : nullptr;
}

const Vector3& SceneCellContainer::GetOrigin() const
{
    return m_pOwnerGroup->GetOffset();
}

SceneCell* SceneCellContainer::FindChildAtPoint(const Vector3& point, bool includeAttached) const
{
    if (m_pSelfCell)
    {
        if (!includeAttached)
        {
            for (SceneCellGroup* group : m_pSelfCell->GetAttachedGroups())
            {
                if (SceneCell* found = group->FindChildAtPoint(point, true))
                    return found;
            }
        }
        if (m_numChildren == 0)
            return m_pSelfCell;
    }
    SceneCell* child = nullptr;
    if (!m_bsp.HasData())
    {
        KIV_ASSERT(m_numChildren <= 1);
        if (m_numChildren == 0)
            return nullptr;
        child = m_children[0];
    }
    else
    {
        const Vector3& o = GetOrigin();
        const int32 code = m_bsp.LocateLeaf(Vector3(point.x - o.x, point.y - o.y, point.z - o.z, 0));
        if (code < 0 || uint32(code) >= m_numChildren)
            return nullptr;
        child = m_children[code];
    }
    if (child->GetNumChildren() != 0 || (!includeAttached && !child->GetAttachedGroups().empty()))
    {
        if (SceneCell* deeper = child->FindChildAtPoint(point, includeAttached))
            return deeper;
    }
    return child;
}

bool SceneCellContainer::Gather(GatherRequest& request)
{
    switch (request.m_world.GetType())
    {
    case CullingVolumeType::Sphere:
    case CullingVolumeType::Box:
    case CullingVolumeType::Cone:
    case CullingVolumeType::Cylinder:
        break;
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        KIV_ASSERT_MSG(false, "Error: unsupported volume!");
        return true;
    }
    if (m_pSelfCell && !request.m_skipAttached)
    {
        const Vector3 saved = request.m_offset;
        for (SceneCellGroup* group : m_pSelfCell->GetAttachedGroups())
        {
            request.Retarget(group->GetOffset());
            if (!group->Gather(request))
            {
                request.Retarget(saved);
                return false;
            }
        }
        request.Retarget(saved);
    }
    if (m_numChildren == 0 && !request.m_gatherSubCells)
        return true;
    if (m_bsp.HasData())
        return Walk(m_bsp.GetRoot(), request);
    KIV_ASSERT(m_numChildren <= 1);
    if (m_numChildren >= 1)
    {
        ReceiveChild(0, request);
        return false;
    }
    if (!request.m_gatherSubCells)
        return true;
    ReceiveSubCell(0, request);
    return false;
}

bool SceneCellContainer::Walk(const CookedBSPNode* node, GatherRequest& request)
{
    bool result = false;
    const BasicCullingVolume& v = request.m_local;
    for (uint32 steps = 0; node && steps <= m_bsp.GetCount(); ++steps)
    {
        const Vector3 n(node->plane.x, node->plane.y, node->plane.z, 0);
        float lo, hi;
        VolumeInterval(v, n, &lo, &hi);
        const float d = node->plane.w;
        const float s = 0.5f * (lo + hi) - d;
        const float r = 0.5f * (hi - lo);
        const float gap = std::fabs(std::fabs(s) - r);
        if (gap < request.m_nearest)
            request.m_nearest = gap;
        const bool back = lo <= d;
        const bool front = hi > d;
        if (back)
        {
            if (CookedBSP::IsLeaf(node->back))
                result |= ReportLeaf(node->backLeaf, request);
            else if (front)
                result |= Walk(node->back, request);
            else
            {
                node = node->back;
                continue;
            }
        }
        if (!front)
            break;
        if (CookedBSP::IsLeaf(node->front))
        {
            result |= ReportLeaf(node->frontLeaf, request);
            break;
        }
        node = node->front;
    }
    return result;
}

bool SceneCellContainer::ReportLeaf(int32 code, GatherRequest& request)
{
    if (code >= 0)
        return ReceiveChild(uint32(code), request);
    if (!request.m_gatherSubCells)
        return true;
    if (code == kBSPLeafNothing)
        return true;
    if (code == kBSPLeafOwnSpace)
        return ReceiveSubCell(0, request);
    return ReceiveSubCell(uint32(code) & 0x7FFFFFFF, request);
}

bool SceneCellContainer::ReceiveChild(uint32 index, GatherRequest& request)
{
    if (index >= m_numChildren)
        return false;
    SceneCell* child = m_children[index];
    const bool reachesOwn = child->Gather(request);
    if (request.m_gatherSubCells || !reachesOwn || child->m_gatherMark)
        return false;
    if (request.Append(child))
        child->m_gatherMark = 1;
    return false;
}

bool SceneCellContainer::ReceiveSubCell(uint32 index, GatherRequest& request)
{
    KIV_ASSERT(request.m_gatherSubCells);
    if (!m_pSelfCell)
        return true;
    if (SceneOptions::DisableSubCells() || index >= m_pSelfCell->GetNumSubCells())
        index = 0;
    SceneSubCell* sub = m_pSelfCell->GetSubCell(index);
    if (!sub->m_gatherMark && request.Append(sub))
        sub->m_gatherMark = 1;
    return false;
}

bool SceneCellContainer::GatherCells(const BasicCullingVolume& volume, SceneCell** out, uint32* count, uint32 max,
                                     bool skipAttached)
{
    if (m_numChildren == 0 && !m_pSelfCell)
        return true;
    KIV_ASSERT(*count <= max);
    float nearest = 3.4028235e38f;
    return RunGather(volume, reinterpret_cast<void**>(out), count, max, false, true, &nearest, skipAttached);
}

bool SceneCellContainer::GatherSubCells(const BasicCullingVolume& volume, SceneSubCell** out, uint32* count, uint32 max,
                                        bool ignoreOverflow, float* nearest, bool skipAttached)
{
    float unused = 3.4028235e38f;
    return RunGather(volume, reinterpret_cast<void**>(out), count, max, true, ignoreOverflow, nearest ? nearest : &unused,
                     skipAttached);
}

bool SceneCellContainer::RunGather(const BasicCullingVolume& volume, void** out, uint32* count, uint32 max,
                                   bool subCells, bool ignoreOverflow, float* nearest, bool skipAttached)
{
    const uint32 first = *count;
    GatherRequest request;
    request.m_world = volume;
    request.Retarget(GetOrigin());
    request.m_gatherSubCells = subCells;
    request.m_skipAttached = skipAttached;
    request.m_silentlyIgnoreMaxCells = ignoreOverflow;
    request.m_nearest = *nearest;
    request.m_output = out;
    request.m_numCells = *count;
    request.m_maxCells = max;
    const bool result = Gather(request);
    // The gather marks of what this call stored are cleared again.
    const uint32 stored = request.m_numCells < max ? request.m_numCells : max;
    for (uint32 i = first; i < stored; ++i)
    {
        if (subCells)
            static_cast<SceneSubCell*>(out[i])->m_gatherMark = 0;
        else
            static_cast<SceneCell*>(out[i])->m_gatherMark = 0;
    }
    *count = request.m_numCells;
    *nearest = request.m_nearest;
    return result;
}
} // namespace kiv
