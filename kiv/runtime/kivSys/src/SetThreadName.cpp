#include "kivSys/SetThreadName.h"

#include "platform/Debugger.h"

namespace kiv
{
void SetThreadName(uint32 threadId, const char* name)
{
    // A name is only a debugging aid: a thread that cannot be named runs on.
    platform::SetThreadDebugName(threadId == kThreadIdCaller ? platform::kCallingThread : threadId, name);
}
} // namespace kiv
