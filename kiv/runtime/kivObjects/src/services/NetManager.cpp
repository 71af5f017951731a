#include "kivObjects/NetManager.h"

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstdio>

namespace kiv
{
namespace
{
INetManager s_standalone;
INetManager* s_netManager = &s_standalone;
TraceLog s_netLog("Network", &g_defaultLog, TraceLog::kOff);
Option<bool> s_netTraceLogs("Network/Enable TraceLogs", false);
} // namespace

void INetManager::Log(const char* function, int32 line, const char* format, ...)
{
    if (!s_netTraceLogs.Get())
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TraceLogPrintf(s_netLog.GetIndex(), "%s(L:%d) - %s\n", function, int(line), text);
}

TraceLog& INetManager::GetLog()
{
    return s_netLog;
}

INetManager* INetManager::Get()
{
    return s_netManager;
}

void INetManager::Set(INetManager* manager)
{
    s_netManager = manager ? manager : &s_standalone;
}
} // namespace kiv
