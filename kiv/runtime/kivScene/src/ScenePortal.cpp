#include "kivScene/ScenePortal.h"

#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivSys/Alloc.h"

namespace kiv
{
void SetPortalOpen(ScenePortalRecord& record, bool open)
{
    const bool wasPassable = record.m_open && record.m_pTarget;
    record.m_open = open;
    SceneCell* owner = record.m_pOwner;
    if (!owner)
        return;
    if (wasPassable)
    {
        if (!open || !record.m_pTarget)
            owner->UpdateLightsForPortal(record);
    }
    else if (open && record.m_pTarget && owner->IsEnabled() && record.m_pTarget->IsEnabled())
        owner->UpdateLightsForPortal(record);
}

SceneDynamicPortal::SceneDynamicPortal(SceneCell* owner, SceneCell* target, const Vector3* vertices,
                                       uint32 numVertices, int32 mode)
    : m_mode(mode), m_userValue(0)
{
    m_vertices.resize(numVertices);
    Vector3 lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
    Vector3 hi(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
    for (uint32 i = 0; i < numVertices; ++i)
    {
        m_vertices[i] = vertices[i];
        lo = MinPerElem(lo, vertices[i]);
        hi = MaxPerElem(hi, vertices[i]);
    }
    m_portal.m_vertices = m_vertices.data();
    m_portal.m_numVertices = numVertices;
    m_portal.m_pOwner = owner;
    Vector3 n = Cross3(vertices[1] - vertices[0], vertices[2] - vertices[0]);
    n.w = 0.0f;
    n.SafeNormalize3();
    n.w = Dot3Scalar(n, vertices[0]);
    m_portal.m_plane = n;
    m_portal.m_boxCentre = (lo + hi) * 0.5f;
    m_portal.m_boxHalfExtents = hi - m_portal.m_boxCentre;
    m_portal.m_open = target != nullptr;
    if (target)
        SetTarget(target);
}

void SceneDynamicPortal::SetTarget(SceneCell* target)
{
    SceneCell* owner = m_portal.m_pOwner;
    KIV_ASSERT_MSG(target != owner, "pToCell != m_portal.m_pOwner");
    if (target == owner || target == m_portal.m_pTarget)
        return;
    if (target)
    {
        SceneCellGroup* ownerGroup = owner->GetCellGroup();
        SceneCellGroup* targetGroup = target->GetCellGroup();
        if (m_mode == 0)
        {
            if (ownerGroup->GetParentCell())
                targetGroup->SetParentCell(ownerGroup->GetParentCell());
            else if (targetGroup->GetParentCell())
                ownerGroup->SetParentCell(targetGroup->GetParentCell());
        }
        else if (m_mode == 1)
        {
            targetGroup->SetParentCell(owner);
            m_portal.m_targetIsChild = true;
        }
        else
            ownerGroup->SetParentCell(target);
    }
    else
        m_portal.m_targetIsChild = false;
    if (m_portal.m_open && m_portal.m_pTarget)
        owner->UpdateLightsForPortal(m_portal);
    if (m_portal.m_pTarget)
        m_portal.m_pTarget->RemoveIncomingPortal(&m_portal);
    m_portal.m_pTarget = target;
    if (target)
        target->AddIncomingPortal(&m_portal);
    if (m_portal.m_open && target && owner->IsEnabled() && target->IsEnabled())
        owner->UpdateLightsForPortal(m_portal);
}

SceneDynamicPortal::~SceneDynamicPortal()
{
    SceneCell* owner = m_portal.m_pOwner;
    KIV_ASSERT_MSG(owner != nullptr, "pToCell != m_portal.m_pOwner");
    if (m_portal.m_pTarget)
    {
        m_portal.m_targetIsChild = false;
        if (m_portal.m_open && owner)
            owner->UpdateLightsForPortal(m_portal);
        m_portal.m_pTarget->RemoveIncomingPortal(&m_portal);
        m_portal.m_pTarget = nullptr;
    }
    if (owner)
        owner->RemoveDynamicPortal(this);
}

void SceneDynamicPortal::Release()
{
    KIV_DELETE(this);
}
} // namespace kiv
