#pragma once
// kiv::WorkSignal: how the job system's workers learn that there is work, and
// sleep when there is none.
//
// It counts the elements posted to the global queues and not yet taken (the job
// system's pending counter; both queues share it, as a worker that wakes looks
// at both). A worker that finds no count spins a little, then sleeps on a word
// of its own. A post wakes a sleeper only when no worker is spinning (a spinner
// takes the work sooner), and a worker that takes work while more is pending and
// nobody spins wakes one further sleeper: a burst of jobs wakes as many workers
// as it keeps busy without the poster paying a system call per job.
//
// No wake-up is lost: posts and takes are sequentially consistent read-modify-
// writes, a poster reads the spinner and sleeper counts after raising the count,
// and a worker that stops spinning or goes to sleep announces itself before it
// looks at the count a last time.

#include "kivSys/Types.h"

#include <atomic>

namespace kiv
{
class WorkSignal
{
public:
    WorkSignal();

    // Back to no pending work (start-up and shut-down, with no worker running).
    void Reset();
    // Adds `count` (> 0) pending elements and wakes sleepers as described above.
    void Post(int32 count);
    // Takes one pending element without waiting; false when none is pending.
    bool TryTake();
    // A worker's wait: takes one pending element, spinning and then sleeping
    // until one is posted. Returns false, without taking, once `stop` is set and
    // WakeAll has been called.
    bool Take(const std::atomic<bool>& stop);
    // After a worker took work: wakes one more sleeper when more is pending and
    // no worker spins.
    void PassOn();
    // Wakes every sleeper (shut-down).
    void WakeAll();

    int32 GetPending() const { return m_pending.load(); }

private:
    void WakeSleepers(int32 count);

    // The count changes with every post and take; the workers' states only when
    // they start or stop waiting: apart, so readers of one do not miss on the other.
    alignas(64) std::atomic<int32> m_pending;
    alignas(64) std::atomic<int32> m_spinning;
    std::atomic<int32> m_sleeping;
    std::atomic<uint32> m_wakeSeq; // the word sleepers wait on; changes with each wake
};
} // namespace kiv
