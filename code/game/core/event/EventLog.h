#pragma once
// The event log: registration, unregistration and receive lines on the trace
// channel "EventSystem", switched by the option "Events/Log" and narrowed by
// "Events/Log: Filter by" (only events whose value name begins with it; events
// without a value name are then not logged).

#include "kivScript/GlobalEnum.h"

// True when a line about `eventId` shall be written.
bool EventLogWanted(const kiv::GlobalEnum& eventId);
// Writes one line on the "EventSystem" channel.
void EventLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Switches the log (tests and the debug menu go through the options).
void EventLogSetEnabled(bool on, const char* filter);
