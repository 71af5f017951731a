#include "loader/ResourceLog.h"

#include <cstdarg>
#include <cstdio>

namespace kiv
{
namespace
{
TraceLog s_resolveLog("Resolve", &g_defaultLog, TraceLog::kOn);
// Live edits of binary objects, message by message (off).
TraceLog s_binObjLog("BinObjRTE", &g_defaultLog, TraceLog::kOff);
// The bone-set map, entry by entry (off).
TraceLog s_boneSetLog("BoneSet", &g_defaultLog, TraceLog::kOff);
} // namespace

uint32 GetResolveLogId()
{
    return uint32(s_resolveLog.GetIndex());
}

uint32 GetBinObjLogId()
{
    return uint32(s_binObjLog.GetIndex());
}

uint32 GetBoneSetLogId()
{
    return uint32(s_boneSetLog.GetIndex());
}

namespace detail
{
const char* ResolveReportText(const char* format, ...)
{
    static thread_local char s_text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_text, sizeof(s_text), format, args);
    va_end(args);
    TraceLogPrintf(GetResolveLogId(), "%s", s_text);
    return s_text;
}
} // namespace detail
} // namespace kiv
