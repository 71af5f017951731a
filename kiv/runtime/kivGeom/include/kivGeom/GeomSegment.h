#pragma once
// kiv::GeomSegment: the line segment between two end points in shape space.
// Built by the collision code; the support function is here.

#include "kivGeom/Geom.h"

namespace kiv
{
class GeomSegment : public Geom
{
public:
    // Position 0, identity orientation: the end points are world points until
    // the shape is moved.
    GeomSegment(const Vector3& a, const Vector3& b);

    const Vector3& GetA() const { return m_a; }
    const Vector3& GetB() const { return m_b; }

    static const GeomOps s_ops;

private:
    // b when (b - a).dir > 0, else a (a for a direction perpendicular to the segment).
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);
    // (a + b) / 2.
    static Vector3 LocalCentreOp(const Geom& g);

    Vector3 m_a;
    Vector3 m_b;
};
} // namespace kiv
