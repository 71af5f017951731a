#pragma once
// kiv::JobHarness: the base of every job kind. A kind derives from it, implements
// Run, and gets its entry function from KIV_JOB_ENTRY:
//
//   class JobHarness_JobBlur : public kiv::JobHarness
//   {
//   public:
//       explicit JobHarness_JobBlur(const kiv::Job& job) : kiv::JobHarness(job) {}
//       void Run() override { ... GetInput(0) ... GetUserData(0) ... GetScratch() ... }
//   };
//   KIV_JOB_ENTRY(JobBlur)   // defines void JobBlur_Entry(const kiv::Job*)
//
// The entry builds the harness on the running thread's stack, reserves the
// descriptor's scratch size on that same stack, opens a profiler span named after
// the kind, runs, and closes the span. Scratch memory therefore lives only while
// Run runs; stack size plus scratch size must fit in a worker's stack.

#include "kivMulticore/Job.h"
#include "kivSys/ProfileSpan.h"

#include <alloca.h>

namespace kiv
{
class JobHarness
{
public:
    explicit JobHarness(const Job& job) : m_data(job), m_scratch(nullptr) {}
    virtual ~JobHarness() {}
    virtual void Run() = 0;

    // Input `n`, n < the input count (asserted; out of range gives an empty buffer).
    const Job::Buffer& GetInput(uint32 n) const;
    // User-data value `n` in the order added, n < the user-data count (asserted;
    // out of range gives 0).
    uint64 GetUserData(uint32 n) const;
    // The scratch block (scratch-size bytes), null when the size is 0.
    void* GetScratch() const { return m_scratch; }
    const Job& GetJob() const { return m_data; }

    // Runs a harness of kind H for `job` as described above; what KIV_JOB_ENTRY calls.
    template <class H>
    static void Execute(const Job* job, const char* kindName);

protected:
    Job m_data;
    void* m_scratch;
};

template <class H>
void JobHarness::Execute(const Job* job, const char* kindName)
{
    H harness(*job);
    // alloca, not a heap: scratch belongs to this call on this stack and is gone
    // with it. Rounded to 16 bytes so jobs can use aligned vector loads.
    if (job->m_scratchSize != 0)
    {
        void* raw = alloca(job->m_scratchSize + 15);
        harness.m_scratch = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15));
    }
    ProfileSpan::Enter("%s", kindName);
    harness.Run();
    ProfileSpan::Leave();
}
} // namespace kiv

// Defines `void <Kind>_Entry(const kiv::Job*)` for the harness class JobHarness_<Kind>.
#define KIV_JOB_ENTRY(Kind)                                                 \
    void Kind##_Entry(const ::kiv::Job* job)                                \
    {                                                                       \
        ::kiv::JobHarness::Execute<JobHarness_##Kind>(job, #Kind);          \
    }
