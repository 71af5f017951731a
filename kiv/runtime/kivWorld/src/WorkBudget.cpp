#include "kivWorld/WorkBudget.h"

#include "kivSys/SystemClock.h"

namespace kiv
{
namespace
{
uint64 SystemMicroseconds()
{
    return SystemClock::GetMicroseconds();
}

MicrosecondClock s_budgetClock = &SystemMicroseconds;
} // namespace

void WorkBudget::SetClock(MicrosecondClock clock)
{
    s_budgetClock = clock ? clock : &SystemMicroseconds;
}

uint64 WorkBudget::Now()
{
    return s_budgetClock();
}
} // namespace kiv
