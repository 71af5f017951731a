#pragma once
// Events that wake the thread driving a file-system stack. Every event of one
// driving thread comes from that thread's kiv::FileEventManager, so the thread
// can sleep until any of them is signalled: a request was queued or cancelled,
// a block read finished, the main thread asks for an update, or the thread
// shall exit.

#include "kivSys/Types.h"

namespace kiv
{
class Job;

class FileEvent
{
public:
    virtual void Signal() = 0;                 // 0: wakes one waiter (auto-reset)
    // 1: adds the event to a job descriptor as a user-data word, so that the job
    // can signal it when it ends.
    virtual void AddToJob(Job& job) = 0;
    // 2: removes the event from its manager and deletes it.
    virtual void Destroy() = 0;
    virtual ~FileEvent() {}                    // 3
};

class FileEventManager
{
public:
    enum
    {
        MAX_EVENTS = 64,
    };

    virtual ~FileEventManager() {}             // 0
    // 1: a new auto-reset, unsignalled event; null (after an assertion) when
    // MAX_EVENTS exist.
    virtual FileEvent* CreateEvent() = 0;
    // 2: sleeps until one of the manager's events is signalled and returns it;
    // null when the manager has no events.
    virtual FileEvent* Wait() = 0;
};

// The event a file system signals, made from the manager of whichever thread
// drives it. A stack hands the manager down once per path, so the same manager
// may arrive several times: it keeps the one event. A different manager gives a
// new event (the older ones stay registered, since a thread may be waiting on
// them) and every event is destroyed with the owner.
class FileEventSet
{
public:
    enum
    {
        MAX_MANAGERS = 4,
    };

    FileEventSet() : m_count(0) {}
    ~FileEventSet();
    FileEventSet(const FileEventSet&) = delete;
    FileEventSet& operator=(const FileEventSet&) = delete;

    // Makes an event of `manager` the current one (null is ignored).
    void Use(FileEventManager* manager);
    // The current event, or null.
    FileEvent* Get() const { return m_count ? m_events[m_count - 1] : nullptr; }
    void Signal() const
    {
        if (FileEvent* event = Get())
            event->Signal();
    }

private:
    FileEventManager* m_managers[MAX_MANAGERS];
    FileEvent* m_events[MAX_MANAGERS];
    uint32 m_count;
};
} // namespace kiv
