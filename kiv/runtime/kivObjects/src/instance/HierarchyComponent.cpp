#include "kivObjects/HierarchyComponent.h"

#include "kivObjects/Instance.h"

namespace kiv
{
bool HierarchyComponent::AttachToParent(Instance* parent, uint8 parentLinkKind, uint16 parentMarker,
                                        uint8 childLinkKind, uint16 childMarker)
{
    HierarchyComponent* phc = parent ? parent->GetHierarchyComponent() : nullptr;
    if (!phc || !m_owner || parent == m_owner)
        return false;
    // No cycles: the owner must not be an ancestor of the new parent.
    uint32 guard = 0;
    for (Instance* up = parent; up && guard < kMaxInstances; ++guard)
    {
        if (up == m_owner)
            return false;
        const HierarchyComponent* hc = up->GetHierarchyComponent();
        up = hc ? hc->GetParent() : nullptr;
    }
    Detach();
    m_parent = parent->GetHandle();
    m_nextSibling = phc->m_firstChild;
    phc->m_firstChild = m_owner->GetHandle();
    m_parentLinkKind = parentLinkKind;
    m_parentMarker = parentMarker;
    m_childLinkKind = childLinkKind;
    m_childMarker = childMarker;
    m_attachedIntroId = parent->introUniqueID;
    return true;
}

void HierarchyComponent::Detach()
{
    Instance* parent = m_parent.GetInstance();
    HierarchyComponent* phc = parent ? parent->GetHierarchyComponent() : nullptr;
    const InstanceHandle self = m_owner ? m_owner->GetHandle() : InstanceHandle();
    if (phc)
    {
        if (phc->m_firstChild == self)
            phc->m_firstChild = m_nextSibling;
        else
        {
            uint32 guard = 0;
            for (Instance* c = phc->GetFirstChild(); c && guard < kMaxInstances; ++guard)
            {
                HierarchyComponent* chc = c->GetHierarchyComponent();
                if (!chc)
                    break;
                if (chc->m_nextSibling == self)
                {
                    chc->m_nextSibling = m_nextSibling;
                    break;
                }
                c = chc->GetNextSibling();
            }
        }
    }
    m_parent = InstanceHandle();
    m_nextSibling = InstanceHandle();
}
} // namespace kiv
