#include "platform/SpinLock.h"

#include <sched.h>

namespace platform
{
__thread uint32_t SpinLock::t_threadTag = 0;

namespace
{
std::atomic<uint32_t> s_nextSpinLockThreadTag{1};

inline void SpinLockRelax()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// Pauses between yields when the owner gave no count: a heap operation is over
// well within this.
const uint32_t kDefaultSpins = 256;
} // namespace

void SpinLock::Initialize(unsigned spinCount)
{
    m_state.store(0, std::memory_order_relaxed);
    m_owner.store(0, std::memory_order_relaxed);
    m_recursion = 0;
    m_spinCount = spinCount ? spinCount : kDefaultSpins;
    m_reserved[0] = m_reserved[1] = 0;
}

void SpinLock::Delete()
{
}

// A non-zero tag per thread (its own sequence: only compared with itself).
uint32_t SpinLock::NewThreadTag()
{
    uint32_t tag = s_nextSpinLockThreadTag.fetch_add(1, std::memory_order_relaxed);
    if (tag == 0) // wrapped after 2^32 threads: 0 means "nobody"
        tag = s_nextSpinLockThreadTag.fetch_add(1, std::memory_order_relaxed);
    t_threadTag = tag;
    return tag;
}

// Reads before each exchange, so that waiters do not pull the line away from
// the owner while it works; after a round of pauses the time slice goes to
// whoever may hold the lock without a processor.
void SpinLock::Wait()
{
    for (;;)
    {
        for (uint32_t i = 0; i < m_spinCount; ++i)
        {
            SpinLockRelax();
            if (m_state.load(std::memory_order_relaxed) == 0 &&
                m_state.exchange(1, std::memory_order_acquire) == 0)
                return;
        }
        sched_yield();
        if (m_state.load(std::memory_order_relaxed) == 0 && m_state.exchange(1, std::memory_order_acquire) == 0)
            return;
    }
}

bool SpinLock::TryEnter()
{
    const uint32_t self = ThreadTag();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return true;
    }
    if (m_state.load(std::memory_order_relaxed) != 0 || m_state.exchange(1, std::memory_order_acquire) != 0)
        return false;
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
    return true;
}

} // namespace platform
