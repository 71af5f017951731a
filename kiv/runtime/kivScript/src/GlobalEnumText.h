#pragma once
// Text helpers of the global enumerations: ASCII case folding only, so that
// the result never depends on the process locale (the hash folds the same way).

#include "kivSys/Types.h"

namespace kiv
{
namespace GlobalEnumText
{
inline uint8 FoldAscii(uint8 c)
{
    return (c >= 'A' && c <= 'Z') ? uint8(c + 32) : c;
}

// Equal without regard to the case of ASCII letters; null equals only null.
inline bool EqualNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b)
    {
        const uint8 ca = FoldAscii(uint8(*a));
        if (ca != FoldAscii(uint8(*b)))
            return false;
        if (ca == 0)
            return true;
    }
}
} // namespace GlobalEnumText
} // namespace kiv
