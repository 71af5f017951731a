#include "kivMovie/MovieServices.h"

#include "kivGameShell/GameWindow.h"
#include "kivGameShell/SteamStartup.h"
#include "kivInput/Input.h"
#include "kivInput/InputSystem.h"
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

void IMovieServices::UpdateInput()
{
    if (INPUT_IsInitialised())
        INPUT_Update(false);
}

bool IMovieServices::IsControllerConnected(int32 slot)
{
    return INPUT_IsInitialised() && INPUT_IsControllerConnected(slot);
}

bool IMovieServices::ButtonWentDown(int32 controller, int32 button)
{
    if (controller < 0 || controller >= kInputMaxControllers || !INPUT_instances[controller])
        return false;
    const InputSystem* system = INPUT_instances[controller];
    return button >= 0 && button < int(system->GetNumButtons()) &&
           (system->GetButtonState(button) & InputSystem::kWentDown) != 0;
}

bool IMovieServices::AnyButtonWentDown(int32 controller)
{
    return INPUT_IsInitialised() && INPUT_AnyButtonInState(controller, InputSystem::kWentDown);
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
