#pragma once
// kiv::Job: the descriptor of one job, an entry function plus the buffers it
// works on. Descriptors are copied by value into the job queues, so a submitter
// may reuse its descriptor at once; every buffer a descriptor names belongs to the
// submitter and must stay valid and untouched until the chain has been waited for.
//
//   kiv::Job job;
//   job.m_entry = &JobBlur_Entry;
//   job.AddInput(src, srcSize);        // 16-byte aligned, multiple of 16
//   job.AddUserData(frameNumber);
//   job.SetOutput(dst, dstSize);
//   chain.AddJob(job);

#include "kivSys/Types.h"

namespace kiv
{
class Job;

// A job's entry: called with the descriptor held by the thread that runs it.
typedef void (*JobEntry)(const Job* job);

class Job
{
public:
    enum
    {
        kMaxCacheSources = 4,
        // Slots shared by inputs (from the front) and user data (from the back).
        kMaxInputSourcesAndUserData = 26,
    };

    struct Buffer
    {
        const void* m_buffer;
        uint32 m_size;
    };

    // An input buffer {address, size} or one 64-bit user-data value.
    union Slot
    {
        Buffer m_input;
        uint64 m_userData;
    };

    // All zero, ready word -1.
    Job();
    Job(const Job& other) { CopyFrom(other); }
    Job& operator=(const Job& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    // Copies the fixed fields, the inputs and the user data; the unused slots
    // between them are left as they were.
    void CopyFrom(const Job& other);

    // Appends an input buffer: `buffer` and `sizeInBytes` 16-byte aligned, `buffer`
    // null only for size 0, and a free slot left (all asserted).
    void AddInput(const void* buffer, uint32 sizeInBytes);
    // Appends a 64-bit user-data value (asserts a free slot).
    void AddUserData(uint64 value);
    // Appends a cache buffer (16-byte aligned address; at most kMaxCacheSources).
    void AddCache(const void* buffer, uint32 sizeInBytes);
    // Sets the output buffer (address and size 16-byte aligned).
    void SetOutput(void* buffer, uint32 sizeInBytes);

    uint32 GetStackSize() const { return m_stackSize; }
    uint32 GetScratchSize() const { return m_scratchSize; }

    uint32 m_userDataCount;
    uint32 m_inputCount;
    Buffer m_cacheSources[kMaxCacheSources];
    uint32 m_cacheCount;
    void* m_outputBuffer;      // 16-byte aligned
    uint32 m_outputSize;       // multiple of 16
    JobEntry m_entry;
    uint32 m_userWord;         // the job kind's own; the job system never reads it
    uint32 m_stackSize;        // bytes of stack the entry needs
    uint32 m_scratchSize;      // bytes of scratch the harness reserves on the running stack
    int32 m_ready;             // -1 at creation; a queued job is taken only while non-zero
    uint32 m_flags;            // the submitter's; the job system does not read it
    Slot m_slots[kMaxInputSourcesAndUserData];
};

static_assert(sizeof(Job::Slot) == 8, "a job slot is an {address, size} pair or one 64-bit value");
static_assert(sizeof(Job) == 76 + 8 * Job::kMaxInputSourcesAndUserData, "job descriptor layout");
} // namespace kiv
