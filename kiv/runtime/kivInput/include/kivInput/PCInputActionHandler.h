#pragma once
// kiv::PCInputActionHandler: watches a short list of PC-specific actions of
// the local player and traces while they are on; the hook through which the
// PC build reports mouse-driven action switches. Created once by the game's
// start-up (PCINPUT_CreateActionHandler) and run once per frame. Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
class PCInputActionHandler
{
public:
    enum
    {
        kMaxActions = 8,
    };

    PCInputActionHandler();
    // Traces every listed action that is on for the local player; nothing
    // without a local player or its input-action record.
    void Update();

private:
    int32 m_actions[kMaxActions];
    int32 m_numActions;
};
} // namespace kiv
