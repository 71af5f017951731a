#pragma once
// The small value types shared by every culling volume and test: the volume
// kinds, the three-way box classification, planes, axis-aligned boxes and the
// (minimum, maximum) extent of a shape along an axis.
//
// Conventions used throughout the culling code:
// - A plane is one vector, unit normal in x, y, z and distance d in w: the set
//   dot(n, x) = d. A point is in front when dot(n, x) - d > 0. Planes of frusta
//   and hulls face outwards, so "in front" means "outside".
// - "dot" is the three-component dot product; w lanes are ignored unless said.
// - An interval along an axis is returned as a vector (minimum, maximum, 0, 0).

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
// The kind of shape a BasicCullingVolume holds (a 32-bit value). 7 and 8 name no
// kind and every operation treats them as unsupported; values above 10 are not
// kinds at all.
enum class CullingVolumeType : int32
{
    Sphere = 0,
    Cone = 1,
    PreparedCone = 2,
    Cylinder = 3,
    PreparedCylinder = 4,
    Box = 5,
    Frustum = 6,
    Empty = 9,    // reaches nothing
    Infinite = 10 // reaches everything
};

// Box classification against a volume. Inside is answered only when the box was
// proven to lie wholly in the volume; Outside only when a separating plane was found.
enum class CullingResult : int32
{
    Outside = 0,
    Intersecting = 1,
    Inside = 2
};

// One plane (normal x, y, z; distance w). A default plane is (0, 0, -1, 0): the
// value new plane slots of a frustum hold until a builder fills them.
struct CullingPlane : public Vector3
{
    constexpr CullingPlane() : Vector3(0.0f, 0.0f, -1.0f, 0.0f) {}
    constexpr CullingPlane(float nx, float ny, float nz, float d) : Vector3(nx, ny, nz, d) {}
    constexpr explicit CullingPlane(const Vector3& v) : Vector3(v) {}

    float GetDistance() const { return w; }
    // Signed distance of a point: dot(n, p) - d (positive in front).
    float DistanceTo(const Vector3& p) const { return x * p.x + y * p.y + z * p.z - w; }
};
static_assert(sizeof(CullingPlane) == 16, "a plane is one vector");

// Axis-aligned box: centre and half extent (w of both ignored).
struct alignas(16) CullingAabb
{
    Vector3 m_centre;
    Vector3 m_halfExtent;

    CullingAabb() = default;
    CullingAabb(const Vector3& centre, const Vector3& halfExtent) : m_centre(centre), m_halfExtent(halfExtent) {}
};

// Extent of a shape along one axis (8 bytes: hull interval arrays store these).
struct CullingInterval
{
    float m_min;
    float m_max;
};
static_assert(sizeof(CullingInterval) == 8, "an interval is two floats");
} // namespace kiv
