#pragma once
// The intro's 32-bit flag word (at byte 124 of the record) as the streaming
// and save code reads it; the intro record names its bytes one by one.

#include "kivObjects/Intro.h"

#include <cstring>

namespace kiv
{
namespace introflags
{
enum : uint32
{
    kIntroduced = 0x40,
    kNotLoadedWithUnit = 0x400,
    kMarkedBefore = 0x800,
    kExcludedFromQueue = 0x1000,
    kWithUnit = 0x2000,
    kMeanRadius = 0x4000,
    kSavedOnlyWhenMoved = 0x8, // without it an unmoved instance of such an object is still saved
};

inline uint32 Word(const Intro* intro)
{
    uint32 word;
    std::memcpy(&word, reinterpret_cast<const uint8*>(intro) + 124, 4);
    return word;
}

inline void Set(Intro* intro, uint32 flags)
{
    const uint32 word = Word(intro) | flags;
    std::memcpy(reinterpret_cast<uint8*>(intro) + 124, &word, 4);
}
} // namespace introflags
} // namespace kiv
