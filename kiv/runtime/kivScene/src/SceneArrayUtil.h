#pragma once
// Small helpers over kiv::Array used throughout the scene (unordered lists
// remove by moving the last element into the hole).

#include "kivSys/Array.h"

namespace kiv
{
template <class T>
bool SceneArrayContains(const Array<T>& array, const T& value)
{
    for (const T& v : array)
    {
        if (v == value)
            return true;
    }
    return false;
}

template <class T>
bool SceneArraySwapRemove(Array<T>& array, const T& value)
{
    for (uint32 i = 0; i < array.size(); ++i)
    {
        if (array[i] == value)
        {
            array[i] = array.back();
            array.pop_back();
            return true;
        }
    }
    return false;
}
} // namespace kiv
