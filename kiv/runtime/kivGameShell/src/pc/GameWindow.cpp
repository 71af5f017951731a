#include "kivGameShell/GameWindow.h"

#include "kivGameShell/PCGameShell.h"
#include "kivGameShell/ShellSettings.h"
#include "kivRender/pcshared/PCDeviceManager.h"
#include "kivSys/DebugPrintf.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace kiv
{
namespace
{
// Keyboard and mouse active, the mouse switch kept here, events ignored.
class DefaultWindowEventSink : public IWindowEventSink
{
public:
    void OnWindowEvent(const SDL_Event&) override {}
    bool IsKeyboardMouseActive() override { return true; }
    bool IsMouseEnabled() override { return m_mouseEnabled; }
    void SetMouseEnabled(bool enabled) override { m_mouseEnabled = enabled; }

private:
    bool m_mouseEnabled = false; // off until F3
};

struct WindowState
{
    SDL_Window* m_window = nullptr;
    bool m_videoUp = false;
    bool m_headless = false;
    char m_driver[32] = {};
    bool m_windowActive = false;
    bool m_frameActive = false;
    bool m_mouseEnabled = false; // follows F3
    int m_cursorMode = 1;        // the menus set it
    bool m_cursorShown = true;
    bool m_altEnterEnabled = true;
    uint32 m_chars[128];
    uint32 m_charCount = 0;
};
WindowState s_window;
DefaultWindowEventSink s_defaultSink;
IWindowEventSink* s_sink = &s_defaultSink;

bool IsExclusiveFullscreen(const DeviceSettings& s)
{
    return s.Fullscreen && s.ExclusiveFullscreen;
}

} // namespace

void SaveWindowPlacement(DeviceSettings& settings)
{
    if (!s_window.m_window || settings.Fullscreen)
        return;
    const uint32 flags = SDL_GetWindowFlags(s_window.m_window);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(s_window.m_window, &x, &y);
    SDL_GetWindowSize(s_window.m_window, &w, &h);
    WindowPlacementRecord& p = settings.WindowPlacement;
    p.m_length = int32(sizeof(WindowPlacementRecord));
    p.m_showState = (flags & SDL_WINDOW_MAXIMIZED) ? WindowPlacementRecord::kShowMaximized
                                                  : WindowPlacementRecord::kShowNormal;
    if (!(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)))
    {
        p.m_left = x;
        p.m_top = y;
        p.m_right = x + w;
        p.m_bottom = y + h;
    }
}

namespace
{
// The usable bounds of the window's display (the first display without one).
ScreenRect GetWorkArea()
{
    SDL_Rect r = {0, 0, 1280, 720};
    const int display = s_window.m_window ? SDL_GetWindowDisplayIndex(s_window.m_window) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &r) != 0)
        SDL_GetDisplayBounds(0, &r);
    return ScreenRect{r.x, r.y, r.x + r.w, r.y + r.h};
}
} // namespace

void SetWindowEventSink(IWindowEventSink* sink)
{
    s_sink = sink ? sink : &s_defaultSink;
}

IWindowEventSink* GetWindowEventSink()
{
    return s_sink;
}

bool InitVideo()
{
    if (s_window.m_videoUp)
        return true;
    // Window surfaces are drawn in software: no graphics-library renderer (and
    // no driver library that keeps memory of ours past the exit report).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool haveDisplay = (display && *display) || (wayland && *wayland);
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    bool up = false;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER); // a headless choice of an earlier start does not stick
    if ((chosen && *chosen) || haveDisplay)
        up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!up)
    {
        // No display, or SDL could not open the one named: run headless.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!up)
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
    }
    if (!up)
    {
        DebugPrintf("[WINDOW] no video driver could be started: %s\n", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_strlcpy(s_window.m_driver, driver ? driver : "", sizeof(s_window.m_driver));
    s_window.m_headless = std::strcmp(s_window.m_driver, "offscreen") == 0 || std::strcmp(s_window.m_driver, "dummy") == 0;
    s_window.m_videoUp = true;
    return true;
}

void ShutdownVideo()
{
    if (!s_window.m_videoUp)
        return;
    DestroyGameWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_window.m_videoUp = false;
    s_window.m_driver[0] = '\0';
}

const char* GetVideoDriverName()
{
    return s_window.m_driver;
}

bool IsHeadlessVideo()
{
    return s_window.m_headless;
}

uint32 GetGameWindowRefreshRate()
{
    if (!s_window.m_window || s_window.m_headless)
        return 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(s_window.m_window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return uint32(mode.refresh_rate);
    return 60;
}

bool ClampPlacementToWorkArea(WindowPlacementRecord& p, const ScreenRect& area)
{
    const WindowPlacementRecord before = p;
    if (p.m_left > p.m_right)
        std::swap(p.m_left, p.m_right);
    if (p.m_top > p.m_bottom)
        std::swap(p.m_top, p.m_bottom);
    const int32 width = p.m_right - p.m_left;
    const int32 height = p.m_bottom - p.m_top;
    if (p.m_left < area.m_left)
    {
        p.m_left = area.m_left;
        p.m_right = p.m_left + width;
    }
    if (p.m_top < area.m_top)
    {
        p.m_top = area.m_top;
        p.m_bottom = p.m_top + height;
    }
    if (p.m_right > area.m_right)
        p.m_right = area.m_right;
    if (p.m_bottom > area.m_bottom)
        p.m_bottom = area.m_bottom;
    switch (p.m_showState)
    {
    case WindowPlacementRecord::kShowMinimized:
    case WindowPlacementRecord::kShowMinimize:
    case WindowPlacementRecord::kShowMinNoActive:
    case WindowPlacementRecord::kShowForceMinimize:
        p.m_showState = WindowPlacementRecord::kShowNormal;
        break;
    default:
        break;
    }
    return std::memcmp(&before, &p, sizeof(p)) != 0;
}

bool CreateGameWindow(DeviceSettings& settings)
{
    if (!InitVideo())
        return false;
    DestroyGameWindow();
    WindowPlacementRecord& p = settings.WindowPlacement;
    if (p.m_length != int32(sizeof(WindowPlacementRecord)) || p.m_right <= p.m_left || p.m_bottom <= p.m_top)
    {
        // Never saved: a centred window of the full-screen size's shape.
        const ScreenRect area = GetWorkArea();
        const int32 w = SDL_min(settings.FullscreenWidth > 0 ? settings.FullscreenWidth : 1280, area.m_right - area.m_left);
        const int32 h = SDL_min(settings.FullscreenHeight > 0 ? settings.FullscreenHeight : 720, area.m_bottom - area.m_top);
        p = WindowPlacementRecord{int32(sizeof(WindowPlacementRecord)), WindowPlacementRecord::kShowNormal,
                                  area.m_left + (area.m_right - area.m_left - w) / 2,
                                  area.m_top + (area.m_bottom - area.m_top - h) / 2, 0, 0};
        p.m_right = p.m_left + w;
        p.m_bottom = p.m_top + h;
    }
    if (ClampPlacementToWorkArea(p, GetWorkArea()))
        WriteDeviceSettings(settings);
    uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    if (p.m_showState == WindowPlacementRecord::kShowMaximized)
        flags |= SDL_WINDOW_MAXIMIZED;
    s_window.m_window = SDL_CreateWindow("Velmora", p.m_left, p.m_top, SDL_max(p.m_right - p.m_left, 1),
                                         SDL_max(p.m_bottom - p.m_top, 1), flags);
    if (!s_window.m_window)
    {
        DebugPrintf("[WINDOW] cannot create the window: %s\n", SDL_GetError());
        return false;
    }
    ClearCharQueue();
    SDL_ShowWindow(s_window.m_window);
    SDL_RaiseWindow(s_window.m_window);
    s_window.m_windowActive = s_window.m_frameActive = IsGameWindowForeground();
    // Until the renderer draws, the window shows black rather than garbage.
    if (SDL_Surface* surface = SDL_GetWindowSurface(s_window.m_window))
    {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(s_window.m_window);
    }
    UpdateCursor();
    return true;
}

void ApplyDeviceSettings(DeviceSettings& settings, bool wasExclusive)
{
    if (!s_window.m_window)
        return;
    (void)wasExclusive;
    uint32 mode = 0;
    if (settings.Fullscreen)
    {
        if (settings.ExclusiveFullscreen)
        {
            SDL_DisplayMode wanted = {0, settings.FullscreenWidth, settings.FullscreenHeight, 0, nullptr};
            SDL_DisplayMode closest;
            if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(s_window.m_window), &wanted, &closest))
                SDL_SetWindowDisplayMode(s_window.m_window, &closest);
            mode = SDL_WINDOW_FULLSCREEN;
        }
        else
            mode = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    SDL_SetWindowFullscreen(s_window.m_window, mode);
    if (IPCDeviceManager* manager = IPCDeviceManagerPtr())
        manager->ApplySettings(settings);
    if (PCGameShell* shell = GetPCGameShell())
        shell->InvalidateAspectRatio();
    UpdateCursor();
}

void DestroyGameWindow()
{
    if (!s_window.m_window)
        return;
    SDL_SetWindowGrab(s_window.m_window, SDL_FALSE);
    SDL_DestroyWindow(s_window.m_window);
    s_window.m_window = nullptr;
    s_window.m_windowActive = s_window.m_frameActive = false;
    UpdateCursor();
}

float SnapMonitorAspectRatio(float ratio)
{
    struct Snap
    {
        float m_low, m_high, m_ratio;
    };
    static const Snap kSnaps[] = {
        {1.23f, 1.27f, 1.25f}, {1.31f, 1.35f, 1.333333f}, {1.58f, 1.62f, 1.6f}, {1.76f, 1.8f, 1.78f}};
    for (const Snap& snap : kSnaps)
    {
        if (ratio >= snap.m_low && ratio <= snap.m_high)
            return snap.m_ratio;
    }
    return ratio;
}

SDL_Window* GetGameWindow()
{
    return s_window.m_window;
}

void SetGameWindowTitle(const char* title)
{
    if (s_window.m_window)
        SDL_SetWindowTitle(s_window.m_window, title ? title : "");
}

void ShowGameWindow(bool show)
{
    if (!s_window.m_window)
        return;
    if (show)
        SDL_ShowWindow(s_window.m_window);
    else
        SDL_HideWindow(s_window.m_window);
}

void MinimizeGameWindow()
{
    if (s_window.m_window)
        SDL_MinimizeWindow(s_window.m_window);
}

void GetClientSize(int32* width, int32* height)
{
    int w = 0, h = 0;
    if (s_window.m_window)
        SDL_GetWindowSize(s_window.m_window, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

bool IsGameWindowMinimized()
{
    return s_window.m_window && (SDL_GetWindowFlags(s_window.m_window) & SDL_WINDOW_MINIMIZED) != 0;
}

bool IsGameWindowForeground()
{
    if (!s_window.m_window)
        return false;
    if (s_window.m_headless)
        return true; // nobody else can take the foreground
    return (SDL_GetWindowFlags(s_window.m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool IsGameWindowInactive()
{
    const IPCDeviceManager* manager = IPCDeviceManagerPtr();
    return !s_window.m_window || IsGameWindowMinimized() || !IsGameWindowForeground() ||
           (manager && manager->GetStatus() != 0);
}

void ClearCharQueue()
{
    s_window.m_charCount = 0;
}

uint32 PopChar()
{
    if (s_window.m_charCount == 0)
        return 0;
    const uint32 c = s_window.m_chars[0];
    std::memmove(s_window.m_chars, s_window.m_chars + 1, (s_window.m_charCount - 1) * sizeof(uint32));
    --s_window.m_charCount;
    return c;
}

bool PushChar(uint32 codePoint)
{
    if (s_window.m_charCount >= KIV_ARRAY_COUNT(s_window.m_chars))
        return false;
    s_window.m_chars[s_window.m_charCount++] = codePoint;
    return true;
}

void SetMouseEnabledFlag(bool enabled)
{
    s_window.m_mouseEnabled = enabled;
    UpdateCursor();
}

bool GetMouseEnabledFlag()
{
    return s_window.m_mouseEnabled;
}

void SetCursorMode(int mode)
{
    s_window.m_cursorMode = mode;
    UpdateCursor();
}

int GetCursorMode()
{
    return s_window.m_cursorMode;
}

void UpdateCursor()
{
    const bool focused = s_window.m_window && s_window.m_windowActive && s_window.m_frameActive;
    const bool show = !focused || !s_window.m_mouseEnabled ||
                      (s_window.m_cursorMode == 0 && s_sink->IsKeyboardMouseActive());
    s_window.m_cursorShown = show;
    if (s_window.m_videoUp)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    if (s_window.m_window)
    {
        const bool confine = focused && s_window.m_mouseEnabled && s_window.m_cursorMode == 1;
        SDL_SetWindowGrab(s_window.m_window, confine ? SDL_TRUE : SDL_FALSE);
    }
}

bool IsCursorShown()
{
    return s_window.m_cursorShown;
}

void SetAltEnterEnabled(bool enabled)
{
    s_window.m_altEnterEnabled = enabled;
}

void HandleWindowEvent(const SDL_Event& event)
{
    s_sink->OnWindowEvent(event);
    PCGameShell* shell = GetPCGameShell();
    IPCDeviceManager* manager = IPCDeviceManagerPtr();
    switch (event.type)
    {
    case SDL_QUIT:
        if (shell)
            shell->Quit();
        break;
    case SDL_WINDOWEVENT:
        if (!s_window.m_window || event.window.windowID != SDL_GetWindowID(s_window.m_window))
            break;
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_CLOSE:
            if (shell)
                shell->Quit();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            s_window.m_windowActive = s_window.m_frameActive = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            UpdateCursor();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            if (shell)
            {
                shell->InvalidateAspectRatio();
                if (!IsExclusiveFullscreen(shell->deviceSettings) && manager && manager->HasDevice())
                {
                    int32 w = 0, h = 0;
                    GetClientSize(&w, &h);
                    manager->ResizeDevice(w, h);
                }
                SaveWindowPlacement(shell->deviceSettings);
            }
            UpdateCursor();
            break;
        case SDL_WINDOWEVENT_MOVED:
            if (shell)
                SaveWindowPlacement(shell->deviceSettings);
            UpdateCursor();
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.keysym.mod & KMOD_ALT)
        {
            const SDL_Keycode key = event.key.keysym.sym;
            if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && s_window.m_altEnterEnabled && shell &&
                !event.key.repeat)
            {
                const bool wasExclusive = IsExclusiveFullscreen(shell->deviceSettings);
                shell->deviceSettings.Fullscreen = !shell->deviceSettings.Fullscreen;
                ApplyDeviceSettings(shell->deviceSettings, wasExclusive);
                WriteDeviceSettings(shell->deviceSettings);
            }
            else if (key == SDLK_F4 && shell)
                shell->Quit(); // the system's close
            break;
        }
        if (event.key.keysym.sym == SDLK_F3 && !event.key.repeat)
        {
            s_sink->SetMouseEnabled(!s_sink->IsMouseEnabled());
            SetMouseEnabledFlag(s_sink->IsMouseEnabled());
        }
        break;
    case SDL_TEXTINPUT:
    {
        const char* p = event.text.text;
        while (*p)
        {
            // One code point from the UTF-8 text.
            const unsigned char c = static_cast<unsigned char>(*p);
            int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
            uint32 code = length == 1 ? c : c & (0x3F >> (length - 1));
            for (int i = 1; i < length; ++i)
            {
                if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
                {
                    length = i;
                    break;
                }
                code = (code << 6) | (static_cast<unsigned char>(p[i]) & 0x3F);
            }
            PushChar(code);
            p += length;
        }
        break;
    }
    default:
        break;
    }
}

bool PumpWindowMessages()
{
    if (!s_window.m_videoUp)
        return true;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (event.type == SDL_QUIT)
        {
            HandleWindowEvent(event);
            return false;
        }
        HandleWindowEvent(event);
    }
    return true;
}
} // namespace kiv
