#pragma once
// The job system's start-up and shut-down, and the worker count.
//
// Start-up (once, on the main thread, after the options have been parsed):
// CPUCount(true) counts the processors, picks the worker count (logical
// processors - 3, or the "Multicore/Thread Count Override" option when >= 0) and,
// when it is non-zero, starts the workers; otherwise every chain runs its jobs
// inline. Shut-down (once, after every chain has ended): JobSystem::Shutdown
// stops and joins every worker.

#include "kivSys/Types.h"

namespace kiv
{
// Counts the processors, traces the counts on the "Multicore" channel, chooses
// the worker count and, when `allowThreads` and the count is non-zero, enables
// the threaded system and returns JobSystem::Init's result; otherwise returns 1
// and chains run inline.
int CPUCount(bool allowThreads);

namespace JobSystem
{
enum
{
    kMaxThreadCount = 32,
    kStackSize = 0x20000, // bytes of each worker's stack; bounds a job's stack + scratch size
};

// Starts `numThreads` workers (1..kMaxThreadCount; asserted, a larger count is
// cut to kMaxThreadCount). Returns 1, or 0 when a thread could not be started
// (then none is left running and chains stay inline).
int Init(uint32 numThreads);
// Stops and joins every worker. Only acts while the threaded system is enabled;
// every chain must have ended (asserted).
void Shutdown();

// Holding the workers (the shell's error dialogs): while the hold count is
// above 0 no worker starts a further job (one already running finishes); a
// thread waiting for its chain still runs that chain's jobs itself. Holds nest:
// HoldWorkers raises the count, ReleaseWorkers lowers it (not below 0) and the
// workers go on once it is back at 0. A start-up begins with no hold.
void HoldWorkers();
void ReleaseWorkers();
uint32 GetHoldCount();

// True between a successful threaded start-up and Shutdown.
bool IsMulticoreEnabled();
// Workers running (1 when chains run inline).
uint32 GetWorkerCount();
} // namespace JobSystem
} // namespace kiv
