#pragma once
// Operations on an instance's stream component (kivObjects/StreamComponent.h):
// re-homing an instance into another unit (its hierarchy children follow),
// the flag rules set at birth, and the per-frame pass StreamCM_Process that
// keeps following instances in the current unit and runs the stream-signal
// checks of the others. Main thread only.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
// Moves the instance (and its children) into the unit: previous := current
// when the unit changes.
void SetStreamUnit(Instance* instance, int32 unitId);
void SetStreamUnitAndIntroUnit(Instance* instance, int32 unitId, int32 introUnitId);
// The follow and signal-check flags from the instance's object flags.
void ApplyStreamFlagRules(Instance* instance);
void UpdateSignalCheckFlag(Instance* instance);
void StreamCM_Process();
// The per-instance signal check that StreamCM_Process runs (installed by the signal module).
typedef void (*SignalCheck)(Instance* instance);
void SetStreamSignalCheck(SignalCheck check);
} // namespace kiv
