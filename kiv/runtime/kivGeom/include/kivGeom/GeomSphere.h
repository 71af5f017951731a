#pragma once
// kiv::GeomSphere: a ball of radius r around its position. Its world support
// adds the position without rotating (a ball has no orientation to speak of).
// The camera code builds these for its probes; the support function is here.

#include "kivGeom/Geom.h"

namespace kiv
{
class GeomSphere : public Geom
{
public:
    // Position in the world, identity orientation; radius >= 0.
    GeomSphere(const Vector3& position, float radius);

    float GetRadius() const { return m_radius; }

    static const GeomOps s_ops;

private:
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);
    static Vector3 WorldSupportOp(const Geom& g, const Vector3& dir);

    float m_radius;
};
} // namespace kiv
