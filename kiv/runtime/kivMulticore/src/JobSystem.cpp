// The threaded job system's start-up, shut-down and worker threads.
#include "kivMulticore/JobSystem.h"

#include "JobChainImplWithThreads.h"
#include "JobSystemInternal.h"

#include "kivSys/Assert.h"
#include "kivSys/SetThreadName.h"
#include "platform/AddressWait.h"
#include "platform/Clock.h"
#include "platform/EventWait.h"

#include <new>

namespace kiv
{
bool g_jobSysIsInitialized = false;

namespace
{
alignas(JobSystemGlobals) unsigned char s_globalsStorage[sizeof(JobSystemGlobals)];

uint32 JobWorkerThread(void* argument);
} // namespace

JobSystemGlobals::JobSystemGlobals()
    : m_shutdown(false), m_workerCount(1), m_chainList(nullptr), m_holdCount(0), m_holdWakeSeq(0),
      m_multicoreEnabled(false)
{
    m_lock.Initialize(unsigned(kJobLockSpinCount));
}

JobSystemGlobals& GetJobSystemGlobals()
{
    static JobSystemGlobals* s_globals = new (s_globalsStorage) JobSystemGlobals();
    return *s_globals;
}

// Makes the global job lock exist before main, so no chain races its creation.
static const bool s_globalsBuilt = (GetJobSystemGlobals(), true);

void PostJobSemaphore(uint32 index, int32 count)
{
    // Both queues' wake-ups share one count: a worker looks at both queues.
    KIV_UNUSED(index);
    GetJobSystemGlobals().m_signal.Post(count);
}

namespace
{
uint32 JobWorkerThread(void* argument)
{
    KIV_UNUSED(argument);
    SetThreadName(kThreadIdCaller, "kivMulticore");
    JobSystemGlobals& g = GetJobSystemGlobals();
    for (;;)
    {
        if (!g.m_signal.Take(g.m_shutdown) || g.m_shutdown.load(std::memory_order_acquire))
            return 1;
        // Held: the element stays queued (a waiting owner may run it itself)
        // until the workers are released.
        for (;;)
        {
            // The sequence is read before the checks: a release or shut-down after
            // them has changed it, and the wait returns at once.
            const uint32 seq = g.m_holdWakeSeq.load();
            if (g.m_shutdown.load())
                return 1;
            if (g.m_holdCount.load() == 0)
                break;
            platform::WaitOnWord(&g.m_holdWakeSeq, seq, platform::kInfinite);
        }

        JobChainElem work;
        bool taken = false;
        bool notReady = false;
        {
            JobLock lock;
            if (!g.m_primary.empty() && g.m_primary.front().job.m_ready != 0)
            {
                work = g.m_primary.front();
                g.m_primary.pop();
                taken = true;
            }
            else
            {
                notReady = !g.m_primary.empty();
                if (!g.m_secondary.empty() && g.m_secondary.front().job.m_ready != 0)
                {
                    work = g.m_secondary.front();
                    g.m_secondary.pop();
                    taken = true;
                }
                else
                {
                    notReady = notReady || !g.m_secondary.empty();
                    KIV_ASSERT_MSG(notReady, "!empty");
                }
            }
        }
        if (taken)
        {
            // More work behind this element: let another worker start on it.
            g.m_signal.PassOn();
            JobChainImplWithThreads::RunElement(work);
        }
        else if (notReady)
        {
            // The head is not ready yet: give the count back for a later try.
            g.m_signal.Post(1);
            platform::SleepMilliseconds(0);
        }
    }
}
} // namespace

namespace JobSystem
{
int Init(uint32 numThreads)
{
    KIV_ASSERT_MSG((numThreads > 0) && (numThreads <= uint32(kMaxThreadCount)),
                   "(numThreads > 0) && (numThreads <= kMaxThreadCount)");
    KIV_ASSERT_MSG(g_jobSysIsInitialized == false, "g_jobSysIsInitialized == false");
    if (g_jobSysIsInitialized)
        return 1;
    if (numThreads == 0)
        numThreads = 1;
    if (numThreads > uint32(kMaxThreadCount))
        numThreads = uint32(kMaxThreadCount);

    JobSystemGlobals& g = GetJobSystemGlobals();
    g.m_workerCount = numThreads;
    g.m_shutdown.store(false);
    g.m_holdCount.store(0);
    g.m_signal.Reset();

    TraceLogPrintf(MulticoreSettings::TraceLogId(), "Creating %d thread(s).\n", int(numThreads));
    for (uint32 i = 0; i < numThreads; ++i)
    {
        if (g.m_threads[i].Start(&JobWorkerThread, nullptr, uint32(kStackSize)))
            continue;
        TraceLogPrintf(MulticoreSettings::TraceLogId(), "Error: could not start worker thread %d.\n", int(i));
        // Stop the ones already running; chains stay inline.
        g.m_shutdown.store(true);
        g.m_signal.WakeAll();
        for (uint32 j = 0; j < i; ++j)
            g.m_threads[j].Join();
        g.m_signal.Reset();
        g.m_workerCount = 1;
        return 0;
    }
    g_jobSysIsInitialized = true;
    g.m_multicoreEnabled = true;
    return 1;
}

void Shutdown()
{
    JobSystemGlobals& g = GetJobSystemGlobals();
    if (!g.m_multicoreEnabled)
        return;
    KIV_ASSERT_MSG(g_jobSysIsInitialized == true, "g_jobSysIsInitialized == true");
    KIV_ASSERT_MSG(g.m_chainList == nullptr, "g_chainList == 0");
    if (!g_jobSysIsInitialized)
        return;

    g.m_shutdown.store(true);
    const int32 n = int32(g.m_workerCount);
    // Every worker wakes, sees the flag and ends (held ones too).
    g.m_signal.WakeAll();
    g.m_holdWakeSeq.fetch_add(1);
    platform::WakeOnWord(&g.m_holdWakeSeq, 0xFFFFFFFFu);
    TraceLogPrintf(MulticoreSettings::TraceLogId(), "Waiting for thread(s) to complete.\n");
    for (uint32 i = 0; i < g.m_workerCount; ++i)
        g.m_threads[i].Join();
    TraceLogPrintf(MulticoreSettings::TraceLogId(), "Finished deleting %d thread(s).\n", n);
    // Elements left behind are only markers of stolen jobs; the next start-up
    // begins with empty queues.
    while (!g.m_primary.empty())
        g.m_primary.pop();
    while (!g.m_secondary.empty())
        g.m_secondary.pop();
    g.m_signal.Reset();
    g.m_workerCount = 1;
    g.m_multicoreEnabled = false;
    g_jobSysIsInitialized = false;
}

void HoldWorkers()
{
    GetJobSystemGlobals().m_holdCount.fetch_add(1, std::memory_order_acq_rel);
}

void ReleaseWorkers()
{
    JobSystemGlobals& g = GetJobSystemGlobals();
    uint32 hold = g.m_holdCount.load(std::memory_order_acquire);
    while (hold != 0 && !g.m_holdCount.compare_exchange_weak(hold, hold - 1, std::memory_order_acq_rel))
    {
    }
    if (hold == 1)
    {
        g.m_holdWakeSeq.fetch_add(1);
        platform::WakeOnWord(&g.m_holdWakeSeq, 0xFFFFFFFFu);
    }
}

uint32 GetHoldCount()
{
    return GetJobSystemGlobals().m_holdCount.load(std::memory_order_acquire);
}

bool IsMulticoreEnabled()
{
    return GetJobSystemGlobals().m_multicoreEnabled;
}

uint32 GetWorkerCount()
{
    return GetJobSystemGlobals().m_workerCount;
}
} // namespace JobSystem
} // namespace kiv
