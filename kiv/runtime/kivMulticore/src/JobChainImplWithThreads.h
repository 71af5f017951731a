#pragma once
// The chain implementation of the threaded job system.
//
// Jobs added while no sync is pending go straight to the chain's global queue
// (primary or secondary). Once a sync is pending, later jobs and syncs wait in
// the chain's own queue; the worker that completes the chain's last outstanding
// element pops the satisfied syncs at the queue's head and dispatches the jobs up
// to the next sync. When an idle chain receives a queued item, a kProcessJCQueue
// element (one in-flight unit) makes a worker do that advance.

#include "CircQueue_RW.h"
#include "JobSystemInternal.h"
#include "kivMulticore/JobChain.h"

#include <atomic>

namespace kiv
{
class JobChainImplWithThreads : public JobChainImpl
{
public:
    explicit JobChainImplWithThreads(const JobChainOptions& options);
    ~JobChainImplWithThreads() override;

    void Begin() override;
    void End() override;
    void AddJob(const Job& job) override;
    void AddSync() override;
    void Kick() override;
    void AddWaitForNotify(int32 count) override;
    void Notify(JobChainImpl* target) override;
    void WaitUntilDone() override;
    void SetSemaphoreInterval(bool enable, uint32 interval) override;

    // Runs one element taken from a queue on the calling thread, then completes it.
    static void RunElement(JobChainElem& work);

    JobChainImplWithThreads* GetNextInList() const { return m_nextInList; }

private:
    uint32 SemaphoreIndex() const { return m_useSecondaryQueue ? kSecondary : kPrimary; }
    bool IsDone() const;
    // Removes the chain from the list of begun chains (when it is there).
    void UnlinkLocked();
    // Under the lock: pushes onto the primary or secondary queue; false when full.
    static bool TryPushLocked(bool secondary, const JobChainElem& elem);
    // Pushes, waiting for the workers to make room when the queue is full.
    static void PushWaitingForRoom(bool secondary, const JobChainElem& elem);
    // Queues a job or sync behind the pending sync; true when the chain was idle
    // and now needs PostProcessQueue.
    bool QueueBehindSync(const JobChainElem& elem);
    // Posts the kProcessJCQueue element that makes a worker advance the queue.
    void PostProcessQueue();
    // Under the lock: moves jobs from the head of the own queue to the global
    // queue up to the next sync; true when at least one moved.
    bool DispatchLocked();
    // The completion step of an element of this chain.
    void Complete();
    void PostBatchedCounts();
    void CheckOwnerThread();
    // Runs one of this chain's queued elements on the calling thread; false when
    // none is left in the global queues.
    bool StealOne();

    bool m_useSecondaryQueue;
    bool m_allowStealing;
    uint32 m_semaphoreInterval;
    uint32 m_batched[2];
    CircQueue_RW<JobChainElem> m_queue;
    std::atomic<int32> m_inFlight;
    // The completion: changes each time the chain becomes done; a waiting owner
    // sleeps on it (announced in m_waiters) and the completing worker wakes it.
    std::atomic<uint32> m_doneSeq;
    std::atomic<int32> m_waiters;
    uint32 m_stealSlot; // queue slot of the last job stolen in this wait (kNoSlot: none)
    JobChainImplWithThreads* m_nextInList;
    std::atomic<uint32> m_ownerThread;
};
} // namespace kiv
