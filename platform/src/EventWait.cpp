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
// Marks the waiter woken and wakes it. Returns false when it was woken already,
// so the caller can give the wake-up to another waiter.
bool WakeWaiter(Waiter* waiter)
{
    std::lock_guard<std::mutex> guard(waiter->m_lock);
    if (waiter->m_woken)
        return false;
    waiter->m_woken = true;
    waiter->m_cv.notify_one();
    return true;
}
} // namespace

WaitObject::WaitObject() : m_head(nullptr), m_tail(nullptr)
{
}

WaitObject::~WaitObject()
{
}

void WaitObject::WakeWaitersLocked(uint32_t count)
{
    for (WaitLink* link = m_head; link && count; link = link->m_next)
    {
        if (WakeWaiter(link->m_waiter))
            --count;
    }
}

uint32_t WaitObject::Wait(uint32_t timeoutMs)
{
    WaitObject* self = this;
    return WaitForAnyObject(&self, 1, timeoutMs);
}

namespace
{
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
} // namespace

// Declared a friend of WaitObject; reaches the waiter lists through this helper.
struct WaitObjectAccess
{
    static void Register(WaitObject* o, WaitLink* link) { Link(o, link, o->m_head, o->m_tail); }
    static void Unregister(WaitObject* o, WaitLink* link) { Unlink(link, o->m_head, o->m_tail); }
};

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

    // Leaves every object this wait registered with. When the wait is over, a
    // wake-up it received but did not use is passed on: an object still signalled
    // gets one of its other waiters woken, so no count is left unattended.
    auto leaveAll = [&](uint32_t acquired, bool finished) {
        for (uint32_t i = 0; i < count; ++i)
        {
            WaitObject* o = objects[i];
            std::lock_guard<std::mutex> guard(o->m_lock);
            if (!links[i].m_linked)
                continue;
            WaitObjectAccess::Unregister(o, &links[i]);
            if (finished && i != acquired && o->IsSignalledLocked())
                o->WakeWaitersLocked(1);
        }
    };

    for (;;)
    {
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
                leaveAll(i, true);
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
        }

        if (timedOut)
        {
            // One last poll: a signal that raced with the time-out is still taken.
            for (uint32_t i = 0; i < count; ++i)
            {
                WaitObject* o = objects[i];
                bool acquired;
                {
                    std::lock_guard<std::mutex> guard(o->m_lock);
                    acquired = o->TryAcquireLocked();
                }
                if (acquired)
                {
                    leaveAll(i, true);
                    return i;
                }
            }
            leaveAll(count, true);
            return kWaitTimeout;
        }
        leaveAll(count, false);
    }
}
} // namespace platform
