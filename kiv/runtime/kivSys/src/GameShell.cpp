#include "kivSys/GameShell.h"

#include "kivSys/Assert.h"
#include "platform/Debugger.h"

#include <cstdio>
#include <cstdlib>

kiv::GameShell* g_pGameShell = nullptr;

namespace kiv
{
UpdateLoopCallback::~UpdateLoopCallback()
{
    if (g_pGameShell)
        g_pGameShell->RemoveUpdateLoopCallback(this);
}

GameShell::GameShell() : m_callbacks(), m_numCallbacks(0)
{
}

GameShell::~GameShell()
{
    m_numCallbacks = 0;
    if (g_pGameShell == this)
        g_pGameShell = nullptr;
}

void GameShell::AddUpdateLoopCallback(UpdateLoopCallback* callback)
{
    if (!callback)
        return;
    if (!KIV_VERIFY(m_numCallbacks < kMaxUpdateLoopCallbacks))
        return;
    m_callbacks[m_numCallbacks++] = callback;
}

void GameShell::RemoveUpdateLoopCallback(UpdateLoopCallback* callback)
{
    for (uint32 i = 0; i < m_numCallbacks; ++i)
    {
        if (m_callbacks[i] == callback)
        {
            for (uint32 j = i + 1; j < m_numCallbacks; ++j)
                m_callbacks[j - 1] = m_callbacks[j];
            --m_numCallbacks;
            return;
        }
    }
}

uint32 GameShell::GetDRMPath(char* out, uint32 capacity, const char* name)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = '\0';
    if (!name)
        return 0;
    const int n = std::snprintf(out, capacity, "%s.drm", name);
    if (n < 0 || uint32(n) >= capacity)
    {
        out[0] = '\0';
        return 0;
    }
    return uint32(n);
}

void GameShell::SetCommandLine(const char*) {}

void GameShell::RequestQuit() {}

int ReportToShell(const char* text, int kind)
{
    if (g_pGameShell)
        return g_pGameShell->ReportError(text, kind);

    std::fputs(text, stderr);
    if (kind == kAssertFatal && !platform::IsDebuggerPresent())
    {
        // Nobody to ask and nobody to continue under: end the run rather than
        // let the caller go on from a state it declared unrecoverable.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return kReportBreak;
}
} // namespace kiv
