// The scene's job queue: jobs run on runners and on the waiting main thread,
// whatever job system runs when the jobs are added, and every completion comes
// back once on the main thread.
#include "../../kivMulticore/tests/JobTestSupport.h"
#include "kivScene/SceneJobManager.h"
#include "platform/Clock.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kiv
{
namespace
{
struct CountingInput
{
    SceneJobNode* m_node;
    std::atomic<uint32>* m_runs;
};

void CountingEntry(const void* input)
{
    const CountingInput* in = static_cast<const CountingInput*>(input);
    in->m_runs->fetch_add(1);
    SceneJobManager::SignalDone(in->m_node);
}

void CountCallback(Scene*, void* const* words)
{
    ++*static_cast<uint32*>(words[0]);
}

// Jobs that only finish once `m_needed` of them run at the same time (or a
// second has passed): they meet only on different threads.
struct MeetingInput
{
    SceneJobNode* m_node;
    std::atomic<uint32>* m_started;
    uint32 m_needed;
    bool* m_met;
    uint32* m_thread;
};

void MeetingEntry(const void* input)
{
    const MeetingInput* in = static_cast<const MeetingInput*>(input);
    *in->m_thread = platform::GetCurrentThreadId();
    in->m_started->fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (in->m_started->load() < in->m_needed && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    *in->m_met = in->m_started->load() >= in->m_needed;
    SceneJobManager::SignalDone(in->m_node);
}

struct Batch
{
    std::vector<SceneJobNode> m_nodes;
    std::vector<CountingInput> m_inputs;
    std::vector<uint32> m_callbacks;
    std::atomic<uint32> m_runs{0};

    explicit Batch(uint32 count) : m_nodes(count), m_inputs(count), m_callbacks(count, 0) {}

    void AddAll(SceneJobManager& manager)
    {
        for (uint32 i = 0; i < m_nodes.size(); ++i)
        {
            m_inputs[i] = CountingInput{&m_nodes[i], &m_runs};
            m_nodes[i].m_callback = &CountCallback;
            m_nodes[i].m_words[0] = &m_callbacks[i];
            manager.AddJob(&CountingEntry, &m_inputs[i], 0x1000, &m_nodes[i]);
        }
    }
    bool EachCalledBackOnce() const
    {
        for (uint32 c : m_callbacks)
        {
            if (c != 1)
                return false;
        }
        return true;
    }
};
} // namespace

// Regression: a scene made before the job system started kept running its jobs
// inline on the main thread, whatever the workers.
TEST(SceneJobManager, JobsReachTheWorkersOfAJobSystemStartedAfterTheManager)
{
    SceneJobManager manager(nullptr);
    test::JobSystemScope jobs(2);
    std::atomic<uint32> started{0};
    SceneJobNode nodes[2];
    MeetingInput inputs[2];
    bool met[2] = {false, false};
    uint32 threads[2] = {0, 0};
    uint32 callbacks[2] = {0, 0};
    for (uint32 i = 0; i < 2; ++i)
    {
        inputs[i] = MeetingInput{&nodes[i], &started, 2, &met[i], &threads[i]};
        nodes[i].m_callback = &CountCallback;
        nodes[i].m_words[0] = &callbacks[i];
        manager.AddJob(&MeetingEntry, &inputs[i], 0x1000, &nodes[i]);
    }
    manager.Drain();
    EXPECT_TRUE(met[0] && met[1]);
    EXPECT_NE(threads[0], threads[1]);
    EXPECT_EQ(1u, callbacks[0]);
    EXPECT_EQ(1u, callbacks[1]);
    EXPECT_GE(manager.GetTotalJobsRunByRunners(), 1u);
    EXPECT_FALSE(manager.HasChain());
}

// Regression: the manager's chain stayed open, so the job system could not be
// shut down (or restarted) between views.
TEST(SceneJobManager, TheJobSystemMayStopAndRestartBetweenBatches)
{
    SceneJobManager manager(nullptr);
    for (uint32 workers : {3u, 0u, 1u, 4u})
    {
        SCOPED_TRACE(workers);
        test::JobSystemScope jobs(workers);
        Batch batch(200);
        batch.AddAll(manager);
        EXPECT_TRUE(manager.HasChain());
        manager.Drain();
        EXPECT_EQ(200u, batch.m_runs.load());
        EXPECT_TRUE(batch.EachCalledBackOnce());
        EXPECT_EQ(0u, manager.GetCount());
        EXPECT_FALSE(manager.HasChain());
    }
}

TEST(SceneJobManager, ResetWaitsForTheJobsAndForgetsTheirCompletions)
{
    test::JobSystemScope jobs(3);
    SceneJobManager manager(nullptr);
    Batch batch(64);
    batch.AddAll(manager);
    manager.Reset();
    EXPECT_EQ(64u, batch.m_runs.load());
    EXPECT_EQ(0u, manager.GetCount());
    EXPECT_EQ(nullptr, manager.PopFinished(true));
    for (uint32 c : batch.m_callbacks)
        EXPECT_EQ(0u, c);
}

TEST(SceneJobManager, AJobBeyondTheListsRoomRunsAtOnce)
{
    test::JobSystemScope jobs(2);
    SceneJobManager manager(nullptr);
    const uint32 room = uint32(SceneJobManager::kMaxChunks) * uint32(SceneJobManager::kChunkSize);
    Batch batch(room + 5);
    batch.AddAll(manager);
    EXPECT_GE(batch.m_runs.load(), 5u);
    manager.Drain();
    EXPECT_EQ(room + 5, batch.m_runs.load());
    EXPECT_TRUE(batch.EachCalledBackOnce());
}

TEST(SceneJobManager, WaitingAfterEachStartRunsTheJobBeforeAddJobReturns)
{
    test::JobSystemScope jobs(2);
    test::ScopedOption<bool> wait("kivScene/Jobs/Wait for job to finish immediately after start", true);
    SceneJobManager manager(nullptr);
    Batch batch(20);
    for (uint32 i = 0; i < 20; ++i)
    {
        batch.m_inputs[i] = CountingInput{&batch.m_nodes[i], &batch.m_runs};
        batch.m_nodes[i].m_callback = &CountCallback;
        batch.m_nodes[i].m_words[0] = &batch.m_callbacks[i];
        manager.AddJob(&CountingEntry, &batch.m_inputs[i], 0x1000, &batch.m_nodes[i]);
        EXPECT_EQ(i + 1, batch.m_runs.load());
        EXPECT_EQ(1u, batch.m_nodes[i].m_done.load());
    }
    manager.Drain();
    EXPECT_TRUE(batch.EachCalledBackOnce());
}

namespace
{
// A completion that queues the next job of a chain of `remaining` more.
struct ChainStep
{
    SceneJobManager* m_manager;
    std::vector<SceneJobNode>* m_nodes;
    std::vector<CountingInput>* m_inputs;
    std::atomic<uint32>* m_runs;
    uint32 m_next;
};

void ChainCallback(Scene*, void* const* words)
{
    ChainStep* step = static_cast<ChainStep*>(words[0]);
    if (step->m_next >= step->m_nodes->size())
        return;
    const uint32 i = step->m_next++;
    SceneJobNode& node = (*step->m_nodes)[i];
    (*step->m_inputs)[i] = CountingInput{&node, step->m_runs};
    node.m_callback = &ChainCallback;
    node.m_words[0] = step;
    step->m_manager->AddJob(&CountingEntry, &(*step->m_inputs)[i], 0x1000, &node);
}
} // namespace

TEST(SceneJobManager, CompletionsMayQueueFurtherJobsDuringTheDrain)
{
    test::JobSystemScope jobs(4);
    SceneJobManager manager(nullptr);
    std::atomic<uint32> runs{0};
    // Three chains of 100 jobs, each job queued by its predecessor's completion.
    ChainStep steps[3];
    std::vector<SceneJobNode> chainNodes[3] = {std::vector<SceneJobNode>(100), std::vector<SceneJobNode>(100),
                                              std::vector<SceneJobNode>(100)};
    std::vector<CountingInput> chainInputs[3] = {std::vector<CountingInput>(100), std::vector<CountingInput>(100),
                                                std::vector<CountingInput>(100)};
    for (uint32 c = 0; c < 3; ++c)
    {
        steps[c] = ChainStep{&manager, &chainNodes[c], &chainInputs[c], &runs, 0};
        void* words[7] = {&steps[c]};
        ChainCallback(nullptr, words);
    }
    manager.Drain();
    EXPECT_EQ(300u, runs.load());
    EXPECT_EQ(0u, manager.GetCount());
}
} // namespace kiv

namespace kiv
{
namespace
{
struct SleepingInput
{
    SceneJobNode* m_node;
};

void SleepingEntry(const void* input)
{
    platform::SleepMilliseconds(2);
    SceneJobManager::SignalDone(static_cast<const SleepingInput*>(input)->m_node);
}

void IgnoreCallback(Scene*, void* const*) {}

TEST(SceneJobManager, JobTimeIsSummedOnlyWhileMeasuring)
{
    SceneJobManager manager(nullptr);
    SceneJobNode nodes[2];
    SleepingInput inputs[2] = {{&nodes[0]}, {&nodes[1]}};
    for (bool measure : {false, true})
    {
        SCOPED_TRACE(measure);
        SceneJobManager::ResetJobTicks();
        SceneJobManager::SetMeasureJobTime(measure);
        for (uint32 i = 0; i < 2; ++i)
        {
            nodes[i].m_callback = &IgnoreCallback;
            manager.AddJob(&SleepingEntry, &inputs[i], 0x1000, &nodes[i]);
        }
        manager.Drain();
        SceneJobManager::SetMeasureJobTime(false);
        // Two jobs of at least 2 ms each.
        const double seconds =
            double(SceneJobManager::GetJobTicks()) / double(platform::GetPerformanceFrequency());
        if (measure)
            EXPECT_GE(seconds, 0.004);
        else
            EXPECT_EQ(0u, SceneJobManager::GetJobTicks());
    }
    SceneJobManager::ResetJobTicks();
}
} // namespace
} // namespace kiv
