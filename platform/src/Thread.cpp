#include "platform/Thread.h"

#include "platform/Debugger.h"

#include <climits>
#include <cstdio>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace platform
{
static_assert(sizeof(pthread_t) == sizeof(unsigned long), "Thread keeps the pthread_t in an unsigned long");

Thread::Thread() : m_entry(nullptr), m_argument(nullptr), m_exitCode(0), m_handle(0), m_started(false)
{
}

Thread::~Thread()
{
    if (m_started)
        Join();
}

void* Thread::Trampoline(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    thread->m_exitCode = thread->m_entry(thread->m_argument);
    return nullptr;
}

bool Thread::Start(ThreadEntry entry, void* argument, uint32_t stackSize)
{
    if (m_started || !entry)
        return false;
    m_entry = entry;
    m_argument = argument;
    m_exitCode = 0;

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    size_t size = stackSize;
    if (size < size_t(PTHREAD_STACK_MIN))
        size = size_t(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, size);
    pthread_t handle;
    const int result = pthread_create(&handle, &attr, &Trampoline, this);
    pthread_attr_destroy(&attr);
    if (result != 0)
        return false;
    m_handle = handle;
    m_started = true;
    return true;
}

uint32_t Thread::Join()
{
    if (!m_started)
        return 0xFFFFFFFFu;
    pthread_join(pthread_t(m_handle), nullptr);
    m_started = false;
    m_handle = 0;
    return m_exitCode;
}

uint32_t GetCurrentThreadId()
{
    static thread_local uint32_t s_id = 0;
    if (s_id == 0)
        s_id = GetCallingThreadId();
    return s_id;
}

uint32_t GetProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
    {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return uint32_t(n);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1u;
}
} // namespace platform

namespace platform
{
namespace
{
// Reads one small non-negative decimal from a system topology file; -1 when the
// file is missing or does not hold a number.
long ReadTopologyValue(int cpu, const char* field)
{
    char path[96];
    snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/%s", cpu, field);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    long value = -1;
    if (fscanf(f, "%ld", &value) != 1 || value < 0)
        value = -1;
    fclose(f);
    return value;
}
} // namespace

ProcessorCounts GetProcessorCounts()
{
    ProcessorCounts counts = {0, 0, 0};
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
    {
        const uint32_t n = GetProcessorCount();
        counts.m_logical = counts.m_cores = counts.m_packages = n;
        return counts;
    }

    // Distinct (package, core) pairs and packages, kept in small fixed tables: an
    // unreadable id gets a unique negative stand-in so it counts on its own.
    const int kMaxCpus = CPU_SETSIZE;
    long s_cores[CPU_SETSIZE][2];
    long s_packages[CPU_SETSIZE];
    int numCores = 0;
    int numPackages = 0;
    for (int cpu = 0; cpu < kMaxCpus; ++cpu)
    {
        if (!CPU_ISSET(cpu, &set))
            continue;
        ++counts.m_logical;
        long package = ReadTopologyValue(cpu, "physical_package_id");
        long core = ReadTopologyValue(cpu, "core_id");
        if (package < 0 || core < 0)
        {
            package = -1 - cpu;
            core = -1 - cpu;
        }
        bool seen = false;
        for (int i = 0; i < numCores && !seen; ++i)
            seen = s_cores[i][0] == package && s_cores[i][1] == core;
        if (!seen)
        {
            s_cores[numCores][0] = package;
            s_cores[numCores][1] = core;
            ++numCores;
        }
        seen = false;
        for (int i = 0; i < numPackages && !seen; ++i)
            seen = s_packages[i] == package;
        if (!seen)
            s_packages[numPackages++] = package;
    }
    counts.m_cores = uint32_t(numCores);
    counts.m_packages = uint32_t(numPackages);
    if (counts.m_logical == 0)
        counts.m_logical = counts.m_cores = counts.m_packages = 1;
    return counts;
}
} // namespace platform
