#pragma once
// kiv::GeomCone: the convex hull of an apex point and a base disc (light
// volumes). The light renderer builds it from two embedded shapes; this module
// supplies its support function.

#include "kivGeom/GeomShapes.h"

namespace kiv
{
class GeomCone : public Geom
{
public:
    // Apex and base disc (centre, axis of any non-zero length, radius) in the
    // world. The cone's own position, which serves as its centre, is the
    // middle of the apex and the base centre.
    GeomCone(const Vector3& apex, const Vector3& baseCentre, const Vector3& baseAxis, float baseRadius);

    static const GeomOps s_ops;

private:
    // The apex's support when it lies strictly farther along dir than the
    // base's, else the base's.
    static Vector3 WorldSupportOp(const Geom& g, const Vector3& dir);

    GeomPoint m_apex;
    GeomDisc m_base;
};
} // namespace kiv
