// The job module's registrations: its options, its trace channel and its debug
// records, all registered while static initialisers run.
#include "JobSystemInternal.h"

#include "kivSys/Option.h"

namespace kiv
{
namespace
{
struct ThreadCountOverrideOption : Option<int>
{
    ThreadCountOverrideOption() : Option<int>("Multicore/Thread Count Override", -1)
    {
        AddName("ThreadCount");
        SetFlags(0x22);
    }
};

// The options are made on first use, so that code run from another file's
// static initialiser (a program's main started that early, CPUCount) finds
// them built; the registrar below still makes them all before main.
struct MulticoreOptions
{
    ThreadCountOverrideOption threadCountOverride;
    Option<int> extendedWaitDuration{"kivMulticore/WaitUntilDone: Extended Wait Duration (us)", 1500};
    Option<bool> breakOnExtendedWait{"kivMulticore/WaitUntilDone: Break On Extended Wait", false};
    // Registered for the debug menu; the job system does not consult it.
    Option<bool> enableThreadReservation{"kivMulticore/Enable Thread Reservation", true};
    Option<bool> enableSemaphoreInterval{"kivMulticore/Optimize: Enable Semaphore Interval", true};
    // Registered for the debug menu; the job system does not consult it.
    Option<bool> enableSemaphoreBatching{"kivMulticore/Optimize: Enable Semaphore Batching", true};
    Option<bool> disableMulticore{"kivMulticore/Disable Multicore", false};
    Option<bool> enableJobStealing{"kivMulticore/Optimize: Enable Job Stealing", true};
};

MulticoreOptions& MulticoreOptionSet()
{
    static MulticoreOptions s_options;
    return s_options;
}

[[maybe_unused]] const bool s_multicoreOptionsRegistered = (MulticoreOptionSet(), true);

TraceLog s_multicoreLog("Multicore", &g_defaultLog, TraceLog::kInherit);

const char* const kGroup = "kivMulticore";
DebugTimeCountRecord s_addJob(kGroup, "Add Job");
DebugTimeCountRecord s_addSync(kGroup, "Add Sync");
DebugTimeCountRecord s_addFlush(kGroup, "Add Flush");
DebugTimeCountRecord s_addNotify(kGroup, "Add Notify");
DebugTimeCountRecord s_addWaitForNotify(kGroup, "Add Wait For Notify");
DebugTimeCountRecord s_waitUntilDone(kGroup, "Wait Until Done");
DebugTimeCountRecord s_waitUntilDoneWait(kGroup, "Wait Until Done (Wait..)");
DebugTimeCountRecord s_waitUntilDoneWork(kGroup, "Wait Until Done (Work..)");
} // namespace

namespace MulticoreSettings
{
int ThreadCountOverride() { return MulticoreOptionSet().threadCountOverride.Get(); }
int ExtendedWaitMicroseconds() { return MulticoreOptionSet().extendedWaitDuration.Get(); }
bool BreakOnExtendedWait() { return MulticoreOptionSet().breakOnExtendedWait.Get(); }
bool SemaphoreIntervalEnabled() { return MulticoreOptionSet().enableSemaphoreInterval.Get(); }
bool DisableMulticore() { return MulticoreOptionSet().disableMulticore.Get(); }
bool JobStealingEnabled() { return MulticoreOptionSet().enableJobStealing.Get(); }
uint32 TraceLogId() { return uint32(s_multicoreLog.GetIndex()); }

DebugTimeCountRecord& AddJobRecord() { return s_addJob; }
DebugTimeCountRecord& AddSyncRecord() { return s_addSync; }
DebugTimeCountRecord& AddFlushRecord() { return s_addFlush; }
DebugTimeCountRecord& AddNotifyRecord() { return s_addNotify; }
DebugTimeCountRecord& AddWaitForNotifyRecord() { return s_addWaitForNotify; }
DebugTimeCountRecord& WaitUntilDoneRecord() { return s_waitUntilDone; }
DebugTimeCountRecord& WaitUntilDoneWaitRecord() { return s_waitUntilDoneWait; }
DebugTimeCountRecord& WaitUntilDoneWorkRecord() { return s_waitUntilDoneWork; }
} // namespace MulticoreSettings
} // namespace kiv
