#pragma once
// One entry of the event system's event table: an event that has or had
// listeners, its two message queues (one being filled, one dispatched), the
// count of its instance-table keys and its deferred listeners.

#include "core/event/EventSystem.h"
#include "core/object/container/SimpleLinkedList.h"

struct EventEntry
{
    kiv::GlobalEnum m_eventId;
    // There are RECEIVE_FOR_PLAYERS listeners of this event.
    kiv::uint8 m_hasPlayerListeners;
    // The queue the next dispatch reads is the other one.
    kiv::uint8 m_currentQueue;
    // Per queue: the entry is already on the pending-entry list for it.
    kiv::uint8 m_queued[2];
    SimpleLinkedList m_queues[2];
    kiv::int32 m_numKeys;
    EventCallbackList m_deferred;
    // The instance table's list of the key {0, event}, or null without it.
    EventCallbackList* m_broadcast;
};

// The memory tag of the event system's tables ("code/game/core/event/event").
kiv::uint32 GetEventMemTag();
