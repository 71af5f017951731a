#pragma once
// Profiler spans: named, nested intervals on the calling thread, for the
// renderer's frame profiler. The profiler is part of the renderer; until one is
// built into the program, opening and closing a span does nothing.

namespace kiv
{
class ProfileSpan
{
public:
    // Opens a span labelled by the printf-style `format` on the calling thread's
    // span stack.
    static void Enter(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Closes the calling thread's innermost span.
    static void Leave();
};
} // namespace kiv
