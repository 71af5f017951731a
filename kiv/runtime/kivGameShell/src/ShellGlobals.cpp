#include "kivGameShell/ShellGlobals.h"

#include "kivSys/GameShell.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>
#include <xmmintrin.h>

namespace kiv
{
bool g_floatingPointTraps = false;

namespace
{
pthread_t s_mainThread;
bool s_mainThreadSet = false;
char s_versionText[kMaxVersionText];
char s_buildText[kMaxVersionText];
uint32 s_buildNumber = 0;
volatile sig_atomic_t s_exitRequested = 0;

void OnExitSignal(int signal)
{
    if (s_exitRequested)
    {
        // Asked twice: the frame is not coming back.
        std::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }
    s_exitRequested = 1;
}
} // namespace

void SetMainThread()
{
    s_mainThread = pthread_self();
    s_mainThreadSet = true;
}

bool IsMainThread()
{
    return !s_mainThreadSet || pthread_equal(s_mainThread, pthread_self());
}

const char* GetVersionText()
{
    return s_versionText;
}

const char* GetBuildText()
{
    return s_buildText;
}

uint32 GetBuildNumber()
{
    return s_buildNumber;
}

void SetVersion(uint32 major, uint32 minor, uint32 build, uint32 revision)
{
    std::snprintf(s_versionText, sizeof(s_versionText), "v%u.%02u.%u.%u", major, minor, build, revision);
    std::snprintf(s_buildText, sizeof(s_buildText), "Build %u.%u.%u.%u", major, minor, build, revision);
    s_buildNumber = build;
}

void ClearVersion()
{
    s_versionText[0] = '\0';
    s_buildText[0] = '\0';
    s_buildNumber = 0;
}

void SetFloatingPointMode()
{
    // x87: status cleared, the four masks per the switch.
    uint16 control = 0;
    __asm__ __volatile__("fnclex\n\tfnstcw %0" : "=m"(control));
    const uint16 x87Bits = 0x01 | 0x02 | 0x04 | 0x08; // invalid, denormal, zero divide, overflow
    control = g_floatingPointTraps ? uint16(control & ~x87Bits) : uint16(control | x87Bits);
    __asm__ __volatile__("fldcw %0" : : "m"(control));
    // SSE: the same four masks in MXCSR, flags cleared.
    uint32 csr = _mm_getcsr();
    const uint32 sseMasks = _MM_MASK_INVALID | _MM_MASK_DENORM | _MM_MASK_DIV_ZERO | _MM_MASK_OVERFLOW;
    csr &= ~uint32(_MM_EXCEPT_MASK);
    csr = g_floatingPointTraps ? (csr & ~sseMasks) : (csr | sseMasks);
    _mm_setcsr(csr);
}

bool IsExitRequested()
{
    return s_exitRequested != 0;
}

void RequestExit()
{
    s_exitRequested = 1;
}

void ClearExitRequestForTests()
{
    s_exitRequested = 0;
}

void InstallExitSignals()
{
    // Every finished line of output leaves the process as it is written: a
    // program ended at once (a second Ctrl-C, a kill) keeps what it printed,
    // also when its output goes to a file or a pipe. Nothing needs flushing on
    // the signal path, where stdio may not be used.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool IsDottedIPv4(const char* token)
{
    if (!token)
        return false;
    int groups = 0;
    const char* p = token;
    for (;;)
    {
        int digits = 0;
        int value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = value * 10 + (*p - '0');
            ++digits;
            ++p;
            if (digits > 3)
                return false;
        }
        if (digits == 0 || value > 255)
            return false;
        ++groups;
        if (*p == '\0')
            return groups == 4;
        if (*p != '.' || groups == 4)
            return false;
        ++p;
    }
}

bool StartupUserSyntax(const char* token)
{
    GameShell* shell = g_pGameShell;
    if (!shell || !token)
        return true;
    if (std::strcmp(token, "listen") == 0)
    {
        if (!shell->m_connect)
            shell->m_listen = true;
        return true;
    }
    if (std::strcmp(token, "connect") == 0)
    {
        if (!shell->m_listen)
            shell->m_connect = true;
        return true;
    }
    if (IsDottedIPv4(token))
    {
        if (!shell->m_listen)
        {
            shell->m_connect = true;
            shell->SetHostAddress(token);
        }
        return true;
    }
    if (std::strlen(token) >= GameShell::MAX_UNIT_NAME_LENGTH)
        return true; // no name field can hold it; the setters would only assert
    if (shell->m_worldGiven && shell->m_levelGiven)
    {
        if (shell->m_connect && shell->GetJoinName()[0] == '\0')
            shell->SetJoinName(token);
        return true;
    }
    if (shell->m_connect)
    {
        if (shell->GetJoinName()[0] == '\0')
            shell->SetJoinName(token);
        return true;
    }
    if (!shell->m_worldGiven)
    {
        shell->SetWorldName(token);
        shell->m_worldGiven = token[0] != '\0';
    }
    if (!shell->m_levelGiven)
    {
        shell->SetLevelNum(token);
        shell->m_levelGiven = std::atoi(token) != 0;
    }
    return true;
}
} // namespace kiv
