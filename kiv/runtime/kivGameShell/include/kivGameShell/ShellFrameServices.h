#pragma once
// kiv::IShellFrameServices: the per-frame work of subsystems that sit above
// the shell or are not built yet (multiplexed streams, resident cinematics,
// sound, triggers, script input, online services, the tool link, the frame
// capture, the menus). The shell's frame calls them through this interface in
// its fixed order; each subsystem's real code registers an implementation that
// replaces the default, which does nothing. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
class IShellFrameServices
{
public:
    virtual ~IShellFrameServices() {}
    virtual void ProcessMultiplexStreams(float dt) { (void)dt; }
    virtual void ProcessResidentCinematics() {}
    virtual void UpdateSound(float dt) { (void)dt; }
    // Sound paused while the window is in the background; resumed after.
    virtual void PauseAllSound(bool pause) { (void)pause; }
    // Whether triggers may run (no reset in progress, no cinematic that forbids them).
    virtual bool TriggersAllowed() { return true; }
    virtual void ProcessTriggers() {}
    virtual void ProcessScriptInput() {}
    // The game's frame time in 1/30-second units (1 without a game loop).
    virtual float GetGameFrameTime() { return 1.0f; }
    virtual void ProcessOnline() {}
    virtual void ProcessPendingInvites() {}
    // The PC tool link's per-frame work (sends what was queued, dispatches
    // what arrived); nothing while no link exists.
    virtual void UpdateToolLink();
    // Advances the renderer's frame capture; true when the program must end.
    virtual bool AdvanceFrameCapture() { return false; }
    virtual void UpdateMenus() {}
    virtual void UpdateUserManager() {}
    // Whether a network game runs as host or client (the pump never waits then).
    virtual bool IsNetworkGameRunning() { return false; }
};

// The registered services (the do-nothing default until one is set).
IShellFrameServices* GetShellFrameServices();
// Registers `services` (null: the default again). Not owned.
void SetShellFrameServices(IShellFrameServices* services);
} // namespace kiv
