#pragma once
// kiv::CHeapAllocator: a heap allocator over the C runtime heap, for builds
// without debug headers (constructing it with a debug mode set asserts). Each
// block is preceded by one word 0xFEA00000 | offset, the offset (20 bits) being
// the distance from the C-heap block to the user pointer. Its blocks cannot be
// iterated, so it takes no part in corruption checks or leak reports.

#include "kivSys/HeapAllocator.h"

namespace kiv
{
class CHeapAllocator : public HeapAllocator
{
public:
    static constexpr uint32 kMagicNumber = 0xFEA00000u;
    static constexpr uint32 kOffsetMask = 0xFFFFFu;

    explicit CHeapAllocator(const char* name);
    ~CHeapAllocator() override;

    uint32 GetAlignment() const override { return 4; }
    uint32 GetMaxAllocSize() const override { return 0x7FFFFFFFu - kOffsetMask; }
    uint32 GetBytesAllocated() const override { return m_bytesInUse; }
    void GetInfo(AllocatorInfo& out) const override;
    // Both check the word in front of ptr: ptr must be a plausible block pointer.
    bool InAddressSpace(const void* ptr) const override;
    bool IsValidBlock(const void* ptr) const override;
    uint32 GetSize(const void* ptr) const override;
    uint32 GetSizeWithOverhead(const void* ptr) const override;
    uint32 RoundUpSize(uint32 size) const override { return (size + 4 + 7) & ~7u; }
    void* Alloc(uint32 size, uint32 tag) override { return AllocEx(size, tag); }
    void Free(void* ptr) override;
    bool IsEmpty() const override { return m_blockCount == 0; }
    void* GetNextBlock(void*) const override { return nullptr; }
    void* GetBlockAddress(void* iterator) const override { return iterator; }

    uint32 GetHeapSize() const override { return 0x7FFFFFFFu; }
    int32 GetBytesAvailable() const override { return int32(GetHeapSize() - m_reserve - m_bytesInUse); }
    uint32 GetPageSize() const override { return 4096; }
    const char* GetHeapEnd() const override { return nullptr; }
    void SetReserve(uint32 bytes) override { m_reserve = bytes; }
    uint32 GetBytesInUse() const override { return m_bytesInUse; }
    void* AllocEx(uint32 size, uint32 tag) override;
    // alignment: a power of two below 2^19.
    void* AllocAligned(uint32 alignment, uint32 size, uint32 tag) override;
    void* Realloc(void* ptr, uint32 size) override;

    // 32: stores the reserved word.
    virtual void SetReservedWord(uint32 value) { m_reservedWord = value; }

private:
    void* Place(void* base, uint32 offset, uint32 size, uint32 tag, uint32 alignment);
    uint32 ReadOffset(const void* ptr) const;

    uint32 m_headSize;
    uint32 m_overhead;
    uint32 m_blockCount;
    uint32 m_bytesInUse;
    uint32 m_reserve;
    uint32 m_reservedWord;
};

static_assert(sizeof(CHeapAllocator) == 48, "the globals' buffer is sized for this allocator");
} // namespace kiv
