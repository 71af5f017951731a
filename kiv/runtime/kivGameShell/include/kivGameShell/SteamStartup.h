#pragma once
// The platform client at start-up and the overlay listener. Without the client
// (every user who does not run it) the start fails quietly with one log line,
// no callbacks run and the language comes from elsewhere.

#include "kivSys/PauseQueue.h"
#include "kivSys/Types.h"
#include "platform/PlatformClient.h"

namespace kiv
{
// Starts the client library; true (and the available flag) when it and the
// client program run, which also creates the overlay listener.
bool StartSteam();
// Deletes the listener and shuts the client library down.
void ShutdownSteam();
bool IsSteamAvailable();
// Runs the client's callbacks (the message pump calls it while available).
void RunSteamCallbacks();

// Pauses the game and suspends input while the client's overlay is shown.
class SteamOverlayListener : public platform::PlatformCallback, public IPauseClient
{
public:
    SteamOverlayListener();
    ~SteamOverlayListener();
    bool IsOverlayActive() const { return m_overlayActive; }
    void Run(const void* data, uint32_t size) override;
    // The listener's pause request is its only one; it needs no events.
    void OnPauseEvent(int flags) override { (void)flags; }

private:
    bool m_overlayActive;
    bool m_registered;
};

// The listener, created on first use.
SteamOverlayListener* GetSteamOverlayListener();
void DeleteSteamOverlayListener();

// Input's suspend and resume around the overlay (input registers them later;
// nothing until then).
void SetOverlayInputHooks(void (*suspend)(), void (*resume)());

// The language id of a client language name (see the start-up's table); 0 for
// any name the table lacks.
int32 LanguageFromSteamName(const char* name);
} // namespace kiv
