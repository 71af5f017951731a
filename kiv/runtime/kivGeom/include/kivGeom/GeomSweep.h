#pragma once
// kiv::GeomSweep: the Minkowski sum of two shapes (for example a sphere swept
// along a segment). Built by the collision code; the support function is here.

#include "kivGeom/Geom.h"

namespace kiv
{
class GeomSweep : public Geom
{
public:
    // Sum of `a` and `b`, which must outlive the sweep; both offsets zero,
    // centre = a's world centre + b's world centre (taken now).
    GeomSweep(const Geom* a, const Geom* b);
    // Deletes the children when the sweep owns them (shapes built by Geom::Create).
    ~GeomSweep() override;

    const Geom* GetA() const { return m_a; }
    const Geom* GetB() const { return m_b; }
    // The factory hands its children over to the sweep it builds.
    void SetOwnsChildren(bool owns) { m_ownsChildren = owns; }

    static const GeomOps s_ops;

private:
    // o1 + A.worldSupport(dir) + o2 + B.worldSupport(dir).
    static Vector3 LocalSupportOp(const Geom& g, const Vector3& dir);
    static Vector3 LocalCentreOp(const Geom& g);

    Vector3 m_offset1;
    Vector3 m_offset2;
    Vector3 m_centre;
    const Geom* m_a;
    const Geom* m_b;
    bool m_ownsChildren;
};
} // namespace kiv
