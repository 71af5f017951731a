#include "kivSys/GameFrame.h"

kiv::uint32 g_gameFrameCount = 0;
kiv::uint32 g_gameLastFrameTime = 0;
