#include "platform/Tls.h"

#include <atomic>

namespace platform
{
namespace
{
// A plain array of pointers needs no per-thread constructor, so reading a slot
// costs one TLS-relative load and works from the very first allocation of any
// thread, including those made before static constructors have run.
thread_local void* t_slots[kTlsSlotCount];
std::atomic<uint32_t> s_nextSlot{0};
} // namespace

uint32_t TlsAlloc()
{
    uint32_t index = s_nextSlot.fetch_add(1, std::memory_order_relaxed);
    if (index >= kTlsSlotCount)
    {
        s_nextSlot.store(kTlsSlotCount, std::memory_order_relaxed);
        return kTlsInvalidIndex;
    }
    return index;
}

void* TlsGetValue(uint32_t index)
{
    return index < kTlsSlotCount ? t_slots[index] : nullptr;
}

bool TlsSetValue(uint32_t index, void* value)
{
    if (index >= kTlsSlotCount)
        return false;
    t_slots[index] = value;
    return true;
}
} // namespace platform
