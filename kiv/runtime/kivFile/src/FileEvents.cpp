#include "kivFile/FileEvents.h"

#include "kivSys/Assert.h"

namespace kiv
{
FileEventSet::~FileEventSet()
{
    for (uint32 i = 0; i < m_count; ++i)
        m_events[i]->Destroy();
}

void FileEventSet::Use(FileEventManager* manager)
{
    if (!manager)
        return;
    for (uint32 i = 0; i < m_count; ++i)
    {
        if (m_managers[i] == manager)
        {
            // Make it current again.
            FileEvent* event = m_events[i];
            for (uint32 j = i; j + 1 < m_count; ++j)
            {
                m_managers[j] = m_managers[j + 1];
                m_events[j] = m_events[j + 1];
            }
            m_managers[m_count - 1] = manager;
            m_events[m_count - 1] = event;
            return;
        }
    }
    if (!KIV_VERIFY(m_count < uint32(MAX_MANAGERS)))
        return;
    FileEvent* event = manager->CreateEvent();
    if (!event)
        return;
    m_managers[m_count] = manager;
    m_events[m_count] = event;
    ++m_count;
}
} // namespace kiv
