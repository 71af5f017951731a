// Constructors of the concrete heap allocators and the outer lock of the
// thread-safe heap.

#include "kivSys/MemHeapAllocator.h"
#include "kivSys/OSHeapAllocator.h"
#include "kivSys/ThreadSafeMemHeapAllocator.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// Every caller passes 0, which means the heap's standard alignment of 16.
uint32 AlignmentFromHint(uint32 sizeHint)
{
    if (sizeHint >= 8 && sizeHint <= 4096 && (sizeHint & (sizeHint - 1)) == 0)
        return sizeHint;
    return 16;
}
} // namespace

OSHeapAllocator::OSHeapAllocator(uint32 sizeHint, const char* name)
    : GameHeapAllocator(name, false)
    , m_osHeap(AlignmentFromHint(sizeHint), m_headSize)
{
    m_heap = &m_osHeap;
}

OSHeapAllocator::~OSHeapAllocator()
{
}

MemHeapAllocator::MemHeapAllocator(void* block, uint32 size, uint32 alignment, const char* name)
    : GameHeapAllocator(name, false)
    , m_blockHeap(block, size, alignment, m_headSize)
{
    m_heap = &m_blockHeap;
}

MemHeapAllocator::MemHeapAllocator(void* block, uint32 size, uint32 alignment, const char* name, bool untracked)
    : GameHeapAllocator(name, untracked)
    , m_blockHeap(block, size, alignment, m_headSize)
{
    m_heap = &m_blockHeap;
}

MemHeapAllocator::~MemHeapAllocator()
{
}

ThreadSafeMemHeapAllocator::ThreadSafeMemHeapAllocator(void* block, uint32 size, uint32 alignment, const char* name)
    : MemHeapAllocator(block, size, alignment, name, true)
{
    m_outerSection.Initialize(512);
}

ThreadSafeMemHeapAllocator::~ThreadSafeMemHeapAllocator()
{
    bool free = m_outerSection.TryEnter();
    KIV_ASSERT_MSG(free, "TryEnterCriticalSection(&m_criticalSection)");
    if (free)
        m_outerSection.Leave();
    m_outerSection.Delete();
}

void* ThreadSafeMemHeapAllocator::Alloc(uint32 size, uint32 tag)
{
    platform::ScopedSpinLock lock(m_outerSection);
    return GameHeapAllocator::Alloc(size, tag);
}

void ThreadSafeMemHeapAllocator::Free(void* ptr)
{
    platform::ScopedSpinLock lock(m_outerSection);
    GameHeapAllocator::Free(ptr);
}

bool ThreadSafeMemHeapAllocator::IsEmpty() const
{
    platform::ScopedSpinLock lock(m_outerSection);
    return GameHeapAllocator::IsEmpty();
}

void* ThreadSafeMemHeapAllocator::AllocEx(uint32 size, uint32 tag)
{
    platform::ScopedSpinLock lock(m_outerSection);
    return GameHeapAllocator::AllocEx(size, tag);
}

void* ThreadSafeMemHeapAllocator::AllocAligned(uint32 alignment, uint32 size, uint32 tag)
{
    platform::ScopedSpinLock lock(m_outerSection);
    return GameHeapAllocator::AllocAligned(alignment, size, tag);
}

void* ThreadSafeMemHeapAllocator::Realloc(void* ptr, uint32 size)
{
    platform::ScopedSpinLock lock(m_outerSection);
    return GameHeapAllocator::Realloc(ptr, size);
}
} // namespace kiv
