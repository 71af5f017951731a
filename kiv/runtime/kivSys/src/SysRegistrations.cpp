#include "kivSys/SysRegistrations.h"

#include "kivSys/Alloc.h"
#include "kivSys/OptionManager.h"
#include "kivSys/TraceLog.h"
#include "kivSys/UTF8String.h"
#include "OptionInternal.h"
#include "TraceLogInternal.h"

namespace kiv
{
namespace
{
const OptionValueName<int>* TimerDisplayTypeNames()
{
    static const OptionValueName<int> s_names[] = {
        {0, DebugString("Frame")}, {1, DebugString("Average")}, {2, DebugString("Peak")},
        {3, DebugString("All")},   {4, DebugString("None")},
    };
    return s_names;
}

const OptionValueName<const char*>* TimerGroupNames()
{
    static const OptionValueName<const char*> s_names[] = {{"None", DebugString("None")}};
    return s_names;
}
} // namespace

namespace
{
// The leak report runs from an exit handler, after the static options are gone:
// it must learn that instead of reading a destroyed option.
enum OptionLife
{
    kOptionNotBuilt,
    kOptionLive,
    kOptionGone,
};
OptionLife s_simpleMemoryLogLife = kOptionNotBuilt;

// Built right after the option, so it is destroyed just before it.
struct SimpleMemoryLogLife
{
    SimpleMemoryLogLife() { s_simpleMemoryLogLife = kOptionLive; }
    ~SimpleMemoryLogLife() { s_simpleMemoryLogLife = kOptionGone; }
};
} // namespace

namespace SysOptions
{
Option<bool>& SimpleMemoryLog()
{
    static Option<bool> s_option("kivSys/Simple Memory Log", false);
    static const bool s_init = [] {
        s_option.SetHelp("Show pointer address only.  Avoids crash when reporting corrupted tags.");
        s_option.SetFlags(kOptionFlagMenu);
        return true;
    }();
    static SimpleMemoryLogLife s_life;
    KIV_UNUSED(s_init);
    KIV_UNUSED(s_life);
    return s_option;
}

bool IsSimpleMemoryLogOn()
{
    if (s_simpleMemoryLogLife == kOptionGone)
        return false;
    return SimpleMemoryLog().Get();
}

Option<int>& TimerDisplayType()
{
    // The list must outlive the option: built first, destroyed last.
    static const OptionValueName<int>* const s_names = TimerDisplayTypeNames();
    static Option<int> s_option("Stats Menu/Timer Display Type", 3);
    static const bool s_init = [] {
        s_option.SetHelp("Selects which debug times will be displayed: Frame times (0), Average times (1), "
                         "Peak times (2) or All times (3).");
        s_option.SetLimits(OptionLimits<int>(0, 4, 1));
        // The named values replace the range.
        s_option.SetLimits(OptionLimits<int>(s_names, 5));
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<const char*>& TimerGroup()
{
    static const OptionValueName<const char*>* const s_names = TimerGroupNames();
    static Option<const char*> s_option("Stats Menu/Timer Group", "None");
    static const bool s_init = [] {
        s_option.SetHelp("Name of the DebugTimeGroup for which debug times will be displayed.");
        s_option.SetLimits(OptionLimits<const char*>(s_names, 1));
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& NamedValuesLog()
{
    static Option<bool> s_option("Named Values/Log", false);
    static const bool s_init = [] {
        s_option.SetFlags(kOptionFlagMenu);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& NamedValuesLogChangesOnly()
{
    static Option<bool> s_option("Named Values/Log Changes Only", false);
    static const bool s_init = [] {
        s_option.SetFlags(kOptionFlagMenu);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<const char*>& NamedValuesLogFilter()
{
    static Option<const char*> s_option("Named Values/Log: Filter by", "");
    static const bool s_init = [] {
        s_option.SetHelp("Use this to only see this Named Value in the log (only works if log is on)");
        s_option.SetFlags(kOptionFlagMenu);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}
} // namespace SysOptions

namespace SysTraceLogs
{
TraceLog& Allocator()
{
    static TraceLog s_log("Allocator", &g_defaultLog, TraceLog::kOff);
    return s_log;
}

TraceLog& Net()
{
    static TraceLog s_log("Net", &g_defaultLog, TraceLog::kOff);
    return s_log;
}

TraceLog& NamedValue()
{
    static TraceLog s_log("NamedValue", nullptr, TraceLog::kOn);
    return s_log;
}

TraceLog& PauseQue()
{
    static TraceLog s_log("PauseQue", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
} // namespace SysTraceLogs

namespace SysMemTags
{
uint32 NamedValue()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivSys/NamedValue");
    return s_tag;
}
} // namespace SysMemTags

void OptionInternal::LinkSysRegistrations()
{
}

namespace
{
// Registers everything before main, in the module's order.
struct SysRegistrar
{
    SysRegistrar()
    {
        // The module's memory tags, in a fixed order so every run numbers them alike.
        GetOptionsMemTag();
        detail::GetTraceLogMemTag();
        UTF8String::GetMemTag();
        SysMemTags::NamedValue();
        UTF8String::GetEmpty();
        SysOptions::SimpleMemoryLog();
        SysOptions::TimerDisplayType();
        SysOptions::TimerGroup();
        SysOptions::NamedValuesLog();
        SysOptions::NamedValuesLogChangesOnly();
        SysOptions::NamedValuesLogFilter();
        SysTraceLogs::Allocator();
        SysTraceLogs::Net();
        SysTraceLogs::NamedValue();
        SysTraceLogs::PauseQue();
    }
} s_sysRegistrar;
} // namespace
} // namespace kiv
