#include "kivGameShell/PCGameShell.h"

#include "kivGameShell/GameWindow.h"
#include "kivGameShell/ShellFrameServices.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivGameShell/ShellSettings.h"
#include "kivGameShell/SteamStartup.h"
#include "kivLocale/DataPaths.h"
#include "kivLocale/LocalizationTable.h"
#include "kivRender/pcshared/PCDeviceManager.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimeDatabase.h"
#include "kivSys/GUIComm.h"
#include "kivSys/SystemClock.h"

#include <SDL.h>

#include <cstdio>
#include <ctime>

namespace kiv
{
namespace
{
IShellFrameServices s_noFrameServices;
IShellFrameServices* s_frameServices = &s_noFrameServices;

void ShellSleepMs(uint32 ms)
{
    timespec pause = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0)
    {
    }
}
} // namespace

void IShellFrameServices::UpdateToolLink()
{
    if (g_guiComm)
        g_guiComm->Update();
}

IShellFrameServices* GetShellFrameServices()
{
    return s_frameServices;
}

void SetShellFrameServices(IShellFrameServices* services)
{
    s_frameServices = services ? services : &s_noFrameServices;
}

PCGameShell* GetPCGameShell()
{
    return dynamic_cast<PCGameShell*>(g_pGameShell);
}

PCGameShell::PCGameShell()
    : m_suspendFlags(0), m_quitRequestTime(0), m_aspectRatio(-1.0f), m_fullscreenAspectRatio(-1.0f),
      m_quitPosted(false), m_previousPassIdle(false), m_soundPausedByPump(false)
{
}

PCGameShell::~PCGameShell()
{
}

uint32 PCGameShell::GetDRMPath(char* out, uint32 capacity, const char* name)
{
    if (!out || capacity == 0)
        return 0;
    out[0] = '\0';
    if (!name)
        return 0;
    char* end = MakeDRMPath(out, capacity, name);
    return end ? uint32(end - out) : 0;
}

float PCGameShell::GetAspectRatio()
{
    if (m_aspectRatio >= 0.0f)
        return m_aspectRatio;
    if (IPCDeviceManager* manager = IPCDeviceManagerPtr())
        KIV_ASSERT_MSG(manager->GetSettings().Fullscreen == deviceSettings.Fullscreen,
                       "Fullscreen setting mismatch between PCGameShell.deviceSettings and "
                       "IPCDeviceManagerPtr()->GetSettings()");
    float ratio;
    if (deviceSettings.AspectRatio != 0)
        ratio = float(deviceSettings.AspectRatio) / 10000.0f;
    else
    {
        SDL_Window* window = GetGameWindow();
        const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
        SDL_Rect bounds = {0, 0, 0, 0};
        float hdpi = 0.0f, vdpi = 0.0f;
        const bool haveBounds = SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 &&
                                bounds.w > 0 && bounds.h > 0;
        const bool haveDpi = haveBounds && SDL_GetDisplayDPI(display < 0 ? 0 : display, nullptr, &hdpi, &vdpi) == 0 &&
                             hdpi > 0.0f && vdpi > 0.0f;
        // The monitor's size in millimetres (square pixels when unknown).
        const float widthMm = haveBounds ? (haveDpi ? bounds.w / hdpi * 25.4f : float(bounds.w)) : 16.0f;
        const float heightMm = haveBounds ? (haveDpi ? bounds.h / vdpi * 25.4f : float(bounds.h)) : 9.0f;
        if (!deviceSettings.Fullscreen)
        {
            int32 w = 0, h = 0;
            GetClientSize(&w, &h);
            if (w > 0 && h > 0 && haveBounds)
                ratio = (widthMm * float(w) / float(bounds.w)) / (heightMm * float(h) / float(bounds.h));
            else
                ratio = widthMm / heightMm;
        }
        else
        {
            // No scaling data in the stand-in's mode list: the snapped ratio.
            ratio = SnapMonitorAspectRatio(widthMm / heightMm);
        }
    }
    m_aspectRatio = ratio;
    if (m_fullscreenAspectRatio < 0.0f)
        m_fullscreenAspectRatio = ratio;
    return ratio;
}

void PCGameShell::InvalidateAspectRatio()
{
    m_aspectRatio = -1.0f;
    m_fullscreenAspectRatio = -1.0f;
}

float PCGameShell::GetAspectScale()
{
    return GetAspectRatio() * 0.75f;
}

bool PCGameShell::IsWidescreen()
{
    return GetAspectRatio() > 1.33334f;
}

void PCGameShell::SetQuitRequested(bool requested)
{
    if (requested != m_quitRequested)
        m_quitRequestTime = uint32(SystemClock::GetMilliseconds());
    m_quitRequested = requested;
}

void PCGameShell::Quit()
{
    SetQuitRequested(true);
    if (m_suspendFlags != 0)
        return; // ClearSuspendFlags quits when the last reason goes
    SaveWindowPlacement(deviceSettings); // windowed mode only
    m_quitPosted = true;
}

void PCGameShell::RequestQuit()
{
    if (m_suspendFlags == 0)
        Quit();
}

void PCGameShell::SetSuspendFlags(uint32 bits)
{
    m_suspendFlags |= bits;
}

void PCGameShell::ClearSuspendFlags(uint32 bits)
{
    m_suspendFlags &= ~bits;
    if (m_suspendFlags == 0 && m_quitRequested)
        Quit();
}

bool PCGameShell::PumpMessages(float frameTime)
{
    (void)frameTime;
    if (m_quitPosted)
        return false;
    GetWindowEventSink()->PollDevices();
    SetFloatingPointMode();
    if (DebugTimeDatabase* timers = DebugTimeDatabase::Get())
        timers->Update();

    IShellFrameServices* services = GetShellFrameServices();
    bool quit = false;
    for (;;)
    {
        const bool network = services->IsNetworkGameRunning();
        IPCDeviceManager* manager = IPCDeviceManagerPtr();
        if (manager && manager->GetBackEnd() == IPCDeviceManager::kBackEndD3D9 && manager->GetStatus() != 0)
            manager->CheckLostDevice();
        const bool ready = manager ? manager->GetStatus() == 0 : true;
        const bool idle = !network && !(GetGameWindow() && !IsGameWindowMinimized() && IsGameWindowForeground() && ready);
        if (idle)
            ShellSleepMs(100);
        if (IsSteamAvailable())
            RunSteamCallbacks();
        if (!PumpWindowMessages() || m_quitPosted)
        {
            quit = true;
            break;
        }
        if (manager && manager->GetBackEnd() == IPCDeviceManager::kBackEndD3D11)
        {
            while (!manager->IsFlushDone())
            {
                if (!PumpWindowMessages())
                {
                    quit = true;
                    break;
                }
            }
            if (quit)
                break;
        }
        if (m_previousPassIdle && idle && !IsExitRequested())
        {
            if (!m_soundPausedByPump)
            {
                services->PauseAllSound(true);
                m_soundPausedByPump = true;
            }
            services->UpdateSound(0.0f);
            if (manager && (manager->GetStatus() == -3 || manager->GetStatus() == -4))
            {
                ShowGameWindow(false);
                SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, LocalizationTable::GetFixedString(0),
                                         LocalizationTable::GetFixedString(15), nullptr);
                if (RunGraphicsSettingsDialog(nullptr, deviceSettings))
                {
                    ShowGameWindow(true);
                    manager->ApplySettings(deviceSettings);
                    WriteDeviceSettings(deviceSettings);
                }
                else
                    Quit();
            }
            ShellSleepMs(100);
            GUIComm* link = GUIComm::GetConnected();
            if (!link && !m_quitPosted)
                continue; // hold the game while the window is in the background
        }
        if (m_soundPausedByPump)
        {
            services->PauseAllSound(false);
            m_soundPausedByPump = false;
        }
        m_previousPassIdle = idle;
        break;
    }
    if (quit)
        m_quitPosted = true;
    return !quit;
}
} // namespace kiv
