#pragma once
// Element moves shared by the array forms. Elements are relocated (moved into
// raw storage, then the source destroyed), so element types need a move or
// copy constructor but no assignment operator. Trivially copyable elements
// move with memmove.

#include "kivSys/Types.h"

#include <new>
#include <string.h>
#include <type_traits>
#include <utility>

namespace kiv
{
namespace ContainerOps
{
// Relocates `count` elements from `src` to `dst`. The ranges may overlap only
// when dst < src (moving down) or dst > src (moving up); both are handled.
template <class T>
void Relocate(T* dst, T* src, uint32 count)
{
    if (count == 0 || dst == src)
        return;
    if constexpr (std::is_trivially_copyable<T>::value)
    {
        memmove(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
    }
    else if (dst < src)
    {
        for (uint32 i = 0; i < count; ++i)
        {
            new (&dst[i]) T(std::move(src[i]));
            src[i].~T();
        }
    }
    else
    {
        for (uint32 i = count; i-- > 0;)
        {
            new (&dst[i]) T(std::move(src[i]));
            src[i].~T();
        }
    }
}

// Copy-constructs `count` elements from `src` into raw storage at `dst`.
template <class T>
void CopyConstruct(T* dst, const T* src, uint32 count)
{
    if constexpr (std::is_trivially_copyable<T>::value)
    {
        if (count != 0)
            memcpy(static_cast<void*>(dst), static_cast<const void*>(src), count * sizeof(T));
    }
    else
    {
        for (uint32 i = 0; i < count; ++i)
            new (&dst[i]) T(src[i]);
    }
}

// Constructs `count` copies of `value` into raw storage at `dst`.
template <class T>
void FillConstruct(T* dst, const T& value, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
        new (&dst[i]) T(value);
}

// Value-initialises `count` elements into raw storage at `dst`.
template <class T>
void DefaultConstruct(T* dst, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
        new (&dst[i]) T();
}

template <class T>
void Destroy(T* first, uint32 count)
{
    if constexpr (!std::is_trivially_destructible<T>::value)
    {
        for (uint32 i = 0; i < count; ++i)
            first[i].~T();
    }
    else
    {
        KIV_UNUSED(first);
        KIV_UNUSED(count);
    }
}

// True when `p` points into [first, first + count).
template <class T>
bool PointsInto(const T* p, const T* first, uint32 count)
{
    return count != 0 && p >= first && p < first + count;
}
} // namespace ContainerOps
} // namespace kiv
