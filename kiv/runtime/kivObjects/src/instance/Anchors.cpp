#include "kivObjects/Anchor.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/StreamComponent.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"
#include "kivMath/Euler.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"

#include <cstdint>
#include <cstdio>

namespace kiv
{
namespace
{
TraceLog s_warningLog("Warning", &g_defaultLog, TraceLog::kOn);

uint32 AnchorTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/Anchor.h");
    return s_tag;
}

bool HasPool(const Instance* instance)
{
    const TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
    return tc && tc->HasMatrices();
}

void EulerOf(const Matrix& m, Vector3& out)
{
    MatrixToEuler(out, m);
}
} // namespace

bool Anchors::Warn(const char* text)
{
    TraceLogPrintf(s_warningLog.GetIndex(), "%s\n", text);
    return false;
}

uint16 Anchors::UnitOf(const Instance* instance)
{
    const StreamComponent* sc = instance ? instance->GetStreamComponent() : nullptr;
    return sc ? uint16(sc->m_currentUnit) : 0;
}

bool Anchors::CanAttach(const Instance* child, const Instance* parent, const char* what)
{
    char text[96];
    if (!parent || !HasPool(child) || !HasPool(parent))
    {
        std::snprintf(text, sizeof(text), "%s failed - one or both matrices of the two instances are NULL", what);
        return Warn(text);
    }
    const ObjectComponent* oc = child->GetObjectComponent();
    if (oc && (oc->m_flags & ObjectComponent::kMiniInstance))
    {
        std::snprintf(text, sizeof(text), "MiniInstances are not supported by %s", what);
        return Warn(text);
    }
    return true;
}

// Atoms.

Instance* AtomAnchor::ResolveAtom(Instance* owner, int32 index)
{
    if (!owner || index < 0)
        return nullptr;
    const uint64 count = Instance::Query(owner, kQueryAtomCount);
    if (uint64(index) >= count)
        return nullptr;
    Instance* const* atoms = reinterpret_cast<Instance* const*>(uintptr_t(Instance::Query(owner, kQueryAtoms)));
    return atoms ? atoms[index] : nullptr;
}

IAnchor* AtomAnchor::Clone() const
{
    return KIV_NEW(AtomAnchor, AnchorTag(), *this);
}

void AtomAnchor::GetPosition(Vector3& out) const
{
    out = Vector3();
    const Instance* atom = ResolveAtom(m_owner, m_atom);
    if (!atom)
        return;
    Matrix m;
    if (m_marker == -1)
        out = atom->position;
    else if (InstanceMarkers::FindMarker(atom, m_marker, m, false))
        out = m.GetTranslation();
}

void AtomAnchor::GetRotation(Vector3& out) const
{
    out = Vector3();
    const Instance* atom = ResolveAtom(m_owner, m_atom);
    if (!atom)
        return;
    Matrix m;
    if (m_marker == -1)
        out = atom->rotation;
    else if (InstanceMarkers::FindMarker(atom, m_marker, m, false))
        EulerOf(m, out);
}

uint16 AtomAnchor::GetUnitID() const
{
    const Instance* atom = ResolveAtom(m_owner, m_atom);
    return atom ? Anchors::UnitOf(atom->parent) : 0;
}

bool AtomAnchor::LinkAttach(Instance* instance) const
{
    KIV_UNUSED(instance);
    return Anchors::Warn("MiniInstances are not supported by LinkAttach");
}

bool AtomAnchor::WarpAttach(Instance* instance) const
{
    Instance* atom = ResolveAtom(m_owner, m_atom);
    if (!Anchors::CanAttach(instance, atom, "WarpAttach"))
        return false;
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    if (!hc)
        return false;
    if (m_marker == -1)
        return hc->AttachToParent(atom, HierarchyComponent::kLinkSegment, 0, HierarchyComponent::kLinkSegment, 0);
    return hc->AttachToParent(atom, HierarchyComponent::kLinkMarker, int16(m_marker), HierarchyComponent::kLinkSegment,
                              0);
}

// Base instances.

BaseInstanceAnchor::BaseInstanceAnchor(uint32 introUniqueId)
    : m_introUniqueId(introUniqueId), m_instance(nullptr), m_birthSerial(0)
{
    m_instance = InstanceManager::Get().FindByIntroUniqueID(introUniqueId);
    m_birthSerial = m_instance ? m_instance->birthSerial : 0;
}

Instance* BaseInstanceAnchor::Resolve() const
{
    if (m_instance && m_instance->birthSerial == m_birthSerial)
        return m_instance;
    return InstanceManager::Get().FindByIntroUniqueID(m_introUniqueId);
}

IAnchor* BaseInstanceAnchor::Clone() const
{
    return KIV_NEW(BaseInstanceAnchor, AnchorTag(), *this);
}

void BaseInstanceAnchor::GetPosition(Vector3& out) const
{
    const Instance* i = Resolve();
    out = i ? i->position : Vector3();
}

void BaseInstanceAnchor::GetRotation(Vector3& out) const
{
    const Instance* i = Resolve();
    out = i ? i->rotation : Vector3();
}

uint16 BaseInstanceAnchor::GetUnitID() const
{
    return Anchors::UnitOf(Resolve());
}

bool BaseInstanceAnchor::LinkAttach(Instance* instance) const
{
    Instance* parent = Resolve();
    if (!Anchors::CanAttach(instance, parent, "LinkAttach"))
        return false;
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    return hc && hc->LinkAttach(parent, 0, HierarchyComponent::kLinkSegment, 0);
}

bool BaseInstanceAnchor::WarpAttach(Instance* instance) const
{
    Instance* parent = Resolve();
    if (!Anchors::CanAttach(instance, parent, "WarpAttach"))
        return false;
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    const CollideComponent* cc = instance->GetCollideComponent();
    const uint8 kind = cc && cc->m_modelTable ? uint8(HierarchyComponent::kLinkMarker)
                                              : uint8(HierarchyComponent::kLinkSegment);
    return hc && hc->AttachToParent(parent, kind, 0, HierarchyComponent::kLinkSegment, 0);
}

// Bones.

namespace
{
bool BoneMatrix(uint32 id, int32 bone, Matrix& out)
{
    const Instance* i = InstanceManager::Get().FindByIntroUniqueID(id);
    const TransformComponent* tc = i ? i->GetTransformComponent() : nullptr;
    if (!tc || !tc->HasMatrices() || bone < 0 || uint32(bone) >= tc->GetMatrixCount())
        return false;
    out = tc->GetCurrentPool()[bone];
    return true;
}
} // namespace

IAnchor* BaseInstanceBoneAnchor::Clone() const
{
    return KIV_NEW(BaseInstanceBoneAnchor, AnchorTag(), *this);
}

void BaseInstanceBoneAnchor::GetPosition(Vector3& out) const
{
    Matrix m;
    out = BoneMatrix(m_introUniqueId, m_bone, m) ? m.GetTranslation() : Vector3();
}

void BaseInstanceBoneAnchor::GetRotation(Vector3& out) const
{
    Matrix m;
    if (BoneMatrix(m_introUniqueId, m_bone, m))
        EulerOf(m, out);
    else
        out = Vector3();
}

uint16 BaseInstanceBoneAnchor::GetUnitID() const
{
    return Anchors::UnitOf(InstanceManager::Get().FindByIntroUniqueID(m_introUniqueId));
}

bool BaseInstanceBoneAnchor::LinkAttach(Instance* instance) const
{
    Instance* parent = InstanceManager::Get().FindByIntroUniqueID(m_introUniqueId);
    if (!Anchors::CanAttach(instance, parent, "LinkAttach"))
        return false;
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    return hc && hc->LinkAttach(parent, m_bone, HierarchyComponent::kLinkSegment, 0);
}

bool BaseInstanceBoneAnchor::WarpAttach(Instance* instance) const
{
    Instance* parent = InstanceManager::Get().FindByIntroUniqueID(m_introUniqueId);
    if (!Anchors::CanAttach(instance, parent, "WarpAttach"))
        return false;
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    return hc && hc->AttachToParent(parent, HierarchyComponent::kLinkSegment, int16(m_bone),
                                    HierarchyComponent::kLinkSegment, 0);
}

// Centres of mass.

IAnchor* CenterOfMassAnchor::Clone() const
{
    return KIV_NEW(CenterOfMassAnchor, AnchorTag(), *this);
}

void CenterOfMassAnchor::GetPosition(Vector3& out) const
{
    out = Vector3();
    const Instance* atom = AtomAnchor::ResolveAtom(m_owner, m_atom);
    RigidbodyComponent* body = atom ? RigidbodyComponentManager::GetComponent(atom) : nullptr;
    if (body)
        out = body->GetBody()->m_position;
}

void CenterOfMassAnchor::GetRotation(Vector3& out) const
{
    const Instance* atom = AtomAnchor::ResolveAtom(m_owner, m_atom);
    out = atom ? atom->rotation : Vector3();
}

uint16 CenterOfMassAnchor::GetUnitID() const
{
    const Instance* atom = AtomAnchor::ResolveAtom(m_owner, m_atom);
    return atom ? Anchors::UnitOf(atom->parent) : 0;
}

bool CenterOfMassAnchor::LinkAttach(Instance* instance) const
{
    KIV_UNUSED(instance);
    return Anchors::Warn("MiniInstances are not supported by LinkAttach");
}

bool CenterOfMassAnchor::WarpAttach(Instance* instance) const
{
    KIV_UNUSED(instance);
    return Anchors::Warn("MiniInstances are not supported by WarpAttach");
}

Vector3 GetInstanceSightPoint(Instance* instance)
{
    if (!instance)
        return Vector3();
    const Matrix* m = reinterpret_cast<const Matrix*>(uintptr_t(Instance::Query(instance, 11)));
    return m ? m->GetTranslation() : instance->position;
}

bool IsInstanceKnown(uint32 introUniqueId)
{
    if (InstanceManager::Get().FindByIntroUniqueID(introUniqueId))
        return true;
    SaveInfo* info = SaveInfo::GetWorking();
    return info && (info->FindInstanceBlock(introUniqueId) || info->IsDead(introUniqueId));
}
} // namespace kiv
