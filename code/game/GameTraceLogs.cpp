#include "GameTraceLogs.h"

#include "kivObjects/NetManager.h"

#include <cstdarg>
#include <cstdio>

kiv::TraceLog& GameFlowLog()
{
    static kiv::TraceLog s_log("GameFlow", nullptr, kiv::TraceLog::kOff);
    return s_log;
}

kiv::TraceLog& GameMetricsLog()
{
    static kiv::TraceLog s_log("GameMetrics", &kiv::g_defaultLog, kiv::TraceLog::kOff);
    return s_log;
}

kiv::TraceLog& GameLog()
{
    static kiv::TraceLog s_log("Game", &kiv::g_defaultLog, kiv::TraceLog::kOn);
    return s_log;
}

kiv::TraceLog& GameNetworkLog()
{
    // The engine's network channel: one "Network" channel for the whole program.
    return kiv::INetManager::GetLog();
}

namespace
{
// The channels exist from static initialisation on, so a trace filter file
// read at start-up finds them.
struct GameTraceLogsRegistrar
{
    GameTraceLogsRegistrar()
    {
        GameFlowLog();
        GameMetricsLog();
        GameLog();
    }
} s_gameTraceLogsRegistrar;
} // namespace

void GameTrace(kiv::TraceLog& log, const char* format, ...)
{
    if (!kiv::TraceLog::IsEnabled(kiv::uint32(log.GetIndex())))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    kiv::TraceLogPrintf(kiv::uint32(log.GetIndex()), "%s", text);
}
