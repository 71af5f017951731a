#pragma once
// Constant vectors of the math inlines. They are constant-initialised and have
// internal linkage: every compilation unit carries its own copy, so an inline
// load never reaches across units and no start-up order can see them unset.

#include "kivMath/Vector3.h"

namespace kiv
{
namespace VecConst
{
constexpr Vector3 kAxisX(1.0f, 0.0f, 0.0f, 0.0f);
constexpr Vector3 kAxisY(0.0f, 1.0f, 0.0f, 0.0f);
constexpr Vector3 kAxisZ(0.0f, 0.0f, 1.0f, 0.0f);
constexpr Vector3 kAxisW(0.0f, 0.0f, 0.0f, 1.0f);
constexpr Vector3 kZero(0.0f, 0.0f, 0.0f, 0.0f);
constexpr Vector3 kOne(1.0f, 1.0f, 1.0f, 1.0f);
constexpr Vector3 kHalf(0.5f, 0.5f, 0.5f, 0.5f);
constexpr Vector3 kEpsilon14(kMathEpsilon14, kMathEpsilon14, kMathEpsilon14, kMathEpsilon14);
constexpr Vector3 kMinNormal(kMinNormalFloat, kMinNormalFloat, kMinNormalFloat, kMinNormalFloat);
constexpr Vector3 kThousandth(0.001f, 0.001f, 0.001f, 0.001f);

// Bit masks, loaded as floats with LoadMask: all bits set in the named lanes.
struct alignas(16) Mask128
{
    uint32 lane[4];
};
constexpr Mask128 kMaskX = {{0xFFFFFFFFu, 0u, 0u, 0u}};
constexpr Mask128 kMaskY = {{0u, 0xFFFFFFFFu, 0u, 0u}};
constexpr Mask128 kMaskZ = {{0u, 0u, 0xFFFFFFFFu, 0u}};
constexpr Mask128 kMaskW = {{0u, 0u, 0u, 0xFFFFFFFFu}};
constexpr Mask128 kMaskAllButX = {{0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};
constexpr Mask128 kMaskAllButY = {{0xFFFFFFFFu, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu}};
constexpr Mask128 kMaskAllButZ = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0xFFFFFFFFu}};
constexpr Mask128 kMaskAll = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}};

inline __m128 LoadMask(const Mask128& m)
{
    return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m.lane)));
}
} // namespace VecConst
} // namespace kiv
