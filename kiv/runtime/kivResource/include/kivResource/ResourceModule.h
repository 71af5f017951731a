#pragma once
// The resource module's memory tag and the options of its DRM parser. The
// options are registered before main (and built on first use, so other static
// initialisers may read them).

#include "kivSys/Option.h"

namespace kiv
{
// The memory tag "kivResource/Resolve" (registered on first use).
uint32 GetResolveMemTag();

namespace ResourceOptions
{
// "kivResource/Resolve SuperSkip" ("SuperSkip", on): seek instead of read past
// large skippable resources in a DRM.
Option<bool>& SuperSkip();
// "kivResource/Emulated DRM loads" ("EmulatedDRMLoads", off): stall a DRM load
// as if the file had its projected size.
Option<bool>& EmulatedDRMLoads();
// "kivResource/Emulated reading speed" ("EmulatedReadSpeed", 4194304): bytes
// per second shown with the emulation; the stall itself uses 4 MiB/s.
Option<int>& EmulatedReadSpeed();
} // namespace ResourceOptions
} // namespace kiv
