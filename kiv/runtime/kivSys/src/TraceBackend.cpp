#include "kivSys/TraceBackend.h"

#include "TraceLogInternal.h"
#include "kivSys/Alloc.h"
#include "platform/Debugger.h"

#include <atomic>
#include <cstdio>

namespace kiv
{
namespace
{
// Any thread may print first, so the default back-end is installed with a
// compare-and-swap: two first users never both install (and leak) one.
std::atomic<TraceBackend*> s_backend{nullptr};
} // namespace

TraceBackend::~TraceBackend()
{
}

void TraceBackend_Std::Write(const char* text)
{
    std::fputs(text, stdout);
    platform::OutputDebugString(text);
}

TraceBackend_Chain::TraceBackend_Chain(TraceBackend* first, TraceBackend* second) : m_first(first), m_second(second)
{
}

TraceBackend_Chain::~TraceBackend_Chain()
{
    KIV_DELETE(m_first);
    KIV_DELETE(m_second);
}

void TraceBackend_Chain::Write(const char* text)
{
    if (m_first)
        m_first->Write(text);
    if (m_second)
        m_second->Write(text);
}

TraceBackend* TraceGetBackend()
{
    TraceBackend* backend = s_backend.load(std::memory_order_acquire);
    if (backend)
        return backend;
    TraceBackend* created = KIV_NEW(TraceBackend_Std, detail::GetTraceLogMemTag());
    if (!created)
    {
        // Out of memory this early: print through a back-end that needs none.
        static TraceBackend_Std s_fallback;
        return &s_fallback;
    }
    if (s_backend.compare_exchange_strong(backend, created, std::memory_order_acq_rel))
        return created;
    KIV_DELETE(created); // another thread installed one first; `backend` holds it
    return backend;
}

void TraceSetBackend(TraceBackend* backend)
{
    TraceBackend* old = s_backend.exchange(backend, std::memory_order_acq_rel);
    if (old != backend)
        KIV_DELETE(old);
}

TraceBackend* TraceDetachBackend()
{
    return s_backend.exchange(nullptr, std::memory_order_acq_rel);
}

namespace detail
{
TraceBackend* PeekTraceBackend()
{
    return s_backend.load(std::memory_order_acquire);
}

void DeleteTraceBackend()
{
    TraceSetBackend(nullptr);
}
} // namespace detail
} // namespace kiv
