#pragma once
// kiv::CullingArray<T>: a small growable array of plain elements whose memory
// comes from a CullingAllocator that the caller passes (with a category) to every
// operation that may allocate. The array does not know its allocator.
//
// Lifetime: born empty, grown only by Reserve (directly or through a growing
// push), emptied by Clear and released by Clear + Compact through the allocator
// that filled it. The destructor does not free: it asserts that the buffer was
// released. Owners in memory that is reset as a whole (job scratch, per-frame
// heaps) may skip the release but must then not run the destructor.
//
// Not thread-safe. Element access is unchecked.

#include "kivRender/culling/CullingAllocator.h"
#include "kivSys/Assert.h"

#include <string.h>
#include <type_traits>

namespace kiv
{
template <class T>
class CullingArray
{
    static_assert(std::is_trivially_copyable<T>::value, "culling arrays hold plain elements");

public:
    CullingArray() : m_allocation{nullptr, 0}, m_size(0) {}
    ~CullingArray() { KIV_ASSERT_MSG(m_allocation.m_pBuffer == 0, "m_allocation.m_pBuffer == 0"); }
    // Copies would share the buffer; owners copy element by element instead.
    CullingArray(const CullingArray&) = delete;
    CullingArray& operator=(const CullingArray&) = delete;

    uint32 size() const { return m_size; }
    uint32 capacity() const { return m_allocation.m_count; }
    bool empty() const { return m_size == 0; }

    T& operator[](uint32 i) { return data()[i]; }
    const T& operator[](uint32 i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[m_size - 1]; }
    const T& back() const { return data()[m_size - 1]; }
    T* begin() { return data(); }
    const T* begin() const { return data(); }
    T* end() { return data() + m_size; }
    const T* end() const { return data() + m_size; }
    T* data() { return static_cast<T*>(m_allocation.m_pBuffer); }
    const T* data() const { return static_cast<const T*>(m_allocation.m_pBuffer); }

    // Capacity of at least n: nothing when it already is. Otherwise asks the
    // allocator for n elements, moves the elements in use when the buffer changed
    // and frees the old buffer. False (array unchanged) when the allocator fails.
    bool Reserve(const CullingAllocContext& context, uint32 n)
    {
        if (n <= m_allocation.m_count)
            return true;
        const CullingAllocation old = m_allocation;
        if (!context.m_allocator || !context.m_allocator->Alloc(m_allocation, sizeof(T), n, context.m_category))
        {
            m_allocation = old;
            return false;
        }
        if (m_allocation.m_pBuffer != old.m_pBuffer && old.m_pBuffer)
        {
            if (m_size)
                memcpy(m_allocation.m_pBuffer, old.m_pBuffer, m_size * sizeof(T));
            context.m_allocator->Free(old, sizeof(T), context.m_category);
        }
        return true;
    }

    // Size n; new elements hold T() (planes (0, 0, -1, 0), bytes 0, vectors 0).
    // False (size unchanged) when the room could not be had.
    bool Resize(const CullingAllocContext& context, uint32 n)
    {
        if (!Reserve(context, n))
            return false;
        for (uint32 i = m_size; i < n; ++i)
            data()[i] = T();
        m_size = n;
        return true;
    }

    // Size n without initialising new elements.
    bool SetSize(const CullingAllocContext& context, uint32 n)
    {
        if (!Reserve(context, n))
            return false;
        m_size = n;
        return true;
    }

    // Growing push: capacity 1, then doubling. False (nothing stored) when the
    // allocator fails.
    bool PushBack(const CullingAllocContext& context, const T& value)
    {
        if (m_size == m_allocation.m_count && !Reserve(context, m_size == 0 ? 1 : 2 * m_size))
            return false;
        data()[m_size++] = value;
        return true;
    }

    // Fixed push for builders that reserved their worst case: asserts on a full
    // array and then drops the element (never writes past the capacity).
    bool PushBack(const T& value)
    {
        KIV_ASSERT_MSG(m_size < m_allocation.m_count, "size() < capacity()");
        if (m_size >= m_allocation.m_count)
            return false;
        data()[m_size++] = value;
        return true;
    }

    void PopBack()
    {
        KIV_ASSERT_MSG(m_size > 0, "m_size > 0");
        if (m_size > 0)
            --m_size;
    }

    void Clear() { m_size = 0; }

    // Shrinks the buffer to the size: exactly `size` elements, or no buffer at
    // all for an empty array (Clear + Compact releases an array). Keeps the old
    // buffer when a smaller one cannot be had.
    void Compact(const CullingAllocContext& context)
    {
        if (m_size >= m_allocation.m_count || !context.m_allocator)
            return;
        const CullingAllocation old = m_allocation;
        if (m_size == 0)
        {
            context.m_allocator->Free(old, sizeof(T), context.m_category);
            m_allocation.m_pBuffer = nullptr;
            m_allocation.m_count = 0;
            return;
        }
        CullingAllocation fresh = {nullptr, 0};
        if (!context.m_allocator->Alloc(fresh, sizeof(T), m_size, context.m_category))
            return;
        memcpy(fresh.m_pBuffer, old.m_pBuffer, m_size * sizeof(T));
        context.m_allocator->Free(old, sizeof(T), context.m_category);
        m_allocation = fresh;
    }

    // Clear + Compact.
    void Release(const CullingAllocContext& context)
    {
        Clear();
        Compact(context);
    }

private:
    CullingAllocation m_allocation;
    uint32 m_size;
};
} // namespace kiv
