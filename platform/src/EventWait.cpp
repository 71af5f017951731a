#include "platform/EventWait.h"

#include <chrono>

namespace platform
{
// One waiting thread; lives on that thread's stack for the length of the wait.
struct Waiter
{
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_woken = false;
};

// The registration of one waiter with one object.
struct WaitLink
{
    Waiter* m_waiter = nullptr;
    WaitLink* m_prev = nullptr;
    WaitLink* m_next = nullptr;
    bool m_linked = false;
};

namespace
{
void Unlink(WaitLink* link, WaitLink*& head, WaitLink*& tail)
{
    if (!link->m_linked)
        return;
    if (link->m_prev)
        link->m_prev->m_next = link->m_next;
    else
        head = link->m_next;
    if (link->m_next)
        link->m_next->m_prev = link->m_prev;
    else
        tail = link->m_prev;
    link->m_prev = link->m_next = nullptr;
    link->m_linked = false;
}

// Marks the link's waiter woken, takes the link off the list and wakes the
// waiter. Returns false (and leaves the link) when the waiter was woken already,
// so the caller can give the wake-up to another waiter. The unlink happens before
// the waiter can see it is woken, so the waiter then reads the link as unlinked.
bool WakeWaiterAndUnlink(WaitLink* link, WaitLink*& head, WaitLink*& tail)
{
    Waiter* waiter = link->m_waiter;
    std::lock_guard<std::mutex> guard(waiter->m_lock);
    if (waiter->m_woken)
        return false;
    Unlink(link, head, tail);
    waiter->m_woken = true;
    waiter->m_cv.notify_one();
    return true;
}
} // namespace

WaitObject::WaitObject() : m_signalledHint(false), m_head(nullptr), m_tail(nullptr)
{
}

WaitObject::~WaitObject()
{
}

void WaitObject::WakeWaitersLocked(uint32_t count)
{
    // A woken waiter leaves this list here, under the lock it needs anyway, so it
    // does not come back for this lock while the releaser may still want it.
    WaitLink* link = m_head;
    while (link && count)
    {
        WaitLink* next = link->m_next;
        if (WakeWaiterAndUnlink(link, m_head, m_tail))
            --count;
        link = next;
    }
}

uint32_t WaitObject::Wait(uint32_t timeoutMs)
{
    WaitObject* self = this;
    return WaitForAnyObject(&self, 1, timeoutMs);
}

namespace
{
// Polls of the hints before a waiter registers and sleeps: a few microseconds.
const int kSpinPolls = 2000;

inline void WaitCpuRelax()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

void Link(WaitObject* object, WaitLink* link, WaitLink*& head, WaitLink*& tail)
{
    (void)object;
    link->m_prev = tail;
    link->m_next = nullptr;
    if (tail)
        tail->m_next = link;
    else
        head = link;
    tail = link;
    link->m_linked = true;
}

} // namespace

// Declared a friend of WaitObject; reaches the waiter lists through this helper.
struct WaitObjectAccess
{
    static void Register(WaitObject* o, WaitLink* link) { Link(o, link, o->m_head, o->m_tail); }
    static void Unregister(WaitObject* o, WaitLink* link) { Unlink(link, o->m_head, o->m_tail); }
    static bool MaySignal(const WaitObject* o) { return o->m_signalledHint.load(std::memory_order_acquire); }
    static bool TryAcquireFast(WaitObject* o) { return o->TryAcquireFast(); }
};

namespace
{
// Spins until one of the objects may be signalled. Returns the index of an
// object it could take on the way, else `count` (then the caller polls and
// registers under the locks as usual).
uint32_t SpinForHint(WaitObject* const* objects, uint32_t count)
{
    for (int spin = 0; spin < kSpinPolls; ++spin)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (WaitObjectAccess::MaySignal(objects[i]))
            {
                if (WaitObjectAccess::TryAcquireFast(objects[i]))
                    return i;
                return count;
            }
        }
        WaitCpuRelax();
    }
    return count;
}
} // namespace

uint32_t WaitForAnyObject(WaitObject* const* objects, uint32_t count, uint32_t timeoutMs)
{
    if (!objects || count == 0 || count > kMaxWaitObjects)
        return kWaitFailed;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!objects[i])
            return kWaitFailed;
    }

    Waiter waiter;
    WaitLink links[kMaxWaitObjects];
    for (uint32_t i = 0; i < count; ++i)
        links[i].m_waiter = &waiter;

    const bool infinite = timeoutMs == kInfinite;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);

    // Leaves every object this wait registered with. When the wait is over
    // (`finished`) and this waiter was woken, the wake-up may have been meant for
    // another object than the one taken: every other object still signalled gets
    // one of its waiters woken, so no count is left unattended.
    auto leaveAll = [&](uint32_t acquired, bool finished, bool wasWoken) {
        for (uint32_t i = 0; i < count; ++i)
        {
            WaitObject* o = objects[i];
            if (!links[i].m_linked && !(finished && wasWoken && i != acquired))
                continue;
            std::lock_guard<std::mutex> guard(o->m_lock);
            WaitObjectAccess::Unregister(o, &links[i]);
            if (finished && wasWoken && i != acquired && o->IsSignalledLocked())
                o->WakeWaitersLocked(1);
        }
    };

    // Marks the waiter as woken so that no releaser picks it (or touches its
    // links) any more; returns whether one had woken it already.
    auto closeWaiter = [&]() {
        std::lock_guard<std::mutex> guard(waiter.m_lock);
        const bool woken = waiter.m_woken;
        waiter.m_woken = true;
        return woken;
    };

    bool wasWoken = false;
    for (;;)
    {
        if (timeoutMs != 0)
        {
            // Nothing is registered here: a take on the spin needs no clean-up
            // beyond passing on a wake-up this waiter received.
            const uint32_t fast = SpinForHint(objects, count);
            if (fast < count)
            {
                leaveAll(fast, true, wasWoken);
                return fast;
            }
        }
        {
            std::lock_guard<std::mutex> guard(waiter.m_lock);
            waiter.m_woken = false;
        }
        // Poll and register under each object's own lock, so a signal between the
        // poll and the registration cannot slip past.
        for (uint32_t i = 0; i < count; ++i)
        {
            WaitObject* o = objects[i];
            bool acquired;
            {
                std::lock_guard<std::mutex> guard(o->m_lock);
                acquired = o->TryAcquireLocked();
                if (!acquired)
                    WaitObjectAccess::Register(o, &links[i]);
            }
            if (acquired)
            {
                const bool woken = closeWaiter();
                leaveAll(i, true, wasWoken || woken);
                return i;
            }
        }

        bool timedOut = false;
        {
            std::unique_lock<std::mutex> lock(waiter.m_lock);
            if (infinite)
                waiter.m_cv.wait(lock, [&] { return waiter.m_woken; });
            else
                timedOut = !waiter.m_cv.wait_until(lock, deadline, [&] { return waiter.m_woken; });
            wasWoken = waiter.m_woken;
        }

        if (timedOut)
        {
            // One last poll: a signal that raced with the time-out is still taken.
            uint32_t result = uint32_t(kWaitTimeout);
            for (uint32_t i = 0; i < count && result == uint32_t(kWaitTimeout); ++i)
            {
                WaitObject* o = objects[i];
                std::lock_guard<std::mutex> guard(o->m_lock);
                if (o->TryAcquireLocked())
                    result = i;
            }
            const bool woken = closeWaiter();
            leaveAll(result == uint32_t(kWaitTimeout) ? count : result, true, woken);
            return result;
        }
        // Woken: leave, then poll everything again from the top.
        leaveAll(count, false, true);
    }
}
} // namespace platform
