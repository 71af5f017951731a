#pragma once
// Tracked allocation: every engine allocation first names its source file and
// line (two thread-local slots), then allocates from an allocator with a memory
// tag. The macros below are what allocation sites use.
//
// Every function here initialises the allocation globals on first use, so they
// may be called from static constructors before main.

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

// Records the source of the next allocation made on this thread. `file` must be a
// string that lives for the whole run (a __FILE__ constant). Writing a block's
// debug header clears both slots.
void SetAllocationSite(const char* file, int line);

namespace Alloc
{
// The process-wide globals, initialised on first use (even from a static constructor).
AllocGlobals* GetAllocGlobals();

Allocator* GetDefaultAllocator();
Allocator* GetDefaultHeapAllocator();
Allocator* GetThreadSafeHeapAllocator();
Allocator* GetStackAllocator();

// Each setter asserts that the globals exist and replaces the current allocator
// only when that is null or empty; false (and nothing changed) otherwise.
bool SetDefaultAllocator(Allocator* allocator);
bool SetDefaultHeapAllocator(Allocator* allocator);
bool SetStackAllocator(Allocator* allocator);
// Replaces the allocator of operator new/delete even when blocks are live.
void ReplaceDefaultAllocator(Allocator* allocator);

// Registers a memory tag name (kept, not copied); returns its index.
// Limit: indices up to 2046 (2047 is "Alloc"); past that it asserts and returns kMemTagMisc.
uint32 AddMemTag(const char* name);
// Names tag `index` (< 2048; others assert and are ignored).
void SetMemTagName(uint32 index, const char* name);
// "" for an index >= 2048 or an unnamed tag.
const char* GetMemTagName(uint32 index);
// Re-tags a live block (the tag word is written only when the tag bit is on).
void SetMemTag(void* ptr, uint32 tag);

// Debug mode (AllocDebugFlags). Changing it is refused, with a line on the
// debugger output, once any allocator exists; the sizes are recomputed either way.
void SetDebugMode(uint32 flags);
uint32 GetDebugMode();
bool IsDebug();
uint32 GetDebugOverhead();
uint32 GetDebugInfoHeadSize();
uint32 GetDebugTailSize();
// The calling thread's allocation-site slots.
const char* GetAllocFile();
int GetAllocLine();

// Debug header items of a live block (0 / null when the item's bit is off).
const char* GetBlockFile(const void* ptr);
int GetBlockLine(const void* ptr);
uint32 GetBlockAllocNumber(const void* ptr);
uint32 GetBlockTag(const void* ptr);

// Sanitizer build: between WriteDebugHeader and ClearDebugHeader the header (and
// the tail guard, when it ends on an 8-byte boundary) is poisoned; read such
// words only through the functions here or in code that opts out of checking.
//
// For allocators: writes the debug header at `blockStart` for a block of `size`
// usable bytes with `tag` (watch filters, guards, site, Alloc#, tag, 0xCD fill and
// tail guard as the mode asks) and returns the user pointer, blockStart +
// GetDebugInfoHeadSize(). Clears the calling thread's site slots.
void* WriteDebugHeader(void* blockStart, uint32 size, uint32 tag);
// For allocators: on free, checks the head guard (assertion), fills the `size`
// usable bytes with 0xDD and returns the block start.
void* ClearDebugHeader(void* ptr, uint32 size);

// Tag-1 ("Debug") allocation from the default allocator.
void* AllocDebug(uint32 size);
// Frees a block of the thread-safe heap.
void FreeThreadSafe(void* ptr);

// The allocator owning the live block `ptr` (the default allocator is asked
// last); null for a pointer that is not a multiple of 4 or not a live block.
Allocator* FindAllocatorForBlock(const void* ptr);
// The allocator whose memory contains `ptr`, default allocator last; else null.
Allocator* FindAllocatorForAddress(const void* ptr);

// Allocator constructors that place the object in the globals' buffer (no heap
// needed); such allocators are never destroyed.
Allocator* CreateFixedAllocator(uint32 allocSize, uint32 initCount, uint32 growCount, uint32 maxAlignment);
Allocator* CreateStackAllocator(uint32 firstSize, uint32 chunkSize);
Allocator* CreateOSHeapAllocator();
Allocator* CreateCHeapAllocator();
// Hands out `size` bytes of the globals' buffer (4-byte aligned objects only);
// asserts and returns null when the buffer is exhausted.
void* AllocFromGlobalsBuffer(uint32 size);

// ReportCorruption on every allocator of this module; true when all are intact.
bool CheckMemoryCorruption();
// ReportLeak on every allocator of this module; true (and a congratulation on the
// trace) when no block leaked.
bool ReportAllLeaks();
// Prints one block: message, pointer, size, allocator, tag, Alloc#, site and a
// 16-position dump of its first bytes.
void ReportBlock(const char* message, const void* ptr, const Allocator* allocator);
// Fills `sizeInBytes` (> 0, < 2^31) bytes with a 32-bit pattern laid over the
// addresses: the byte at address a gets byte (a mod 4) of `pattern`.
void MemFill32(void* dest, uint32 pattern, uint32 sizeInBytes);
// Names the allocation trace file; given before the globals exist, the trace is
// opened on the default heap at initialisation. `filename` must not be null.
void SetAllocTraceFileName(const char* filename);
const char* GetAllocTraceFileName();

// Walks the live blocks of one allocator:
//   for (BlockIterator it(a); it.GetAddress(); it.Next()) ...
class BlockIterator
{
public:
    explicit BlockIterator(const Allocator* allocator);
    void Next();
    void* GetAddress() const { return m_address; }
    uint32 GetSize() const;

private:
    const Allocator* m_allocator;
    void* m_iterator;
    void* m_address;
};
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
