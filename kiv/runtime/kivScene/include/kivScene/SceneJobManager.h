#pragma once
// A queue of the scene's jobs of one kind: the jobs run on the job system's
// workers and on the main thread; their completion records are handed back on
// the main thread, where the callbacks turn the jobs' outputs into the view's
// lists.
//
// The scene's jobs are small (a cell's portals, a slice of a cell's entities),
// so they are not job-system jobs each: they go into the manager's list, and a
// few runner jobs (at most one per worker) take them from it one at a time
// until it is empty. A main thread that waits for a result takes jobs from the
// same list, so no job waits for a worker to wake up while the main thread idles.
//
// The runners' job chain lives from the first job added until the jobs are
// drained (or the list is reset): each batch runs on whatever job system is
// running at the time (workers, or the main thread alone), and no chain of the
// scene is left open while the job system is shut down or restarted between views.

#include "kivMulticore/JobChain.h"
#include "kivSys/Types.h"

#include <atomic>

namespace kiv
{
class Scene;
class SceneJobManager;

// Called on the main thread for a finished job with its completion record.
typedef void (*SceneJobCallback)(Scene* scene, void* const* words);
// A scene job's work: `input` is the block given to AddJob. It ends with
// SceneJobManager::SignalDone on its node.
typedef void (*SceneJobEntry)(const void* input);

// The per-job record (on the scene heap): the job's done flag, the link of the
// manager's list, the completion record (callback and seven words) and the work.
struct SceneJobNode
{
    std::atomic<uint32> m_done;
    SceneJobNode* m_next;
    SceneJobCallback m_callback;
    void* m_words[7];
    SceneJobEntry m_entry;
    const void* m_input;
};

class SceneJobManager
{
public:
    enum
    {
        // Jobs held between two drains; more run at once on the adding thread.
        kChunkShift = 8,
        kChunkSize = 1 << kChunkShift,
        kMaxChunks = 256,
        // Stack the runners reserve: the largest a scene job needs.
        kRunnerStackSize = 0x10000,
    };

    explicit SceneJobManager(Scene* scene);
    ~SceneJobManager();
    SceneJobManager(const SceneJobManager&) = delete;
    SceneJobManager& operator=(const SceneJobManager&) = delete;

    // Waits for any jobs still running, then empties the list.
    void Reset();
    // Queues `entry(input)`; the entry must call SignalDone(node) as its last write.
    // `stackSize` is what the entry needs (at most kRunnerStackSize, asserted).
    void AddJob(SceneJobEntry entry, const void* input, uint32 stackSize, SceneJobNode* node);
    // A finished job's node, unlinked; null when the list is empty. When `block`
    // and none of the first lookahead nodes is done, runs waiting jobs on this
    // thread (or waits for the running ones) until one is.
    SceneJobNode* PopFinished(bool block);
    // Pops and calls every job's callback until the list is empty.
    void Drain();
    // Runs the waiting jobs on this thread and waits for the running ones.
    void WaitUntilDone();
    // Runs one waiting job on this thread; false when none is waiting.
    bool RunOne();
    uint32 GetCount() const { return m_count; }
    uint32 GetTotalJobs() const { return m_totalJobs; }
    // Whether a runner chain is open (jobs were added since the last drain or reset).
    bool HasChain() const { return m_pChain != nullptr; }
    // Jobs of the open batch run on workers' runners (not on the main thread).
    uint32 GetJobsRunByRunners() const { return m_runByRunners.load(std::memory_order_relaxed); }
    // The same over every closed batch.
    uint32 GetTotalJobsRunByRunners() const { return m_totalRunByRunners; }

    // The last write of a job.
    static void SignalDone(SceneJobNode* node) { node->m_done.store(1, std::memory_order_release); }

    // Time spent inside the jobs' work, on any thread, summed over every
    // manager while measuring is on (off by default: two clock reads per job).
    // What a view spends outside it is its main-thread-only share.
    static void SetMeasureJobTime(bool on) { s_measureJobTime.store(on, std::memory_order_relaxed); }
    static uint64 GetJobTicks() { return s_jobTicks.load(std::memory_order_relaxed); }
    static void ResetJobTicks() { s_jobTicks.store(0, std::memory_order_relaxed); }

private:
    static void RunnerEntry(const Job* job);
    // Runs a claimed job (timed when measuring) and counts it finished.
    void Run(SceneJobNode* node);
    static std::atomic<bool> s_measureJobTime;
    static std::atomic<uint64> s_jobTicks;
    // A runner that found the list empty: true when a job is published before
    // long, false when none is or the batch is closing.
    bool LingerForWork() const;
    JobChain& GetChain();
    // Waits for the chain's jobs and closes it; the list of waiting jobs starts over.
    void EndChain();
    // Claims the next waiting job; null when none is waiting.
    SceneJobNode* Claim();
    void KickRunner();

    Scene* m_pScene;
    JobChain* m_pChain;
    alignas(JobChain) unsigned char m_chainStorage[sizeof(JobChain)];
    SceneJobNode* m_head;
    SceneJobNode* m_tail;
    uint32 m_count;
    uint32 m_totalJobs;
    // The jobs in adding order: written by the main thread before it publishes
    // them; claimed by runners and the main thread.
    SceneJobNode** m_chunks[kMaxChunks];
    uint32 m_numChunks;
    uint32 m_maxRunners;
    uint32 m_totalRunByRunners;
    // Apart by who writes them: the adding thread (published), every
    // thread that runs a job (claimed, finished), runners starting and ending.
    // Padding rather than alignas keeps them on separate cache lines: the
    // engine's allocators hand out 16-byte aligned blocks, and the scene that
    // holds this manager is allocated through them.
    uint8 m_padBeforePublished[64];
    std::atomic<uint32> m_published;
    uint8 m_padBeforeClaimed[64 - sizeof(uint32)];
    std::atomic<uint32> m_claimed;
    std::atomic<uint32> m_finished;
    std::atomic<uint32> m_runByRunners;
    uint8 m_padBeforeRunners[64 - 3 * sizeof(uint32)];
    std::atomic<int32> m_runners;
    // Set while a batch closes: lingering runners leave.
    std::atomic<bool> m_closing;
    uint8 m_padAfterRunners[64 - sizeof(int32) - sizeof(bool)];
};
} // namespace kiv
