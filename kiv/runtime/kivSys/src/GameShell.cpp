#include "kivSys/GameShell.h"

#include "kivSys/Assert.h"
#include "platform/Debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

kiv::GameShell* g_pGameShell = nullptr;

namespace kiv
{
UpdateLoopCallback::~UpdateLoopCallback()
{
    if (g_pGameShell)
        g_pGameShell->RemoveUpdateLoopCallback(this);
}

GameShell::GameShell()
    : m_commandLine(), m_hostAddress(), m_joinName(), m_startUnit(), m_worldName(), m_levelNum(), m_callbacks(),
      m_numCallbacks(0)
{
}

bool GameShell::CopyShellText(char* out, uint32 capacity, const char* text)
{
    const bool fits = text && std::strlen(text) < capacity;
    KIV_ASSERT_MSG(fits, capacity == MAX_CMD_LINE_LENGTH ? "s && strlen(s) < MAX_CMD_LINE_LENGTH"
                                                         : "s && strlen(s) < MAX_UNIT_NAME_LENGTH");
    if (!fits)
        return false;
    std::memcpy(out, text, std::strlen(text) + 1);
    return true;
}

void GameShell::SetCommandLine(const char* text)
{
    CopyShellText(m_commandLine, sizeof(m_commandLine), text);
}

void GameShell::SetHostAddress(const char* text)
{
    CopyShellText(m_hostAddress, sizeof(m_hostAddress), text);
}

void GameShell::SetJoinName(const char* text)
{
    CopyShellText(m_joinName, sizeof(m_joinName), text);
}

void GameShell::SetStartUnit(const char* text)
{
    CopyShellText(m_startUnit, sizeof(m_startUnit), text);
}

void GameShell::SetWorldName(const char* text)
{
    CopyShellText(m_worldName, sizeof(m_worldName), text);
}

void GameShell::SetLevelNum(const char* text)
{
    CopyShellText(m_levelNum, sizeof(m_levelNum), text);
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
