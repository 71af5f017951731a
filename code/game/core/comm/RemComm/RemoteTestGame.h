#pragma once
// What the remote test commands need of the game: the primary player and the
// actions the test tool asks for. The player's side of the game implements it
// and installs it with SetRemoteTestGame; until then there is no primary
// player, and every command that needs one does nothing.

#include "kivSys/Types.h"

class IRemoteTestGame
{
public:
    virtual ~IRemoteTestGame() {}
    // A primary player exists (PlayerManager::GetPrimaryPlayer).
    virtual bool HasPrimaryPlayer() = 0;
    // Size and margin of the default operating-system heap allocator.
    virtual kiv::uint32 GetDefaultHeapSize() = 0;
    virtual kiv::uint32 GetDefaultHeapMargin() = 0;
    // Memory available for streaming data recorded by the last level load.
    virtual kiv::int32 GetPreContentMemory() = 0;
    // The game tracker's averaged frame length in microseconds.
    virtual kiv::uint32 GetFrameMicroseconds() = 0;
    // Sets the rotation (yaw) or pitch of the player's active camera
    // controller, blend time 0; false without player instance or camera.
    virtual bool SetCameraRotation(float radians) = 0;
    virtual bool SetCameraPitch(float radians) = 0;
    // Calls `visit(name, context)` for each marker of the player's stream unit
    // in order; the visitor teleports. False without player instance or unit.
    virtual bool TeleportToMarkersMatching(const char* text) = 0;
    // Kills the player when it has an instance.
    virtual void KillPlayer() = 0;
    // Runs the automated-test entry point of the player's unit script.
    virtual void RunUnitScript() = 0;
    // Ends the level with exit type 2 so that the main tracker loads it again.
    virtual void ReloadCurrentUnit() = 0;
};

void SetRemoteTestGame(IRemoteTestGame* game);
IRemoteTestGame* GetRemoteTestGame();
