#include "JobChainImplWithThreads.h"

#include "kivMulticore/JobSystem.h"
#include "kivSys/Assert.h"
#include "kivSys/ProfileSpan.h"
#include "kivSys/SystemClock.h"
#include "platform/AddressWait.h"
#include "platform/Clock.h"
#include "platform/EventWait.h"

namespace kiv
{
namespace
{
const uint32 kNoOwner = 0xFFFFFFFFu;
const uint32 kNoSlot = 0xFFFFFFFFu;
const int kFullQueueRechecks = 1000;
// Polls of the done test before a waiting owner sleeps: a few tens of
// microseconds, about what a sleep and a wake-up cost.
const int kOwnerSpinPolls = 4000;

inline void OwnerSpinPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

// The global queue a chain's jobs go to.
template <class Fn>
void WithGlobalQueue(bool secondary, Fn fn)
{
    JobSystemGlobals& g = GetJobSystemGlobals();
    if (secondary)
        fn(g.m_secondary);
    else
        fn(g.m_primary);
}
} // namespace

JobChainImplWithThreads::JobChainImplWithThreads(const JobChainOptions& options)
    : m_useSecondaryQueue(options.m_useSecondaryQueue), m_allowStealing(options.m_allowStealing),
      m_semaphoreInterval(0), m_batched{0, 0}, m_inFlight(0), m_doneSeq(0), m_waiters(0), m_stealSlot(kNoSlot),
      m_nextInList(nullptr), m_ownerThread(kNoOwner)
{
}

JobChainImplWithThreads::~JobChainImplWithThreads()
{
    // Freeing a chain whose jobs still run would leave workers completing into
    // freed memory: wait for them first.
    if (g_jobSysIsInitialized && !IsDone())
        WaitUntilDone();
    // Taking the lock once more makes sure no completion step still works on the
    // chain: completions change it only while holding the lock.
    JobLock lock;
    UnlinkLocked();
}

void JobChainImplWithThreads::UnlinkLocked()
{
    JobSystemGlobals& g = GetJobSystemGlobals();
    for (JobChainImplWithThreads** link = &g.m_chainList; *link; link = &(*link)->m_nextInList)
    {
        if (*link == this)
        {
            *link = m_nextInList;
            break;
        }
    }
    m_nextInList = nullptr;
}

bool JobChainImplWithThreads::IsDone() const
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return m_queue.empty() && m_inFlight.load(std::memory_order_acquire) == 0;
}

void JobChainImplWithThreads::Begin()
{
    KIV_ASSERT_MSG(g_jobSysIsInitialized, "g_jobSysIsInitialized == true");
    {
        JobLock lock;
        UnlinkLocked(); // begun twice: still listed once
        JobSystemGlobals& g = GetJobSystemGlobals();
        m_nextInList = g.m_chainList;
        g.m_chainList = this;
    }
    m_batched[0] = m_batched[1] = 0;
    m_semaphoreInterval = 0;
}

void JobChainImplWithThreads::End()
{
    KIV_ASSERT_MSG(g_jobSysIsInitialized, "g_jobSysIsInitialized == true");
    KIV_ASSERT_MSG(m_semaphoreInterval == 0, "m_semaphoreInterval == 0");
    WaitUntilDone();
    JobLock lock;
    UnlinkLocked();
}

void JobChainImplWithThreads::CheckOwnerThread()
{
    const uint32 self = platform::GetCurrentThreadId();
    uint32 owner = kNoOwner;
    if (m_ownerThread.compare_exchange_strong(owner, self) || owner == self)
        return;
    KIV_ASSERT_MSG(false, AssertFormatMessage("%s", "only one thread may add jobs to this job chain"));
}

bool JobChainImplWithThreads::TryPushLocked(bool secondary, const JobChainElem& elem)
{
    bool pushed = false;
    WithGlobalQueue(secondary, [&](auto& q) {
        if (!q.full())
            pushed = q.push(elem);
    });
    return pushed;
}

void JobChainImplWithThreads::PushWaitingForRoom(bool secondary, const JobChainElem& elem)
{
    {
        JobLock lock;
        if (TryPushLocked(secondary, elem))
            return;
    }
    // The queue is shared by every chain: report once, then wait for the workers
    // to make room rather than drop the element.
    KIV_ASSERT_MSG(false, "0");
    for (;;)
    {
        for (int i = 0; i < kFullQueueRechecks; ++i)
        {
            JobLock lock;
            if (TryPushLocked(secondary, elem))
                return;
        }
        platform::SleepMilliseconds(0);
    }
}

void JobChainImplWithThreads::PostProcessQueue()
{
    // Always through the primary queue, whatever the chain's own choice.
    JobChainElem elem;
    elem.type = JobChainElem::kProcessJCQueue;
    elem.chain = this;
    PushWaitingForRoom(false, elem);
    PostJobSemaphore(kPrimary, 1);
}

bool JobChainImplWithThreads::QueueBehindSync(const JobChainElem& elem)
{
    JobLock lock;
    if (!m_queue.Push(elem))
        return false;
    // An idle chain needs a worker to advance its queue: the kProcessJCQueue
    // element is its in-flight unit until then.
    int32 idle = 0;
    return m_inFlight.compare_exchange_strong(idle, 1);
}

void JobChainImplWithThreads::AddJob(const Job& job)
{
    DebugTimeScope scope(MulticoreSettings::AddJobRecord(), 1);
    KIV_ASSERT_MSG((job.GetScratchSize() + job.GetStackSize()) <= uint32(JobSystem::kStackSize),
                   "(job.GetScratchSize() + job.GetStackSize()) <= kStackSize");
    CheckOwnerThread();

    JobChainElem elem;
    elem.type = JobChainElem::kJob;
    elem.job = job;
    elem.chain = this;

    if (MulticoreSettings::DisableMulticore())
    {
        // Synchronous: after everything added before it, on this thread.
        WaitUntilDone();
        ++m_inFlight;
        RunElement(elem);
        return;
    }

    if (m_queue.empty())
    {
        ++m_inFlight;
        PushWaitingForRoom(m_useSecondaryQueue, elem);
        const uint32 sem = SemaphoreIndex();
        if (m_semaphoreInterval == 0)
        {
            PostJobSemaphore(sem, 1);
        }
        else if (++m_batched[sem] == m_semaphoreInterval)
        {
            PostJobSemaphore(sem, int32(m_batched[sem]));
            m_batched[sem] = 0;
        }
        return;
    }

    // A sync is pending: the job waits in the chain's own queue.
    if (QueueBehindSync(elem))
        PostProcessQueue();
}

void JobChainImplWithThreads::AddSync()
{
    DebugTimeScope scope(MulticoreSettings::AddSyncRecord(), 1);
    // A sync on an idle, empty chain separates nothing.
    if (m_queue.empty() && m_inFlight.load(std::memory_order_acquire) == 0)
        return;
    JobChainElem elem;
    elem.type = JobChainElem::kSync;
    elem.chain = this;
    if (QueueBehindSync(elem))
        PostProcessQueue();
}

void JobChainImplWithThreads::Kick()
{
    DebugTimeScope scope(MulticoreSettings::AddFlushRecord(), 1);
}

void JobChainImplWithThreads::AddWaitForNotify(int32 count)
{
    DebugTimeScope scope(MulticoreSettings::AddWaitForNotifyRecord(), 1);
    KIV_UNUSED(count);
    KIV_ASSERT_MSG(false, "false");
}

void JobChainImplWithThreads::Notify(JobChainImpl* target)
{
    DebugTimeScope scope(MulticoreSettings::AddNotifyRecord(), 1);
    KIV_UNUSED(target);
    KIV_ASSERT_MSG(false, "false");
}

bool JobChainImplWithThreads::DispatchLocked()
{
    bool copied = false;
    JobChainElem head;
    uint32 h;
    while (m_queue.Peek(head, h))
    {
        if (head.type == JobChainElem::kSync)
            break;
        if (head.type != JobChainElem::kJob)
        {
            KIV_ASSERT_MSG(false, "false");
            break;
        }
        // A worker holding the lock cannot wait for room: a job that does not fit
        // stays at the head of the chain's queue, for the next completion (or the
        // owner's wait) to move on.
        if (!TryPushLocked(m_useSecondaryQueue, head))
        {
            KIV_ASSERT_MSG(false, "next != m_head");
            break;
        }
        m_queue.Pop(h);
        ++m_inFlight;
        PostJobSemaphore(SemaphoreIndex(), 1);
        copied = true;
    }
    return copied;
}

void JobChainImplWithThreads::Complete()
{
    // While other units of the chain are outstanding, this completion neither
    // ends the chain nor meets a sync: one decrement, without the lock. Only the
    // step to 0 (and the dispatch at 1) happen under the lock, which the owner's
    // destructor takes before the chain goes away.
    int32 outstanding = m_inFlight.load(std::memory_order_relaxed);
    while (outstanding > 1)
    {
        if (m_inFlight.compare_exchange_weak(outstanding, outstanding - 1))
            return;
    }
    const std::atomic<uint32>* wakeWord = nullptr;
    {
        JobLock lock;
        bool copiedPending = false;
        if (m_inFlight.load(std::memory_order_acquire) == 1 && !m_queue.empty())
        {
            // Nothing else of the chain is outstanding: the syncs at the head are met.
            JobChainElem head;
            uint32 h;
            while (m_queue.Peek(head, h) && head.type == JobChainElem::kSync)
                m_queue.Pop(h);
            copiedPending = DispatchLocked();
            KIV_ASSERT_MSG(copiedPending || m_queue.empty(), "copiedPending || jc->m_queue.empty()");
        }
        const int32 left = --m_inFlight;
        if (left == 0 && !copiedPending)
        {
            m_doneSeq.fetch_add(1);
            if (m_waiters.load() > 0)
                wakeWord = &m_doneSeq;
        }
    }
    // The owner may free the chain as soon as the lock is left (it saw the chain
    // done; its destructor takes the lock first): from here on the word's address
    // is only a key for the wake-up.
    if (wakeWord)
        platform::WakeOnWord(wakeWord, 0xFFFFFFFFu);
}

void JobChainImplWithThreads::RunElement(JobChainElem& work)
{
    const bool known = work.type == JobChainElem::kJob || work.type == JobChainElem::kProcessJCQueue ||
                       work.type == JobChainElem::kStolenByMain;
    KIV_ASSERT_MSG(known, "(work.type == JobChainElem::kJob) || (work.type == JobChainElem::kProcessJCQueue) || "
                          "(work.type == JobChainElem::kStolenByMain)");
    if (!known || work.type == JobChainElem::kStolenByMain)
        return;
    if (work.type == JobChainElem::kJob)
    {
        KIV_ASSERT(work.job.m_entry != nullptr);
        if (work.job.m_entry)
            work.job.m_entry(&work.job);
    }
    KIV_ASSERT_MSG(work.chain != nullptr, "jc");
    if (work.chain)
        work.chain->Complete();
}

void JobChainImplWithThreads::PostBatchedCounts()
{
    for (uint32 i = 0; i < 2; ++i)
    {
        if (m_batched[i] != 0)
        {
            PostJobSemaphore(i, int32(m_batched[i]));
            m_batched[i] = 0;
        }
    }
}

void JobChainImplWithThreads::SetSemaphoreInterval(bool enable, uint32 interval)
{
    const uint32 effective = (enable && MulticoreSettings::SemaphoreIntervalEnabled()) ? interval : 0;
    if (effective == m_semaphoreInterval)
        return;
    m_semaphoreInterval = effective;
    PostBatchedCounts();
}

bool JobChainImplWithThreads::StealOne()
{
    JobChainElem stolen;
    bool found = false;
    {
        JobLock lock;
        // The first element of this chain in its global queue that no one has
        // taken yet; it stays queued, marked, so the wake-up count still matches.
        // The scan starts at the slot of the previous theft of this wait: the
        // chain's elements before it are stolen already.
        auto scan = [&](auto& q) {
            const uint32 n = q.size();
            uint32 i = m_stealSlot == kNoSlot ? 0 : q.OffsetOf(m_stealSlot);
            if (i >= n)
                i = 0;
            for (; i < n && !found; ++i)
            {
                JobChainElem& e = q.at(i);
                if (e.chain == this && e.type != JobChainElem::kStolenByMain)
                {
                    stolen = e;
                    e.type = JobChainElem::kStolenByMain;
                    m_stealSlot = q.SlotOf(i);
                    found = true;
                }
            }
        };
        WithGlobalQueue(m_useSecondaryQueue, scan);
    }
    if (found)
        RunElement(stolen);
    return found;
}

void JobChainImplWithThreads::WaitUntilDone()
{
    DebugTimeScope scope(MulticoreSettings::WaitUntilDoneRecord(), 1);
    PostBatchedCounts();
    if (IsDone())
        return;

    {
        ProfileSpan::Enter("WaitUntilDoneWork");
        DebugTimeScope work(MulticoreSettings::WaitUntilDoneWorkRecord(), 1);
        if (m_allowStealing && MulticoreSettings::JobStealingEnabled())
        {
            m_stealSlot = kNoSlot;
            while (!IsDone() && StealOne())
            {
            }
        }
        ProfileSpan::Leave();
    }

    ProfileSpan::Enter("WaitUntilDoneWait");
    uint64 waitStart = 0;
    {
        DebugTimeScope wait(MulticoreSettings::WaitUntilDoneWaitRecord(), 1);
        // Read without the clock's shared state: any thread may own a chain.
        waitStart = SystemClock::ReadMicroseconds();
        // Work that ends soon is waited for awake; longer waits sleep until the
        // worker that completes the chain wakes this thread.
        for (int i = 0; i < kOwnerSpinPolls && !IsDone(); ++i)
            OwnerSpinPause();
        while (!IsDone())
        {
            // Idle with queued work: a dispatch found the global queue full. The
            // owner may wait for room, so it restarts the chain itself.
            int32 idle = 0;
            if (!m_queue.empty() && m_inFlight.compare_exchange_strong(idle, 1))
            {
                PostProcessQueue();
                continue;
            }
            const uint32 seq = m_doneSeq.load();
            m_waiters.fetch_add(1);
            // The last look after announcing the sleep: a completion from here on
            // sees the waiter and changes the word before it wakes.
            if (!IsDone())
                platform::WaitOnWord(&m_doneSeq, seq, platform::kInfinite);
            m_waiters.fetch_sub(1);
        }
    }
    ProfileSpan::Leave();
    const uint64 waited = SystemClock::ReadMicroseconds() - waitStart;
    if (MulticoreSettings::BreakOnExtendedWait() && waited >= uint64(MulticoreSettings::ExtendedWaitMicroseconds()))
        KIV_BREAKPOINT();
}
} // namespace kiv
