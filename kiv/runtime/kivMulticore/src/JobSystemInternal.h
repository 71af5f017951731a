#pragma once
// Process-wide state of the threaded job system, shared by the workers, the
// threaded chains, start-up and shut-down. Private to the module.

#include "CircQueue.h"
#include "WorkSignal.h"
#include "kivMulticore/Job.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/TraceLog.h"
#include "platform/CriticalSection.h"
#include "platform/Thread.h"

#include <atomic>

namespace kiv
{
class JobChainImplWithThreads;

// One unit of work in a queue.
struct JobChainElem
{
    enum Type
    {
        kJob = 1,            // run the job
        kSync = 4,           // only ever in a chain's own queue
        kProcessJCQueue = 5, // no job: makes a worker advance the chain's own queue
        kStolenByMain = 6,   // already run by the waiting thread; a worker skips it
    };

    int32 type;
    Job job;
    JobChainImplWithThreads* chain;
};

enum
{
    kPrimaryQueueSize = 512,
    kSecondaryQueueSize = 192,
    kPrimary = 0,
    kSecondary = 1,
    kJobLockSpinCount = 256,
};

struct JobSystemGlobals
{
    JobSystemGlobals();

    std::atomic<bool> m_shutdown;
    uint32 m_workerCount;
    platform::Thread m_threads[32];
    // Elements posted to the global queues and not yet taken by a worker (the
    // wake-ups of both queues), and the workers' sleeping and waking.
    WorkSignal m_signal;
    CircQueue<JobChainElem, kPrimaryQueueSize> m_primary;
    CircQueue<JobChainElem, kSecondaryQueueSize> m_secondary;
    // The global job lock: both global queues, every chain's own queue, the
    // completion step, dispatch and stealing.
    platform::CriticalSection m_lock;
    JobChainImplWithThreads* m_chainList; // begun chains, newest first
    // JobSystem::HoldWorkers count; workers sleep on it while it is above 0.
    std::atomic<uint32> m_holdCount;
    // The word held workers sleep on: it changes with the last release and with
    // shut-down, so a wake given between a worker's checks and its wait is not lost.
    std::atomic<uint32> m_holdWakeSeq;
    bool m_multicoreEnabled;
};

// Built on first use and never destroyed: workers may still be blocked on the
// semaphores when static destructors run if the program skipped Shutdown.
JobSystemGlobals& GetJobSystemGlobals();

extern bool g_jobSysIsInitialized;

// Holds the global job lock for a scope.
class JobLock
{
public:
    // Holders only move queue elements, so a contender spins a little (the lock's
    // spin count) before it sleeps.
    JobLock() : m_lock(GetJobSystemGlobals().m_lock)
    {
        for (int spin = 0; spin < kJobLockSpinCount; ++spin)
        {
            if (m_lock.TryEnter())
                return;
#if defined(__i386__) || defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
        m_lock.Enter();
    }
    ~JobLock() { m_lock.Leave(); }
    JobLock(const JobLock&) = delete;
    JobLock& operator=(const JobLock&) = delete;

private:
    platform::CriticalSection& m_lock;
};

// Posts `count` wake-ups for queue `index` (kPrimary, kSecondary): counts them as
// pending and wakes workers as needed.
void PostJobSemaphore(uint32 index, int32 count);

// The module's options, trace channel and debug records.
namespace MulticoreSettings
{
int ThreadCountOverride();
int ExtendedWaitMicroseconds();
bool BreakOnExtendedWait();
bool SemaphoreIntervalEnabled();
bool DisableMulticore();
bool JobStealingEnabled();
uint32 TraceLogId();

DebugTimeCountRecord& AddJobRecord();
DebugTimeCountRecord& AddSyncRecord();
DebugTimeCountRecord& AddFlushRecord();
DebugTimeCountRecord& AddNotifyRecord();
DebugTimeCountRecord& AddWaitForNotifyRecord();
DebugTimeCountRecord& WaitUntilDoneRecord();
DebugTimeCountRecord& WaitUntilDoneWaitRecord();
DebugTimeCountRecord& WaitUntilDoneWorkRecord();
} // namespace MulticoreSettings
} // namespace kiv
