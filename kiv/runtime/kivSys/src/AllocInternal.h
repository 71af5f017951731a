#pragma once
// Private helpers shared by the allocation sources of this module.

#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"

#if KIV_SANITIZE
#include <sanitizer/asan_interface.h>
// The heaps' own book-keeping reads and writes memory that is poisoned for users
// (free chunks, debug headers, tail guards); such functions opt out of checking.
#define KIV_ALLOC_NO_ASAN __attribute__((no_sanitize_address))
#define KIV_ALLOC_POISON(addr, size) ASAN_POISON_MEMORY_REGION((addr), (size))
#define KIV_ALLOC_UNPOISON(addr, size) ASAN_UNPOISON_MEMORY_REGION((addr), (size))
#else
#define KIV_ALLOC_NO_ASAN
#define KIV_ALLOC_POISON(addr, size) ((void)(addr), (void)(size))
#define KIV_ALLOC_UNPOISON(addr, size) ((void)(addr), (void)(size))
#endif

namespace kiv
{
namespace Alloc
{
// The globals of this module (set by the first GetAllocGlobals).
extern AllocGlobals* s_ourAllocGlobals;
extern bool s_initialized;

// Fast access once initialised; initialises otherwise.
inline AllocGlobals* Globals()
{
    return s_initialized ? s_ourAllocGlobals : GetAllocGlobals();
}

// Keeps the global operator new and delete in every link.
void LinkOperatorNew();

// Memory reports: formatted text on the engine trace (no newline added).
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sanitizer build: marks the debug header in front of `user` and the tail guard
// behind its `size` usable bytes as off limits (Poison) or usable again
// (Unpoison, before the allocator moves or frees the block). No-ops otherwise.
void PoisonDebugInfo(const void* user, uint32 size);
void UnpoisonDebugInfo(const void* user, uint32 size);

// Fills `size` bytes with one byte value without going through the C library, so
// the heaps may fill memory their sanitizer bookkeeping still marks as poisoned.
KIV_ALLOC_NO_ASAN void FillBytes(void* dest, uint8 value, uint32 size);
} // namespace Alloc
} // namespace kiv
