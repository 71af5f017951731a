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

ThreadCountOverrideOption s_threadCountOverride;
Option<int> s_extendedWaitDuration("kivMulticore/WaitUntilDone: Extended Wait Duration (us)", 1500);
Option<bool> s_breakOnExtendedWait("kivMulticore/WaitUntilDone: Break On Extended Wait", false);
// Registered for the debug menu; the job system does not consult it.
Option<bool> s_enableThreadReservation("kivMulticore/Enable Thread Reservation", true);
Option<bool> s_enableSemaphoreInterval("kivMulticore/Optimize: Enable Semaphore Interval", true);
// Registered for the debug menu; the job system does not consult it.
Option<bool> s_enableSemaphoreBatching("kivMulticore/Optimize: Enable Semaphore Batching", true);
Option<bool> s_disableMulticore("kivMulticore/Disable Multicore", false);
Option<bool> s_enableJobStealing("kivMulticore/Optimize: Enable Job Stealing", true);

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
int ThreadCountOverride() { return s_threadCountOverride.Get(); }
int ExtendedWaitMicroseconds() { return s_extendedWaitDuration.Get(); }
bool BreakOnExtendedWait() { return s_breakOnExtendedWait.Get(); }
bool SemaphoreIntervalEnabled() { return s_enableSemaphoreInterval.Get(); }
bool DisableMulticore() { return s_disableMulticore.Get(); }
bool JobStealingEnabled() { return s_enableJobStealing.Get(); }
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
