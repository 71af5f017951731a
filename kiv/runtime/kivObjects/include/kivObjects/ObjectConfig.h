#pragma once
// Fixed capacities of the world's instances and their component storage.

#include "kivSys/Types.h"

namespace kiv
{
enum : uint32
{
    // Records of the instance table; every dense component array has one
    // element per instance slot.
    kMaxInstances = 3000,
    // Positions of the per-slot component table.
    kComponentTableSize = 40,
    // Characters of a container's name, terminator included.
    kContainerNameSize = 128,
};
} // namespace kiv
