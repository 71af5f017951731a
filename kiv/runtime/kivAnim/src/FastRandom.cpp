#include "kivAnim/FastRandom.h"

namespace kiv
{
namespace
{
uint64 s_fastRandomState = 0x2545F4914F6CDD1Dull;
} // namespace

uint32 FastRandom::NextHigh()
{
    s_fastRandomState *= 0x27BB2EE687B0B0FDull;
    return uint32(s_fastRandomState >> 32);
}

uint64 FastRandom::GetState()
{
    return s_fastRandomState;
}

void FastRandom::SetState(uint64 state)
{
    s_fastRandomState = state;
}
} // namespace kiv
