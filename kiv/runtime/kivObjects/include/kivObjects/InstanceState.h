#pragma once
// The state stream of an instance, written when it is saved and read back
// when it is restored: its rigid body, flags, object component, collide
// component, drawable and the game's own data, each behind a "present" byte.
// The stream carries no lengths: a part that cannot be read ends the read.

#include "kivObjects/SaveStream.h"

class Instance;

namespace kiv
{
namespace InstanceState
{
// The game's additional component state (both null until the game installs them).
typedef bool (*SaveFunc)(Instance* instance, SaveWriter& writer);
typedef bool (*RestoreFunc)(Instance* instance, SaveReader& reader);
void SetGameHooks(SaveFunc save, RestoreFunc restore);

bool Save(Instance* instance, SaveWriter& writer);
// False when the stream ends early or names a component the instance lacks
// (nothing after that point is read).
bool Restore(Instance* instance, SaveReader& reader);
} // namespace InstanceState
} // namespace kiv
