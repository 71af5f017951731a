#pragma once
// kiv::IMovieServices: what the movie player needs of the subsystems above it
// or not built yet -- the game's frame timing, screen wipes, the menus and the
// movie prompt overlay, the main state machine, world streaming, the local
// player's controller and the saved subtitle setting. The game registers an
// implementation; until then the default stands in with the least behaviour:
// no menus, prompts, wipes or streaming, no local player (controller slot 0
// of the input module only), frame times measured on the movie clock,
// subtitles in the text language.
// Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class IMovieServices
{
public:
    enum
    {
        kNoMenuState = -1,
        kTrackerPlayGame = 1, // the main state machine's PLAYGAME state
    };

    virtual ~IMovieServices() {}

    // Frame timing: updates the game's last frame time (g_gameLastFrameTime,
    // milliseconds). The default measures the movie clock between calls.
    virtual void UpdateFrameTiming();
    virtual void UpdateScreenWipes() {}
    // Starts full-screen wipe `type` (0-11) over `duration` after `delay`.
    virtual void StartScreenWipe(int32 type, int32 duration, int32 delay)
    {
        KIV_UNUSED(type);
        KIV_UNUSED(duration);
        KIV_UNUSED(delay);
    }
    // The game window is inactive (no window, minimised, in the background,
    // or the device not ready): frames are not decoded. The default asks
    // the game window.
    virtual bool IsWindowInactive();
    // The platform client's overlay is open. The default asks its listener.
    virtual bool IsOverlayActive();

    // The menu manager's movie prompt overlay and its two prompts.
    virtual void OpenPromptOverlay() {}
    virtual void ClosePromptOverlay() {}
    virtual void ShowSkipPrompt(bool show) { KIV_UNUSED(show); }
    virtual void ShowLoadingPrompt(bool show) { KIV_UNUSED(show); }
    // The current menu state (kNoMenuState when none); pushing a state and
    // updating the menu state manager.
    virtual int32 GetMenuState() { return kNoMenuState; }
    virtual void PushMenuState(int32 state, float time)
    {
        KIV_UNUSED(state);
        KIV_UNUSED(time);
    }
    // The main state machine's current state.
    virtual int32 GetMainTrackerState() { return 0; }

    // World streaming: no unit still loading and (with `waitForIntros`) no
    // introduction pending; servicing the load queue; the instance step that
    // removes instances and processes introductions.
    virtual bool AreAllStreamsLoadedAndIntrosReady(bool waitForIntros)
    {
        KIV_UNUSED(waitForIntros);
        return true;
    }
    virtual void PollLoadQueue() {}
    virtual void ProcessWorldStreaming() {}

    // Input: one update of input system 0; the controller of the local player
    // at login station 0 (-1 without a local player); whether controller
    // `slot` is connected; whether `button` of the virtual controller (or
    // any button) of `controller` went down this frame. The defaults ask the
    // input module (no local player until the player subsystem answers).
    virtual void UpdateInput();
    virtual int32 GetLocalPlayerController() { return -1; }
    virtual bool IsControllerConnected(int32 slot);
    virtual bool ButtonWentDown(int32 controller, int32 button);
    virtual bool AnyButtonWentDown(int32 controller);

    // The saved subtitle setting: a language id, -1 when subtitles are off.
    // The default follows the text language.
    virtual int32 GetSubtitleSetting();
};

// The registered services (the default until one is set).
IMovieServices* GetMovieServices();
// Registers `services` (null: the default again). Not owned.
void SetMovieServices(IMovieServices* services);
} // namespace kiv
