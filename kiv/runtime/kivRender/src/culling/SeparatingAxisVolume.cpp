#include "kivRender/culling/SeparatingAxisVolume.h"

#include "culling/CullingMath.h"
#include "kivMath/Matrix.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivRender/culling/DefaultCullingAllocator.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

namespace kiv
{
using cullmath::Dot;

namespace
{
constexpr float kSavHuge = 3.4028235e38f;

struct SavPointAsIs
{
    Vector3 operator()(const Vector3& v) const { return cullmath::Xyz(v); }
};

struct SavPointMoved
{
    Vector3 m_offset;
    Vector3 operator()(const Vector3& v) const { return cullmath::Xyz(v + m_offset); }
};

struct SavPointTransformed
{
    const Matrix& m_matrix;
    Vector3 operator()(const Vector3& v) const { return cullmath::Xyz(m_matrix.TransformPoint(v)); }
};

// Bounds of the (moved) vertices and the intervals of the axis pairs from the
// one holding `firstAxis` on. Without vertices nothing can be ruled out: the
// bounds and intervals are unbounded.
template <class Point>
void SavComputeBoundsAndIntervals(const Vector3* vertices, uint32 count, uint32 firstPair, Vector3& centre,
                                  Vector3& halfExtent, CullingArray<Vector3>& axes, CullingArray<Vector3>& pairs,
                                  const Point& point)
{
    if (count == 0)
    {
        centre = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        halfExtent = Vector3(kSavHuge, kSavHuge, kSavHuge, 0.0f);
        for (uint32 k = firstPair; k < pairs.size(); ++k)
            pairs[k] = Vector3(-kSavHuge, kSavHuge, -kSavHuge, kSavHuge);
        return;
    }
    Vector3 lo = point(vertices[0]);
    Vector3 hi = lo;
    for (uint32 i = 1; i < count; ++i)
    {
        const Vector3 v = point(vertices[i]);
        lo = MinPerElem(lo, v);
        hi = MaxPerElem(hi, v);
    }
    centre = cullmath::Xyz((hi + lo) * 0.5f);
    halfExtent = cullmath::Xyz((hi - lo) * 0.5f);
    for (uint32 k = firstPair; k < pairs.size(); ++k)
    {
        Vector3& a = axes[2 * k];
        Vector3& b = axes[2 * k + 1];
        a.w = 0.0f;
        b.w = 0.0f;
        Vector3 range(kSavHuge, -kSavHuge, kSavHuge, -kSavHuge);
        for (uint32 i = 0; i < count; ++i)
        {
            const Vector3 v = point(vertices[i]);
            const float da = Dot(a, v);
            const float db = Dot(b, v);
            range.x = std::fmin(range.x, da);
            range.y = std::fmax(range.y, da);
            range.z = std::fmin(range.z, db);
            range.w = std::fmax(range.w, db);
        }
        pairs[k] = range;
    }
}

// The classifications over either record: the volume's bounds first, then
// every axis. `halfWidth(axis)` is the box's half width along an axis.
template <class HalfWidth>
CullingResult SavClassify(const Vector3& boxCentre, const Vector3& boxHalf, const HalfWidth& halfWidth,
                          const Vector3& centre, const Vector3& halfExtent, const Vector3* axes, const Vector3* pairs,
                          uint32 numPairs)
{
    if (std::fabs(boxCentre.x - centre.x) > boxHalf.x + halfExtent.x ||
        std::fabs(boxCentre.y - centre.y) > boxHalf.y + halfExtent.y ||
        std::fabs(boxCentre.z - centre.z) > boxHalf.z + halfExtent.z)
        return CullingResult::Outside;
    bool within = true;
    for (uint32 k = 0; k < numPairs; ++k)
    {
        const Vector3& range = pairs[k];
        const Vector3& a = axes[2 * k];
        const Vector3& b = axes[2 * k + 1];
        const float fa = halfWidth(a);
        const float ga = Dot(a, boxCentre);
        const float fb = halfWidth(b);
        const float gb = Dot(b, boxCentre);
        if (range.y < ga - fa || range.x > ga + fa || range.w < gb - fb || range.z > gb + fb)
            return CullingResult::Outside;
        within = within && range.x <= ga - fa && ga + fa <= range.y && range.z <= gb - fb && gb + fb <= range.w;
    }
    return within ? CullingResult::Inside : CullingResult::Intersecting;
}

// The axis-aligned classification, two axes per step in four lanes. With the
// box's centre m and half extent e spread as (m.x, m.x, e.x, e.x) and so on, and
// the pair's axes a, b as (a.x, b.x, |a.x|, |b.x|) and so on, three products
// give (ga, gb, fa, fb), summed in the same order as the scalar dot products,
// so the answers are those of the oriented form's scalar tests.
CullingResult SavClassifyAabb(const CullingAabb& aabb, const Vector3& centre, const Vector3& halfExtent,
                              const Vector3* axes, const Vector3* pairs, uint32 numPairs)
{
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 lanes02 = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
    const __m128 lanes13 = _mm_castsi128_ps(_mm_set_epi32(-1, 0, -1, 0));
    const __m128 m = _mm_loadu_ps(&aabb.m_centre.x);
    const __m128 e = _mm_loadu_ps(&aabb.m_halfExtent.x);

    const __m128 d = _mm_and_ps(_mm_sub_ps(m, _mm_loadu_ps(&centre.x)), magnitude);
    const __m128 reach = _mm_add_ps(e, _mm_loadu_ps(&halfExtent.x));
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(d, reach), xyz)))
        return CullingResult::Outside;

    const __m128 boxX = _mm_shuffle_ps(m, e, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 boxY = _mm_shuffle_ps(m, e, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 boxZ = _mm_shuffle_ps(m, e, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 signs = _mm_set_ps(1.0f, -1.0f, 1.0f, -1.0f);
    __m128 within = _mm_castsi128_ps(_mm_set1_epi32(-1));
    for (uint32 k = 0; k < numPairs; ++k)
    {
        const __m128 a = _mm_loadu_ps(&axes[2 * k].x);
        const __m128 b = _mm_loadu_ps(&axes[2 * k + 1].x);
        const __m128 xy = _mm_unpacklo_ps(a, b); // (a.x, b.x, a.y, b.y)
        const __m128 zw = _mm_unpackhi_ps(a, b); // (a.z, b.z, a.w, b.w)
        const __m128 xyAbs = _mm_and_ps(xy, magnitude);
        const __m128 pairX = _mm_movelh_ps(xy, xyAbs);
        const __m128 pairY = _mm_movehl_ps(xyAbs, xy);
        const __m128 pairZ = _mm_movelh_ps(zw, _mm_and_ps(zw, magnitude));
        const __m128 sums = _mm_add_ps(_mm_add_ps(_mm_mul_ps(boxX, pairX), _mm_mul_ps(boxY, pairY)),
                                       _mm_mul_ps(boxZ, pairZ)); // (ga, gb, fa, fb)
        const __m128 g = _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 0, 0));
        const __m128 f = _mm_shuffle_ps(sums, sums, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128 box = _mm_add_ps(g, _mm_mul_ps(f, signs)); // (ga - fa, ga + fa, gb - fb, gb + fb)
        const __m128 swapped = _mm_shuffle_ps(box, box, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 range = _mm_loadu_ps(&pairs[k].x); // (lo a, hi a, lo b, hi b)
        const __m128 apart = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(range, swapped), lanes02),
                                       _mm_and_ps(_mm_cmplt_ps(range, swapped), lanes13));
        if (_mm_movemask_ps(apart))
            return CullingResult::Outside;
        within = _mm_and_ps(within, _mm_or_ps(_mm_and_ps(_mm_cmple_ps(range, box), lanes02),
                                              _mm_and_ps(_mm_cmpge_ps(range, box), lanes13)));
    }
    return _mm_movemask_ps(within) == 0xF ? CullingResult::Inside : CullingResult::Intersecting;
}

struct SavBoxHalfWidth
{
    const CullingBox& m_box;
    float operator()(const Vector3& axis) const { return cullmath::BoxRadius(m_box, axis); }
};
} // namespace

SeparatingAxisVolume::SeparatingAxisVolume(CullingAllocator* allocator)
    : m_centre(0.0f, 0.0f, 0.0f, 0.0f), m_halfExtent(0.0f, 0.0f, 0.0f, 0.0f),
      m_allocator(allocator ? allocator : DefaultCullingAllocator::Get())
{
}

void SeparatingAxisVolume::Release()
{
    m_axes.Release(Context(kCullingCategoryAxes));
    m_pairs.Release(Context(kCullingCategoryAxisIntervals));
}

void SeparatingAxisVolume::Reset()
{
    m_axes.Clear();
    m_pairs.Clear();
}

void SeparatingAxisVolume::AddAxis(const Vector3& axis)
{
    for (const Vector3& e : m_axes)
    {
        const float c = Cross3(e, axis).LengthSq3();
        if (c > -0.0001f && c < 0.0001f)
            return;
    }
    m_axes.PushBack(Context(kCullingCategoryAxes), axis);
}

void SeparatingAxisVolume::AddAxisWithInterval(const Vector3& axis, float minimum, float maximum)
{
    if (m_axes.size() & 1)
    {
        if (!m_axes.PushBack(Context(kCullingCategoryAxes), axis))
            return;
        m_pairs.back().z = minimum;
        m_pairs.back().w = maximum;
        return;
    }
    if (m_pairs.PushBack(Context(kCullingCategoryAxisIntervals), Vector3(minimum, maximum, 0.0f, 0.0f)) &&
        !m_axes.PushBack(Context(kCullingCategoryAxes), axis))
        m_pairs.PopBack();
}

// The cross products of an edge with the world axes; nearly zero ones carry no
// direction.
void SeparatingAxisVolume::AddEdgeCrossAxes(const Vector3& e)
{
    const Vector3 candidates[3] = {Vector3(0.0f, e.z, -e.y, 0.0f), Vector3(-e.z, 0.0f, e.x, 0.0f),
                                   Vector3(e.y, -e.x, 0.0f, 0.0f)};
    for (const Vector3& c : candidates)
        if (c.LengthSq3() >= 0.001f)
            AddAxis(c);
}

uint32 SeparatingAxisVolume::BuildFromFrustum(const CullingFrustum& frustum)
{
    return BuildFromFrustum(frustum, Matrix::Identity());
}

// Plane 0 (near) is left out: the far plane's normal covers it. Far-ring edges
// repeat the near-ring directions and are not used.
uint32 SeparatingAxisVolume::BuildFromFrustum(const CullingFrustum& frustum, const Matrix& matrix)
{
    Reset();
    const CullingArray<CullingPlane>& planes = frustum.GetPlanes();
    for (uint32 i = 1; i < planes.size(); ++i)
        m_axes.PushBack(Context(kCullingCategoryAxes), cullmath::Xyz(matrix.TransformVector(planes[i])));
    const CullingArray<Vector3>& v = frustum.GetVertices();
    const uint32 n = v.size() / 2;
    for (uint32 i = 0; i < n; ++i)
    {
        const uint32 prev = (i + n - 1) % n;
        AddEdgeCrossAxes(matrix.TransformVector(v[i] - v[prev]));
        AddEdgeCrossAxes(matrix.TransformVector(v[n + i] - v[i]));
    }
    return 0;
}

uint32 SeparatingAxisVolume::BuildFromHull(const CullingHull& hull)
{
    Reset();
    const uint32 count = std::min(hull.GetPlaneNormals().size(), hull.GetIntervals().size());
    for (uint32 i = 0; i < count; ++i)
        AddAxisWithInterval(hull.GetPlaneNormals()[i], hull.GetIntervals()[i].m_min, hull.GetIntervals()[i].m_max);
    const uint32 normals = m_axes.size();
    for (const Vector3& e : hull.GetEdgeDirections())
        AddEdgeCrossAxes(e);
    return normals;
}

uint32 SeparatingAxisVolume::BuildFromHull(const CullingHull& hull, const Matrix& matrix)
{
    Reset();
    const Vector3& translation = matrix.GetTranslation();
    const uint32 count = std::min(hull.GetPlaneNormals().size(), hull.GetIntervals().size());
    for (uint32 i = 0; i < count; ++i)
    {
        const Vector3 n = cullmath::Xyz(matrix.TransformVector(hull.GetPlaneNormals()[i]));
        const float g = Dot(translation, n);
        AddAxisWithInterval(n, hull.GetIntervals()[i].m_min + g, hull.GetIntervals()[i].m_max + g);
    }
    const uint32 normals = m_axes.size();
    for (const Vector3& e : hull.GetEdgeDirections())
        AddEdgeCrossAxes(matrix.TransformVector(e));
    return normals;
}

namespace
{
// Pads an odd axis list with a copy of its last axis and sizes the pair array;
// returns the first pair to compute. False when the room could not be had.
bool SavPrepareArrays(CullingArray<Vector3>& axes, CullingArray<Vector3>& pairs, CullingAllocator* allocator,
                      uint32 firstAxis, uint32& firstPair)
{
    if ((axes.size() & 1) && !axes.PushBack(CullingAllocContext{allocator, kCullingCategoryAxes}, axes.back()))
        axes.PopBack(); // keep the list even: the last pair's second slot is dropped
    if (!pairs.SetSize(CullingAllocContext{allocator, kCullingCategoryAxisIntervals}, axes.size() / 2))
    {
        axes.Clear();
        pairs.Clear();
        return false;
    }
    firstPair = std::min(firstAxis / 2, pairs.size());
    return true;
}
} // namespace

void SeparatingAxisVolume::ComputeBoundsAndIntervals(const Vector3* vertices, uint32 count, uint32 firstAxis)
{
    uint32 firstPair = 0;
    SavPrepareArrays(m_axes, m_pairs, m_allocator, firstAxis, firstPair);
    SavComputeBoundsAndIntervals(vertices, count, firstPair, m_centre, m_halfExtent, m_axes, m_pairs, SavPointAsIs());
}

void SeparatingAxisVolume::ComputeBoundsAndIntervals(const Vector3* vertices, uint32 count, uint32 firstAxis,
                                                     const Vector3& offset)
{
    uint32 firstPair = 0;
    SavPrepareArrays(m_axes, m_pairs, m_allocator, firstAxis, firstPair);
    SavComputeBoundsAndIntervals(vertices, count, firstPair, m_centre, m_halfExtent, m_axes, m_pairs,
                                 SavPointMoved{cullmath::Xyz(offset)});
}

void SeparatingAxisVolume::ComputeBoundsAndIntervals(const Vector3* vertices, uint32 count, uint32 firstAxis,
                                                     const Matrix& matrix)
{
    uint32 firstPair = 0;
    SavPrepareArrays(m_axes, m_pairs, m_allocator, firstAxis, firstPair);
    SavComputeBoundsAndIntervals(vertices, count, firstPair, m_centre, m_halfExtent, m_axes, m_pairs,
                                 SavPointTransformed{matrix});
}

void SeparatingAxisVolume::Build(const CullingHull& hull)
{
    const uint32 first = BuildFromHull(hull);
    ComputeBoundsAndIntervals(hull.GetVertices().data(), hull.GetVertices().size(), first);
}

void SeparatingAxisVolume::Build(const CullingHull& hull, const Vector3& offset)
{
    const uint32 first = BuildFromHull(hull);
    for (uint32 i = 0; i < first; ++i)
    {
        const float g = Dot(m_axes[i], offset);
        Vector3& pair = m_pairs[i / 2];
        if (i & 1)
        {
            pair.z += g;
            pair.w += g;
        }
        else
        {
            pair.x += g;
            pair.y += g;
        }
    }
    ComputeBoundsAndIntervals(hull.GetVertices().data(), hull.GetVertices().size(), first, offset);
}

void SeparatingAxisVolume::Build(const CullingHull& hull, const Matrix& matrix)
{
    const uint32 first = BuildFromHull(hull, matrix);
    ComputeBoundsAndIntervals(hull.GetVertices().data(), hull.GetVertices().size(), first, matrix);
}

void SeparatingAxisVolume::Build(const CullingFrustum& frustum)
{
    BuildFromFrustum(frustum);
    ComputeBoundsAndIntervals(frustum.GetVertices().data(), frustum.GetVertices().size(), 0);
}

void SeparatingAxisVolume::Build(const CullingFrustum& frustum, const Vector3& offset)
{
    BuildFromFrustum(frustum);
    ComputeBoundsAndIntervals(frustum.GetVertices().data(), frustum.GetVertices().size(), 0, offset);
}

void SeparatingAxisVolume::Build(const CullingFrustum& frustum, const Matrix& matrix)
{
    BuildFromFrustum(frustum, matrix);
    ComputeBoundsAndIntervals(frustum.GetVertices().data(), frustum.GetVertices().size(), 0, matrix);
}

namespace
{
void SavTranslate(Vector3& centre, const Vector3* axes, Vector3* pairs, uint32 numPairs, const Vector3& offset)
{
    centre += cullmath::Xyz(offset);
    for (uint32 k = 0; k < numPairs; ++k)
    {
        const float a = Dot(axes[2 * k], offset);
        const float b = Dot(axes[2 * k + 1], offset);
        pairs[k] += Vector3(a, a, b, b);
    }
}
} // namespace

void SeparatingAxisVolume::Translate(const Vector3& offset)
{
    SavTranslate(m_centre, m_axes.data(), m_pairs.data(), m_pairs.size(), offset);
}

void FixedSeparatingAxisVolume::Translate(const Vector3& offset)
{
    SavTranslate(m_centre, m_axes, m_pairs, std::min(m_numPairs, kMaxPairs), offset);
}

void SeparatingAxisVolume::Freeze(FixedSeparatingAxisVolume& fixed) const
{
    fixed.m_centre = m_centre;
    fixed.m_halfExtent = m_halfExtent;
    fixed.m_numAxes = std::min(m_axes.size(), FixedSeparatingAxisVolume::kMaxAxes);
    fixed.m_numPairs = std::min(m_pairs.size(), FixedSeparatingAxisVolume::kMaxPairs);
    std::copy(m_axes.begin(), m_axes.begin() + fixed.m_numAxes, fixed.m_axes);
    std::copy(m_pairs.begin(), m_pairs.begin() + fixed.m_numPairs, fixed.m_pairs);
}

CullingResult Classify(const CullingAabb& aabb, const SeparatingAxisVolume& volume)
{
    return SavClassifyAabb(aabb, volume.GetCentre(), volume.GetHalfExtent(), volume.GetAxes().data(),
                           volume.GetIntervalPairs().data(), volume.GetIntervalPairs().size());
}

CullingResult Classify(const CullingBox& box, const SeparatingAxisVolume& volume)
{
    return SavClassify(box.GetCentre(), cullmath::BoxWorldHalfExtent(box), SavBoxHalfWidth{box}, volume.GetCentre(),
                       volume.GetHalfExtent(), volume.GetAxes().data(), volume.GetIntervalPairs().data(),
                       volume.GetIntervalPairs().size());
}

CullingResult Classify(const CullingAabb& aabb, const FixedSeparatingAxisVolume& volume)
{
    return SavClassifyAabb(aabb, volume.m_centre, volume.m_halfExtent, volume.m_axes, volume.m_pairs,
                           std::min(volume.m_numPairs, FixedSeparatingAxisVolume::kMaxPairs));
}

CullingResult Classify(const CullingBox& box, const FixedSeparatingAxisVolume& volume)
{
    return SavClassify(box.GetCentre(), cullmath::BoxWorldHalfExtent(box), SavBoxHalfWidth{box}, volume.m_centre,
                       volume.m_halfExtent, volume.m_axes, volume.m_pairs,
                       std::min(volume.m_numPairs, FixedSeparatingAxisVolume::kMaxPairs));
}
} // namespace kiv
