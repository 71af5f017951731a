#pragma once
// The shapes a culling volume can hold (its payload kinds). Each carries its kind
// number as `type`. All are plain 16-byte aligned records that can be copied as
// bytes.
//
// Geometry of the cone: a cone truncated by two flat caps along its unit axis. Its
// virtual apex lies at origin - apexOffset * axis; its half angle theta has
// tan(theta) = (farRadius - nearRadius) / length; its range (apexOffset + length)
// is measured from the apex. The classification tests treat the far end as the
// spherical cap of radius `range` around the apex (the region a spot light
// reaches), the near end as the near cap disc.

#include "kivMath/Matrix.h"
#include "kivMath/Vector3.h"
#include "kivRender/culling/CullingTypes.h"

namespace kiv
{
// Centre x, y, z and radius w.
struct alignas(16) CullingSphere
{
    static constexpr CullingVolumeType type = CullingVolumeType::Sphere;

    Vector3 m_sphere;

    CullingSphere() : m_sphere(0.0f, 0.0f, 0.0f, 1.0f) {}
    CullingSphere(const Vector3& centre, float radius) : m_sphere(centre.x, centre.y, centre.z, radius) {}

    Vector3 GetCentre() const { return Vector3(m_sphere.x, m_sphere.y, m_sphere.z, 0.0f); }
    float GetRadius() const { return m_sphere.w; }
};

struct alignas(16) CullingCone
{
    static constexpr CullingVolumeType type = CullingVolumeType::Cone;

    Vector3 m_origin;          // centre of the near cap
    Vector3 m_axis;            // unit direction, w 0
    float m_farRadius;         // radius of the far cap
    float m_length;            // near cap to far cap along the axis
    float m_nearRadius;        // radius of the near cap; 0 makes a pointed cone
    float m_apexOffset;        // apex to near cap: length * near / (far - near)
    float m_lengthSq;          // length^2
    float m_farRadiusSq;       // far radius^2
    float m_cosSqHalfAngle;    // length^2 / (length^2 + (far - near)^2)
    float m_sinSqHalfAngle;    // 1 - cos^2
    float m_slantCos;          // (apexOffset + length) * cos(theta): axial distance of the far rim from the apex
    float m_slantSin;          // (apexOffset + length) * sin(theta): radius of the far rim

    // Origin 0, axis (0, 0, -1), near radius 0, then SetDimensions(1, 1).
    CullingCone();
    // Stores far radius and length, then derives every field after them from the
    // near radius already in the record (set it first). The geometry is defined
    // for farRadius > nearRadius: equal radii give an apex offset that is not finite.
    void SetDimensions(float farRadius, float length);
    // Sets every field: origin, unit axis, near and far radius, length.
    void Setup(const Vector3& origin, const Vector3& axis, float length, float farRadius, float nearRadius);
    Vector3 GetApex() const { return m_origin - m_axis * m_apexOffset; }
    float GetRange() const { return m_apexOffset + m_length; }
};

// A cone in the form the box classification reads fastest (BasicCullingVolume::Prepare).
struct alignas(16) CullingPreparedCone
{
    static constexpr CullingVolumeType type = CullingVolumeType::PreparedCone;

    Vector3 m_boundsMin;    // x, y, z world bounds minimum; w: axial start = dot(axis, origin)
    Vector3 m_boundsMax;    // x, y, z world bounds maximum; w: axial end = axial start + length
    Vector3 m_apex;         // the virtual apex
    Vector3 m_axis;
    float m_rangeSq;        // (length + apexOffset)^2
    float m_cosSqHalfAngle;
    float m_tanHalfAngle;   // far radius / (length + apexOffset)
    float m_apexOffset;
};

// The solid cylinder from `m_base` along the unit axis. Some tests use the
// capsule of the same segment and radius, which encloses it.
struct alignas(16) CullingCylinder
{
    static constexpr CullingVolumeType type = CullingVolumeType::Cylinder;

    Vector3 m_base;   // centre of one end cap
    Vector3 m_axis;   // unit direction, w 0
    float m_radius;
    float m_length;

    // Base 0, axis (0, 0, -1), radius 1, length 1.
    CullingCylinder()
        : m_base(0.0f, 0.0f, 0.0f, 0.0f), m_axis(0.0f, 0.0f, -1.0f, 0.0f), m_radius(1.0f), m_length(1.0f)
    {
    }
    CullingCylinder(const Vector3& base, const Vector3& axis, float radius, float length)
        : m_base(base), m_axis(axis), m_radius(radius), m_length(length)
    {
    }
};

struct alignas(16) CullingPreparedCylinder
{
    static constexpr CullingVolumeType type = CullingVolumeType::PreparedCylinder;

    Vector3 m_boundsMin; // w: dot(axis, base)
    Vector3 m_boundsMax; // w: dot(axis, base) + length
    Vector3 m_base;
    Vector3 m_axis;
    float m_length;
    float m_radius;
    float m_radiusSq;
};

// Oriented box: rows 0-2 are the three half-axis vectors (direction times half
// extent, taken as orthogonal, not necessarily unit), row 3 the centre with w 1.
struct alignas(16) CullingBox
{
    static constexpr CullingVolumeType type = CullingVolumeType::Box;

    Matrix m_box;

    CullingBox() = default; // the identity: a cube of half extent 1 at the origin
    explicit CullingBox(const Matrix& box) : m_box(box) {}
    // An axis-aligned box as an oriented one.
    static CullingBox FromAabb(const CullingAabb& aabb);

    const Vector3& GetAxis(int i) const { return m_box.GetRow(i); }
    const Vector3& GetCentre() const { return m_box.GetRow(3); }
};
} // namespace kiv
