#include "kivSys/GameFrame.h"

kiv::uint32 g_gameFrameCount = 0;
