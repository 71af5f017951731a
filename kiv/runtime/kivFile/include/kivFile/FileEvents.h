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
} // namespace kiv
