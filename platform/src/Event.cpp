#include "platform/Event.h"

namespace platform
{
Event::Event(bool manualReset, bool initiallySet) : m_manualReset(manualReset), m_set(initiallySet)
{
    std::lock_guard<std::mutex> guard(m_lock);
    UpdateHintLocked();
}

Event::~Event()
{
}

void Event::Set()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_set)
        return;
    m_set = true;
    UpdateHintLocked();
    // A manual-reset event lets everyone through; an auto-reset one only one.
    WakeWaitersLocked(m_manualReset ? 0xFFFFFFFFu : 1u);
}

void Event::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = false;
    UpdateHintLocked();
}

bool Event::IsSet()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_set;
}

bool Event::TryAcquireLocked()
{
    if (!m_set)
        return false;
    if (!m_manualReset)
    {
        m_set = false;
        UpdateHintLocked();
    }
    return true;
}

bool Event::IsSignalledLocked() const
{
    return m_set;
}
} // namespace platform
