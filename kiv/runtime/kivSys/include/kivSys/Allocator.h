#pragma once
// kiv::Allocator: the interface every engine allocator (heaps, fixed-size pools,
// stack allocators) derives from. The virtual slots keep this order; derived
// classes may add slots after them.

#include "kivSys/Types.h"

namespace kiv
{
struct AllocGlobals;

// Per-allocator overhead figures filled by Allocator::GetInfo. Each allocator
// family documents what it writes into the two book-keeping totals.
struct AllocatorInfo
{
    uint32 m_blockOverhead;      // allocator's own bytes per block
    uint32 m_blockDebugOverhead; // debug header + tail bytes per block
    uint32 m_total0;
    uint32 m_total1;
};

class Allocator
{
public:
    enum Type
    {
        kTypeHeap = 1,
        kTypeFixed = 3,
        kTypeStack = 4,
    };

    // Links the allocator into the globals' list of live allocators and takes
    // the next allocator id. `name` is not copied.
    explicit Allocator(const char* name);
    virtual ~Allocator();                                  // 0: unlinks
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    virtual int GetType() const = 0;                       // 1
    virtual uint32 GetAlignment() const = 0;               // 2
    virtual uint32 GetMaxAllocSize() const = 0;            // 3
    virtual uint32 GetBytesAllocated() const = 0;          // 4
    virtual void GetInfo(AllocatorInfo& out) const = 0;    // 5
    virtual bool InAddressSpace(const void* ptr) const = 0; // 6
    virtual bool IsValidBlock(const void* ptr) const = 0;  // 7
    // Default: walks the live blocks and is true when ptr lies inside one.
    virtual bool Contains(const void* ptr) const;          // 8
    virtual uint32 GetSize(const void* ptr) const = 0;     // 9: usable bytes
    virtual uint32 GetSizeWithOverhead(const void* ptr) const = 0; // 10
    virtual uint32 RoundUpSize(uint32 size) const = 0;     // 11
    // Checks every live block's guards; true when all are intact.
    virtual bool ReportCorruption();                       // 12
    virtual bool ReportCorruptedBlock(const void* ptr);    // 13
    // Reports live blocks (not tagged "Alloc", Alloc# >= leak baseline) as leaks; true when none.
    virtual bool ReportLeak();                             // 14
    // Returns at least `size` usable bytes, or null.
    virtual void* Alloc(uint32 size, uint32 tag) = 0;      // 15
    // Releases a block of this allocator; null is ignored.
    virtual void Free(void* ptr) = 0;                      // 16
    virtual bool IsEmpty() const = 0;                      // 17
    // Iteration over live blocks: null starts, a null result ends.
    virtual void* GetNextBlock(void* iterator) const = 0;  // 18
    virtual void* GetBlockAddress(void* iterator) const = 0; // 19
    virtual bool IsUsable() const { return true; }         // 20

    // Takes the allocator out of the globals' list of live allocators, so the
    // process-wide reports and lookups skip it (an owner that routes to it
    // itself); unlinking twice does nothing.
    void UnlinkFromList();

    uint16 GetId() const { return m_id; }
    const char* GetName() const { return m_name; }
    Allocator* GetNext() const { return m_next; }
    // The globals of the module that built this allocator.
    AllocGlobals* GetOwnerGlobals() const { return m_allocId; }

protected:
    uint16 m_id;
    const char* m_name;
    Allocator* m_next;
    Allocator* m_prev;
    AllocGlobals* m_allocId; // globals of the module that built this allocator

    friend struct AllocGlobals;
    friend class AllocatorListAccess;
};
} // namespace kiv
