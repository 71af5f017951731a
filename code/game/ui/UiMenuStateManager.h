#pragma once
// UiMenuStateManager: the menu state machine of the user interface, as far as
// the game's main loop drives it so far. The screens themselves do not exist
// yet: a requested state becomes the current one at the next Update, and
// nothing is drawn. Main thread only.

#include "kivSys/Types.h"

class UiMenuStateManager
{
public:
    enum : kiv::uint16
    {
        kStateNone = 0xFE,
        kNumMenuStates = 83,
    };

    // Creates the instance (asserts "Unable to create UiMenuStateManager" when
    // one exists); Destroy deletes it; Get is null before Create.
    static void Create();
    static void Destroy();
    static UiMenuStateManager* Get() { return s_instance; }

    // Requests `state` after `delay` updates (0: at the next Update).
    void SetState(kiv::uint16 state, kiv::uint32 delay);
    void Update();
    void ClearNavigationStack() { m_navigationDepth = 0; }
    void SetReturnState(kiv::uint16 state) { m_returnState = state; }
    kiv::uint16 GetReturnState() const { return m_returnState; }
    kiv::uint16 GetCurrentState() const { return m_current; }
    bool IsStateActive(kiv::uint16 state) const { return m_current == state; }
    // The current state is told that what it waited for is complete.
    void AcceptCurrentState() { ++m_acceptCount; }
    kiv::uint32 GetAcceptCount() const { return m_acceptCount; }
    void ClearRefreshMarks() {}

    // Use Create; public for the allocator.
    UiMenuStateManager();

private:
    kiv::uint16 m_current;
    kiv::uint16 m_requested;
    kiv::uint16 m_returnState;
    kiv::uint32 m_delay;
    kiv::uint32 m_navigationDepth;
    kiv::uint32 m_acceptCount;

    static UiMenuStateManager* s_instance;
};
