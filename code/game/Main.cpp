#include "kivMulticore/JobSystem.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/DebugTimeDatabase.h"
#include "kivSys/OptionManager.h"
#include "kivSys/SystemClock.h"
#include "kivSys/TraceLog.h"

#include <cstdio>

// Until the application shell exists the program brings up the engine core in
// start-up order (options from the command line, clock, debug timers, job
// workers), says which deliverable it is, and shuts down in reverse. The
// allocators report leaks at exit once main has returned normally.
int main(int argc, char** argv)
{
    kiv::OptionManager::Get()->ParseArgs(argc, argv);
    kiv::SystemClock::Init();
    kiv::DebugTimeDatabase::Create();
    kiv::CPUCount(true);

#if KIV_FINAL
    const char* program = "MIPO_win32_final";
#else
    const char* program = "MIPO_win32_release";
#endif
    std::printf("%s: engine core initialised (%u job workers)\n", program,
                unsigned(kiv::JobSystem::GetWorkerCount()));

    kiv::JobSystem::Shutdown();
    kiv::DebugTimeDatabase::Destroy();
    kiv::Alloc::SetMainReturnedNormally(true);
    return 0;
}
