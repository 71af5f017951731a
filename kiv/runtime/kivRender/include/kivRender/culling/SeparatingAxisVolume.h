#pragma once
// kiv::SeparatingAxisVolume: a frustum or hull turned into what fast box tests
// need: the volume's world bounding box, a deduplicated list of separating axes
// (face normals and the cross products of the volume's edges with the world
// axes) and the volume's extent along every axis, stored two axes to an entry
// so that four-lane code tests two axes at once.
//
// kiv::FixedSeparatingAxisVolume is a flat copy of fixed capacity (the "prepared
// frustum") that can be copied as a block into job memory and read by any number
// of jobs at once.
//
// Invariant after a build: the axis count is even (an odd list is padded with a
// copy of its last axis) and the pair count is half the axis count. Axes need not
// be unit length. Every build starts from scratch; the owner calls Release
// before the volume goes.

#include "kivMath/Vector3.h"
#include "kivRender/culling/CullingArray.h"
#include "kivRender/culling/CullingTypes.h"

namespace kiv
{
class CullingFrustum;
class CullingHull;
class Matrix;
struct CullingBox;

struct alignas(16) FixedSeparatingAxisVolume
{
    static constexpr uint32 kMaxAxes = 64;
    static constexpr uint32 kMaxPairs = 32;

    Vector3 m_centre;
    Vector3 m_halfExtent;
    uint32 m_numAxes;
    uint32 m_numPairs;
    Vector3 m_axes[kMaxAxes];
    Vector3 m_pairs[kMaxPairs]; // (min, max) along axis 2k, then along axis 2k + 1

    // Moves the volume: centre and every interval.
    void Translate(const Vector3& offset);
};
static_assert(sizeof(FixedSeparatingAxisVolume) == 48 + 16 * (64 + 32), "prepared frustum block layout");

class SeparatingAxisVolume
{
public:
    // An empty volume on `allocator` (null: the default culling allocator).
    explicit SeparatingAxisVolume(CullingAllocator* allocator = nullptr);
    ~SeparatingAxisVolume() = default;
    SeparatingAxisVolume(const SeparatingAxisVolume&) = delete;
    SeparatingAxisVolume& operator=(const SeparatingAxisVolume&) = delete;

    void Release();

    const Vector3& GetCentre() const { return m_centre; }
    const Vector3& GetHalfExtent() const { return m_halfExtent; }
    const CullingArray<Vector3>& GetAxes() const { return m_axes; }
    const CullingArray<Vector3>& GetIntervalPairs() const { return m_pairs; }

    // Appends the axis unless the squared length of its cross product with an
    // axis already present lies strictly between -0.0001 and 0.0001.
    void AddAxis(const Vector3& axis);
    // Appends the axis without the parallel check, with its interval.
    void AddAxisWithInterval(const Vector3& axis, float minimum, float maximum);

    // Axes only: the normals of planes 1 .. count - 1 and the edge-cross axes of
    // the near-ring and connecting edges. Returns 0 (no axis has an interval).
    uint32 BuildFromFrustum(const CullingFrustum& frustum);
    uint32 BuildFromFrustum(const CullingFrustum& frustum, const Matrix& matrix);
    // The hull's normals with their intervals, then its edge-cross axes. Returns
    // the normal count (the first axis without an interval).
    uint32 BuildFromHull(const CullingHull& hull);
    uint32 BuildFromHull(const CullingHull& hull, const Matrix& matrix);

    // Bounds of the vertices and the intervals of the axes from the pair that
    // holds `firstAxis` on; pads an odd axis list first.
    void ComputeBoundsAndIntervals(const Vector3* vertices, uint32 count, uint32 firstAxis);
    void ComputeBoundsAndIntervals(const Vector3* vertices, uint32 count, uint32 firstAxis, const Vector3& offset);
    void ComputeBoundsAndIntervals(const Vector3* vertices, uint32 count, uint32 firstAxis, const Matrix& matrix);

    // A build followed by ComputeBoundsAndIntervals over the source's vertices
    // (moved by the offset or the matrix in those forms).
    void Build(const CullingHull& hull);
    void Build(const CullingHull& hull, const Vector3& offset);
    void Build(const CullingHull& hull, const Matrix& matrix);
    void Build(const CullingFrustum& frustum);
    void Build(const CullingFrustum& frustum, const Vector3& offset);
    void Build(const CullingFrustum& frustum, const Matrix& matrix);

    void Translate(const Vector3& offset);
    // Copies into the flat record, keeping at most the first 64 axes and 32 pairs.
    void Freeze(FixedSeparatingAxisVolume& fixed) const;

private:
    void Reset();
    void AddEdgeCrossAxes(const Vector3& edge);
    CullingAllocContext Context(int32 category) const { return CullingAllocContext{m_allocator, category}; }

    Vector3 m_centre;
    Vector3 m_halfExtent;
    CullingArray<Vector3> m_axes;
    CullingArray<Vector3> m_pairs;
    CullingAllocator* m_allocator;
};

CullingResult Classify(const CullingAabb& aabb, const SeparatingAxisVolume& volume);
CullingResult Classify(const CullingBox& box, const SeparatingAxisVolume& volume);
CullingResult Classify(const CullingAabb& aabb, const FixedSeparatingAxisVolume& volume);
CullingResult Classify(const CullingBox& box, const FixedSeparatingAxisVolume& volume);
} // namespace kiv
