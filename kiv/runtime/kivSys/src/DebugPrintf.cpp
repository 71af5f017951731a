#include "kivSys/DebugPrintf.h"

#include "kivSys/TraceLog.h"

#include <cstdarg>

namespace kiv
{
void DebugPrintf(const char* format, ...)
{
    // The trace line formats into its own stack buffer and cuts what does not
    // fit, so the text is not sized and copied a second time here.
    va_list args;
    va_start(args, format);
    TraceLogVPrintf(uint32(g_defaultLog.GetIndex()), format, args);
    va_end(args);
}
} // namespace kiv
