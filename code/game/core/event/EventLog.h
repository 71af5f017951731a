#pragma once
// The event log: registration, unregistration and receive lines on the trace
// channel "EventSystem", switched by the option "Events/Log" and narrowed by
// "Events/Log: Filter by" (only events whose value name begins with it; events
// without a value name are then not logged).

#include "kivScript/GlobalEnum.h"

// The option "Events/Log" (every delivery tests it, so it is kept here).
extern bool g_eventLogOn;
// True when a line about `eventId` shall be written (the filter is read only
// while the log is on).
bool EventLogWantedFiltered(const kiv::GlobalEnum& eventId);
inline bool EventLogWanted(const kiv::GlobalEnum& eventId)
{
    return g_eventLogOn && EventLogWantedFiltered(eventId);
}
// Writes one line on the "EventSystem" channel.
void EventLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Switches the log (tests and the debug menu go through the options).
void EventLogSetEnabled(bool on, const char* filter);
