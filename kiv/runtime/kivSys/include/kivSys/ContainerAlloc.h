#pragma once
// Storage services shared by the engine containers: every container block and
// node comes from the default allocator under a memory tag, and an empty
// container keeps its tag in the word that otherwise points at its storage.
//
// Tag forms: the list forms (List, SList, SArray) store an empty container's
// tag as the odd word tag * 2 + 1, so a word with bit 0 set is a tag and an
// even word is a block pointer. The array forms (Array, hash tables) store the
// plain tag number while their capacity is 0.

#include "kivSys/Alloc.h"

#include <stdint.h>

namespace kiv
{
namespace ContainerMem
{
// The allocator every container allocates from and frees to: the default
// allocator of the allocation globals, taken once on first use, so that blocks
// are always freed where they were allocated even if the default changes later.
Allocator* GetAllocator();

// Allocates `size` bytes under `tag`, recording the given site; null on failure.
void* Allocate(uint32 size, uint32 tag, const char* file, int line);
// Frees a block from Allocate; null is ignored.
void Free(void* block);

// The tag of a live container block: read from the block's debug header when
// the allocator writes tags, else 0.
uint32 GetBlockTag(const void* block);
// Writes `tag` into a live block's header and re-tags it with the allocator.
void SetBlockTag(void* block, uint32 tag);

// When `object` (of `size` bytes) is the start of a live block of the default
// allocator, re-tags that block with `tag` (development build only; nothing
// otherwise).
void TagEnclosingBlock(void* object, uint32 size, uint32 tag);

inline uintptr_t EncodeTag(uint32 tag)
{
    return static_cast<uintptr_t>(tag) * 2u + 1u;
}
inline bool IsTagForm(uintptr_t word)
{
    return (word & 1u) != 0;
}
inline uint32 DecodeTag(uintptr_t word)
{
    return static_cast<uint32>(word >> 1);
}
} // namespace ContainerMem
} // namespace kiv

// Allocation site of container storage: the container's own header line.
#define KIV_CONTAINER_ALLOC(size, tag) ::kiv::ContainerMem::Allocate((size), (tag), __FILE__, __LINE__)
