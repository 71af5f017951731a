#pragma once
// Debug line drawing of the development tools. The line queue lives with the
// game camera, which this layer does not have: until it does, a line has
// nowhere to go and the call reports 0 (what the full version also returns when
// there is no game camera).

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
// Queues a world-space line in the given colour. Returns 0 when the line was
// not queued (no game camera).
int AddDebugLine3D(uint8 red, uint8 green, uint8 blue, const Vector3& from, const Vector3& to);
} // namespace kiv
