#pragma once
// The flat and composite shapes of the geometry module: kiv::GeomRect,
// kiv::GeomDisc, kiv::GeomPoint and kiv::GeomWrap (the convex hull of two
// shapes). The other shapes have headers of their own.

#include "kivGeom/Geom.h"

namespace kiv
{
// A rectangle in the local XY plane, given by its half extents.
class GeomRect : public Geom
{
public:
    GeomRect(float halfX, float halfY);

    static const GeomOps s_ops;

private:
    // (+-hx, +-hy, 0), negative where the direction is negative.
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);

    float m_halfX;
    float m_halfY;
};

// A disc in the local XY plane; its world normal is the orientation's +Z.
class GeomDisc : public Geom
{
public:
    // Orientation = the shortest rotation taking +Z to `axis` (any length).
    GeomDisc(const Vector3& position, const Vector3& axis, float radius);

    float GetRadius() const { return m_radius; }

    static const GeomOps s_ops;

private:
    // r * Normalize3(dir.x, dir.y, 0), or the zero vector along the disc's axis.
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);

    float m_radius;
};

// A single point: its world support is its position.
class GeomPoint : public Geom
{
public:
    explicit GeomPoint(const Vector3& position);

    static const GeomOps s_ops;

private:
    static Vector3 WorldSupportOp(const Geom& g, const Vector3& dir);
};

// The convex hull of two shapes, each moved by an offset. Owns both children.
class GeomWrap : public Geom
{
public:
    // Takes ownership of `a` and `b` (both may be the same shape, deleted once).
    // A caller that lends its shapes takes them back with ReleaseChildren
    // before the wrap dies.
    GeomWrap(Geom* a, Geom* b, const Vector3& offset1, const Vector3& offset2);
    // Deletes the children still held.
    ~GeomWrap() override;

    // Gives the children back without deleting them.
    void ReleaseChildren()
    {
        m_a = nullptr;
        m_b = nullptr;
    }

    static const GeomOps s_ops;

private:
    // p = o1 + A.worldSupport(dir), q = o2 + B.worldSupport(dir): q when
    // (q - p).dir > 0, else p.
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);
    // (A.centre + o1 + B.centre + o2) / 2.
    static Vector3 LocalCentreOp(const Geom& g);

    Vector3 m_offset1;
    Vector3 m_offset2;
    Vector3 m_centre;
    Geom* m_a;
    Geom* m_b;
};
} // namespace kiv
