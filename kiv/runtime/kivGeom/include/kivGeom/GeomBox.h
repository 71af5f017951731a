#pragma once
// kiv::GeomBox: an oriented box given by its half extents. The collision code
// builds these for its trigger and probe shapes; the support function is here.

#include "kivGeom/Geom.h"

namespace kiv
{
class GeomBox : public Geom
{
public:
    // Position 0 and identity orientation (set them with SetPosition and
    // SetOrientation); half extents x, y, z >= 0.
    explicit GeomBox(const Vector3& halfExtents);

    const Vector3& GetHalfExtents() const { return m_halfExtents; }

    static const GeomOps s_ops;

private:
    // Per lane: -h where the direction is negative, else +h (a zero lane gives +h).
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);

    Vector3 m_halfExtents;
};
} // namespace kiv
