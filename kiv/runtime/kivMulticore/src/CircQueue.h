#pragma once
// CircQueue<T, N>: a fixed circular queue of N elements for the job queues.
// Empty when head equals tail, full when the slot after tail is head, so it holds
// at most N - 1 elements. Not synchronised: the global job lock guards it.

#include "kivSys/Assert.h"
#include "kivSys/Types.h"

namespace kiv
{
template <class T, uint32 N>
class CircQueue
{
public:
    CircQueue() : m_head(0), m_tail(0) {}

    bool empty() const { return m_head == m_tail; }
    bool full() const { return Next(m_tail) == m_head; }
    uint32 size() const { return (m_tail + N - m_head) % N; }

    // Appends a copy; a full queue asserts and drops the element (false).
    bool push(const T& value)
    {
        const uint32 next = Next(m_tail);
        KIV_ASSERT_MSG(next != m_head, "next != m_head");
        if (next == m_head)
            return false;
        m_elements[m_tail] = value;
        m_tail = next;
        return true;
    }

    T& front()
    {
        KIV_ASSERT_MSG(!empty(), "!empty()");
        return m_elements[m_head];
    }

    // Removes the head; an empty queue asserts and is left alone.
    void pop()
    {
        KIV_ASSERT_MSG(!empty(), "!empty()");
        if (!empty())
            m_head = Next(m_head);
    }

    // The i-th element from the head (i < size()), for scans.
    T& at(uint32 i) { return m_elements[(m_head + i) % N]; }
    // The slot of the i-th element from the head, and back: a slot's distance
    // from the head (size() or more once the slot has been popped).
    uint32 SlotOf(uint32 i) const { return (m_head + i) % N; }
    uint32 OffsetOf(uint32 slot) const { return (slot + N - m_head) % N; }

private:
    static uint32 Next(uint32 index) { return (index + 1) % N; }

    uint32 m_head;
    uint32 m_tail;
    T m_elements[N];
};
} // namespace kiv
