#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceMarkers.h"

#include "kivMath/Euler.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

using namespace kiv;

namespace
{
uint32 UberAnchorTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/UberObjectComposite.h");
    return s_tag;
}
} // namespace

UberObjectSection::ModelMarkerAnchor::ModelMarkerAnchor(uint32 introUniqueId, int32 section, int32 marker)
    : m_introUniqueId(introUniqueId), m_instance(nullptr), m_serial(0), m_section(section), m_marker(marker)
{
    m_instance = InstanceManager::Get().FindByIntroUniqueID(introUniqueId);
    m_serial = m_instance ? uint32(m_instance->birthSerial) : 0;
}

IAnchor* UberObjectSection::ModelMarkerAnchor::Clone() const
{
    return KIV_NEW(ModelMarkerAnchor, UberAnchorTag(), *this);
}

Instance* UberObjectSection::ModelMarkerAnchor::ResolveSection() const
{
    Instance* main = m_instance && uint32(m_instance->birthSerial) == m_serial
                         ? m_instance
                         : InstanceManager::Get().FindByIntroUniqueID(m_introUniqueId);
    if (!main)
        return nullptr;
    const UberObjectComposite* composite = UberObjectComposite::GetComposite(main);
    KIV_ASSERT_MSG(composite, "composite");
    if (!composite || m_section < 0 || m_section >= composite->GetNumSections())
        return nullptr;
    return composite->GetPart(m_section);
}

Matrix UberObjectSection::ModelMarkerAnchor::Frame() const
{
    Matrix frame;
    const Instance* section = ResolveSection();
    if (section && !InstanceMarkers::FindMarker(section, m_marker, frame, false))
        frame = Matrix();
    return frame;
}

void UberObjectSection::ModelMarkerAnchor::GetPosition(Vector3& out) const
{
    out = Frame().GetTranslation();
}

void UberObjectSection::ModelMarkerAnchor::GetRotation(Vector3& out) const
{
    MatrixToEuler(out, Frame());
}

uint16 UberObjectSection::ModelMarkerAnchor::GetUnitID() const
{
    return Anchors::UnitOf(ResolveSection());
}

bool UberObjectSection::ModelMarkerAnchor::LinkAttach(Instance* instance) const
{
    KIV_UNUSED(instance);
    return Anchors::Warn("LinkAttach failed - cannot link attach to a model marker");
}

bool UberObjectSection::ModelMarkerAnchor::WarpAttach(Instance* instance) const
{
    Instance* section = ResolveSection();
    if (!Anchors::CanAttach(instance, section, "WarpAttach"))
        return false;
    HierarchyComponent* hc = instance->GetHierarchyComponent();
    return hc && hc->AttachToParent(section, HierarchyComponent::kLinkMarker, int16(m_marker),
                                    HierarchyComponent::kLinkSegment, 0);
}
