#include "GameTracker.h"

#include <cstring>

GameTracker gameTrackerX = {};

namespace
{
struct GameTrackerStart
{
    GameTrackerStart() { GAMELOOP_ResetTracker(&gameTrackerX); }
} s_gameTrackerStart;
} // namespace

void GameTracker::SetTimeMult(float mult)
{
    timeMult = mult;
    timeMultFixed = mult * 4096.0f;
}

void GAMELOOP_ResetTracker(GameTracker* tracker)
{
    std::memset(tracker, 0, sizeof(*tracker));
    tracker->SetTimeMult(1.0f);
    tracker->realTimeMult = 1.0f;
    tracker->actualTimeMult = 1.0f;
    tracker->timeMultFinal = 1.0f;
    tracker->frameRateSelector = 1;
    tracker->fixedStepScale = 4096;
}
