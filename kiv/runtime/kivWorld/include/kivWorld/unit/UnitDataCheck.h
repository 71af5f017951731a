#pragma once
// The check of a stream unit's file before any of it is used: the data
// version, and every pointer, count and text the world reads lies inside the
// file (a unit file is one section whose level record comes first), limits
// hold (at most 400 terrain groups, 127 named stream layers, 16384 intros),
// and every stream portal names a streaming signal and a terminated
// destination name. Sizes are computed in 64 bits. A unit that fails is
// refused as a whole with the reason logged.

#include "kivSys/Types.h"

namespace kiv
{
class ResolveObject;

enum : uint32
{
    kMaxUnitIntros = 16384,
};

// `bytes` is the size of the memory that holds the unit's section.
bool CheckUnitData(const void* level, uint32 bytes, char* reason, uint32 reasonBytes);
// The bytes of a loaded file's primary section (0 when it has none).
uint32 GetPrimaryResourceBytes(ResolveObject* object);
} // namespace kiv
