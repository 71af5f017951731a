#pragma once
// Debugger presence, breakpoints and debugger output.

namespace platform
{
// True when a tracer (debugger) is attached to this process.
bool IsDebuggerPresent();

// Writes text to the debugger output channel; here that is standard error.
void OutputDebugString(const char* text);
} // namespace platform

// Traps into an attached debugger. Without one the trap would kill the process,
// so it does nothing: "break" then simply continues after the assertion.
#define KIV_BREAKPOINT()                        \
    do                                          \
    {                                           \
        if (::platform::IsDebuggerPresent())    \
            __builtin_trap_into_debugger();     \
    } while (0)

#if defined(__i386__) || defined(__x86_64__)
#define __builtin_trap_into_debugger() __asm__ volatile("int3")
#else
#define __builtin_trap_into_debugger() __builtin_trap()
#endif
