#pragma once
// CircQueue_RW<T>: a chain's own queue of kNumElements work elements. Its
// counters and index table change only with interlocked operations, so the owner
// can test for emptiness without the global job lock while workers pop under it.
//
// Push reserves a slot with the reservation counter, fills it, publishes the
// slot number in the index table at the tail position and then advances the
// tail. Counters wrap past 2^28 keeping their value modulo kNumElements, and
// positions are counters modulo kNumElements. At most kNumElements - 1 elements.

#include "kivSys/Assert.h"
#include "kivSys/Types.h"

#include <atomic>

namespace kiv
{
template <class T>
class CircQueue_RW
{
public:
    enum { kNumElements = 32 };

    CircQueue_RW() : m_head(0), m_tail(0), m_reserve(0)
    {
        for (uint32 i = 0; i < uint32(kNumElements); ++i)
            m_index[i].store(-1, std::memory_order_relaxed);
    }

    bool empty() const
    {
        return Position(m_head.load(std::memory_order_acquire)) == Position(m_tail.load(std::memory_order_acquire));
    }

    // Appends a copy. A full queue asserts and drops the element (false).
    bool Push(const T& value)
    {
        const uint32 head = m_head.load(std::memory_order_acquire);
        const uint32 newWritePtr = Wrap(m_reserve.load(std::memory_order_relaxed) + 1);
        const bool room = Position(newWritePtr - head) != 0;
        KIV_ASSERT_MSG(room, "(newWritePtr - m_head) % kNumElements != 0");
        if (!room)
            return false;
        m_reserve.store(newWritePtr, std::memory_order_relaxed);
        const int32 slot = int32(Position(newWritePtr - 1));
        m_elements[slot] = value;

        uint32 t;
        for (;;)
        {
            t = m_tail.load(std::memory_order_acquire);
            int32 expected = -1;
            if (m_index[Position(t)].compare_exchange_strong(expected, slot, std::memory_order_acq_rel))
                break;
        }
        const uint32 newT = Wrap(t + 1);
        KIV_ASSERT_MSG(Position(newT - m_head.load(std::memory_order_acquire)) != 0,
                       "(newT - m_head) % kNumElements != 0");
        const uint32 oldT = m_tail.exchange(newT, std::memory_order_acq_rel);
        KIV_ASSERT_MSG(t == oldT, "t == oldT");
        KIV_UNUSED(oldT);
        return true;
    }

    // Copies the head element out; false when empty. `outHead` is what Pop takes.
    bool Peek(T& out, uint32& outHead) const
    {
        for (;;)
        {
            const uint32 h = m_head.load(std::memory_order_acquire);
            const uint32 t = m_tail.load(std::memory_order_acquire);
            if (Position(h) == Position(t))
                return false;
            const int32 slot = m_index[Position(h)].load(std::memory_order_acquire);
            if (slot == -1 || m_head.load(std::memory_order_acquire) != h)
                continue;
            out = m_elements[slot];
            outHead = h;
            return true;
        }
    }

    // Removes the head seen by Peek; false when another pop came first.
    bool Pop(uint32 head)
    {
        uint32 expected = head;
        if (!m_head.compare_exchange_strong(expected, Wrap(head + 1), std::memory_order_acq_rel))
            return false;
        m_index[Position(head)].store(-1, std::memory_order_release);
        return true;
    }

private:
    static uint32 Position(uint32 counter) { return counter % uint32(kNumElements); }
    // Keeps counters below 2^28; 2^28 is a multiple of kNumElements, so the
    // position of a wrapped counter is unchanged.
    static uint32 Wrap(uint32 counter) { return counter >= (1u << 28) ? counter - (1u << 28) : counter; }

    T m_elements[kNumElements];
    std::atomic<int32> m_index[kNumElements];
    std::atomic<uint32> m_head;
    std::atomic<uint32> m_tail;
    std::atomic<uint32> m_reserve;
};
} // namespace kiv
