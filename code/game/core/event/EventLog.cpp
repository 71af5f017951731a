#include "core/event/EventLog.h"

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstring>

namespace
{
kiv::Option<bool>& EventLogOption()
{
    static kiv::Option<bool> s_option("Events/Log", false);
    return s_option;
}

kiv::Option<const char*>& EventLogFilterOption()
{
    static kiv::Option<const char*> s_option("Events/Log: Filter by", "");
    return s_option;
}

kiv::TraceLog& EventTraceLog()
{
    static kiv::TraceLog s_log("EventSystem", nullptr, kiv::TraceLog::kOn);
    return s_log;
}

void OnEventLogChanged(kiv::Option<bool>* option)
{
    g_eventLogOn = option->Get();
}

// Registered while static initialisers run, as every game option is.
struct EventLogRegistration
{
    EventLogRegistration()
    {
        EventLogOption().SetHelp("Activates ALL event traces, including AG send and receives.");
        EventLogOption().SetFlags(2);
        EventLogOption().SetOnPostModify(&OnEventLogChanged);
        EventLogFilterOption().SetHelp("Use this to only see this event in the log (only works if log is on)");
        EventLogFilterOption().SetFlags(2);
        EventTraceLog();
        g_eventLogOn = EventLogOption().Get();
    }
} s_eventLogRegistration;
} // namespace

bool g_eventLogOn = false;

bool EventLogWantedFiltered(const kiv::GlobalEnum& eventId)
{
    const char* filter = EventLogFilterOption().Get();
    if (!filter || !*filter)
        return true;
    const char* name = eventId.GetValueString();
    return name && std::strncmp(name, filter, std::strlen(filter)) == 0;
}

void EventLogPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    kiv::TraceLogVPrintf(kiv::uint32(EventTraceLog().GetIndex()), format, args);
    va_end(args);
}

void EventLogSetEnabled(bool on, const char* filter)
{
    EventLogOption().Set(on);
    EventLogFilterOption().Set(filter ? filter : "");
}
