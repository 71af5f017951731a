#pragma once
// The component kinds of this module beyond the core ones (health, damage,
// uber objects, ...): their arrays are built and torn down in one fixed order
// with the instance table, and an instance's components of these kinds are
// destroyed when it is released.

class Instance;

namespace kiv
{
namespace ComponentKinds
{
void BuildArrays();
void ShutdownArrays();
// Destroys every component of these kinds that the instance has.
void DestroyComponents(Instance* instance);
// Deletes the members the instance owns beyond the user-data and ballistic
// components (game flag component, anim component, spline component).
void DeleteOwnedMembers(Instance* instance);
} // namespace ComponentKinds
} // namespace kiv
