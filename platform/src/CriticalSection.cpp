#include "platform/CriticalSection.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
namespace
{
// A non-zero tag per thread, cheaper to read than the OS thread id.
thread_local uint32_t t_threadTag = 0;
std::atomic<uint32_t> s_nextThreadTag{1};

inline uint32_t ThreadTag()
{
    uint32_t tag = t_threadTag;
    if (tag == 0)
    {
        tag = s_nextThreadTag.fetch_add(1, std::memory_order_relaxed);
        if (tag == 0) // wrapped after 2^32 threads: 0 means "nobody"
            tag = s_nextThreadTag.fetch_add(1, std::memory_order_relaxed);
        t_threadTag = tag;
    }
    return tag;
}

inline void FutexWait(std::atomic<uint32_t>* word, uint32_t expected)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

inline void FutexWakeOne(std::atomic<uint32_t>* word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

inline void LockCpuRelax()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}
} // namespace

void CriticalSection::Initialize(unsigned spinCount)
{
    m_state.store(0, std::memory_order_relaxed);
    m_owner.store(0, std::memory_order_relaxed);
    m_recursion = 0;
    m_spinCount = spinCount;
    m_reserved[0] = m_reserved[1] = 0;
}

void CriticalSection::Delete()
{
}

void CriticalSection::Enter()
{
    const uint32_t self = ThreadTag();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return;
    }
    uint32_t expected = 0;
    if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        Wait();
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
}

// Spins for a while, then marks the lock contended and sleeps until it is free.
void CriticalSection::Wait()
{
    for (uint32_t i = 0; i < m_spinCount; ++i)
    {
        LockCpuRelax();
        uint32_t expected = 0;
        if (m_state.load(std::memory_order_relaxed) == 0 &&
            m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Taking the lock as "contended" makes our Leave wake the next sleeper.
    while (m_state.exchange(2, std::memory_order_acquire) != 0)
        FutexWait(&m_state, 2);
}

bool CriticalSection::TryEnter()
{
    const uint32_t self = ThreadTag();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_recursion;
        return true;
    }
    uint32_t expected = 0;
    if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
    return true;
}

void CriticalSection::Leave()
{
    if (--m_recursion != 0)
        return;
    m_owner.store(0, std::memory_order_relaxed);
    if (m_state.exchange(0, std::memory_order_release) == 2)
        FutexWakeOne(&m_state);
}
} // namespace platform
