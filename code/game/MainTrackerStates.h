#pragma once
// The nine state objects of MainTracker: what each does when entered, once per
// main-loop pass while current, and when left. They drive the main menu's
// first screen, the level loads, the playing game and the network game's
// creation, joining, leaving and round end.

#include "MainTracker.h"

#include "kivSys/Types.h"

class MainTracker::StatePlayGame : public MainTracker::StateBase
{
public:
    explicit StatePlayGame(MainTracker* tracker) : StateBase(tracker) {}
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32 previousState, kiv::uint32 newState) override;
};

class MainTracker::StateLoadLevel : public MainTracker::StateBase
{
public:
    explicit StateLoadLevel(MainTracker* tracker) : StateBase(tracker), m_defaultOutfit(true) {}
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32 previousState, kiv::uint32 newState) override;
    // The menus set it before a load; cleared after each Enter that used it.
    void SetDefaultOutfit(bool on) { m_defaultOutfit = on; }

private:
    bool m_defaultOutfit;
};

class MainTracker::StateMainMenu : public MainTracker::StateBase
{
public:
    explicit StateMainMenu(MainTracker* tracker)
        : StateBase(tracker), m_popup(0), m_menuOpened(false), m_startupSequence(0)
    {
    }
    ~StateMainMenu() override;
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32 previousState, kiv::uint32 newState) override;
    // Keeps a sequence already set (logged) and the new one otherwise.
    void SetStartupSequence(kiv::int32 sequence);
    kiv::int32 GetStartupSequence() const { return m_startupSequence; }
    void ClearStartupSequence() { m_startupSequence = 0; }
    // Process-wide marks (tests reset them).
    static void ResetShownOnce();

private:
    kiv::uint32 m_popup;
    bool m_menuOpened;
    kiv::int32 m_startupSequence;
};

class MainTracker::StateLoadWaitOnInput : public MainTracker::StateBase
{
public:
    explicit StateLoadWaitOnInput(MainTracker* tracker) : StateBase(tracker) {}
    void Enter(kiv::uint32, kiv::uint32) override {}
    void Process() override;
    void Exit(kiv::uint32, kiv::uint32) override {}
};

class MainTracker::StateCreateNetGame : public MainTracker::StateBase
{
public:
    explicit StateCreateNetGame(MainTracker* tracker) : StateBase(tracker) {}
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32, kiv::uint32) override {}
};

class MainTracker::StateJoinNetGame : public MainTracker::StateBase
{
public:
    explicit StateJoinNetGame(MainTracker* tracker)
        : StateBase(tracker), m_popup(0), m_status(), m_registered(false), m_searching(false), m_searchStart(0),
          m_hostName(), m_hostAddress(), m_gameMode(0), m_kind(1)
    {
    }
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32 previousState, kiv::uint32 newState) override;
    const char* GetStatusText() const { return m_status; }
    // Session event callback.
    static void OnSessionEvent(void* owner, kiv::uint32 event, void* data);

private:
    kiv::uint32 m_popup;
    char m_status[128];
    bool m_registered;
    bool m_searching;
    kiv::uint64 m_searchStart;
    char m_hostName[128];
    char m_hostAddress[128];
    kiv::int32 m_gameMode;
    kiv::int32 m_kind;
};

class MainTracker::StateLeaveNetGame : public MainTracker::StateBase
{
public:
    explicit StateLeaveNetGame(MainTracker* tracker) : StateBase(tracker), m_registered(false), m_left(false) {}
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32 previousState, kiv::uint32 newState) override;
    static void OnSessionEvent(void* owner, kiv::uint32 event, void* data);

private:
    bool m_registered;
    bool m_left;
};

class MainTracker::StateEndNetRound : public MainTracker::StateBase
{
public:
    explicit StateEndNetRound(MainTracker* tracker) : StateBase(tracker), m_savedSections() {}
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32 previousState, kiv::uint32 newState) override;
    // Called by the menus when the end-of-round sequence is done: the menu
    // state to show from the session's round end time and the game mode's
    // game-over and results states.
    void OnRoundEnd();
    // The state the round-end handler picks (0xFFFF none): `secondsLeft` until
    // the round's end, the game mode's game-over duration and states.
    static kiv::uint16 PickRoundEndState(kiv::uint32 secondsLeft, kiv::uint32 gameOverSeconds,
                                         kiv::uint16 gameOverState, kiv::uint16 resultsState);

private:
    kiv::int32 m_savedSections[21];
};

class MainTracker::StateWaitForGame : public MainTracker::StateBase
{
public:
    explicit StateWaitForGame(MainTracker* tracker) : StateBase(tracker) {}
    void Enter(kiv::uint32 previousState, kiv::uint32 newState) override;
    void Process() override;
    void Exit(kiv::uint32 previousState, kiv::uint32 newState) override;
};
