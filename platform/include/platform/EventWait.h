#pragma once
// Waitable objects (events and semaphores) and waiting for one of several.
//
// Every object keeps its own lock and a list of the threads waiting on it. A
// waiting thread registers a stack-held waiter with each object it waits on; a
// signal wakes only as many registered waiters as it makes acquisitions possible,
// and a woken waiter polls all its objects again, so no signal is lost and no
// herd of threads is woken by one count. Before it sleeps, a waiter spins a few
// microseconds on a lock-free hint: signals that follow each other closely (a
// burst of jobs) are then taken without a sleep and a wake-up.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform
{
// Results of a wait: the index of the object acquired (0 .. count-1), or:
enum : uint32_t
{
    kWaitTimeout = 0x102u,
    kWaitFailed = 0xFFFFFFFFu,
};
// Time-out value meaning "wait for ever".
const uint32_t kInfinite = 0xFFFFFFFFu;
// Most objects one wait may name.
const uint32_t kMaxWaitObjects = 64;

struct WaitLink;

class WaitObject
{
public:
    WaitObject(const WaitObject&) = delete;
    WaitObject& operator=(const WaitObject&) = delete;

    // Waits until this object can be acquired or `timeoutMs` passes. Returns 0 or
    // kWaitTimeout.
    uint32_t Wait(uint32_t timeoutMs = kInfinite);

protected:
    WaitObject();
    ~WaitObject();

    // Under m_lock: takes the object when it is signalled (a count, a set event).
    virtual bool TryAcquireLocked() = 0;
    // Under m_lock: true when TryAcquireLocked would succeed; changes nothing.
    virtual bool IsSignalledLocked() const = 0;
    // Without the lock: takes the object when that is possible without waking
    // anyone. Spinning waiters use it so they do not crowd the lock.
    virtual bool TryAcquireFast() { return false; }
    // Under m_lock: wakes up to `count` registered waiters not yet woken.
    void WakeWaitersLocked(uint32_t count);
    // Under m_lock, after every change of the signalled state: refreshes the
    // lock-free hint that spinning waiters read.
    void UpdateHintLocked() { m_signalledHint.store(IsSignalledLocked(), std::memory_order_release); }

    std::mutex m_lock;

private:
    // May be signalled: waiters spin on this before they take the lock or sleep.
    std::atomic<bool> m_signalledHint;
    WaitLink* m_head; // registered waiters, oldest first
    WaitLink* m_tail;

    friend struct WaitObjectAccess;
    friend uint32_t WaitForAnyObject(WaitObject* const* objects, uint32_t count, uint32_t timeoutMs);
};

// Waits until one of `objects[0 .. count-1]` can be acquired, acquires it and
// returns its index (the lowest index when several are ready), or kWaitTimeout.
// kWaitFailed for a count of 0, above kMaxWaitObjects, or a null object.
uint32_t WaitForAnyObject(WaitObject* const* objects, uint32_t count, uint32_t timeoutMs = kInfinite);
} // namespace platform
