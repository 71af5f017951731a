#include "kivMovie/MovieServices.h"

#include "kivGameShell/GameWindow.h"
#include "kivGameShell/SteamStartup.h"
#include "kivLocale/Locale.h"
#include "kivMovie/MovieClock.h"
#include "kivSys/GameFrame.h"

namespace kiv
{
namespace
{
IMovieServices s_defaultMovieServices;
IMovieServices* s_movieServices = nullptr;
uint64 s_lastFrameTimingUs = 0;
} // namespace

void IMovieServices::UpdateFrameTiming()
{
    const uint64 now = GetMovieClock()->GetMicroseconds();
    g_gameLastFrameTime = s_lastFrameTimingUs && now > s_lastFrameTimingUs ? uint32((now - s_lastFrameTimingUs) / 1000) : 0;
    s_lastFrameTimingUs = now;
}

bool IMovieServices::IsWindowInactive()
{
    return IsGameWindowInactive();
}

bool IMovieServices::IsOverlayActive()
{
    SteamOverlayListener* listener = GetSteamOverlayListener();
    return listener && listener->IsOverlayActive();
}

int32 IMovieServices::GetSubtitleSetting()
{
    return Locale::GetTextLanguage();
}

IMovieServices* GetMovieServices()
{
    return s_movieServices ? s_movieServices : &s_defaultMovieServices;
}

void SetMovieServices(IMovieServices* services)
{
    s_movieServices = services;
}
} // namespace kiv
