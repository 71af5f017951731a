#pragma once
// platform::PlatformClient: the layer between the game and the desktop
// platform's client program (store, overlay, friends, lobbies). The game asks
// it whether the client runs, registers callbacks for the client's
// notifications and runs them once per message-pump pass. The installed client
// by default is the one every user without the platform program gets: it
// fails to start, reports that nothing runs, and has no apps or utilities
// interfaces. Tests and a real integration install their own with
// SetPlatformClient.
//
// Main thread only.

#include <cstdint>

namespace platform
{
// A notification handler registered for one callback id.
class PlatformCallback
{
public:
    virtual void Run(const void* data, uint32_t size) = 0;

protected:
    ~PlatformCallback() = default;
};

class PlatformClient
{
public:
    enum
    {
        kCallbackOverlayActivated = 331, // data: one byte, non-zero = overlay shown
    };

    virtual ~PlatformClient() = default;

    // Starts the client library; false when no client can be reached.
    virtual bool Init() = 0;
    // Whether the client program itself runs.
    virtual bool IsClientRunning() = 0;
    // Delivers queued notifications to their registered callbacks.
    virtual void RunCallbacks() = 0;
    virtual void RegisterCallback(PlatformCallback* callback, int id) = 0;
    virtual void UnregisterCallback(PlatformCallback* callback) = 0;
    // The apps interface: false when it does not exist. The language is the
    // client's name for it ("english", "koreana", ...).
    virtual bool GetCurrentGameLanguage(const char** out) = 0;
    // The utilities interface: false when it does not exist. The country is an
    // ISO 3166 two-letter code.
    virtual bool GetIPCountry(const char** out) = 0;
    // Crash-dump hooks of the client (nothing when it has none).
    virtual void SetMiniDumpComment(const char* text) = 0;
    virtual void WriteMiniDump(uint32_t code, const void* info, uint32_t build) = 0;
    virtual void Shutdown() = 0;
};

// The installed client (the not-running default unless one was installed).
PlatformClient* GetPlatformClient();
// Installs `client` (null: the default again). The caller keeps ownership.
void SetPlatformClient(PlatformClient* client);
} // namespace platform
