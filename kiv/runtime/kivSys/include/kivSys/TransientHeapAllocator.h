#pragma once
// kiv::TransientHeapAllocator: one large 16-byte aligned block filled front to
// back (typically during one frame) and reset as a whole by its owner, with the
// bytes and allocations counted per allocation type (16 types). Nothing is freed
// one by one.
//
// Alloc is for one thread; AllocThreadSafe may run on several job threads at
// once (lock-free: the offset and counters change by interlocked operations).
// The two must not be mixed while jobs run.

#include "kivSys/Types.h"

namespace kiv
{
class TransientHeapAllocator
{
public:
    static constexpr uint32 kNumTypes = 16;
    static constexpr uint32 kDefaultSize = 0xA00000; // used when constructed with size 0
    static constexpr uint32 kAlignment = 16;

    // Takes `size` bytes (0: 10 MiB) from the default heap, aligned to 16 and
    // tagged `heapTag`. `growable` is not supported (asserts). Overflow reports go
    // to trace log id `reportChannel`. `typeNames`: kNumTypes names for the
    // usage report, or null; not copied. `userWord` is kept for the owner.
    TransientHeapAllocator(uint32 size, bool growable, uint32 heapTag, uint32 reportChannel, uint32 userWord,
                           const char* const* typeNames);
    // Returns the block to the default heap.
    ~TransientHeapAllocator();
    TransientHeapAllocator(const TransientHeapAllocator&) = delete;
    TransientHeapAllocator& operator=(const TransientHeapAllocator&) = delete;

    // `size` rounded up to 16, counted under `type` (< 16, checked in every
    // build; other types are not counted). Running out prints the usage report
    // and ends the program through kiv::FatalError; null if that returns.
    void* Alloc(uint32 size, uint32 type);
    // The same for concurrent callers; running out asserts "Transient heap full"
    // and returns null without touching the heap.
    void* AllocThreadSafe(uint32 size, uint32 type);
    // Forgets every allocation and clears the counters (the owner's frame reset).
    void Reset();

    // A position of the heap: what was allocated before it. Restoring a mark
    // forgets every allocation made after it (their memory is reused by the
    // next ones) and keeps the per-type counters, which count allocations
    // made, not bytes held. Single-threaded, like Alloc; a mark taken before a
    // Reset or after a later Restore below it is no longer valid.
    struct Mark
    {
        uint32 m_used;
    };
    Mark GetMark() const { return Mark{m_used}; }
    // A mark past the current end (stale) is refused with an assertion and
    // changes nothing.
    void Restore(const Mark& mark);

    // Prints the per-type usage report to the report channel.
    void PrintUsageReport() const;

    uint8* GetBase() const { return m_base; }
    uint32 GetUsed() const { return m_used; }
    uint32 GetSize() const { return m_size; }
    uint32 GetFree() const { return m_size - m_used; }
    uint32 GetTypeAllocs(uint32 type) const { return type < kNumTypes ? m_counters[type].m_allocs : 0; }
    uint32 GetTypeBytes(uint32 type) const { return type < kNumTypes ? m_counters[type].m_bytes : 0; }
    uint32 GetUserWord() const { return m_userWord; }

private:
    struct Counter
    {
        uint32 m_allocs;
        uint32 m_bytes;
    };

    const char* GetTypeName(uint32 type) const;
    void ReportOverflow(uint32 size, uint32 type) const;

    uint8* m_base;
    uint32 m_used;
    uint32 m_size;
    Counter m_counters[kNumTypes];
    const char* const* m_typeNames;
    uint32 m_heapTag;
    uint32 m_reportChannel;
    uint32 m_userWord;
    uint32 m_cleared[3]; // cleared at construction; their use is up to the owner
};
} // namespace kiv
