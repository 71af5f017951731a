#pragma once
// Tracked allocation: every engine allocation first names its source file and
// line (two thread-local slots), then allocates from an allocator with a memory
// tag. The macros below are what allocation sites use.

#include "kivSys/Allocator.h"

#include <new>
#include <utility>

namespace kiv
{
// Built-in memory tags (indices 0..13) and the allocators' own book-keeping tag.
enum MemTag : uint32
{
    kMemTagMisc = 0,
    kMemTagDebug = 1,
    kMemTagContainer = 2,
    kMemTagContainerList = 3,
    kMemTagContainerSList = 4,
    kMemTagContainerQueue = 5,
    kMemTagContainerStack = 6,
    kMemTagContainerArray = 7,
    kMemTagContainerSArray = 8,
    kMemTagContainerArrayMap = 9,
    kMemTagContainerFixedArray = 10,
    kMemTagContainerHash = 11,
    kMemTagContainerHashMap = 12,
    kMemTagContainerHashSet = 13,
    kMaxMemTags = 2048,
    kMemTagAlloc = 2047,
};

// Records the source of the next allocation made on this thread.
void SetAllocationSite(const char* file, int line);

namespace Alloc
{
// The process-wide globals, initialised on first use (even from a static constructor).
AllocGlobals* GetAllocGlobals();

Allocator* GetDefaultAllocator();
Allocator* GetDefaultHeapAllocator();
Allocator* GetThreadSafeHeapAllocator();
Allocator* GetStackAllocator();

// Registers a memory tag name; returns its index.
uint32 AddMemTag(const char* name);
void SetMemTagName(uint32 index, const char* name);
// "" for an unknown index.
const char* GetMemTagName(uint32 index);
void SetMemTag(void* ptr, uint32 tag);

void* AllocDebug(uint32 size);
void FreeThreadSafe(void* ptr);

Allocator* FindAllocatorForBlock(const void* ptr);
Allocator* FindAllocatorForAddress(const void* ptr);

bool CheckMemoryCorruption();
bool ReportAllLeaks();
} // namespace Alloc

// Allocates and constructs a T from `allocator` with `tag`. The allocation site
// must have been recorded (KIV_NEW does it).
template <class T, class... Args>
T* NewObject(Allocator* allocator, uint32 tag, Args&&... args)
{
    void* mem = allocator->Alloc(sizeof(T), tag);
    return mem ? new (mem) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys and frees an object made by NewObject on the same allocator.
template <class T>
void DeleteObject(Allocator* allocator, T* obj)
{
    if (obj)
    {
        obj->~T();
        allocator->Free(obj);
    }
}
} // namespace kiv

// Tracked raw allocation from an allocator: KIV_ALLOC(allocator, size, tag).
#define KIV_ALLOC(allocator, size, tag) \
    (::kiv::SetAllocationSite(__FILE__, __LINE__), (allocator)->Alloc((size), (tag)))
#define KIV_FREE(allocator, ptr) ((allocator)->Free(ptr))

// Tracked object allocation:
//   Foo* f = KIV_NEW(Foo, tag, args...);          KIV_DELETE(f);
//   Foo* g = KIV_NEW_ON(allocator, Foo, tag, args...);  KIV_DELETE_ON(allocator, g);
#define KIV_NEW_ON(allocator, T, tag, ...) \
    (::kiv::SetAllocationSite(__FILE__, __LINE__), ::kiv::NewObject<T>((allocator), (tag), ##__VA_ARGS__))
#define KIV_NEW(T, tag, ...) KIV_NEW_ON(::kiv::Alloc::GetDefaultAllocator(), T, (tag), ##__VA_ARGS__)
#define KIV_DELETE(ptr) ::kiv::DeleteObject(::kiv::Alloc::GetDefaultAllocator(), (ptr))
#define KIV_DELETE_ON(allocator, ptr) ::kiv::DeleteObject((allocator), (ptr))
