#pragma once
// kiv::PresentPacer: how long a present with v-sync waits for the display's
// next refresh. Refreshes come on a fixed grid of the refresh period; a
// present waits for the next grid line after the previous present's. A
// present that comes more than a period late starts a new grid at once (a
// slow frame shows as soon as it is ready; the frames after it are not hurried
// to catch up). Clock-free: the caller passes the time and does the waiting.

#include "kivSys/Types.h"

namespace kiv
{
class PresentPacer
{
public:
    // `refreshHz` 0 turns pacing off.
    void SetRefreshRate(uint32 refreshHz);
    uint32 GetRefreshRate() const { return m_refreshHz; }
    // The wait in microseconds before a present at `nowUs` shows (0: at once).
    uint64 NextWait(uint64 nowUs);
    // The next present starts a new grid.
    void Reset() { m_hasLast = false; }

private:
    uint32 m_refreshHz = 0;
    uint64 m_periodUs = 0;
    uint64 m_lastUs = 0; // the grid line the last present showed on
    bool m_hasLast = false;
};
} // namespace kiv
