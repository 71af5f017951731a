#pragma once
// GameFrameServices: the game's part of the shell's frame
// (kiv::IShellFrameServices). So far the trigger manager's per-frame pass;
// the other services keep the shell's defaults until their subsystems
// exist. Installed by the game's start-up, removed by its shut-down.

#include "kivGameShell/ShellFrameServices.h"

class GameFrameServices : public kiv::IShellFrameServices
{
public:
    static GameFrameServices& Get();

    // The trigger manager: planes and volumes against players and tracked
    // instances, their script events.
    void ProcessTriggers() override;
};
