#include "kivSys/OSHeap.h"

#include "platform/Debugger.h"
#include "platform/VirtualMemory.h"

#include <cstdio>
#include <cstdlib>

namespace kiv
{
namespace
{
char* PageUp(char* p, uint32 pageSize)
{
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + pageSize - 1) & ~uintptr_t(pageSize - 1));
}
} // namespace

OSHeap::OSHeap(uint32 alignment, uint32 alignOffset)
    : Heap(alignment, alignOffset)
    , m_committedEnd(nullptr)
    , m_reserveBase(nullptr)
    , m_reserveSize(kReserveSize)
{
    m_reserveBase = static_cast<char*>(platform::VirtualReserve(m_reserveSize));
    if (!m_reserveBase)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "KIV: Unable to reserve %uMB of address space.\n", m_reserveSize >> 20);
        std::fputs(text, stderr);
        std::exit(-1);
    }
    m_committedEnd = m_reserveBase;
    // The virtual MoreCore is ours only from here on.
    Init();
}

OSHeap::~OSHeap()
{
    // The reservation is never given back: blocks may still be referenced.
}

char* OSHeap::MoreCore(int32 delta)
{
    char* old = m_committedEnd;
    char* reserveEnd = m_reserveBase + m_reserveSize;
    if (delta > 0)
    {
        char* oldPage = PageUp(old, m_pageSize);
        if (uint32(delta) > uint32(reserveEnd - old) || PageUp(old + delta, m_pageSize) > reserveEnd)
            return MoreCoreFailed();
        char* newEnd = old + delta;
        // Pages below the highest break so far were committed once and only
        // ever discarded since, which keeps them accessible.
        char* accessible = PageUp(m_reserveBase + m_maxSbrked, m_pageSize);
        char* firstPage = oldPage > accessible ? oldPage : accessible;
        char* newPage = PageUp(newEnd, m_pageSize);
        if (newPage > firstPage && !platform::VirtualCommit(firstPage, uint32(newPage - firstPage)))
            return MoreCoreFailed();
        m_committedEnd = newEnd;
    }
    else if (delta < 0)
    {
        if (uint32(-int64(delta)) > uint32(old - m_reserveBase))
            return MoreCoreFailed();
        char* newEnd = old + delta;
        char* newPage = PageUp(newEnd, m_pageSize);
        char* oldPage = PageUp(old, m_pageSize);
        if (oldPage > newPage)
            platform::VirtualDiscard(newPage, uint32(oldPage - newPage));
        m_committedEnd = newEnd;
    }
    return old;
}
} // namespace kiv
