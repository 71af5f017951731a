#include "kivWorld/ModelMarkerAnchor.h"

#include "kivMath/Euler.h"
#include "kivMath/Matrix.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
uint32 ModelMarkerAnchorTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/ModelMarkerAnchor.h");
    return s_tag;
}
} // namespace

ModelMarkerAnchor::ModelMarkerAnchor(uint32 introUniqueId, int32 marker)
    : m_introUniqueId(introUniqueId), m_instance(nullptr), m_cachedUniqueId(0), m_marker(marker)
{
    m_instance = InstanceManager::Get().FindByIntroUniqueID(introUniqueId);
    m_cachedUniqueId = m_instance ? m_instance->introUniqueID : 0;
}

ModelMarkerAnchor::ModelMarkerAnchor(const ModelMarkerAnchor& other)
    : IAnchor(), m_introUniqueId(other.m_introUniqueId), m_instance(other.m_instance),
      m_cachedUniqueId(other.m_cachedUniqueId), m_marker(other.m_marker)
{
}

IAnchor* ModelMarkerAnchor::Clone() const
{
    return KIV_NEW(ModelMarkerAnchor, ModelMarkerAnchorTag(), *this);
}

Instance* ModelMarkerAnchor::Resolve() const
{
    // Instance records are reused: the cached one counts only while it still
    // carries the id it had when it was cached.
    if (m_instance && m_instance->introUniqueID == m_cachedUniqueId && m_cachedUniqueId == m_introUniqueId)
        return m_instance;
    return InstanceManager::Get().FindByIntroUniqueID(m_introUniqueId);
}

Matrix ModelMarkerAnchor::Frame() const
{
    Matrix frame;
    const Instance* instance = Resolve();
    if (instance && !InstanceMarkers::FindMarker(instance, m_marker, frame, false))
        frame = Matrix();
    return frame;
}

void ModelMarkerAnchor::GetPosition(Vector3& out) const
{
    out = Frame().GetTranslation();
}

void ModelMarkerAnchor::GetRotation(Vector3& out) const
{
    MatrixToEuler(out, Frame());
}

uint16 ModelMarkerAnchor::GetUnitID() const
{
    return Anchors::UnitOf(Resolve());
}

bool ModelMarkerAnchor::LinkAttach(Instance* instance) const
{
    KIV_UNUSED(instance);
    return Anchors::Warn("LinkAttach failed - cannot link attach to a model marker");
}

bool ModelMarkerAnchor::WarpAttach(Instance* instance) const
{
    Instance* parent = Resolve();
    if (!Anchors::CanAttach(instance, parent, "WarpAttach"))
        return false;
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    return hc && hc->AttachToParent(parent, HierarchyComponent::kLinkMarker, int16(m_marker),
                                    HierarchyComponent::kLinkSegment, 0);
}
} // namespace kiv
