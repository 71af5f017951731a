#include "JobChainImplWithoutThreads.h"

#include "JobSystemInternal.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
JobChainImplWithoutThreads::JobChainImplWithoutThreads() : m_notifyCount(0)
{
}

JobChainImplWithoutThreads::~JobChainImplWithoutThreads()
{
    while (!m_queue.empty())
    {
        JobCommand& cmd = m_queue.front();
        if (cmd.type == JobCommand::JobType)
            KIV_DELETE(cmd.value.job);
        m_queue.pop();
    }
}

void JobChainImplWithoutThreads::SetSemaphoreInterval(bool enable, uint32 interval)
{
    KIV_UNUSED(enable);
    KIV_UNUSED(interval);
}

void JobChainImplWithoutThreads::AddJob(const Job& job)
{
    DebugTimeScope scope(MulticoreSettings::AddJobRecord(), 1);
    if (m_queue.empty())
    {
        if (job.m_entry)
            job.m_entry(&job);
        return;
    }
    JobCommand cmd;
    cmd.type = JobCommand::JobType;
    // A failed allocation leaves a null command, skipped when its turn comes.
    cmd.value.job = KIV_NEW(Job, kMemTagMisc, job);
    if (!m_queue.push(cmd))
        KIV_DELETE(cmd.value.job);
}

void JobChainImplWithoutThreads::AddWaitForNotify(int32 count)
{
    DebugTimeScope scope(MulticoreSettings::AddWaitForNotifyRecord(), 1);
    KIV_ASSERT_MSG(m_notifyCount == 0, "m_notifyCount == 0");
    m_notifyCount += count;
    JobCommand cmd;
    cmd.type = JobCommand::WaitForNotifyType;
    cmd.value.count = count;
    m_queue.push(cmd);
}

void JobChainImplWithoutThreads::Notify(JobChainImpl* jobChain)
{
    DebugTimeScope scope(MulticoreSettings::AddNotifyRecord(), 1);
    JobChainImplWithoutThreads* target = static_cast<JobChainImplWithoutThreads*>(jobChain);
    KIV_ASSERT_MSG(target && static_cast<JobChainImplWithoutThreads*>(jobChain)->m_notifyCount > 0,
                   "static_cast<JobChainImplWithoutThreads*>(jobChain)->m_notifyCount > 0");
    if (!target || target->m_notifyCount <= 0)
        return;
    --target->m_notifyCount;
    if (m_queue.empty())
    {
        target->Advance();
        return;
    }
    JobCommand cmd;
    cmd.type = JobCommand::NotifyType;
    cmd.value.target = target;
    m_queue.push(cmd);
}

void JobChainImplWithoutThreads::Advance()
{
    const bool waiting = !m_queue.empty() && (m_queue.front().type == JobCommand::WaitForNotifyType);
    KIV_ASSERT_MSG(waiting, "!m_queue.empty() && (m_queue.front().type == JobCommand::WaitForNotifyType)");
    if (!waiting)
        return;
    if (--m_queue.front().value.count > 0)
        return;
    m_queue.pop();
    while (!m_queue.empty())
    {
        // Copied out and popped first: a notify may lead back to this chain.
        const JobCommand cmd = m_queue.front();
        if (cmd.type == JobCommand::WaitForNotifyType)
            break;
        m_queue.pop();
        if (cmd.type == JobCommand::JobType)
        {
            if (cmd.value.job)
            {
                if (cmd.value.job->m_entry)
                    cmd.value.job->m_entry(cmd.value.job);
                KIV_DELETE(cmd.value.job);
            }
        }
        else if (cmd.type == JobCommand::NotifyType)
        {
            cmd.value.target->Advance();
        }
        else
        {
            KIV_ASSERT_MSG(false, "0");
        }
    }
}
} // namespace kiv
