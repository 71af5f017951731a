#pragma once
// Job chains: the way every client runs jobs.
//
// A client owns a chain, adds jobs to it, optionally separates groups of jobs
// with syncs, and later waits until the chain is done:
//
//   kiv::JobChain chain(true);          // begun
//   for (...) chain.AddJob(job);        // may run in parallel, in any order
//   chain.AddSync();                    // later jobs wait for all earlier ones
//   chain.AddJob(finalJob);
//   chain.WaitUntilDone();              // the only way to learn the jobs have run
//
// Jobs never wait inside a worker; all ordering is by syncs and the owner's wait.
// Only the first thread that adds a job to a chain may add jobs to it.
//
// With worker threads (see JobSystem.h) chains run their jobs on the workers;
// without, jobs run inline on the adding thread, and the notify / wait-for-notify
// pair orders jobs between chains. Which implementation every chain gets is
// decided once at start-up.

#include "kivMulticore/Job.h"

namespace kiv
{
class JobChainImpl
{
public:
    virtual ~JobChainImpl() {}
    virtual void Begin() = 0;
    virtual void End() = 0;
    virtual void AddJob(const Job& job) = 0;
    virtual void AddSync() = 0;
    virtual void Kick() = 0;
    virtual void AddWaitForNotify(int32 count) = 0;
    virtual void Notify(JobChainImpl* target) = 0;
    virtual void WaitUntilDone() = 0;
    virtual void SetSemaphoreInterval(bool enable, uint32 interval) = 0;
};

// Chain options, fixed at construction.
struct JobChainOptions
{
    // Use the secondary job queue (for long-running work that should not hold up
    // the primary queue's short jobs).
    bool m_useSecondaryQueue;
    // Let WaitUntilDone run this chain's queued jobs on the waiting thread.
    bool m_allowStealing;
};

class JobChain
{
public:
    // Creates the implementation the job system was started with; begins the
    // chain when `begin`.
    explicit JobChain(bool begin = false, JobChainOptions options = JobChainOptions{false, true});
    // Ends the chain when it is begun (waiting for its jobs), then frees it.
    ~JobChain();
    JobChain(const JobChain&) = delete;
    JobChain& operator=(const JobChain&) = delete;

    // Makes the chain usable (threaded: links it into the list of live chains).
    void Begin();
    // Waits for every job, then unlinks the chain. Turn the semaphore interval
    // off first (asserted).
    void End();
    bool IsBegun() const { return m_begun; }

    // Queues a copy of `job`; the buffers it names must stay valid until the
    // chain has been waited for. stack + scratch size must fit a worker's stack.
    void AddJob(const Job& job);
    // Jobs added after the sync start only when every earlier job has returned.
    void AddSync();
    // Hint that a batch is complete; counted, otherwise no effect.
    void Kick();
    // Without worker threads only: the chain's later jobs wait until `count`
    // Notify calls name this chain.
    void AddWaitForNotify(int32 count);
    // Without worker threads only: counts down `target`'s wait once this chain's
    // earlier jobs have run.
    void Notify(JobChain& target);
    // Returns when every job added so far has returned.
    void WaitUntilDone();
    // Threaded chains: wake workers once per `interval` jobs instead of once per
    // job (when `enable` and the option allow); pending wake-ups are posted when
    // the setting changes and when the owner waits.
    void SetSemaphoreInterval(bool enable, uint32 interval);

    JobChainImpl* GetImpl() const { return m_impl; }

private:
    JobChainImpl* m_impl;
    bool m_begun;
};
} // namespace kiv
