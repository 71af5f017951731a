#pragma once
// kiv::GeomTriangle: a flat triangle in shape space. Built by the collision
// code; the support function is here.

#include "kivGeom/Geom.h"

namespace kiv
{
class GeomTriangle : public Geom
{
public:
    // Position 0, identity orientation.
    GeomTriangle(const Vector3& v0, const Vector3& v1, const Vector3& v2);

    const Vector3& GetVertex(uint32 i) const { return m_v[i < 3 ? i : 2]; }

    static const GeomOps s_ops;

private:
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);
    // (v0 + v1 + v2) / 3.
    static Vector3 LocalCentreOp(const Geom& g);

    Vector3 m_v[3];
};
} // namespace kiv
