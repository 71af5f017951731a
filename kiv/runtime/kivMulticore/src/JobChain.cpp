#include "kivMulticore/JobChain.h"

#include "JobChainImplWithThreads.h"
#include "JobChainImplWithoutThreads.h"
#include "kivMulticore/JobSystem.h"
#include "kivSys/Alloc.h"

namespace kiv
{
JobChain::JobChain(bool begin, JobChainOptions options) : m_impl(nullptr), m_begun(false)
{
    if (JobSystem::IsMulticoreEnabled())
        m_impl = KIV_NEW(JobChainImplWithThreads, kMemTagMisc, options);
    else
        m_impl = KIV_NEW(JobChainImplWithoutThreads, kMemTagMisc);
    KIV_ASSERT(m_impl != nullptr);
    if (begin)
        Begin();
}

JobChain::~JobChain()
{
    if (m_begun)
        End();
    KIV_DELETE(m_impl);
    m_impl = nullptr;
}

// Every call below forwards to the implementation; a chain whose implementation
// could not be allocated does nothing (its constructor asserted).
void JobChain::Begin()
{
    if (!m_impl)
        return;
    m_begun = true;
    m_impl->Begin();
}

void JobChain::End()
{
    if (!m_impl)
        return;
    m_impl->End();
    m_begun = false;
}

void JobChain::AddJob(const Job& job)
{
    if (m_impl)
        m_impl->AddJob(job);
}

void JobChain::AddSync()
{
    if (m_impl)
        m_impl->AddSync();
}

void JobChain::Kick()
{
    if (m_impl)
        m_impl->Kick();
}

void JobChain::AddWaitForNotify(int32 count)
{
    if (m_impl)
        m_impl->AddWaitForNotify(count);
}

void JobChain::Notify(JobChain& target)
{
    if (m_impl)
        m_impl->Notify(target.m_impl);
}

void JobChain::WaitUntilDone()
{
    if (m_impl)
        m_impl->WaitUntilDone();
}

void JobChain::SetSemaphoreInterval(bool enable, uint32 interval)
{
    if (m_impl)
        m_impl->SetSemaphoreInterval(enable, interval);
}
} // namespace kiv
