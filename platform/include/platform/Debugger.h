#pragma once
// Debugger presence, breakpoints, debugger output and thread names.

#include <cstdint>

namespace platform
{
// True when a tracer (debugger) is attached to this process.
bool IsDebuggerPresent();

// Writes text to the debugger output channel: standard error while a debugger
// is attached, nowhere otherwise.
// Null is ignored.
void OutputDebugString(const char* text);

// Routes every debugger-output text to `sink` instead (null restores the normal
// behaviour). Tests use it to see the output without a debugger.
typedef void (*DebugOutputSink)(const char* text);
void SetDebugOutputSink(DebugOutputSink sink);
DebugOutputSink GetDebugOutputSink();

// Thread id meaning "the calling thread" for SetThreadDebugName.
const uint32_t kCallingThread = 0xFFFFFFFFu;

// The kernel id of the calling thread (the id debuggers and /proc show).
uint32_t GetCallingThreadId();

// Names a thread of this process for debuggers, profilers and process lists.
// `threadId` is a kernel thread id (GetCallingThreadId of that thread) or
// kCallingThread. Names longer than 15 characters are cut to 15 (the system's
// limit). Returns false when the thread does not exist in this process or the
// name cannot be set; nothing else happens then. Null names are refused.
bool SetThreadDebugName(uint32_t threadId, const char* name);
} // namespace platform

// Traps into an attached debugger. Without one the trap would kill the process,
// so it does nothing: "break" then simply continues after the assertion.
#define KIV_BREAKPOINT()                        \
    do                                          \
    {                                           \
        if (::platform::IsDebuggerPresent())    \
            KIV_DEBUG_TRAP();     \
    } while (0)

#if defined(__i386__) || defined(__x86_64__)
#define KIV_DEBUG_TRAP() __asm__ volatile("int3")
#else
#define KIV_DEBUG_TRAP() __builtin_trap()
#endif
