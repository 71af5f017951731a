#pragma once
// kiv::FastRandom: the engine's global fast random generator, a 64-bit
// multiplicative congruential sequence. Cheap and not thread-safe: callers
// that advance it (key tags of the component containers, animation variety)
// run on the main thread. Not for anything that must be unpredictable.

#include "kivSys/Types.h"

namespace kiv
{
namespace FastRandom
{
// Advances the state (state := state * 0x27BB2EE687B0B0FD mod 2^64) and
// returns its high 32 bits.
uint32 NextHigh();
// The state itself (tests set it to replay a sequence).
uint64 GetState();
void SetState(uint64 state);
} // namespace FastRandom
} // namespace kiv
