#include "WorkSignal.h"

#include "platform/AddressWait.h"
#include "platform/EventWait.h"

namespace kiv
{
namespace
{
// Polls of the count before a worker sleeps: some tens of microseconds, about
// what a sleep and a wake-up cost, so work that follows closely is taken at once.
const int kWorkerSpinPolls = 4000;

inline void SpinPause()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}
} // namespace

WorkSignal::WorkSignal() : m_pending(0), m_spinning(0), m_sleeping(0), m_wakeSeq(0)
{
}

void WorkSignal::Reset()
{
    m_pending.store(0);
    m_spinning.store(0);
    m_sleeping.store(0);
}

void WorkSignal::Post(int32 count)
{
    if (count <= 0)
        return;
    m_pending.fetch_add(count);
    if (m_spinning.load() == 0 && m_sleeping.load() > 0)
        WakeSleepers(count);
}

bool WorkSignal::TryTake()
{
    int32 current = m_pending.load(std::memory_order_relaxed);
    while (current > 0)
    {
        if (m_pending.compare_exchange_weak(current, current - 1))
            return true;
    }
    return false;
}

bool WorkSignal::Take(const std::atomic<bool>& stop)
{
    for (;;)
    {
        if (TryTake())
            return true;
        if (stop.load(std::memory_order_acquire))
            return false;

        m_spinning.fetch_add(1);
        bool taken = false;
        for (int i = 0; i < kWorkerSpinPolls && !taken; ++i)
        {
            SpinPause();
            if (m_pending.load(std::memory_order_relaxed) > 0)
                taken = TryTake();
            else if (stop.load(std::memory_order_relaxed))
                break;
        }
        m_spinning.fetch_sub(1);
        if (taken)
            return true;

        const uint32 seq = m_wakeSeq.load();
        m_sleeping.fetch_add(1);
        // The last look, after announcing the sleep: a post from here on sees the
        // sleeper and changes the word before it wakes.
        if (TryTake())
        {
            m_sleeping.fetch_sub(1);
            return true;
        }
        if (!stop.load())
            platform::WaitOnWord(&m_wakeSeq, seq, platform::kInfinite);
        m_sleeping.fetch_sub(1);
    }
}

void WorkSignal::PassOn()
{
    if (m_pending.load() > 0 && m_spinning.load() == 0 && m_sleeping.load() > 0)
        WakeSleepers(1);
}

void WorkSignal::WakeAll()
{
    m_wakeSeq.fetch_add(1);
    platform::WakeOnWord(&m_wakeSeq, 0xFFFFFFFFu);
}

void WorkSignal::WakeSleepers(int32 count)
{
    m_wakeSeq.fetch_add(1);
    platform::WakeOnWord(&m_wakeSeq, uint32(count));
}
} // namespace kiv
