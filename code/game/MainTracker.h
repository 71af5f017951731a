#pragma once
// MainTracker: the game's top-level state machine. It decides whether the
// player is at the main menu, loading a level, playing, or creating, joining,
// leaving or ending a network game. One state object per state
// (MainTrackerStates.h) is switched through ChangeState, and the current one
// runs once per main-loop pass (Process). The request operations let the rest
// of the game ask for the main menu, a level, another game mode or the next
// map. One process-wide instance, reached through Get. Main thread only.

#include "kivSys/Types.h"

struct GameTracker;
class UiMenuStateManager;

class MainTracker
{
public:
    enum State : kiv::uint32
    {
        MS_NONE = 0,
        MS_PLAYGAME = 1,
        MS_LOADLEVEL = 2,
        MS_DISPLAY_MAIN_MENU = 3,
        MS_LOADLEVEL_WAITONINPUT = 4,
        MS_CREATE_NET_GAME = 5,
        MS_JOIN_NET_GAME = 6,
        MS_LEAVE_NET_GAME = 7,
        MS_END_NET_ROUND = 8,
        MS_WAIT_FOR_GAME = 9,
        MS_NUM_STATES = 10,
    };

    // A state object: Enter when it becomes current, Process once per pass,
    // Exit when it is left. A change made inside Enter or Exit runs nested, in
    // full, before the outer change returns.
    class StateBase
    {
    public:
        explicit StateBase(MainTracker* tracker) : m_tracker(tracker) {}
        virtual ~StateBase() {}
        virtual void Enter(kiv::uint32 previousState, kiv::uint32 newState) = 0;
        virtual void Process() = 0;
        virtual void Exit(kiv::uint32 previousState, kiv::uint32 newState) = 0;

    protected:
        MainTracker* m_tracker;
    };
    class StatePlayGame;
    class StateLoadLevel;
    class StateMainMenu;
    class StateLoadWaitOnInput;
    class StateCreateNetGame;
    class StateJoinNetGame;
    class StateLeaveNetGame;
    class StateEndNetRound;
    class StateWaitForGame;

    // The instance (its state objects are made on the first call).
    static MainTracker& Get();
    // "NONE", "PLAYGAME", ... and "ERROR" for any other value.
    static const char* GetStateName(kiv::uint32 state);

    kiv::uint32 GetState() const { return m_currentState; }
    kiv::uint32 GetPreviousState() const { return m_previousState; }
    // The current state is PLAYGAME or DISPLAY_MAIN_MENU.
    bool IsInGameOrMainMenu() const;

    void ChangeState(kiv::uint32 newState);
    // Once per main-loop pass.
    void Process(GameTracker& gameTracker);
    void RequestMainMenu(kiv::int32 startupSequence, kiv::int32 reason);
    void UILoadLevel(const char* unitName, bool requireImmediateAdjacentUnitLoad);
    // From the main menu only.
    void ChangeGameMode(kiv::int32 newGameMode, kiv::uint16 mapRuleBinding);
    // While playing only.
    void RequestNextMap();
    // The loading states' step.
    void DoLoadLevel(GameTracker& gameTracker);
    // The playing states' per-frame step.
    void ProcessGame(GameTracker& gameTracker);
    void LoadPlayerObject(bool useDefaultOutfit);
    void ReleasePlayerObject();
    void LoadMultiplayerMenuObject();
    void ReleaseMultiplayerMenuObject();
    bool HasMultiplayerMenuObject() const { return m_multiplayerMenuObject != 0; }

    bool IsMainMenuPending() const { return m_mainMenuPending; }
    bool IsMenuAfterLoad() const { return m_menuAfterLoad; }
    StateMainMenu& GetMainMenuState();
    StateLoadLevel& GetLoadLevelState();
    StateBase* GetStateObject(kiv::uint32 state) const;

    // Start-up: current and previous state NONE, no multiplayer menu object.
    void ResetForStartup();

    // The wait-on-input switch of the level load (no part of the game sets it;
    // development builds may set it by option).
    static void SetWaitOnInput(bool on);
    static bool GetWaitOnInput();

    // The state-change observer of the tests: told (old, new) after each Enter.
    typedef void (*ChangeObserver)(kiv::uint32 previousState, kiv::uint32 newState);
    static void SetChangeObserver(ChangeObserver observer);

    ~MainTracker();

private:
    MainTracker();
    MainTracker(const MainTracker&) = delete;
    MainTracker& operator=(const MainTracker&) = delete;

    StateBase* m_states[MS_NUM_STATES];
    kiv::uint32 m_currentState;
    kiv::uint32 m_previousState;
    bool m_mainMenuPending;
    bool m_menuAfterLoad;
    // The multiplayer menu's design object (its object id), 0 when not held.
    kiv::uint32 m_multiplayerMenuObject;
    // The player character's object id while this tracker holds it.
    kiv::uint32 m_playerObject;
    bool m_deferredMainMenuPending;
    kiv::int32 m_deferredStartupSequence;
    kiv::int32 m_deferredReason;
};

// The playing and loading state machine's access to the menus (a reset: the
// menu state manager's return state "none", its navigation stack cleared and
// one update).
void MainTracker_MenuReset();
