#pragma once
// Moving an instance in one step with what keeps world positions of its own.
// A teleport (full) carries the instance's history along, so nothing sees a
// sweep from the old place to the new one (the trigger tests are told); a
// move (not full) moves only the current state, so the step counts as motion.
// Main thread only.

#include "kivMath/Vector3.h"

class Instance;

namespace kiv
{
void InstanceTeleport(Instance* instance, const Vector3& position, bool full);
// InstanceTeleport(instance, position, true).
void InstanceSetPosition(Instance* instance, const Vector3& position);
// InstanceTeleport(instance, position, false).
void InstanceSlidePosition(Instance* instance, const Vector3& position);
// Moves the instance by a delta: its position (and with full its previous
// position) and the translations of its world matrices (with full also the
// previous frame's).
void InstanceTranslate(Instance* instance, const Vector3& delta, bool full);
} // namespace kiv
