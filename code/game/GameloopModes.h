#pragma once
// Mode changes of the game loop between running, paused and the debug modes:
// the per-frame requests (debug-menu key, pause button, lost controller,
// status menu, screenshot key) and the game's reaction to the pause queue.
// Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class IPauseClient;
}

// The pause queue's requester "owner 0" of the game loop and the menus.
kiv::IPauseClient* GAMELOOP_PauseOwner();
// Registers the game's pause-queue listener (the start-up, once the queue exists).
void GAMELOOP_InstallPauseListener();
void GAMELOOP_RemovePauseListener();
// The game's reaction to the pause queue's announcements (PauseEvent bits).
void GAMELOOP_OnPauseQueueEvent(int flags);
// Set by the loading display's owner: the next unpause closes the display.
void GAMELOOP_SetPendingLoadClose(bool pending);
// Pad connection state of this and the last frame (tests).
void GAMELOOP_ResetPadStates();
