#include "kivObjects/HierarchyComponent.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/StreamComponent.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivMath/Euler.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
[[maybe_unused]] const char* NameOf(const Instance* instance)
{
    return instance ? instance->GetName() : "";
}

// The stream component's keep flag.
const uint32 kStreamKeep = 0x2;

bool RowsAgree(const Matrix& a, const Matrix& b)
{
    for (int r = 0; r < 4; ++r)
    {
        const Vector3 d = a.GetRow(r) - b.GetRow(r);
        const float sq = d.LengthSq4();
        if (sq > (r < 3 ? 5e-7f : 1e-4f))
            return false;
    }
    return true;
}

// Child, parent and the instances above the parent: is `instance` among them?
bool IsAncestorOrSelf(const Instance* instance, const Instance* of)
{
    uint32 guard = 0;
    for (const Instance* up = of; up && guard < kMaxInstances; ++guard)
    {
        if (up == instance)
            return true;
        const HierarchyComponent* hc = up->GetHierarchyComponent();
        up = hc ? hc->GetParent() : nullptr;
    }
    return false;
}
} // namespace

HierarchyComponent::HierarchyComponent()
    : m_owner(nullptr), m_parentMarker(-1), m_childMarker(-1), m_parentLinkKind(0), m_childLinkKind(0), m_linkFlags(0),
      m_attachedIntroId(0), m_attachMatrix(), m_linkOffset()
{
}

bool HierarchyComponent::Link(Instance* parent, uint8 parentLinkKind, int16 parentMarker, uint8 childLinkKind,
                              int16 childMarker, bool dynamic)
{
    if (parent == m_owner)
    {
        if (dynamic)
            KIV_ASSERTF(false, "DynamicLinkToParent object %s attempting to link to itself!\n", NameOf(m_owner));
        else
            KIV_ASSERTF(false, "%s is told to attach to itself. You can't do that", NameOf(m_owner));
        return false;
    }
    KIV_ASSERT_MSG(parent, "parent");
    KIV_ASSERT_MSG(m_owner, "m_instance");
    if (!parent || !m_owner)
        return false;
    if ([[maybe_unused]] Instance* current = GetParent())
    {
        if (dynamic)
            KIV_ASSERTF(false, "DynamicLinkToParent object %s already linked to parent %s, not ready to accept new parent %s\n",
                        NameOf(m_owner), NameOf(current), NameOf(parent));
        else
            KIV_ASSERTF(false,
                        "%s tries to attach to %s's marker %d, but it is already attached to %s.  Fix by unlinking "
                        "existing parent first.",
                        NameOf(m_owner), NameOf(parent), int(parentMarker), NameOf(current));
    }
    if (parent == GetFirstChild())
    {
        KIV_ASSERTF(false, "%s tries to attach to %s, but %s is already the child of %s. Fix by calling WarpDetach first.",
                    NameOf(m_owner), NameOf(parent), NameOf(parent), NameOf(m_owner));
        return false;
    }
    // Deeper cycles are refused as well: the owner must not be above the parent.
    if (IsAncestorOrSelf(m_owner, parent))
        return false;
    HierarchyComponent* phc = parent->GetHierarchyComponent();
    if (!phc)
    {
        KIV_ASSERTF(false, "%s has no HierarchyComponent?!?", NameOf(parent));
        return false;
    }
    // An instance stays in exactly one child list: it leaves its old parent first.
    if (GetParent())
        UnlinkFromParent();
    m_nextSibling = phc->m_firstChild;
    phc->m_firstChild = m_owner->GetHandle();
    m_parent = parent->GetHandle();
    m_parentLinkKind = parentLinkKind;
    m_parentMarker = parentMarker;
    m_childLinkKind = childLinkKind;
    m_childMarker = childMarker;
    m_attachedIntroId = parent->introUniqueID;
    return true;
}

void HierarchyComponent::FinishLink(Instance* parent)
{
    if (m_childMarker != -1)
        Instance::Post(parent, kMsgChildLinked, m_owner->GetHandle().m_index);
    const StreamComponent* parentStream = parent->GetStreamComponent();
    StreamComponent* childStream = m_owner->GetStreamComponent();
    if (childStream && parentStream && !(parentStream->m_flags & kStreamKeep))
        childStream->m_flags &= ~kStreamKeep;
    if (TransformComponent* tc = m_owner->GetTransformComponent())
        tc->m_flags |= TransformComponent::kRebuildRequested;
    TransformComponent* ptc = parent->GetTransformComponent();
    KIV_ASSERT_MSG(ptc, "pParentTransform");
    if (ptc)
        ptc->m_flags |= TransformComponent::kRebuildRequested;
}

namespace
{
// What attaching does to the child: its motion stops, its scale is taken
// relative to its x, and it moves into the parent's unit.
void TakeOverChild(Instance* child, Instance* parent)
{
    CollideComponent* cc = child->GetCollideComponent();
    KIV_ASSERT_MSG(cc, "pCollide");
    if (cc)
        cc->m_motion[0] = cc->m_motion[1] = 0.0f;
    TransformComponent* tc = child->GetTransformComponent();
    KIV_ASSERT_MSG(tc, "pTransform");
    if (tc && tc->m_scale.x != 0.0f)
    {
        const float sx = tc->m_scale.x;
        tc->m_scale = Vector3(1.0f, tc->m_scale.y / sx, tc->m_scale.z / sx, tc->m_scale.w / sx);
    }
    StreamComponent* stream = child->GetStreamComponent();
    const StreamComponent* parentStream = parent->GetStreamComponent();
    KIV_ASSERT_MSG(stream, "pStream");
    KIV_ASSERT_MSG(parentStream, "pParentStream");
    if (stream && parentStream && stream->m_currentUnit != parentStream->m_currentUnit)
    {
        stream->m_previousUnit = stream->m_currentUnit;
        stream->m_currentUnit = parentStream->m_currentUnit;
    }
}
} // namespace

bool HierarchyComponent::AttachToParent(Instance* parent, uint8 parentLinkKind, int16 parentMarker,
                                        uint8 childLinkKind, int16 childMarker)
{
    if (!Link(parent, parentLinkKind, parentMarker, childLinkKind, childMarker, false))
        return false;
    TakeOverChild(m_owner, parent);
    m_linkFlags = 0;
    FinishLink(parent);
    return true;
}

bool HierarchyComponent::DynamicLinkToParent(Instance* parent, uint8 parentLinkKind, int16 parentMarker,
                                             uint8 childLinkKind, int16 childMarker)
{
    if (!Link(parent, parentLinkKind, parentMarker, childLinkKind, childMarker, true))
        return false;
    // Objects flagged 0x8 keep their motion and unit.
    if (!(objdata::Flags1Of(m_owner->object) & 0x8u))
        TakeOverChild(m_owner, parent);
    m_linkFlags = kLinkDynamic;
    Matrix child, link;
    const TransformComponent* tc = m_owner->GetTransformComponent();
    const Matrix* pool = tc && tc->HasMatrices() ? tc->GetCurrentPool() : nullptr;
    if (childMarker == -1 || !ReadLinkPoint(m_owner, childLinkKind, childMarker, pool, pool ? tc->GetMatrixCount() : 0,
                                            child))
        KIV_ASSERTF(false, "ERROR: %s cannot link to parent %s", NameOf(m_owner), NameOf(parent));
    else if (parentMarker == -1)
        KIV_ASSERTF(false, "ERROR: %s cannot link to parent %s", NameOf(m_owner), NameOf(parent));
    else if (!ReadLinkPoint(parent, parentLinkKind, parentMarker, nullptr, 0, link))
        KIV_ASSERTF(false, "ERROR: %s cannot link to marker %d on parent %s", NameOf(m_owner), int(parentMarker),
                    NameOf(parent));
    else
    {
        Matrix inverse;
        MatrixInverse(inverse, link);
        MatrixMultiply(m_linkOffset, inverse, child);
    }
    FinishLink(parent);
    return true;
}

bool HierarchyComponent::LinkAttach(Instance* parent, int32 segment, uint8 childLinkKind, int16 childMarker)
{
    Matrix s;
    if (!parent || !InstanceMarkers::GetSegmentMatrix(parent, segment, s))
        return false;
    Matrix r;
    s.Transpose3x3(r);
    const Vector3 offset = m_owner->position - s.GetTranslation();
    const Vector3 local = r.TransformVector(offset);
    Matrix first;
    if (!InstanceMarkers::GetSegmentMatrix(m_owner, 0, first))
        first = Matrix();
    MatrixMultiply3x3(m_attachMatrix, r, first);
    Vector3 euler;
    G2EulerFromMatrix(euler, m_attachMatrix, 21);
    const int32 marker = InstanceMarkers::AddMarker(parent, segment, Vector3(local.x, local.y, local.z, 0.0f),
                                                    Vector3(euler.x, euler.y, euler.z, 0.0f));
    if (marker == 0)
        return false;
    return AttachToParent(parent, kLinkMarker, int16(marker), childLinkKind, childMarker);
}

void HierarchyComponent::ResolveLinkPoint(const LinkPoint& point, bool allowSegments, uint8& kind, int16& marker)
{
    if (point.m_kind == 1)
    {
        kind = kLinkSegment;
        marker = point.m_value;
    }
    else if (point.m_kind == 2)
    {
        kind = kLinkModelMarker;
        marker = point.m_value;
    }
    else if (allowSegments)
    {
        kind = point.m_value >= 0 ? uint8(kLinkSegment) : uint8(kLinkMarker);
        marker = point.m_value >= 0 ? point.m_value : int16(-point.m_value);
    }
    else
    {
        kind = kLinkMarker;
        marker = point.m_value < 0 ? int16(-point.m_value) : point.m_value;
    }
}

bool HierarchyComponent::AttachToParentByPoint(Instance* parent, const LinkPoint& parentPoint, const LinkPoint* childPoint,
                                              bool allowSegments)
{
    uint8 pk, ck = 0;
    int16 pm, cm = 0;
    ResolveLinkPoint(parentPoint, allowSegments, pk, pm);
    if (childPoint)
        ResolveLinkPoint(*childPoint, allowSegments, ck, cm);
    return AttachToParent(parent, pk, pm, ck, cm);
}

bool HierarchyComponent::DynamicLinkToParentByPoint(Instance* parent, const LinkPoint& parentPoint,
                                                   const LinkPoint* childPoint, bool allowSegments)
{
    uint8 pk, ck = 0;
    int16 pm, cm = 0;
    ResolveLinkPoint(parentPoint, allowSegments, pk, pm);
    if (childPoint)
        ResolveLinkPoint(*childPoint, allowSegments, ck, cm);
    return DynamicLinkToParent(parent, pk, pm, ck, cm);
}

void HierarchyComponent::UnlinkFromParent()
{
    const ObjectComponent* oc = m_owner ? m_owner->GetObjectComponent() : nullptr;
    if (oc && (oc->m_flags & ObjectComponent::kMiniInstance))
    {
        m_parent = InstanceHandle();
        m_parentMarker = m_childMarker = -1;
        return;
    }
    Instance* parent = m_parent.GetInstance();
    HierarchyComponent* phc = parent ? parent->GetHierarchyComponent() : nullptr;
    const InstanceHandle self = m_owner ? m_owner->GetHandle() : InstanceHandle();
    if (phc)
    {
        bool found = false;
        if (phc->m_firstChild == self)
        {
            phc->m_firstChild = m_nextSibling;
            found = true;
        }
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
                    found = true;
                    break;
                }
                c = chc->GetNextSibling();
            }
        }
        if (!found)
            KIV_ASSERTF(false, "ERROR: %s cannot unlink from parent %s, not currently in its hierarchy!",
                        NameOf(m_owner), NameOf(parent));
        Instance::Post(parent, kMsgChildUnlinked, self.m_index);
    }
    m_nextSibling = InstanceHandle();
    m_parent = InstanceHandle();
    m_parentMarker = m_childMarker = -1;
    RefreshStreamFlag();
}

void HierarchyComponent::RefreshStreamFlag()
{
    StreamComponent* stream = m_owner ? m_owner->GetStreamComponent() : nullptr;
    if (!stream)
        return;
    // Kept when it does not follow the current unit and its object asks for it.
    if (!(stream->m_flags & 0x1u) && (objdata::Flags1Of(m_owner->object) & 0x2000000u))
        stream->m_flags |= kStreamKeep;
    else
        stream->m_flags &= ~kStreamKeep;
}

bool HierarchyComponent::ReadLinkPoint(const Instance* instance, uint8 kind, int16 marker, const Matrix* matrices,
                                       uint32 count, Matrix& out) const
{
    switch (kind)
    {
    case kLinkSegment:
        if (matrices)
        {
            if (marker < 0 || uint32(marker) >= count)
                return false;
            out = matrices[marker];
            return true;
        }
        return InstanceMarkers::GetSegmentMatrix(instance, marker, out);
    case kLinkMarker:
        return InstanceMarkers::FindMarker(instance, marker, out, false);
    case kLinkModelMarker:
        return InstanceMarkers::FindMarkerByIndex(instance, marker, out);
    default:
        KIV_ASSERT_MSG(false, "false");
        return false;
    }
}

bool HierarchyComponent::GetParentLinkMatrix(Matrix& out)
{
    Instance* parent = GetParent();
    if (!parent || m_parentMarker == -1)
    {
        KIV_ASSERTF(false, "ERROR: %s cannot link to parent %s", NameOf(m_owner), NameOf(parent));
        return false;
    }
    Matrix p;
    if (!ReadLinkPoint(parent, m_parentLinkKind, m_parentMarker, nullptr, 0, p))
    {
        KIV_ASSERTF(false, "ERROR: %s cannot link to marker %d on parent %s", NameOf(m_owner), int(m_parentMarker),
                    NameOf(parent));
        return false;
    }
    if (m_linkFlags & kLinkDynamic)
        MatrixMultiply(out, p, m_linkOffset);
    else
        out = p;
    return true;
}

bool HierarchyComponent::ComputeLinkTransform(Instance* child, Matrix* matrices, uint32 count)
{
    Matrix c;
    if (m_childMarker == -1 || !ReadLinkPoint(child, m_childLinkKind, m_childMarker, matrices, count, c))
    {
        KIV_ASSERTF(false, "ERROR: %s cannot link to parent %s", NameOf(child), NameOf(GetParent()));
        return false;
    }
    Matrix p;
    if (!GetParentLinkMatrix(p))
        return false;
    if (m_linkFlags & (kDropRotationX | kDropRotationY | kDropRotationZ))
    {
        Vector3 euler;
        MatrixToEuler(euler, p);
        if (m_linkFlags & kDropRotationX)
            euler.x = 0.0f;
        if (m_linkFlags & kDropRotationY)
            euler.y = 0.0f;
        if (m_linkFlags & kDropRotationZ)
            euler.z = 0.0f;
        const Vector3 t = p.GetTranslation();
        p.BuildRotationXYZ(Vector3(euler.x, euler.y, euler.z, 0.0f));
        p.SetTranslation(t);
    }
    if (RowsAgree(c, p))
        return true;
    Matrix inverse, t;
    MatrixInverse(inverse, c);
    MatrixMultiply(t, p, inverse);
    for (uint32 i = 0; i < count; ++i)
        MatrixMultiply(matrices[i], t, Matrix(matrices[i]));
    return true;
}

Instance* HierarchyComponent::FindChildByMarker(uint8 linkKind, int16 marker) const
{
    uint32 guard = 0;
    for (Instance* c = GetFirstChild(); c && guard < kMaxInstances; ++guard)
    {
        const HierarchyComponent* chc = c->GetHierarchyComponent();
        if (!chc)
            break;
        if (chc->m_parentLinkKind == linkKind && chc->m_parentMarker == marker)
            return c;
        c = chc->GetNextSibling();
    }
    return nullptr;
}

bool HierarchyComponent::IsInSameHierarchy(const Instance* a, const Instance* b)
{
    if (!a || !b || a == b)
        return false;
    const Instance* roots[2] = {a, b};
    for (const Instance*& r : roots)
    {
        uint32 guard = 0;
        while (guard++ < kMaxInstances)
        {
            const HierarchyComponent* hc = r->GetHierarchyComponent();
            const Instance* up = hc ? hc->GetParent() : nullptr;
            if (!up)
                break;
            r = up;
        }
    }
    return roots[0] == roots[1];
}
} // namespace kiv
