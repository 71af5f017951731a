// The shell's options (registered at static initialisation).
#include "ShellOptions.h"

#include "kivGameShell/ShellGlobals.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <csignal>

namespace kiv
{
namespace
{
void CrashMeCommand(CommandOption*)
{
    // An unhandled fault, so that the crash path runs.
    raise(SIGSEGV);
}

void AssertMeCommand(CommandOption*)
{
    KIV_ASSERT_MSG(false, "Assert Me selected through debug option.");
}

void FatalErrorCommand(CommandOption*)
{
    FatalError("Fatal error selected through debug option.");
}

void ForceExitCommand(CommandOption*)
{
    RequestExit();
}

void OnNoTraceChanged(Option<bool>* option)
{
    g_defaultLog.SetEnabled(option->Get() ? TraceLog::kOff : TraceLog::kOn);
}

struct ShellOptionSet
{
    Option<bool> m_maxMem{"Debug/Maximize Memory", false};
    Option<bool> m_help{"Help", false};
    CommandOption m_crashMe{"Debug/Crash Me", &CrashMeCommand};
    CommandOption m_assertMe{"Debug/Assert Me", &AssertMeCommand};
    CommandOption m_fatalError{"Debug/Fatal Error", &FatalErrorCommand};
    CommandOption m_forceExit{"Debug/Force Game Exit", &ForceExitCommand};
    Option<bool> m_noTrace{"Debug/NoTrace", false};

    ShellOptionSet()
    {
        m_maxMem.AddName("maxmem");
        m_help.AddName("h");
        m_help.SetHelp("Display the List of options");
        m_crashMe.SetHelp("Select this to crash the game.");
        m_assertMe.SetHelp("Select this to cause the game to assert-break.");
        m_fatalError.SetHelp("Select this to cause a fatal error.");
        m_forceExit.SetHelp("Select this to cause the game to quit.");
        m_noTrace.AddName("NoTrace");
        m_noTrace.SetHelp("Turns off trace output.");
        m_noTrace.SetOnPostModify(&OnNoTraceChanged);
    }
};

ShellOptionSet& ShellOptionsInstance()
{
    static ShellOptionSet s_options;
    return s_options;
}

const bool s_shellOptionsRegistered = (ShellOptionsInstance(), true);
} // namespace

bool IsHelpOptionOn()
{
    return ShellOptionsInstance().m_help.Get();
}

bool IsMaxMemOptionOn()
{
    return ShellOptionsInstance().m_maxMem.Get();
}
} // namespace kiv
