#include "kivSys/PauseQueue.h"

#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/SysRegistrations.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
PauseQueue* s_pauseQueue = nullptr;

// Removes the first entry equal to `client`; false when there is none.
bool RemoveFirst(List<IPauseClient*>& list, IPauseClient* client)
{
    for (List<IPauseClient*>::iterator it = list.begin(); it != list.end(); ++it)
    {
        if (*it == client)
        {
            list.erase(it);
            return true;
        }
    }
    return false;
}

bool AppendTo(Array<IPauseClient*>& out, const List<IPauseClient*>& list)
{
    for (IPauseClient* client : list)
    {
        if (client && !out.push_back(client))
            return false;
    }
    return true;
}

void TellAll(const List<IPauseClient*>& list, int flags)
{
    for (IPauseClient* client : list)
    {
        if (client)
            client->OnPauseEvent(flags);
    }
}
} // namespace

void PauseQueue::Create()
{
    if (s_pauseQueue)
        return;
    s_pauseQueue = KIV_NEW(PauseQueue, kMemTagMisc);
    KIV_ASSERT_MSG(s_pauseQueue != 0, "Unable to create PauseQueue");
}

void PauseQueue::Destroy()
{
    PauseQueue* instance = s_pauseQueue;
    if (!instance)
        return;
    instance->Announce(kPauseEventCleared);
    instance->ClearLists();
    instance->m_listeners.clear();
    s_pauseQueue = nullptr;
    KIV_DELETE(instance);
}

PauseQueue* PauseQueue::Get()
{
    KIV_ASSERT_MSG(s_pauseQueue != 0, "PauseQueue has not been created yet");
    return s_pauseQueue;
}

bool PauseQueue::Exists()
{
    return s_pauseQueue != nullptr;
}

PauseQueue::PauseQueue() : m_requests(), m_released(), m_blockers(), m_listeners(), m_paused(false)
{
}

void PauseQueue::Pause(IPauseClient* requester)
{
    m_requests.push_back(requester);
    Announce(kPauseEventPauseRequested);
}

void PauseQueue::Unpause(IPauseClient* requester)
{
    List<IPauseClient*>::iterator it = m_requests.begin();
    while (it != m_requests.end() && *it != requester)
        ++it;
    if (it == m_requests.end())
    {
        Announce(kPauseEventUnmatched);
        return;
    }
    m_released.push_back(requester);
    m_requests.erase(it);
    Announce(kPauseEventUnpauseRequested);
}

void PauseQueue::DisallowPausing(IPauseClient* blocker)
{
    m_blockers.push_back(blocker);
    Announce(kPauseEventBlocked);
}

void PauseQueue::AllowPausing(IPauseClient* blocker)
{
    RemoveFirst(m_blockers, blocker);
    if (m_blockers.empty())
        Announce(kPauseEventUnblocked);
}

void PauseQueue::Update()
{
    // A block freezes the state both ways: a game paused before the block stays
    // paused even when every request is withdrawn meanwhile.
    if (!m_blockers.empty())
        return;
    if (!m_paused && !m_requests.empty())
    {
        m_paused = true;
        Announce(kPauseEventPaused);
    }
    else if (m_paused && m_requests.empty())
    {
        m_paused = false;
        Announce(kPauseEventUnpaused);
        m_released.clear();
    }
}

void PauseQueue::Clear()
{
    Announce(kPauseEventCleared);
    ClearLists();
    m_paused = false;
}

void PauseQueue::AddListener(IPauseClient* listener)
{
    m_listeners.push_back(listener);
}

void PauseQueue::RemoveListener(IPauseClient* listener)
{
    RemoveFirst(m_listeners, listener);
}

void PauseQueue::ClearLists()
{
    m_requests.clear();
    m_released.clear();
    m_blockers.clear();
}

void PauseQueue::Announce(int flags)
{
    // Clients are told from a copy of the lists: a client that pauses, unpauses
    // or unregisters from inside its event must not pull the list node from under
    // the walk. Should the copy not fit in memory, the lists are walked directly.
    Array<IPauseClient*> clients(kMemTagMisc);
    if (clients.reserve(m_listeners.size() + m_requests.size() + m_released.size() + m_blockers.size()) &&
        AppendTo(clients, m_listeners) && AppendTo(clients, m_requests) && AppendTo(clients, m_released) &&
        AppendTo(clients, m_blockers))
    {
        for (IPauseClient* client : clients)
            client->OnPauseEvent(flags);
    }
    else
    {
        TellAll(m_listeners, flags);
        TellAll(m_requests, flags);
        TellAll(m_released, flags);
        TellAll(m_blockers, flags);
    }

    const uint32 log = SysTraceLogs::PauseQue().GetIndex();
    if (flags & kPauseEventUnmatched)
        TraceLogPrintf(log, "Unmatched unpause requested. You either called unpause too many times, or the calling "
                            "system never called pause in the first place\n");
    if (flags & kPauseEventPauseRequested)
        TraceLogPrintf(log, "Game PAUSE REQUESTED! Total requests = %d", int(uint16(m_requests.size())));
    else if (flags & kPauseEventUnpauseRequested)
        TraceLogPrintf(log, "Game UNPAUSE REQUESTED! Total requests = %d", int(uint16(m_requests.size())));
    if (flags & kPauseEventBlocked)
        TraceLogPrintf(log, "Disallow game pausing! Total blocks = %d", int(uint16(m_blockers.size())));
    else if (flags & kPauseEventUnblocked)
        TraceLogPrintf(log, "Allow game pausing! Total blocks = %d", int(uint16(m_blockers.size())));
    if (flags & kPauseEventPaused)
        TraceLogPrintf(log, "Game PAUSED! ");
    else if (flags & kPauseEventUnpaused)
        TraceLogPrintf(log, "Game UNPAUSED! ");
    if (flags & kPauseEventCleared)
        TraceLogPrintf(log, "system cleared all pause queues! ");
}
} // namespace kiv
