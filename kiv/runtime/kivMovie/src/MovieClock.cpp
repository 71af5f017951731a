#include "kivMovie/MovieClock.h"

#include "kivSys/SystemClock.h"

namespace kiv
{
namespace
{
class EngineMovieClock : public IMovieClock
{
public:
    uint64 GetMicroseconds() override { return SystemClock::GetMicroseconds(); }
    void Yield() override { SystemClock::Sleep(0); }
};

EngineMovieClock s_engineMovieClock;
IMovieClock* s_movieClock = nullptr;
} // namespace

IMovieClock* GetMovieClock()
{
    return s_movieClock ? s_movieClock : &s_engineMovieClock;
}

void SetMovieClock(IMovieClock* clock)
{
    s_movieClock = clock;
}
} // namespace kiv
