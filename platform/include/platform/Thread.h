#pragma once
// Threads: start with an explicit stack size, join with an exit code, thread ids
// and names.

#include <cstdint>

namespace platform
{
typedef uint32_t (*ThreadEntry)(void* argument);

class Thread
{
public:
    Thread();
    // A thread still running at destruction is joined first.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `entry(argument)` on a new thread with a stack of `stackSize` bytes
    // (raised to the system minimum when smaller). False when the thread cannot be
    // created or this object already holds one.
    bool Start(ThreadEntry entry, void* argument, uint32_t stackSize);
    // Waits for the thread to end and releases it; returns its exit code
    // (0xFFFFFFFF when no thread was started).
    uint32_t Join();
    bool IsStarted() const { return m_started; }

private:
    static void* Trampoline(void* self);

    ThreadEntry m_entry;
    void* m_argument;
    uint32_t m_exitCode;
    unsigned long m_handle; // pthread_t
    bool m_started;
};

// Id of the calling thread, unique among live threads; never 0xFFFFFFFF. The
// same kernel id as GetCallingThreadId (Debugger.h), read once per thread and
// kept, for ownership checks on hot paths. (Threads are named with
// SetThreadDebugName, Debugger.h.)
uint32_t GetCurrentThreadId();

// Number of logical processors available to the process (at least 1).
uint32_t GetProcessorCount();

// The processors available to the process: logical processors, distinct cores
// (package, core pairs) and distinct packages. Where the topology cannot be read
// each unknown processor counts as a core and package of its own; every count is
// at least 1.
struct ProcessorCounts
{
    uint32_t m_logical;
    uint32_t m_cores;
    uint32_t m_packages;
};
ProcessorCounts GetProcessorCounts();
} // namespace platform
