#pragma once
// kiv::HierarchyComponent: an instance's links in the instance hierarchy: its
// parent and how it hangs on it (a parent segment, collision marker or model
// marker, and its own link point), its first child and its next sibling.
// Three ways of linking: attaching (the child's link point is snapped onto
// the parent's), dynamic linking (the child keeps the offset it had), and
// link-attaching (a marker is made on the parent where the child is, and the
// child is attached to it). Every frame the transform build asks for the link
// transform. Links are handles, so a removed relative reads as none.
// ("HierarchyComponentArray"; saves nothing.)

#include "kivObjects/ISavableComponent.h"
#include "kivSys/InstanceHandle.h"

#include "kivMath/Matrix.h"

namespace kiv
{
class HierarchyComponent : public ISavableComponent
{
public:
    enum LinkKind : uint8
    {
        kLinkSegment = 0,
        kLinkMarker = 1,      // a collision marker, by id
        kLinkModelMarker = 2, // a model marker, by index
    };
    enum LinkFlag : uint8
    {
        kLinkDynamic = 1u << 0,
        kDropRotationX = 1u << 1,
        kDropRotationY = 1u << 2,
        kDropRotationZ = 1u << 3,
    };
    enum : uint32
    {
        kMsgChildLinked = 0xC7CDE93Eu,
        kMsgChildUnlinked = 0x4952177Cu,
    };
    // A link point as callers name it: {kind byte, 16-bit value}.
    struct LinkPoint
    {
        uint8 m_kind;
        int16 m_value;
    };

    HierarchyComponent();

    // Hangs the owner on `parent`, its link point snapped onto the parent's.
    // False (reported) for the owner itself, a parent without a hierarchy
    // component or a parent below the owner; an owner that already has a
    // parent leaves it first (reported).
    bool AttachToParent(Instance* parent, uint8 parentLinkKind, int16 parentMarker, uint8 childLinkKind,
                        int16 childMarker);
    // The same, keeping the child where it is relative to the parent.
    bool DynamicLinkToParent(Instance* parent, uint8 parentLinkKind, int16 parentMarker, uint8 childLinkKind,
                             int16 childMarker);
    // A new collision marker on the parent's `segment` where the owner is now,
    // and the owner attached to it.
    bool LinkAttach(Instance* parent, int32 segment, uint8 childLinkKind, int16 childMarker);
    bool AttachToParentByPoint(Instance* parent, const LinkPoint& parentPoint, const LinkPoint* childPoint,
                              bool allowSegments);
    bool DynamicLinkToParentByPoint(Instance* parent, const LinkPoint& parentPoint, const LinkPoint* childPoint,
                                   bool allowSegments);
    // Leaves the parent (nothing when there is none).
    void UnlinkFromParent();
    void Detach() { UnlinkFromParent(); }

    // Moves `count` matrices of the child so that its link point lies on the
    // parent's (nothing when they agree within the tolerances). False when a
    // link point is missing (reported; the matrices stay).
    bool ComputeLinkTransform(Instance* child, Matrix* matrices, uint32 count);
    // The parent's link matrix, the dynamic offset applied.
    bool GetParentLinkMatrix(Matrix& out);
    Instance* FindChildByMarker(uint8 linkKind, int16 marker) const;
    static bool IsInSameHierarchy(const Instance* a, const Instance* b);
    // The owner's stream component re-evaluates its keep flag.
    void RefreshStreamFlag();
    // The link kind and marker of a link point.
    static void ResolveLinkPoint(const LinkPoint& point, bool allowSegments, uint8& kind, int16& marker);

    Instance* GetParent() const { return m_parent.GetInstance(); }
    Instance* GetFirstChild() const { return m_firstChild.GetInstance(); }
    Instance* GetNextSibling() const { return m_nextSibling.GetInstance(); }

    // The links first: the per-frame pass reads them for every instance.
    Instance* m_owner;
    InstanceHandle m_parent;
    InstanceHandle m_firstChild;
    InstanceHandle m_nextSibling;
    int16 m_parentMarker; // -1: none
    int16 m_childMarker;
    uint8 m_parentLinkKind;
    uint8 m_childLinkKind;
    uint8 m_linkFlags;
    uint32 m_attachedIntroId; // intro unique id of the parent at attachment
    Matrix m_attachMatrix;
    Matrix m_linkOffset;

private:
    bool Link(Instance* parent, uint8 parentLinkKind, int16 parentMarker, uint8 childLinkKind, int16 childMarker,
              bool dynamic);
    bool ReadLinkPoint(const Instance* instance, uint8 kind, int16 marker, const Matrix* matrices, uint32 count,
                       Matrix& out) const;
    void FinishLink(Instance* parent);
};
} // namespace kiv
