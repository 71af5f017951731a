#include "kivSys/NetAssertDecisions.h"

#include <atomic>

namespace kiv
{
namespace
{
// Read by assertions on any thread; written when the network manager comes and goes.
std::atomic<INetAssertDecisions*> s_decisions{nullptr};
} // namespace

INetAssertDecisions* INetAssertDecisions::Get()
{
    return s_decisions.load(std::memory_order_acquire);
}

void INetAssertDecisions::Register(INetAssertDecisions* decisions)
{
    s_decisions.store(decisions, std::memory_order_release);
}
} // namespace kiv
