#include "kivWorld/MarkerAnchor.h"

#include "kivWorld/IntroManager.h"

#include "kivObjects/Intro.h"
#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
uint32 MarkerAnchorTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/MarkerAnchor.h");
    return s_tag;
}
} // namespace

IAnchor* MarkerAnchor::Clone() const
{
    return KIV_NEW(MarkerAnchor, MarkerAnchorTag(), *this);
}

void MarkerAnchor::GetPosition(Vector3& out) const
{
    const Intro* intro = IntroManager::FindIntro(m_introUniqueId, nullptr);
    out = intro ? Vector3(intro->position[0], intro->position[1], intro->position[2], intro->position[3]) : Vector3();
}

void MarkerAnchor::GetRotation(Vector3& out) const
{
    const Intro* intro = IntroManager::FindIntro(m_introUniqueId, nullptr);
    out = intro ? Vector3(intro->rotation[0], intro->rotation[1], intro->rotation[2], intro->rotation[3]) : Vector3();
}

uint16 MarkerAnchor::GetUnitID() const
{
    int32 unitId = 0;
    IntroManager::FindIntro(m_introUniqueId, &unitId);
    return uint16(unitId);
}

bool MarkerAnchor::LinkAttach(Instance* instance) const
{
    KIV_UNUSED(instance);
    return false;
}

bool MarkerAnchor::WarpAttach(Instance* instance) const
{
    KIV_UNUSED(instance);
    return false;
}
} // namespace kiv
