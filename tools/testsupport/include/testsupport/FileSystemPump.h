#pragma once
// Drives the current file system (g_pFS) from a test until a condition holds.
// Header-only: only the tests that include it need the file module.

#include "kivFile/FileSystemStack.h"
#include "platform/Clock.h"

#include <functional>

namespace kiv
{
namespace test
{
// Updates g_pFS until `done` holds; false after 20 s.
inline bool PumpFileSystemUntil(const std::function<bool()>& done)
{
    const uint64 start = platform::ReadPerformanceCounter();
    const uint64 limit = platform::GetPerformanceFrequency() * 20;
    while (!done())
    {
        g_pFS->Update();
        if (platform::ReadPerformanceCounter() - start > limit)
            return false;
        platform::SleepMilliseconds(0);
    }
    return true;
}
} // namespace test
} // namespace kiv
