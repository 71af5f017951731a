#pragma once
// The stream layer manager's options (registered before main by
// StreamLayerDebug.cpp, in their order of declaration) and the debug
// display's hooks into the set verification.

#include "kivSys/Option.h"

namespace kiv
{
struct StreamUnit;

namespace streamlayer
{
Option<bool>& AllocateReservedRamOption();          // "Streaming/Allocate StreamLayer Reserved Ram" (true)
Option<bool>& StrictSetVerification();              // "Streaming/Strict StreamLayer Set Verification" (true)
Option<bool>& SetAssertOption();                    // "Streaming/StreamLayer Set Assert"
Option<const char*>& LayerNameToActivate();         // "Streaming/StreamLayer name to activate"
Option<const char*>& LayerNameToDeactivate();       // "Streaming/StreamLayer name to deactivate"
Option<bool>& LogStreamLayerTiming();               // "Streaming/Log StreamLayer Timing"
Option<int>& DisplayFilter();                       // "Streaming/StreamLayer display filter" (3)
Option<bool>& ShowStreamLayerState();               // "Streaming/Show StreamLayer State"
Option<bool>& ShowStreamLayerSetState();            // "Streaming/Show StreamLayer Set State"

// A fitting set was found for the focus unit (the display draws its name).
void OnSetFits(const StreamUnit* focus, const char* setName);
// The end of a verification: the state display, or the selection hidden.
void AfterVerify();
} // namespace streamlayer
} // namespace kiv
