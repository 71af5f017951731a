#pragma once
// kiv::Array<T>: the engine's dynamic array. Contiguous elements in one block of
// the default allocator, taken under the array's memory tag. Growth doubles the
// capacity (or jumps to the needed size when doubling is not enough); the array
// never shrinks. An array that owns no block keeps its tag in the pointer word.
//
// Limits: sizes are 32-bit; a request whose byte size would not fit 32 bits, or
// whose block cannot be allocated, is refused (false / null) and leaves the
// array unchanged. Not synchronised.

#include "kivSys/Assert.h"
#include "kivSys/ContainerAlloc.h"
#include "kivSys/ContainerOps.h"

#include <stdint.h>

namespace kiv
{
template <class T>
class Array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    explicit Array(uint32 tag = kMemTagContainerArray) : m_size(0), m_capacity(0), m_tagWord(tag) {}
    // Copies the elements into a block of exactly other.size() under other's tag.
    Array(const Array& other) : m_size(0), m_capacity(0), m_tagWord(other.GetMemTag())
    {
        insert(end(), other.begin(), other.end());
    }
    Array(Array&& other) : m_size(other.m_size), m_capacity(other.m_capacity), m_tagWord(other.m_tagWord)
    {
        if (other.m_capacity != 0)
        {
            uint32 tag = ContainerMem::GetBlockTag(other.m_data);
            other.m_size = 0;
            other.m_capacity = 0;
            other.m_tagWord = tag;
        }
    }
    ~Array()
    {
        clear();
        FreeBlock();
    }
    // Copies the elements; the target keeps its own tag.
    Array& operator=(const Array& other)
    {
        if (this != &other)
        {
            clear();
            insert(end(), other.begin(), other.end());
        }
        return *this;
    }
    Array& operator=(Array&& other)
    {
        if (this != &other)
        {
            clear();
            FreeBlock();
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            m_tagWord = other.m_tagWord;
            if (other.m_capacity != 0)
            {
                uint32 tag = ContainerMem::GetBlockTag(other.m_data);
                other.m_size = 0;
                other.m_capacity = 0;
                other.m_tagWord = tag;
            }
        }
        return *this;
    }

    uint32 size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint32 capacity() const { return m_capacity; }

    T* data() { return m_capacity ? m_data : nullptr; }
    const T* data() const { return m_capacity ? m_data : nullptr; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }

    T& operator[](uint32 index)
    {
        KIV_ASSERT(index < m_size);
        return m_data[index];
    }
    const T& operator[](uint32 index) const
    {
        KIV_ASSERT(index < m_size);
        return m_data[index];
    }
    T& front() { return (*this)[0]; }
    const T& front() const { return (*this)[0]; }
    T& back() { return (*this)[m_size - 1]; }
    const T& back() const { return (*this)[m_size - 1]; }

    // Appends a copy of value (which may be an element of this array).
    // Returns false when the storage could not grow.
    bool push_back(const T& value) { return insert(end(), &value, &value + 1) != nullptr; }
    bool push_back(T&& value)
    {
        if (m_size == m_capacity && ContainerOps::PointsInto(&value, data(), m_size))
        {
            T moved(std::move(value)); // growth would free the element first
            return push_back(std::move(moved));
        }
        if (m_size == m_capacity && !Grow(m_size + 1))
            return false;
        new (&m_data[m_size]) T(std::move(value));
        ++m_size;
        return true;
    }
    // Destroys the last element (asserts the array is not empty).
    void pop_back()
    {
        KIV_ASSERT(m_size > 0);
        if (m_size == 0)
            return;
        --m_size;
        ContainerOps::Destroy(m_data + m_size, 1);
    }

    // Inserts copies of [first, last) before pos; the source may lie inside this
    // array. Returns the position of the first inserted element, or null when
    // the arguments are invalid or the storage could not grow (nothing changes).
    iterator insert(iterator pos, const T* first, const T* last);
    iterator insert(iterator pos, const T& value) { return insert(pos, &value, &value + 1); }
    // Erases [first, last); the tail moves down, the capacity stays. Returns the
    // position that follows the erased range (end() after an invalid range).
    iterator erase(iterator first, iterator last);
    iterator erase(iterator pos) { return erase(pos, pos + 1); }

    // Makes the capacity at least n (exactly n when it grows). False on failure.
    bool reserve(uint32 n) { return n <= m_capacity || Reallocate(n); }
    // Truncates, or appends value-initialised elements / copies of fill.
    bool resize(uint32 n);
    bool resize(uint32 n, const T& fill);
    // Destroys every element; the block and capacity stay.
    void clear()
    {
        if (m_capacity != 0)
            ContainerOps::Destroy(m_data, m_size);
        m_size = 0;
    }

    uint32 GetMemTag() const { return m_capacity ? ContainerMem::GetBlockTag(m_data) : uint32(m_tagWord); }
    void SetMemTag(uint32 tag)
    {
        if (m_capacity != 0)
            ContainerMem::SetBlockTag(m_data, tag);
        else
            m_tagWord = tag;
    }

private:
    // Makes room for at least `needed` elements with the doubling rule.
    bool Grow(uint32 needed)
    {
        if (needed <= m_capacity)
            return true;
        uint32 cap = m_capacity ? m_capacity * 2 : 1;
        if (cap < needed || cap < m_capacity)
            cap = needed;
        return Reallocate(cap);
    }
    bool Reallocate(uint32 cap);
    void FreeBlock()
    {
        if (m_capacity != 0)
        {
            uint32 tag = ContainerMem::GetBlockTag(m_data);
            ContainerMem::Free(m_data);
            m_capacity = 0;
            m_tagWord = tag;
        }
    }

    uint32 m_size;
    uint32 m_capacity;
    union
    {
        T* m_data;           // while m_capacity != 0
        uintptr_t m_tagWord; // while m_capacity == 0: the plain tag
    };
};

template <class T>
bool Array<T>::Reallocate(uint32 cap)
{
    if (!KIV_VERIFY(cap <= 0xFFFFFFFFu / sizeof(T)))
        return false;
    T* block = static_cast<T*>(KIV_CONTAINER_ALLOC(cap * uint32(sizeof(T)), GetMemTag()));
    if (!block)
        return false;
    if (m_capacity != 0)
    {
        ContainerOps::Relocate(block, m_data, m_size);
        ContainerMem::Free(m_data);
    }
    m_data = block;
    m_capacity = cap;
    return true;
}

template <class T>
typename Array<T>::iterator Array<T>::insert(iterator pos, const T* first, const T* last)
{
    KIV_ASSERT(begin() <= pos && pos <= end());
    KIV_ASSERT(first <= last);
    if (!(begin() <= pos && pos <= end()) || !(first <= last))
        return nullptr;
    const uint32 index = uint32(pos - begin());
    const uint32 n = uint32(last - first);
    if (n == 0)
        return begin() + index;
    if (!KIV_VERIFY(n <= 0xFFFFFFFFu - m_size))
        return nullptr;

    if (m_size + n > m_capacity)
    {
        // New block: the inserted copies are made first, while a source inside
        // the old block is still intact, then the old elements are moved over.
        uint32 cap = m_capacity ? m_capacity * 2 : 1;
        if (cap < m_size + n || cap < m_capacity)
            cap = m_size + n;
        if (!KIV_VERIFY(cap <= 0xFFFFFFFFu / sizeof(T)))
            return nullptr;
        T* block = static_cast<T*>(KIV_CONTAINER_ALLOC(cap * uint32(sizeof(T)), GetMemTag()));
        if (!block)
            return nullptr;
        ContainerOps::CopyConstruct(block + index, first, n);
        if (m_capacity != 0)
        {
            ContainerOps::Relocate(block, m_data, index);
            ContainerOps::Relocate(block + index + n, m_data + index, m_size - index);
            ContainerMem::Free(m_data);
        }
        m_data = block;
        m_capacity = cap;
        m_size += n;
        return m_data + index;
    }

    if (ContainerOps::PointsInto(first, data(), m_size))
    {
        // The source would move under our feet: insert from a copy.
        Array<T> copy(GetMemTag());
        if (!copy.insert(copy.end(), first, last))
            return nullptr;
        return insert(begin() + index, copy.begin(), copy.end());
    }
    ContainerOps::Relocate(m_data + index + n, m_data + index, m_size - index);
    ContainerOps::CopyConstruct(m_data + index, first, n);
    m_size += n;
    return m_data + index;
}

template <class T>
typename Array<T>::iterator Array<T>::erase(iterator first, iterator last)
{
    KIV_ASSERT(begin() <= first && first <= last && last <= end());
    if (!(begin() <= first && first <= last && last <= end()))
        return end();
    const uint32 index = uint32(first - begin());
    const uint32 n = uint32(last - first);
    if (n == 0)
        return first;
    ContainerOps::Destroy(first, n);
    ContainerOps::Relocate(first, last, uint32(end() - last));
    m_size -= n;
    return begin() + index;
}

template <class T>
bool Array<T>::resize(uint32 n)
{
    if (n <= m_size)
    {
        erase(begin() + n, end());
        return true;
    }
    if (!Grow(n))
        return false;
    ContainerOps::DefaultConstruct(m_data + m_size, n - m_size);
    m_size = n;
    return true;
}

template <class T>
bool Array<T>::resize(uint32 n, const T& fill)
{
    if (n <= m_size)
    {
        erase(begin() + n, end());
        return true;
    }
    if (ContainerOps::PointsInto(&fill, data(), m_size))
    {
        T copy(fill);
        return resize(n, copy);
    }
    if (!Grow(n))
        return false;
    ContainerOps::FillConstruct(m_data + m_size, fill, n - m_size);
    m_size = n;
    return true;
}
} // namespace kiv
