#include "kivScene/SceneJobManager.h"

#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTimers.h"
#include "kivSys/DebugTimer.h"

namespace kiv
{
SceneJobManager::SceneJobManager(Scene* scene)
    : m_pScene(scene), m_chain(true), m_head(nullptr), m_tail(nullptr), m_count(0), m_totalJobs(0)
{
}

SceneJobManager::~SceneJobManager()
{
    m_count = 0;
    m_chain.WaitUntilDone();
}

void SceneJobManager::Reset()
{
    m_head = m_tail = nullptr;
    m_count = 0;
}

void SceneJobManager::AddJob(const Job& job, SceneJobNode* node)
{
    node->m_done.store(0, std::memory_order_relaxed);
    node->m_next = nullptr;
    if (m_tail)
        m_tail->m_next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    ++m_totalJobs;
    SceneTimers::TotalJobCount().AddCount(1);
    m_chain.AddJob(job);
    if (SceneOptions::AddSyncAfterStart())
        m_chain.AddSync();
    if (SceneOptions::WaitAfterStart())
        m_chain.WaitUntilDone();
}

SceneJobNode* SceneJobManager::PopFinished(bool block)
{
    for (;;)
    {
        if (!m_head)
            return nullptr;
        const uint32 lookahead = uint32(SceneOptions::JobAvailabilityLookahead());
        SceneJobNode* prev = nullptr;
        SceneJobNode* node = m_head;
        for (uint32 i = 0; node && i < lookahead; ++i)
        {
            if (node->m_done.load(std::memory_order_acquire))
            {
                if (prev)
                    prev->m_next = node->m_next;
                else
                    m_head = node->m_next;
                if (m_tail == node)
                    m_tail = prev;
                --m_count;
                return node;
            }
            prev = node;
            node = node->m_next;
        }
        if (!block)
            return nullptr;
        // None of the first nodes is done: wait for the jobs queued so far.
        m_chain.WaitUntilDone();
    }
}

void SceneJobManager::Drain()
{
    while (SceneJobNode* node = PopFinished(false))
        node->m_callback(m_pScene, node->m_words);
    if (SceneOptions::UseWaitUntilDone())
        m_chain.WaitUntilDone();
    while (SceneJobNode* node = PopFinished(true))
        node->m_callback(m_pScene, node->m_words);
    m_count = 0;
    m_chain.WaitUntilDone();
}
} // namespace kiv
