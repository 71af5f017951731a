#include "InputMemTags.h"

#include "kivSys/Alloc.h"

namespace kiv
{
uint32 InputSystemMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivInput/Input System");
    return s_tag;
}

uint32 InputDevicesMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivInput/Devices");
    return s_tag;
}

uint32 PadShockMemTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivInput/PadShock");
    return s_tag;
}

namespace
{
// Registered at start-up like the other modules' tags.
const bool s_inputTagsRegistered = (InputSystemMemTag(), InputDevicesMemTag(), PadShockMemTag(), true);
} // namespace
} // namespace kiv
