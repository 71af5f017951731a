#pragma once
// The game's one top-level window and its message pump, over SDL's video.
// Window events become the messages the shell handles (activate, size, move,
// close, keys, characters); the graphics settings' full-screen modes map to
// SDL's window flags. Without a display (no DISPLAY/WAYLAND_DISPLAY, or SDL
// cannot open one) SDL's offscreen (else dummy) video driver is used, so every
// path runs headless; such a window always counts as in the foreground.
//
// Every SDL event is first handed to the registered event sink (the input
// module's keyboard and mouse), then handled here. Main thread only.

#include "kivRender/pcshared/DeviceSettings.h"
#include "kivSys/Types.h"

union SDL_Event;
struct SDL_Window;

namespace kiv
{
// The input module's side of the window: raw events and the control mode.
class IWindowEventSink
{
public:
    // Every event, before the window handles it.
    virtual void OnWindowEvent(const SDL_Event& event) = 0;
    // Whether the keyboard and mouse are the active controls.
    virtual bool IsKeyboardMouseActive() = 0;
    // The input module's mouse switch (F3 toggles it).
    virtual bool IsMouseEnabled() = 0;
    virtual void SetMouseEnabled(bool enabled) = 0;
    // Once per message-pump pass, before the window's events: notices pads
    // that were plugged in or removed.
    virtual void PollDevices() {}
    // Every 100 ms while the assertion dialog is open: updates the input
    // (forced) and answers 2, 1 or 0 when pad 0 asks for the assertion
    // actions "ignore all", "ignore" or "break" (in that order), -1 otherwise.
    virtual int PollAssertAnswer() { return -1; }
    // The process is about to end after a failure: the input system goes
    // (the pad's motors stop with it). The sink may be unregistered by it.
    virtual void ShutdownAfterError() {}

protected:
    ~IWindowEventSink() {}
};
// Registers the sink (null: the default, keyboard and mouse active).
void SetWindowEventSink(IWindowEventSink* sink);
IWindowEventSink* GetWindowEventSink();

// Brings SDL's video up once (with the headless fallback). False when no
// driver at all could be started.
bool InitVideo();
void ShutdownVideo();
// The driver in use ("x11", "offscreen", "dummy"...), "" before InitVideo.
const char* GetVideoDriverName();
// True on the offscreen and dummy drivers (nobody sees or answers a window).
bool IsHeadlessVideo();

// The usable screen area (the display minus panels) and the placement clamp:
// the normal rectangle is normalised, moved inside the area and cut to fit;
// a minimised show state becomes normal. True when anything changed.
struct ScreenRect
{
    int32 m_left, m_top, m_right, m_bottom;
};
bool ClampPlacementToWorkArea(WindowPlacementRecord& placement, const ScreenRect& workArea);

// Creates the window ("Velmora", class "VELMORA_WINDOW" in spirit) at the saved
// placement, clamped to the work area (a changed placement is written back
// into `settings`). False when it cannot be created.
bool CreateGameWindow(DeviceSettings& settings);
// Applies windowed or full-screen presentation from `settings`;
// `wasExclusive` tells whether the mode was exclusive full-screen before.
void ApplyDeviceSettings(DeviceSettings& settings, bool wasExclusive);
void DestroyGameWindow();
// Windowed mode: the window's current placement into `settings`
// (nothing in full-screen or without a window).
void SaveWindowPlacement(DeviceSettings& settings);
// A monitor's physical width / height snapped to a common shape: 1.23-1.27
// gives 1.25, 1.31-1.35 gives 1.333333, 1.58-1.62 gives 1.6, 1.76-1.8 gives
// 1.78; anything else stays as measured.
float SnapMonitorAspectRatio(float ratio);
SDL_Window* GetGameWindow();
// The refresh rate of the display the window is on: 0 without a window or on
// a headless driver, 60 when the display does not say.
uint32 GetGameWindowRefreshRate();
void SetGameWindowTitle(const char* title);
void ShowGameWindow(bool show);
void MinimizeGameWindow();
// Client size in pixels (0 x 0 without a window).
void GetClientSize(int32* width, int32* height);
bool IsGameWindowMinimized();
bool IsGameWindowForeground();
// True when there is no window, it is minimised, it is not the foreground
// window, or the device manager in use reports a status other than 0.
bool IsGameWindowInactive();

// Characters typed into the window (code points), at most 128 queued.
void ClearCharQueue();
uint32 PopChar();                 // 0 when empty
bool PushChar(uint32 codePoint);  // false (dropped) when 128 are queued

// Cursor: shown when the window is not focused, or the mouse is disabled, or
// (cursor mode 0 and keyboard and mouse are the active controls); otherwise
// hidden. Confined to the window while focused, enabled and in cursor mode 1.
void SetMouseEnabledFlag(bool enabled);
bool GetMouseEnabledFlag();
void SetCursorMode(int mode);
int GetCursorMode();
void UpdateCursor();
bool IsCursorShown();
void SetAltEnterEnabled(bool enabled);

// One pass over the waiting window events; false when a quit arrived.
bool PumpWindowMessages();
// Handles one event as the window procedure does (the sink sees it first).
// Exposed for the tests.
void HandleWindowEvent(const SDL_Event& event);
} // namespace kiv
