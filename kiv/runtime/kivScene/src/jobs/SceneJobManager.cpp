#include "kivScene/SceneJobManager.h"

#include "kivMulticore/Job.h"
#include "kivMulticore/JobSystem.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTimers.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "platform/Clock.h"

#include <cstring>
#include <new>

namespace kiv
{
namespace
{
// Pauses of a waiting main thread (some hundreds of microseconds) before it
// gives its processor away once: the scene's jobs take microseconds, so a wait
// that long means a runner lost its processor.
const uint32 kSpinsBeforeYield = 16384;
// Pauses a runner that found the list empty waits for the next job before it
// leaves (some tens of microseconds): a view publishes its jobs a few
// microseconds apart, and a runner that stays needs no new job-system job, so
// the adding thread neither kicks one nor waits for a worker to take it.
const uint32 kRunnerLingerSpins = 2048;

inline void SpinPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}
} // namespace

std::atomic<bool> SceneJobManager::s_measureJobTime(false);
std::atomic<uint64> SceneJobManager::s_jobTicks(0);

SceneJobManager::SceneJobManager(Scene* scene)
    : m_pScene(scene), m_pChain(nullptr), m_head(nullptr), m_tail(nullptr), m_count(0), m_totalJobs(0),
      m_numChunks(0), m_maxRunners(0), m_totalRunByRunners(0), m_published(0), m_claimed(0), m_finished(0),
      m_runByRunners(0), m_runners(0), m_closing(false)
{
    memset(m_chunks, 0, sizeof(m_chunks));
}

SceneJobManager::~SceneJobManager()
{
    m_count = 0;
    EndChain();
    for (uint32 i = 0; i < m_numChunks; ++i)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_chunks[i]);
}

JobChain& SceneJobManager::GetChain()
{
    if (!m_pChain)
    {
        m_pChain = new (m_chainStorage) JobChain(true);
        m_maxRunners = JobSystem::IsMulticoreEnabled() ? JobSystem::GetWorkerCount() : 0;
    }
    return *m_pChain;
}

void SceneJobManager::EndChain()
{
    if (!m_pChain)
        return;
    // Runners waiting for more work leave at once.
    m_closing.store(true);
    WaitUntilDone();
    m_closing.store(false);
    m_pChain->~JobChain();
    m_pChain = nullptr;
    m_totalRunByRunners += m_runByRunners.load();
    m_published.store(0);
    m_claimed.store(0);
    m_finished.store(0);
    m_runners.store(0);
    m_runByRunners.store(0);
}

void SceneJobManager::Reset()
{
    EndChain();
    m_head = m_tail = nullptr;
    m_count = 0;
}

SceneJobNode* SceneJobManager::Claim()
{
    uint32 index = m_claimed.load(std::memory_order_relaxed);
    for (;;)
    {
        if (index >= m_published.load(std::memory_order_acquire))
            return nullptr;
        if (m_claimed.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel))
            return m_chunks[index >> kChunkShift][index & (kChunkSize - 1)];
    }
}

void SceneJobManager::Run(SceneJobNode* node)
{
    if (s_measureJobTime.load(std::memory_order_relaxed))
    {
        const uint64 start = platform::ReadPerformanceCounter();
        node->m_entry(node->m_input);
        s_jobTicks.fetch_add(platform::ReadPerformanceCounter() - start, std::memory_order_relaxed);
    }
    else
    {
        node->m_entry(node->m_input);
    }
    m_finished.fetch_add(1, std::memory_order_release);
}

bool SceneJobManager::RunOne()
{
    SceneJobNode* node = Claim();
    if (!node)
        return false;
    Run(node);
    return true;
}

bool SceneJobManager::LingerForWork() const
{
    for (uint32 i = 0; i < kRunnerLingerSpins; ++i)
    {
        if (m_closing.load(std::memory_order_relaxed))
            return false;
        if (m_claimed.load(std::memory_order_relaxed) < m_published.load(std::memory_order_acquire))
            return true;
        SpinPause();
    }
    return false;
}

void SceneJobManager::RunnerEntry(const Job* job)
{
    // The one user-data word (user data fills the slots from the last one).
    const uint64 word = job->m_slots[Job::kMaxInputSourcesAndUserData - 1].m_userData;
    SceneJobManager* self = reinterpret_cast<SceneJobManager*>(uintptr_t(word));
    for (;;)
    {
        uint32 ran = 0;
        for (;;)
        {
            while (SceneJobNode* node = self->Claim())
            {
                self->Run(node);
                ++ran;
            }
            // Still counted as running while it waits, so no runner is kicked for
            // the jobs it will take.
            if (!self->LingerForWork())
                break;
        }
        self->m_runByRunners.fetch_add(ran, std::memory_order_relaxed);
        // Leaving: a job published from here on sees one runner fewer and
        // starts another; one published before is seen by the look below.
        self->m_runners.fetch_sub(1);
        if (self->m_claimed.load() >= self->m_published.load())
            return;
        self->m_runners.fetch_add(1);
    }
}

void SceneJobManager::KickRunner()
{
    // Every runner busy: nothing to read of the lines the runners write.
    const int32 running = m_runners.load();
    if (running >= int32(m_maxRunners))
        return;
    const uint32 waiting = m_published.load(std::memory_order_relaxed) - m_claimed.load();
    if (running >= int32(waiting))
        return;
    m_runners.fetch_add(1);
    Job job;
    job.m_entry = &SceneJobManager::RunnerEntry;
    job.m_stackSize = kRunnerStackSize;
    job.AddUserData(uint64(uintptr_t(this)));
    GetChain().AddJob(job);
}

void SceneJobManager::AddJob(SceneJobEntry entry, const void* input, uint32 stackSize, SceneJobNode* node)
{
    KIV_ASSERT(stackSize <= uint32(kRunnerStackSize));
    KIV_UNUSED(stackSize);
    node->m_done.store(0, std::memory_order_relaxed);
    node->m_next = nullptr;
    node->m_entry = entry;
    node->m_input = input;
    if (m_tail)
        m_tail->m_next = node;
    else
        m_head = node;
    m_tail = node;
    ++m_count;
    ++m_totalJobs;
    SceneTimers::TotalJobCount().AddCount(1);
    GetChain();

    const uint32 index = m_published.load(std::memory_order_relaxed);
    const uint32 chunk = index >> kChunkShift;
    if (chunk < uint32(kMaxChunks) && chunk == m_numChunks)
    {
        m_chunks[chunk] = static_cast<SceneJobNode**>(
            KIV_ALLOC(Alloc::GetDefaultAllocator(), kChunkSize * sizeof(SceneJobNode*), SceneMemTags::Scene()));
        if (m_chunks[chunk])
            ++m_numChunks;
    }
    if (chunk >= m_numChunks)
    {
        // No room in the list: the job runs now, on this thread.
        entry(input);
        return;
    }
    m_chunks[chunk][index & (kChunkSize - 1)] = node;
    m_published.store(index + 1);
    // One job at a time when jobs are to be serialised.
    if (SceneOptions::AddSyncAfterStart() || SceneOptions::WaitAfterStart())
    {
        WaitUntilDone();
        return;
    }
    KickRunner();
}

void SceneJobManager::WaitUntilDone()
{
    while (RunOne())
    {
    }
    uint32 spins = 0;
    while (m_finished.load(std::memory_order_acquire) < m_published.load(std::memory_order_acquire))
    {
        SpinPause();
        if (++spins % kSpinsBeforeYield == 0)
            platform::SleepMilliseconds(0);
    }
    if (m_pChain)
        m_pChain->WaitUntilDone();
}

SceneJobNode* SceneJobManager::PopFinished(bool block)
{
    uint32 spins = 0;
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
        // None of the first nodes is done: help with the waiting jobs, else
        // wait for the running ones.
        if (RunOne())
            continue;
        SpinPause();
        if (++spins % kSpinsBeforeYield == 0)
            platform::SleepMilliseconds(0);
    }
}

void SceneJobManager::Drain()
{
    while (SceneJobNode* node = PopFinished(false))
        node->m_callback(m_pScene, node->m_words);
    if (SceneOptions::UseWaitUntilDone())
        WaitUntilDone();
    while (SceneJobNode* node = PopFinished(true))
        node->m_callback(m_pScene, node->m_words);
    m_count = 0;
    EndChain();
}
} // namespace kiv
