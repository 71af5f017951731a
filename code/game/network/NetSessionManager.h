#pragma once
// NetSessionManager: the network session's state machine, as far as the main
// loop and the main state machine ask it. No network game exists yet: the
// session stays in state 0 ("no state"), creating or joining a session is
// refused, and leaving one that does not exist is answered at once with the
// "session left" event to every listener that asked for it.

#include "kivSys/Types.h"

class NetSessionManager
{
public:
    // Session states (16-bit).
    enum State : kiv::uint16
    {
        kStateNone = 0,
        kStateIdle = 1,
        kStateSearchingLan = 2,
        kStateCreatingSession = 4,
        kStateJoiningSession = 5,
        kStateInLobby = 6,
        kStateLevelLoad = 7,
        kStatePostLevelLoad = 8,
        kStateInGame = 9,
    };
    // Session events.
    enum : kiv::uint32
    {
        kEventSearchFailed = 0x8000,
        kEventJoinFailed = 0x20000,
        kEventSessionLeft = 0x40000,
    };
    typedef void (*Listener)(void* owner, kiv::uint32 event, void* data);

    static NetSessionManager* Get();

    kiv::uint16 GetCurrentState() const { return m_state; }
    bool IsInNetworkedGame() const { return false; }
    // False: no network layer to create or search with.
    bool CreateSession(kiv::int32 kind, kiv::int32 gameMode, kiv::uint32 map);
    bool SearchForSessions(const char* hostName, const char* hostAddress, kiv::int32 gameMode, kiv::int32 kind);
    // Announces kEventSessionLeft to the listeners registered for it.
    void LeaveSession();
    // At most four listeners; false when the table is full.
    bool AddListener(void* owner, Listener listener, kiv::uint32 events, const char* name);
    void RemoveListener(void* owner);
    bool IsMainMenuReturnPending() const { return false; }
    void SetMainMenuReason(kiv::int32 reason) { m_mainMenuReason = reason; }
    void SetGameStarted() { m_gameStarted = true; }
    kiv::int32 GetSessionGameMode() const { return 0; }

private:
    NetSessionManager() : m_state(kStateNone), m_mainMenuReason(0), m_gameStarted(false), m_listeners() {}

    struct Entry
    {
        void* owner;
        Listener listener;
        kiv::uint32 events;
    };
    kiv::uint16 m_state;
    kiv::int32 m_mainMenuReason;
    bool m_gameStarted;
    Entry m_listeners[4];
};
