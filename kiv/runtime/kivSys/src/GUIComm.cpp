// The registered tool link. One pointer: the link is registered and removed
// by the development tools' start-up and shut-down on the main thread.

#include "kivSys/GUIComm.h"

namespace kiv
{
namespace
{
GUIComm* s_pLink;
} // namespace

GUIComm* GUIComm::Get()
{
    return s_pLink;
}

void GUIComm::SetInstance(GUIComm* link)
{
    s_pLink = link;
}

GUIComm* GUIComm::GetConnected()
{
    return (s_pLink && s_pLink->IsConnected()) ? s_pLink : nullptr;
}
} // namespace kiv
