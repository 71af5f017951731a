#pragma once
// The game's answers to the automated test tool's remote commands (the
// development build): the primary player of the player manager, the frame
// length of the game tracker, the kill and reload of the current unit. The
// start-up installs it beside the commands and the shut-down removes it.
// Main thread only.

class IRemoteTestGame;

namespace GameRemoteTest
{
// The game's implementation (one object for the program's life).
IRemoteTestGame* Get();
// Installs it for the remote commands, and removes it.
void Install();
void Uninstall();
} // namespace GameRemoteTest
