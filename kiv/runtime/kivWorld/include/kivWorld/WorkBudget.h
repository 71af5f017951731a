#pragma once
// kiv::WorkBudget: the slice of a frame that long world work (introducing
// intros, sorting placed models) may spend: a start time and a limit in
// microseconds (0 = unlimited). Work checks the budget before each step, so
// the step in hand always completes.

#include "kivSys/Types.h"

namespace kiv
{
typedef uint64 (*MicrosecondClock)();

struct WorkBudget
{
    uint64 m_start;
    uint32 m_limit;

    // The clock budgets are measured with (the system clock; tests install a fake).
    static void SetClock(MicrosecondClock clock);
    static uint64 Now();
    // A budget starting now.
    static WorkBudget Start(uint32 limitMicroseconds)
    {
        WorkBudget b = {Now(), limitMicroseconds};
        return b;
    }
    bool IsSpent() const { return m_limit != 0 && Now() - m_start >= m_limit; }
};
} // namespace kiv
