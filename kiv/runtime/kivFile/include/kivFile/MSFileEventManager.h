#pragma once
// kiv::MSFileEventManager: the event manager of the host platform. Its events
// are auto-reset events; Wait sleeps until any one of them is signalled.
// CreateEvent, Destroy and Wait may be called from different threads (the
// main thread adds events while the file-system thread waits); an event added
// during a wait is seen by the next one and keeps its signal until then.

#include "kivFile/FileEvents.h"
#include "platform/CriticalSection.h"

namespace platform
{
class Event;
}

namespace kiv
{
class MSFileEventManager : public FileEventManager
{
public:
    class Event : public FileEvent
    {
    public:
        void Signal() override;
        // Adds this event's address as a user-data word.
        void AddToJob(Job& job) override;
        void Destroy() override;
        ~Event() override;

        // A job ends by signalling the event named by one of its user-data words.
        static void SignalFromUserData(uint64 userData);

        // Made by MSFileEventManager::CreateEvent only.
        explicit Event(MSFileEventManager* manager);

    private:
        friend class MSFileEventManager;

        MSFileEventManager* m_pManager;
        platform::Event* m_pEvent;
    };

    MSFileEventManager();
    // Events still registered (those of the layers below a threaded file
    // system, which are destroyed after it) are detached: they keep working
    // and their Destroy no longer reaches the manager.
    ~MSFileEventManager() override;

    FileEvent* CreateEvent() override;
    FileEvent* Wait() override;

    uint32 GetNumEvents() const { return m_numEvents; }

private:
    void Remove(Event* event);

    platform::CriticalSection m_lock;
    Event* m_events[MAX_EVENTS]; // null = free slot
    uint32 m_numEvents;          // slots in use, free ones included
};
} // namespace kiv
