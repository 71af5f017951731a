#pragma once
// kiv::CullingHull: a convex hull kept ready for separating-axis tests: its
// vertices, its face normals with the extent of the vertices along each, and the
// directions of its edges (not normalised; they make edge-cross axes). A light
// builds its shadow volume as the hull of the view frustum and the light position,
// or, for a directional light, the view frustum swept away from the light.
//
// The sign of a normal matters to no consumer: tests compare intervals. The
// arrays come from the hull's culling allocator; each builder starts from empty
// arrays and allocates each at most once. The owner calls Release before the hull
// goes. Not thread-safe while it changes; any number of readers once built.

#include "kivMath/Vector3.h"
#include "kivRender/culling/CullingArray.h"
#include "kivRender/culling/CullingTypes.h"

namespace kiv
{
class BasicCullingVolume;
class CullingFrustum;
class Matrix;
struct CullingBox;
struct CullingSphere;

class CullingHull
{
public:
    // An empty hull on `allocator` (null: the default culling allocator).
    explicit CullingHull(CullingAllocator* allocator = nullptr);
    ~CullingHull() = default;
    CullingHull(const CullingHull&) = delete;
    CullingHull& operator=(const CullingHull&) = delete;

    // Empties the arrays, keeping their storage.
    void Clear();
    // Gives every array back to the allocator.
    void Release();
    CullingAllocator* GetAllocator() const { return m_allocator; }

    const CullingArray<Vector3>& GetVertices() const { return m_vertices; }
    const CullingArray<Vector3>& GetPlaneNormals() const { return m_planeNormals; }
    const CullingArray<CullingInterval>& GetIntervals() const { return m_intervals; }
    const CullingArray<Vector3>& GetEdgeDirections() const { return m_edgeDirections; }

    // isPoint: the hull of the frustum and the point `point` (a point inside the
    // frustum gives the frustum itself). Otherwise the frustum swept along the
    // vector `point` (e.g. the reversed light direction times a large distance).
    void BuildFromFrustumAndPoint(const CullingFrustum& frustum, const Vector3& point, bool isPoint);
    // The same for the part of the frustum on the positive side of `plane`
    // (dot(n, x) - d >= 0). Nothing on that side leaves the hull empty, which
    // reports "!m_vertices.empty() && !m_planeNormals.empty()"; an empty hull
    // answers every test with "may overlap".
    void BuildFromFrustumPointAndPlane(const CullingFrustum& frustum, const CullingPlane& plane, const Vector3& point,
                                       bool isPoint);

    // Normalises each normal in place and sets its interval to the extent of the
    // vertices along it. A normal too short to normalise is left as it is.
    void ComputeIntervals();
    // Extent of the vertices along an axis, (minimum, maximum, 0, 0).
    Vector3 GetInterval(const Vector3& axis) const;
    void Translate(const Vector3& offset);
    // Vertices as points, normals and edge directions by the 3x3 part; intervals
    // follow the translation.
    void Transform(const Matrix& matrix);

private:
    friend class CullingHullBuilder;

    CullingAllocContext Context(int32 category) const { return CullingAllocContext{m_allocator, category}; }

    CullingAllocator* m_allocator;
    CullingArray<Vector3> m_vertices;
    CullingArray<Vector3> m_planeNormals;
    CullingArray<CullingInterval> m_intervals;
    CullingArray<Vector3> m_edgeDirections;
};

// HS: false when the sphere lies beyond the interval of some normal.
bool Intersects(const CullingHull& hull, const CullingSphere& sphere);
// HB: an oriented box against the hull.
CullingResult Classify(const CullingBox& box, const CullingHull& hull);
// Sphere (HS) and Box (HB != Outside); Empty false; Infinite true; kinds 6-8
// report "Unknown volume type", the others "Unsupported intersection
// combination", both answering true.
bool Intersects(const CullingHull& hull, const BasicCullingVolume& volume);
bool ContainsPoint(const CullingHull& hull, const Vector3& point);
// Inside only when the box lies within every normal's interval and the hull has
// at least one normal.
CullingResult Classify(const CullingAabb& aabb, const CullingHull& hull);
} // namespace kiv
