// The allocator base: registration in the globals' list of live allocators and
// the default block queries.

#include "kivSys/Allocator.h"

#include "AllocInternal.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// Process-wide: ids stay unique even across modules' globals.
uint16 s_nextAllocatorId = 0;
} // namespace

Allocator::Allocator(const char* name)
    : m_id(s_nextAllocatorId++)
    , m_name(name)
    , m_next(nullptr)
    , m_prev(nullptr)
    , m_allocId(nullptr)
{
    AllocGlobals* g = Alloc::GetAllocGlobals();
    m_next = g->m_allocatorList;
    if (m_next)
        m_next->m_prev = this;
    g->m_allocatorList = this;
    m_allocId = Alloc::s_ourAllocGlobals;
    RegisterAllocatorName(m_id, m_name);
}

Allocator::~Allocator()
{
    KIV_ASSERT_MSG(m_allocId == Alloc::s_ourAllocGlobals, "allocator->m_allocId == Alloc::s_ourAllocGlobals");
    UnlinkFromList();
}

void Allocator::UnlinkFromList()
{
    AllocGlobals* g = Alloc::Globals();
    if (m_prev)
        m_prev->m_next = m_next;
    else if (g->m_allocatorList == this)
        g->m_allocatorList = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_next = nullptr;
    m_prev = nullptr;
}

bool Allocator::Contains(const void* ptr) const
{
    const char* p = static_cast<const char*>(ptr);
    for (Alloc::BlockIterator it(this); it.GetAddress(); it.Next())
    {
        const char* block = static_cast<const char*>(it.GetAddress());
        if (p >= block && p < block + it.GetSize())
            return true;
    }
    return false;
}

namespace Alloc
{
BlockIterator::BlockIterator(const Allocator* allocator)
    : m_allocator(allocator)
    , m_iterator(allocator->GetNextBlock(nullptr))
    , m_address(allocator->GetBlockAddress(m_iterator))
{
}

void BlockIterator::Next()
{
    m_iterator = m_allocator->GetNextBlock(m_iterator);
    m_address = m_allocator->GetBlockAddress(m_iterator);
}

uint32 BlockIterator::GetSize() const
{
    return m_allocator->GetSize(m_address);
}
} // namespace Alloc
} // namespace kiv
