#pragma once
// kiv::StackAllocator: hands out memory by bumping `top` in a chain of chunks and
// is rolled back to marks (PushMark/PopMark); Free does nothing. One thread only.
//
// Two forms:
//   chunked  (firstSize, chunkSize, alignment): opens chunks of max(chunkSize,
//            request) bytes from the default allocator on demand; chunkSize 0
//            never opens one (every Alloc fails).
//   buffer   (buffer, size, alignment): the caller's buffer is the first chunk
//            (never freed by the allocator); with no chunk size, a request that
//            does not fit fails with null.
//
// In alloc debug mode every block has a size word, the debug header and the
// tail guard, and chunks end with a terminator word (0) or a link (1, next
// chunk), so blocks can be iterated and checked for corruption.

#include "kivSys/Allocator.h"

namespace kiv
{
class StackAllocator : public Allocator
{
public:
    // Chunked form. `firstSize` is kept for callers that pass it but does not
    // change behaviour: every chunk has `chunkSize` bytes (or the request, when
    // larger). alignment: a power of two; 0 takes the default allocator's.
    StackAllocator(uint32 firstSize, uint32 chunkSize, uint32 alignment);
    // Buffer form: `buffer` aligned to the default allocator's alignment, `size`
    // larger than the chunk header; the buffer is not owned.
    StackAllocator(void* buffer, uint32 size, uint32 alignment);
    // Frees every owned chunk.
    ~StackAllocator() override;

    int GetType() const override { return kTypeStack; }
    uint32 GetAlignment() const override { return m_align; }
    // The default allocator's largest request minus this allocator's chunk
    // overhead; 0 when that overhead is larger.
    uint32 GetMaxAllocSize() const override;
    uint32 GetBytesAllocated() const override;
    void GetInfo(AllocatorInfo& out) const override;
    // True inside [start, top) of any chunk.
    bool InAddressSpace(const void* ptr) const override;
    // Debug mode: true for a block start found by walking the blocks. Otherwise
    // blocks cannot be told apart: true inside the used part of a chunk.
    bool IsValidBlock(const void* ptr) const override;
    // Usable bytes of a block in debug mode; 0 otherwise (sizes are not kept).
    uint32 GetSize(const void* ptr) const override;
    uint32 GetSizeWithOverhead(const void* ptr) const override { return GetSize(ptr); }
    uint32 RoundUpSize(uint32 size) const override;
    // Returns null when the request cannot be served. Size 0 counts as 1.
    void* Alloc(uint32 size, uint32 tag) override;
    // Blocks are released by PopMark only.
    void Free(void*) override {}
    // True without chunks or when the newest chunk holds no block.
    bool IsEmpty() const override;
    // Debug mode only (null otherwise): blocks from the oldest chunk on.
    void* GetNextBlock(void* iterator) const override;
    void* GetBlockAddress(void* iterator) const override { return iterator; }

    // Records the current position; false when the mark itself (12 bytes from
    // this stack) cannot be allocated.
    bool PushMark();
    // With a mark: releases everything allocated since the newest mark (and the
    // mark). Without: releases everything; the buffer form keeps its buffer.
    void PopMark();

    // Book-keeping views for tests and reports.
    uint32 GetChunkCount() const;
    uint32 GetHeaderSize() const { return m_headerSize; }
    uint32 GetChunkSize() const { return m_chunkSize; }
    // Free bytes of the newest chunk (0 without chunks).
    uint32 GetCurrentFree() const;

private:
    struct Chunk;
    struct Mark;

    void Init(uint32 alignment);
    Chunk* OpenChunk(uint32 stride);
    uint8* FirstBlockOf(Chunk* chunk) const;
    void ResetChunk(Chunk* chunk, uint32 chunkBytes);
    void ReleaseChunk(Chunk* chunk);
    void PoisonFreeTail(Chunk* chunk) const;
    static Chunk* PrevOf(const Chunk* chunk);
    static bool IsOwned(const Chunk* chunk);
    const Chunk* OldestChunk() const;
    uint32 TerminatorRoom() const;

    uint32 m_align;
    uint32 m_initialSize;
    uint32 m_chunkSize;
    uint32 m_headerSize;
    Chunk* m_current;
    Mark* m_marks;
};

// The allocation globals build the stack allocator in a fixed buffer that counts on this size.
static_assert(sizeof(StackAllocator) == 48, "stack allocator object size is part of the allocation globals' buffer budget");

} // namespace kiv
