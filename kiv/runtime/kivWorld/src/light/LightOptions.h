#pragma once
// Options and trace channel shared by the light manager's sources.

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
Option<bool>& LightDistanceCullingOffOption();
Option<bool>& SunInterpolationOffOption();
Option<bool>& LightSaveAllowedOption();
Option<bool>& LightSaveDebugOption();
TraceLog& LightManagerLog();
bool LightCinematicPlaying();
bool LightNetworkedGame();
} // namespace kiv
