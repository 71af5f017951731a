#pragma once
// kiv::FixedArray<T, S>: up to S elements stored in place, followed by the
// 32-bit size. Never allocates. When an instance is itself the start of a heap
// block, its constructor re-tags that block "Container/FixedArray".
//
// Capacity is checked in every build: a push or assign that would pass S is
// refused (and asserts in the development build); nothing is written past the
// end. Not synchronised.

#include "kivSys/Assert.h"
#include "kivSys/ContainerAlloc.h"
#include "kivSys/ContainerOps.h"

#include <stddef.h>

namespace kiv
{
template <class T, uint32 S>
class FixedArray
{
    static_assert(S > 0, "a fixed array holds at least one element");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    FixedArray() : m_size(0) { ContainerMem::TagEnclosingBlock(this, sizeof(*this), kMemTagContainerFixedArray); }
    FixedArray(const FixedArray& other) : m_size(0)
    {
        ContainerMem::TagEnclosingBlock(this, sizeof(*this), kMemTagContainerFixedArray);
        ContainerOps::CopyConstruct(Data(), other.Data(), other.m_size);
        m_size = other.m_size;
    }
    ~FixedArray() { clear(); }
    FixedArray& operator=(const FixedArray& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    uint32 size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    bool full() const { return m_size == S; }
    static constexpr uint32 capacity() { return S; }

    iterator begin() { return Data(); }
    iterator end() { return Data() + m_size; }
    const_iterator begin() const { return Data(); }
    const_iterator end() const { return Data() + m_size; }

    T& operator[](uint32 index)
    {
        KIV_ASSERT(index < m_size);
        return Data()[index];
    }
    const T& operator[](uint32 index) const
    {
        KIV_ASSERT(index < m_size);
        return Data()[index];
    }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    // Appends a copy of value; returns the new element's index, or -1 when the
    // array is full (the value is not stored).
    int32 push_back(const T& value)
    {
        if (!KIV_VERIFY(m_size < S))
            return -1;
        new (&Data()[m_size]) T(value);
        return int32(m_size++);
    }
    // Destroys the last element; asserts, and does nothing, when empty.
    void pop_back()
    {
        KIV_ASSERT(m_size > 0);
        if (m_size == 0)
            return;
        --m_size;
        ContainerOps::Destroy(Data() + m_size, 1);
    }
    // Replaces the contents with copies of [first, last). A range longer than S
    // is refused: false, contents unchanged.
    bool assign(const T* first, const T* last)
    {
        KIV_ASSERT(first <= last);
        if (!(first <= last))
            return false;
        if (!(last - first <= ptrdiff_t(S)))
        {
            // Checked in every build: a longer range would write past the end.
            KIV_ASSERT_MSG(false, "last - first <= S");
            return false;
        }
        if (ContainerOps::PointsInto(first, Data(), m_size))
        {
            FixedArray copy; // the source lies inside: copy it out first
            copy.assign(first, last);
            return assign(copy.begin(), copy.end());
        }
        clear();
        ContainerOps::CopyConstruct(Data(), first, uint32(last - first));
        m_size = uint32(last - first);
        return true;
    }
    // Erases [first, last); returns the position after the erased range.
    iterator erase(iterator first, iterator last)
    {
        KIV_ASSERT(begin() <= first && first <= last && last <= end());
        if (!(begin() <= first && first <= last && last <= end()))
            return end();
        const uint32 n = uint32(last - first);
        ContainerOps::Destroy(first, n);
        ContainerOps::Relocate(first, last, uint32(end() - last));
        m_size -= n;
        return first;
    }
    iterator erase(iterator pos) { return erase(pos, pos + 1); }
    void clear()
    {
        ContainerOps::Destroy(Data(), m_size);
        m_size = 0;
    }

private:
    T* Data() { return reinterpret_cast<T*>(m_storage); }
    const T* Data() const { return reinterpret_cast<const T*>(m_storage); }

    alignas(T) unsigned char m_storage[S * sizeof(T)];
    uint32 m_size;
};
} // namespace kiv
