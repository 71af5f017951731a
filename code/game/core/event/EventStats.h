#pragma once
// The event system's statistics: counts of the current frame window, their
// highest values ever and within the current window of 62 updates, and the
// nesting counters of sends and handler calls in progress. Every field is 0
// when the event system is created. The statistics display reads them and
// sets the three counts to 0.

#include "kivSys/Types.h"

struct EventStats
{
    kiv::int32 m_keyedDeliveries;
    kiv::int32 m_sends;
    kiv::int32 m_handlerCalls;
    kiv::int32 m_highestHandlerCalls;
    kiv::int32 m_highestSends;
    kiv::int32 m_highestKeyedDeliveries;
    kiv::int32 m_windowHighestSends;
    kiv::int32 m_windowHighestHandlerCalls;
    kiv::int32 m_windowHighestKeyedDeliveries;
    kiv::int32 m_windowCounter;
    kiv::int32 m_currentSendEventStack;
    kiv::int32 m_currentHandleEventStack;
};
