#pragma once
// The input module's memory tags, registered on first use.

#include "kivSys/Types.h"

namespace kiv
{
uint32 InputSystemMemTag();   // "kivInput/Input System"
uint32 InputDevicesMemTag();  // "kivInput/Devices"
uint32 PadShockMemTag();      // "kivInput/PadShock"
} // namespace kiv
