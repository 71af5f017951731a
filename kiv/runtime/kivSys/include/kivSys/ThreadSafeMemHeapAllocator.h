#pragma once
// kiv::ThreadSafeMemHeapAllocator: an untracked memory-block heap (no debug
// header, never traced) whose operations, the out-of-memory loop included, run
// under a second, outer critical section. Its corruption checks always pass:
// there are no guards to check.

#include "kivSys/MemHeapAllocator.h"

namespace kiv
{
class ThreadSafeMemHeapAllocator : public MemHeapAllocator
{
public:
    ThreadSafeMemHeapAllocator(void* block, uint32 size, uint32 alignment, const char* name);
    // No thread may hold the outer lock.
    ~ThreadSafeMemHeapAllocator() override;

    bool ReportCorruption() override { return true; }
    bool ReportCorruptedBlock(const void*) override { return true; }
    void* Alloc(uint32 size, uint32 tag) override;
    void Free(void* ptr) override;
    bool IsEmpty() const override;
    void* AllocEx(uint32 size, uint32 tag) override;
    void* AllocAligned(uint32 alignment, uint32 size, uint32 tag) override;
    void* Realloc(void* ptr, uint32 size) override;

private:
    mutable platform::SpinLock m_outerSection;
};
} // namespace kiv
