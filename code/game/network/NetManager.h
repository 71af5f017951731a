#pragma once
// NetManager: the game's network manager, as far as the main loop asks it.
// The game runs offline: this station is neither host nor client, it is
// standalone, and the per-frame updates have nothing to do.

#include "kivSys/Types.h"

class NetSessionManager;

class NetManager
{
public:
    // The manager; null before Create and after Release.
    static NetManager* Get();
    static void Create();
    static void Release();

    static bool IsHost() { return false; }
    static bool IsClient() { return false; }
    static bool IsStandalone() { return true; }
    // In a network game: this station is host or client.
    static bool IsNetworkGame() { return IsHost() || IsClient(); }

    void UpdateDuplicas() {}
    void UpdateMasters() {}
    void Update() {}
    NetSessionManager* GetSessionManager();
};
