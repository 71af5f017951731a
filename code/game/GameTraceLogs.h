#pragma once
// The game root's trace channels: "GameFlow" (game modes and maps, off at
// start), "GameMetrics" (gameplay metrics, off), "Game" (level loads and the
// game's own milestones, on) and "Network" (the network game's lines, off;
// switched on with "Network/Enable TraceLogs").

#include "kivSys/TraceLog.h"

kiv::TraceLog& GameFlowLog();
kiv::TraceLog& GameMetricsLog();
kiv::TraceLog& GameLog();
kiv::TraceLog& GameNetworkLog();

// Writes one line to a game channel (nothing when the channel is off).
void GameTrace(kiv::TraceLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
