#pragma once
// kiv::CullingFrustum: a convex view volume given by two rings of n vertices (a
// near ring and a far ring) and the n + 2 planes through them.
//
// Invariants: vertices 0 .. n-1 are the near ring and n .. 2n-1 the far ring,
// vertex n + i lying behind vertex i. Plane 0 is the near plane, plane 1 the far
// plane, plane 2 + i the side plane through near vertices i - 1 and i (indices
// modulo n) and the far vertices behind them. All planes face outwards. Camera
// frusta have n = 4 (six planes, eight vertices).
//
// The eye field holds the eye point of a perspective frustum, or the view
// direction of a parallel one. The arrays come from the frustum's culling
// allocator; builders rebuild them from scratch. The owner calls Release before
// the frustum goes (the arrays assert otherwise). Not thread-safe while it
// changes; any number of readers once built.

#include "kivMath/Vector3.h"
#include "kivRender/culling/CullingArray.h"
#include "kivRender/culling/CullingTypes.h"

namespace kiv
{
class Matrix;

class alignas(16) CullingFrustum
{
public:
    static constexpr CullingVolumeType type = CullingVolumeType::Frustum;
    // Ring size limit of ClipByPolygon (its stack buffers).
    static constexpr uint32 kMaxClipRing = 32;

    // An empty frustum on `allocator` (null: the default culling allocator).
    explicit CullingFrustum(CullingAllocator* allocator = nullptr);
    ~CullingFrustum() = default;
    CullingFrustum(const CullingFrustum&) = delete;
    CullingFrustum& operator=(const CullingFrustum&) = delete;

    // Gives both arrays back to the allocator; the frustum is empty afterwards.
    void Release();
    CullingAllocator* GetAllocator() const { return m_allocator; }

    bool IsPerspective() const { return m_perspective; }
    // Perspective: the eye point. Parallel: the view direction.
    const Vector3& GetEye() const { return m_eye; }
    const CullingArray<CullingPlane>& GetPlanes() const { return m_planes; }
    const CullingArray<Vector3>& GetVertices() const { return m_vertices; }
    // Vertices per ring (vertex count / 2).
    uint32 GetRingSize() const { return m_vertices.size() / 2; }

    // Perspective frustum looking down +Z from the eye (0, 0, 0): fovY in
    // radians, aspect = width / height, 0 < nearZ < farZ.
    void BuildPerspective(float fovY, float aspect, float nearZ, float farZ);
    // Parallel frustum looking down +Z, view direction (0, 0, 1, 0).
    void BuildOrthographic(float width, float height, float nearZ, float farZ);
    // A camera: BuildOrthographic(orthoWidth, orthoHeight, ...) when fovY is
    // exactly 0, else BuildPerspective(fovY, aspect, ...); then Transform(world).
    void BuildFromCamera(float nearZ, float farZ, float fovY, float aspect, float orthoWidth, float orthoHeight,
                         const Matrix& world);
    // From the view's projection (view space looking down +Z, clip w = view z) and
    // a window in normalised device coordinates (usually -1, -1, 1, 1): the
    // corners are taken back through the inverse projection; then Transform(world).
    void BuildFromProjection(float nearZ, float farZ, float left, float bottom, float right, float top,
                             const Matrix& projection, const Matrix& world);
    // An axis-aligned box as a frustum of four-vertex rings at z = minimum.z (near)
    // and z = maximum.z (far): a parallel frustum whose view direction is the far
    // plane, +Z (w: maximum.z).
    void BuildBox(const Vector3& minimum, const Vector3& maximum);
    // The volume seen through a convex polygon of `count` (>= 3) vertices between
    // the distances nearZ and farZ along `direction` (unit): count + 2 planes and
    // 2 x count vertices. Perspective: from the eye point `eye`; a polygon vertex
    // in the eye's plane (|dot(vertex - eye, direction)| <= 1.1920929e-7) reports
    // "Abs(n) > EPS_FLOAT" and is placed as if it lay that far in front. Parallel:
    // along `direction`; the near vertices are the polygon's. The near plane faces
    // outwards when the polygon winds so that cross(q1 - q0, q2 - q0) points back
    // towards the eye.
    void BuildFromPolygon(const Vector3& eye, const Vector3& direction, float nearZ, float farZ,
                          const Vector3* polygon, uint32 count, bool perspective);
    // Makes this frustum the part of `source` seen through the convex polygon
    // (count vertices, wound like the source's rings as seen from its eye). Rings
    // are limited to kMaxClipRing vertices: a polygon edge that would grow a ring
    // past that is not clipped against (the result stays larger, never smaller).
    // False, and this frustum unchanged, when nothing or a sliver of at most two
    // vertices is left. `source` may be this frustum.
    bool ClipByPolygon(const CullingFrustum& source, const Vector3* polygon, uint32 count);

    // Vertices as points, planes by the 3x3 part (d' = d + dot(n', translation)).
    // A 3x3 part with positive determinant reverses both rings (and the side
    // planes with them) to keep the side planes in step; then the eye moves as a
    // point (perspective) or the direction turns (parallel).
    void Transform(const Matrix& matrix);
    void Translate(const Vector3& offset);

private:
    void ResizeArrays(uint32 ringSize);
    void SetPlaneThroughPoints(uint32 plane, const Vector3& p0, const Vector3& p1, const Vector3& p2);
    void SetCanonicalPlanes(); // the six planes of a built four-vertex frustum

    Vector3 m_eye;
    CullingAllocator* m_allocator;
    bool m_perspective;
    CullingArray<CullingPlane> m_planes;
    CullingArray<Vector3> m_vertices;
};

// Plane through three points: n = cross(p1 - p0, p2 - p0) normalised exactly
// (zero when it cannot be), d = dot(n, p0).
CullingPlane MakeCullingPlane(const Vector3& p0, const Vector3& p1, const Vector3& p2);

// Projects the vertices of both frusta on every plane normal of each; false when
// one extent lies wholly above the other on some normal.
bool Overlaps(const CullingFrustum& a, const CullingFrustum& b);
} // namespace kiv
