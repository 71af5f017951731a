#include "platform/Semaphore.h"

namespace platform
{
Semaphore::Semaphore(int32_t initialCount, int32_t maxCount)
    : m_count(initialCount < 0 ? 0 : initialCount), m_maxCount(maxCount < 0 ? 0 : maxCount)
{
    if (m_count.load() > m_maxCount)
        m_count.store(m_maxCount);
    std::lock_guard<std::mutex> guard(m_lock);
    UpdateHintLocked();
}

Semaphore::~Semaphore()
{
}

bool Semaphore::Release(int32_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Compared as a difference so that a count near the maximum cannot overflow.
    // Lock-free takers only lower the count meanwhile, so the check stays safe.
    if (count <= 0 || count > m_maxCount - m_count.load())
        return false;
    m_count.fetch_add(count);
    UpdateHintLocked();
    WakeWaitersLocked(uint32_t(count));
    return true;
}

int32_t Semaphore::GetCount()
{
    return m_count.load();
}

bool Semaphore::TryAcquireFast()
{
    int32_t current = m_count.load(std::memory_order_acquire);
    while (current > 0)
    {
        if (m_count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

bool Semaphore::TryAcquireLocked()
{
    const bool taken = TryAcquireFast();
    // Also corrects a hint left stale by lock-free takers.
    UpdateHintLocked();
    return taken;
}

bool Semaphore::IsSignalledLocked() const
{
    return m_count.load() > 0;
}
} // namespace platform
