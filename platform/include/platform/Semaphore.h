#pragma once
// Counting semaphore: each Release adds counts up to a maximum; each successful
// wait takes one.

#include "platform/EventWait.h"

namespace platform
{
class Semaphore : public WaitObject
{
public:
    // `initialCount` <= `maxCount`; both >= 0.
    Semaphore(int32_t initialCount, int32_t maxCount);
    ~Semaphore();

    // Adds `count` (> 0). Fails (false, nothing added) when the result would pass
    // the maximum.
    bool Release(int32_t count = 1);
    // Current count (a snapshot).
    int32_t GetCount();

protected:
    bool TryAcquireLocked() override;
    bool IsSignalledLocked() const override;
    bool TryAcquireFast() override;

private:
    // Changed under m_lock, except for the lock-free decrements of TryAcquireFast.
    std::atomic<int32_t> m_count;
    int32_t m_maxCount;
};
} // namespace platform
