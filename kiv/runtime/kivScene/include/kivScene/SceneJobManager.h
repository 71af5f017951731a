#pragma once
// A queue of the scene's jobs of one kind: the jobs run on the job system's
// workers; their completion records are handed back on the main thread, where
// the callbacks turn the jobs' outputs into the view's lists.

#include "kivMulticore/JobChain.h"
#include "kivSys/Types.h"

#include <atomic>

namespace kiv
{
class Scene;
class SceneJobManager;

// Called on the main thread for a finished job with its completion record.
typedef void (*SceneJobCallback)(Scene* scene, void* const* words);

// The per-job record (on the scene heap): the job's done flag, the link of the
// manager's list and the completion record (callback and seven words).
struct SceneJobNode
{
    std::atomic<uint32> m_done;
    SceneJobNode* m_next;
    SceneJobCallback m_callback;
    void* m_words[7];
};

class SceneJobManager
{
public:
    explicit SceneJobManager(Scene* scene);
    ~SceneJobManager();
    SceneJobManager(const SceneJobManager&) = delete;
    SceneJobManager& operator=(const SceneJobManager&) = delete;

    // Empties the list (the previous view's jobs are all finished).
    void Reset();
    // Queues the job; the job must set node->m_done as its last write (SignalDone).
    void AddJob(const Job& job, SceneJobNode* node);
    // A finished job's node, unlinked; null when the list is empty. Waits only
    // when `block` and none of the first lookahead nodes is done.
    SceneJobNode* PopFinished(bool block);
    // Pops and calls every job's callback until the list is empty.
    void Drain();
    void WaitUntilDone() { m_chain.WaitUntilDone(); }
    uint32 GetCount() const { return m_count; }
    uint32 GetTotalJobs() const { return m_totalJobs; }

    // The last write of a job.
    static void SignalDone(SceneJobNode* node) { node->m_done.store(1, std::memory_order_release); }

private:
    Scene* m_pScene;
    JobChain m_chain;
    SceneJobNode* m_head;
    SceneJobNode* m_tail;
    uint32 m_count;
    uint32 m_totalJobs;
};
} // namespace kiv
