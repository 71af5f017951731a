#pragma once
// kiv::SetThreadName: names a thread for debuggers, profilers and process lists.

#include "kivSys/Types.h"

namespace kiv
{
// The id meaning "the calling thread".
const uint32 kThreadIdCaller = 0xFFFFFFFFu;

// Names the thread `threadId` (its kernel thread id, as platform::GetCallingThreadId
// gives it on that thread; kThreadIdCaller or the caller's own id for the calling
// thread) of this process. The system keeps at most 15 characters; longer names are
// cut. An id naming no thread of this process, or a null name, changes nothing.
void SetThreadName(uint32 threadId, const char* name);
} // namespace kiv
