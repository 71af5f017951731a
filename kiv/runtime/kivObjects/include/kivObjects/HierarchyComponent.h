#pragma once
// kiv::HierarchyComponent: an instance's links in the instance hierarchy: its
// parent (and how it hangs on it: a parent segment or marker), its first child
// and its next sibling. Links are handles, so a removed relative reads as none.
// ("HierarchyComponentArray").

#include "kivObjects/ISavableComponent.h"
#include "kivSys/InstanceHandle.h"

namespace kiv
{
class HierarchyComponent : public ISavableComponent
{
public:
    enum LinkKind : uint8
    {
        kLinkSegment = 0,
        kLinkMarker = 1,
    };

    HierarchyComponent()
        : m_owner(nullptr), m_parentLinkKind(0), m_childLinkKind(0), m_parentMarker(0), m_childMarker(0),
          m_attachedIntroId(0)
    {
    }

    // Hangs `child` (this component's owner) on `parent`: the child is put at
    // the head of the parent's children. A child already attached is detached
    // first. False when either is missing a hierarchy component or when the
    // link would make a cycle.
    bool AttachToParent(Instance* parent, uint8 parentLinkKind, uint16 parentMarker, uint8 childLinkKind,
                        uint16 childMarker);
    // Leaves the parent (nothing when there is none).
    void Detach();

    Instance* GetParent() const { return m_parent.GetInstance(); }
    Instance* GetFirstChild() const { return m_firstChild.GetInstance(); }
    Instance* GetNextSibling() const { return m_nextSibling.GetInstance(); }

    Instance* m_owner;
    InstanceHandle m_parent;
    InstanceHandle m_firstChild;
    InstanceHandle m_nextSibling;
    uint8 m_parentLinkKind;
    uint8 m_childLinkKind;
    uint16 m_parentMarker;
    uint16 m_childMarker;
    uint32 m_attachedIntroId; // intro unique id of the parent at attachment
};
} // namespace kiv
