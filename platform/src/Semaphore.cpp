#include "platform/Semaphore.h"

namespace platform
{
Semaphore::Semaphore(int32_t initialCount, int32_t maxCount)
    : m_count(initialCount < 0 ? 0 : initialCount), m_maxCount(maxCount < 0 ? 0 : maxCount)
{
    if (m_count > m_maxCount)
        m_count = m_maxCount;
}

Semaphore::~Semaphore()
{
}

bool Semaphore::Release(int32_t count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Compared as a difference so that a count near the maximum cannot overflow.
    if (count <= 0 || count > m_maxCount - m_count)
        return false;
    m_count += count;
    WakeWaitersLocked(uint32_t(count));
    return true;
}

int32_t Semaphore::GetCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

bool Semaphore::TryAcquireLocked()
{
    if (m_count <= 0)
        return false;
    --m_count;
    return true;
}

bool Semaphore::IsSignalledLocked() const
{
    return m_count > 0;
}
} // namespace platform
