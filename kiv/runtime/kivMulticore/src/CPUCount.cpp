// Choosing the worker count at start-up.
#include "JobSystemInternal.h"
#include "kivMulticore/JobSystem.h"

#include "platform/Thread.h"

namespace kiv
{
namespace
{
// Processors kept free of workers: the main thread, the render thread and the
// file-system thread each want a processor of their own.
const uint32 kReservedProcessors = 3;
} // namespace

int CPUCount(bool allowThreads)
{
    // The system's own topology replaces processor-specific enumeration: it
    // reports exactly the processors this process may run on.
    const platform::ProcessorCounts counts = platform::GetProcessorCounts();
    const uint32 logId = MulticoreSettings::TraceLogId();
    TraceLogPrintf(logId, "CPUCount() logical = %d, cores = %d, physical = %d\n", int(counts.m_logical),
                   int(counts.m_cores), int(counts.m_packages));
    const int threadCountOverride = MulticoreSettings::ThreadCountOverride();
    TraceLogPrintf(logId, "g_numThreadsOverride = %x\n", unsigned(threadCountOverride));

    uint32 workers = counts.m_logical < kReservedProcessors ? 0 : counts.m_logical - kReservedProcessors;
    if (threadCountOverride >= 0)
        workers = uint32(threadCountOverride);

    if (allowThreads && workers != 0)
        return JobSystem::Init(workers);
    return 1;
}
} // namespace kiv
