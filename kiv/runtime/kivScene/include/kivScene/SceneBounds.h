#pragma once
// The bounding shapes the scene keeps for entities, lights, cells and groups, and
// the few queries its placement and visibility code asks of them. The kind
// numbers are the renderer's culling-volume kinds, so a bound converts to and
// from a culling volume without translation.

#include "kivMath/Vector3.h"

namespace kiv
{
struct SceneBounds
{
    enum Kind : uint32
    {
        kSphere = 0,
        kBox = 5,       // oriented box: three half-axis vectors and a centre
        kEmpty = 9,     // reaches nothing
        kInfinite = 10, // reaches everything
    };

    Vector3 m_centre;   // sphere: w is the radius
    Vector3 m_axes[3];  // box: half-axis vectors
    uint32 m_kind = kEmpty;

    static SceneBounds Sphere(const Vector3& centre, float radius);
    // Axis-aligned box from centre and half extents.
    static SceneBounds AABB(const Vector3& centre, const Vector3& halfExtents);
    static SceneBounds Infinite();

    float GetRadius() const { return m_centre.w; }
    // Interval of dot(n, p) over the shape: out.x min, out.y max. Empty gives an
    // inverted interval (nothing reaches), infinite the whole float range.
    void Interval(const Vector3& n, float* lo, float* hi) const;
    // The smallest sphere the queries treat as the shape's reach.
    float BoundingRadius() const;
    // Distance from a point to the shape (0 inside); 0 for infinite, huge for empty.
    float Distance(const Vector3& p) const;
    bool Overlaps(const SceneBounds& other) const;
    // Against an axis-aligned box.
    bool OverlapsBox(const Vector3& centre, const Vector3& halfExtents) const;
    bool Contains(const Vector3& p) const;
    void Translate(const Vector3& offset);
};

// A plane: normal in x, y, z and distance in w; a point is in front when
// dot(n, p) - w > 0.
inline float PlaneDistance(const Vector3& plane, const Vector3& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z - plane.w;
}
} // namespace kiv
