// The least form of the game's allocator configuration and diagnostic log (see
// AllocConfigure.h): the game replaces both.

#include "kivSys/AllocConfigure.h"

#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"

#include <cstdlib>

namespace kiv
{
namespace Alloc
{
namespace
{
bool s_mainReturnedNormally = false;

void ExitHandler()
{
    // Blocks still queued by the PC tool link would be released first; that link
    // keeps no queue in this build.
    if (s_mainReturnedNormally)
        ReportAllLeaks();
}
} // namespace

void Configure()
{
#if KIV_DEVELOPMENT
    SetDebugMode(kAllocDebugTag | kAllocDebugNumber | kAllocDebugGuards | kAllocDebugSite);
#else
    SetDebugMode(0);
#endif
    std::atexit(ExitHandler);
}

void SetMainReturnedNormally(bool returned)
{
    s_mainReturnedNormally = returned;
}

bool HasMainReturnedNormally()
{
    return s_mainReturnedNormally;
}
} // namespace Alloc
} // namespace kiv

namespace UberLog
{
void Printf(int level, const char* format, ...)
{
    (void)level;
    (void)format;
}
} // namespace UberLog
