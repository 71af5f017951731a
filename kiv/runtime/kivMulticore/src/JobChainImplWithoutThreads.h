#pragma once
// The chain implementation without worker threads: jobs run inline on the adding
// thread. A chain can be told to wait for notifies from other chains; jobs added
// behind such a wait are copied to the heap and run when the last notify arrives.

#include "CircQueue.h"
#include "kivMulticore/JobChain.h"

namespace kiv
{
struct JobCommand
{
    enum Type
    {
        JobType = 1,            // value: heap copy of the descriptor, freed after it ran
        WaitForNotifyType = 2,  // value: notifies still awaited
        NotifyType = 3,         // value: the target chain
    };

    int32 type;
    union
    {
        Job* job;
        int32 count;
        class JobChainImplWithoutThreads* target;
    } value;
};

class JobChainImplWithoutThreads : public JobChainImpl
{
public:
    enum { kNumCommands = 32 };

    JobChainImplWithoutThreads();
    // Frees the copies of jobs that never ran (their wait was never notified).
    ~JobChainImplWithoutThreads() override;

    void Begin() override {}
    void End() override {}
    void AddJob(const Job& job) override;
    void AddSync() override {}
    void Kick() override {}
    void AddWaitForNotify(int32 count) override;
    void Notify(JobChainImpl* target) override;
    void WaitUntilDone() override {}
    void SetSemaphoreInterval(bool enable, uint32 interval) override;

    int32 GetNotifyCount() const { return m_notifyCount; }

private:
    // A notify arrived for the wait at the head of the queue.
    void Advance();

    CircQueue<JobCommand, kNumCommands> m_queue;
    int32 m_notifyCount;
};
} // namespace kiv
