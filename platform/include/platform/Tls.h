#pragma once
// Thread-local slots addressed by index, for code that decides at run time how
// many per-thread values it needs (the allocator's allocation-site slots).

#include <cstdint>

namespace platform
{
// Number of slots every thread has.
constexpr uint32_t kTlsSlotCount = 64;
// Returned by TlsAlloc when every slot is taken.
constexpr uint32_t kTlsInvalidIndex = 0xFFFFFFFFu;

// Takes a free slot index, valid in every thread (value null in each), or
// kTlsInvalidIndex when all kTlsSlotCount slots are taken. Slots are never freed.
uint32_t TlsAlloc();

// Value of slot `index` for the calling thread; null for an index not handed out.
void* TlsGetValue(uint32_t index);

// Stores `value` in slot `index` for the calling thread; false for a bad index.
bool TlsSetValue(uint32_t index, void* value);
} // namespace platform
