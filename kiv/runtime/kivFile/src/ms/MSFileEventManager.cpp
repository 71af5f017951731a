#include "kivFile/MSFileEventManager.h"

#include "kivFile/FileSystem.h"
#include "kivMulticore/Job.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "platform/Event.h"

namespace kiv
{
MSFileEventManager::Event::Event(MSFileEventManager* manager) : m_pManager(manager), m_pEvent(nullptr)
{
    m_pEvent = KIV_NEW(platform::Event, GetFileMemTag(), false, false);
}

MSFileEventManager::Event::~Event()
{
    KIV_DELETE(m_pEvent);
}

void MSFileEventManager::Event::Signal()
{
    m_pEvent->Set();
}

void MSFileEventManager::Event::AddToJob(Job& job)
{
    job.AddUserData(uint64(uintptr_t(this)));
}

void MSFileEventManager::Event::SignalFromUserData(uint64 userData)
{
    if (userData)
        reinterpret_cast<Event*>(uintptr_t(userData))->Signal();
}

void MSFileEventManager::Event::Destroy()
{
    if (m_pManager)
        m_pManager->Remove(this);
    KIV_DELETE(this);
}

MSFileEventManager::MSFileEventManager() : m_numEvents(0)
{
    m_lock.Initialize();
    for (uint32 i = 0; i < MAX_EVENTS; ++i)
        m_events[i] = nullptr;
}

MSFileEventManager::~MSFileEventManager()
{
    // The layers below the threaded file system are torn down after it and
    // still hold events of this manager: detach them, so that their later
    // Destroy does not reach a manager that is gone.
    for (uint32 i = 0; i < m_numEvents; ++i)
    {
        if (m_events[i])
            m_events[i]->m_pManager = nullptr;
    }
    m_lock.Delete();
}

FileEvent* MSFileEventManager::CreateEvent()
{
    platform::ScopedCriticalSection lock(m_lock);
    // Reuse a freed slot before growing, so that events made and destroyed over
    // and over do not use up the table.
    uint32 slot = 0;
    while (slot < m_numEvents && m_events[slot])
        ++slot;
    KIV_ASSERT_MSG(slot < MAX_EVENTS, "m_numEvents < MAX_EVENTS");
    if (slot >= MAX_EVENTS)
        return nullptr;
    Event* event = KIV_NEW(Event, GetFileMemTag(), this);
    m_events[slot] = event;
    if (slot == m_numEvents)
        ++m_numEvents;
    return event;
}

FileEvent* MSFileEventManager::Wait()
{
    platform::WaitObject* objects[MAX_EVENTS];
    Event* events[MAX_EVENTS];
    uint32 count = 0;
    {
        platform::ScopedCriticalSection lock(m_lock);
        for (uint32 i = 0; i < m_numEvents; ++i)
        {
            if (m_events[i])
            {
                events[count] = m_events[i];
                objects[count] = m_events[i]->m_pEvent;
                ++count;
            }
        }
    }
    if (count == 0)
        return nullptr;
    uint32 index = platform::WaitForAnyObject(objects, count);
    KIV_ASSERT_MSG(index < count, "index < m_numEvents && m_events[index]");
    if (index >= count)
        return nullptr;
    return events[index];
}

void MSFileEventManager::Remove(Event* event)
{
    platform::ScopedCriticalSection lock(m_lock);
    for (uint32 i = 0; i < m_numEvents; ++i)
    {
        if (m_events[i] == event)
        {
            m_events[i] = nullptr;
            while (m_numEvents > 0 && !m_events[m_numEvents - 1])
                --m_numEvents;
            return;
        }
    }
    KIV_ASSERT_MSG(false, "false");
}
} // namespace kiv
