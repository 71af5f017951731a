// Support functions and operation tables of every shape type. The tables are
// constant-initialised, so they are complete before any static constructor
// can build a shape.

#include "kivGeom/GeomBox.h"
#include "kivGeom/GeomCone.h"
#include "kivGeom/GeomSegment.h"
#include "kivGeom/GeomShapes.h"
#include "kivGeom/GeomSphere.h"
#include "kivGeom/GeomSweep.h"
#include "kivGeom/GeomTriangle.h"

#include "kivMath/QuatInterp.h"
#include "kivSys/Alloc.h"

#include <emmintrin.h>

namespace kiv
{
namespace
{
// Per lane: -v where `dir` is negative, else +v (the sign bit of v flipped by a
// compare mask, no branches). A zero or NaN lane keeps +v.
Vector3 SignSelect(const Vector3& v, const Vector3& dir)
{
    const __m128 negative = _mm_cmplt_ps(dir.Get128(), _mm_setzero_ps());
    const __m128 sign = _mm_and_ps(negative, _mm_set1_ps(-0.0f));
    return Vector3(_mm_xor_ps(v.Get128(), sign));
}

// dir scaled by the reciprocal-square-root estimate of its squared length.
Vector3 ShapeNormalizeFast(const Vector3& dir)
{
    Vector3 n = dir;
    n.Normalize3();
    return n;
}
} // namespace

// ---------------------------------------------------------------------------
// Sphere

const GeomOps GeomSphere::s_ops = {&GeomSphere::LocalSupportOp, nullptr, &GeomSphere::WorldSupportOp, nullptr};

GeomSphere::GeomSphere(const Vector3& position, float radius) : Geom(&s_ops, position), m_radius(radius)
{
}

Vector3 GeomSphere::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    return ShapeNormalizeFast(dir) * static_cast<const GeomSphere&>(g).m_radius;
}

Vector3 GeomSphere::WorldSupportOp(const Geom& g, const Vector3& dir)
{
    return LocalSupportOp(g, dir) + g.GetPosition();
}

// ---------------------------------------------------------------------------
// Box and rectangle

const GeomOps GeomBox::s_ops = {&GeomBox::LocalSupportOp, nullptr, nullptr, nullptr};

GeomBox::GeomBox(const Vector3& halfExtents)
    : Geom(&s_ops), m_halfExtents(halfExtents.x, halfExtents.y, halfExtents.z, 0.0f)
{
}

Vector3 GeomBox::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    return SignSelect(static_cast<const GeomBox&>(g).m_halfExtents, dir);
}

const GeomOps GeomRect::s_ops = {&GeomRect::LocalSupportOp, nullptr, nullptr, nullptr};

GeomRect::GeomRect(float halfX, float halfY) : Geom(&s_ops), m_halfX(halfX), m_halfY(halfY)
{
}

Vector3 GeomRect::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    const GeomRect& rect = static_cast<const GeomRect&>(g);
    return SignSelect(Vector3(rect.m_halfX, rect.m_halfY, 0.0f, 0.0f), dir);
}

// ---------------------------------------------------------------------------
// Disc and point

const GeomOps GeomDisc::s_ops = {&GeomDisc::LocalSupportOp, nullptr, nullptr, nullptr};

GeomDisc::GeomDisc(const Vector3& position, const Vector3& axis, float radius)
    : Geom(&s_ops, position), m_radius(radius)
{
    QuatFromTo(m_orientation, Vector3(0.0f, 0.0f, 1.0f), axis);
}

Vector3 GeomDisc::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    const Vector3 flat(dir.x, dir.y, 0.0f, 0.0f);
    // Along the disc's own axis every rim point is equally far: the centre stands in.
    if (!flat.CanNormalize3())
        return Vector3();
    return ShapeNormalizeFast(flat) * static_cast<const GeomDisc&>(g).m_radius;
}

const GeomOps GeomPoint::s_ops = {nullptr, nullptr, &GeomPoint::WorldSupportOp, nullptr};

GeomPoint::GeomPoint(const Vector3& position) : Geom(&s_ops, position)
{
}

Vector3 GeomPoint::WorldSupportOp(const Geom& g, const Vector3& dir)
{
    KIV_UNUSED(dir);
    return g.GetPosition();
}

// ---------------------------------------------------------------------------
// Segment and triangle

const GeomOps GeomSegment::s_ops = {&GeomSegment::LocalSupportOp, &GeomSegment::LocalCentreOp, nullptr, nullptr};

GeomSegment::GeomSegment(const Vector3& a, const Vector3& b) : Geom(&s_ops), m_a(a), m_b(b)
{
}

Vector3 GeomSegment::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    const GeomSegment& s = static_cast<const GeomSegment&>(g);
    return Dot3Scalar(s.m_b - s.m_a, dir) > 0.0f ? s.m_b : s.m_a;
}

Vector3 GeomSegment::LocalCentreOp(const Geom& g)
{
    const GeomSegment& s = static_cast<const GeomSegment&>(g);
    return (s.m_a + s.m_b) * 0.5f;
}

const GeomOps GeomTriangle::s_ops = {&GeomTriangle::LocalSupportOp, &GeomTriangle::LocalCentreOp, nullptr,
                                     nullptr};

GeomTriangle::GeomTriangle(const Vector3& v0, const Vector3& v1, const Vector3& v2) : Geom(&s_ops), m_v{v0, v1, v2}
{
}

Vector3 GeomTriangle::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    const GeomTriangle& t = static_cast<const GeomTriangle&>(g);
    const float f = Dot3Scalar(t.m_v[2] - t.m_v[0], dir);
    const float h = Dot3Scalar(t.m_v[1] - t.m_v[0], dir);
    if (f > 0.0f && h < f)
        return t.m_v[2];
    if (h > 0.0f)
        return t.m_v[1];
    return t.m_v[0];
}

Vector3 GeomTriangle::LocalCentreOp(const Geom& g)
{
    const GeomTriangle& t = static_cast<const GeomTriangle&>(g);
    return (t.m_v[0] + t.m_v[1] + t.m_v[2]) * (1.0f / 3.0f);
}

// ---------------------------------------------------------------------------
// Minkowski sum and convex hull of two shapes

const GeomOps GeomSweep::s_ops = {&GeomSweep::LocalSupportOp, &GeomSweep::LocalCentreOp, nullptr, nullptr};

GeomSweep::GeomSweep(const Geom* a, const Geom* b)
    : Geom(&s_ops), m_offset1(), m_offset2(), m_centre(), m_a(a), m_b(b), m_ownsChildren(false)
{
    KIV_ASSERT(a != nullptr && b != nullptr);
    if (a && b)
        m_centre = a->WorldCentre() + b->WorldCentre();
}

GeomSweep::~GeomSweep()
{
    if (m_ownsChildren)
    {
        KIV_DELETE(const_cast<Geom*>(m_a));
        KIV_DELETE(const_cast<Geom*>(m_b));
    }
}

Vector3 GeomSweep::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    const GeomSweep& s = static_cast<const GeomSweep&>(g);
    return s.m_offset1 + s.m_a->WorldSupport(dir) + s.m_offset2 + s.m_b->WorldSupport(dir);
}

Vector3 GeomSweep::LocalCentreOp(const Geom& g)
{
    return static_cast<const GeomSweep&>(g).m_centre;
}

const GeomOps GeomWrap::s_ops = {&GeomWrap::LocalSupportOp, &GeomWrap::LocalCentreOp, nullptr, nullptr};

GeomWrap::GeomWrap(Geom* a, Geom* b, const Vector3& offset1, const Vector3& offset2)
    : Geom(&s_ops), m_offset1(offset1), m_offset2(offset2), m_centre(), m_a(a), m_b(b)
{
    KIV_ASSERT(a != nullptr && b != nullptr);
    if (a && b)
        m_centre = (a->WorldCentre() + offset1 + b->WorldCentre() + offset2) * 0.5f;
}

GeomWrap::~GeomWrap()
{
    KIV_DELETE(m_a);
    if (m_b != m_a)
        KIV_DELETE(m_b);
}

Vector3 GeomWrap::LocalSupportOp(const Geom& g, const Vector3& dir)
{
    const GeomWrap& w = static_cast<const GeomWrap&>(g);
    const Vector3 p = w.m_offset1 + w.m_a->WorldSupport(dir);
    const Vector3 q = w.m_offset2 + w.m_b->WorldSupport(dir);
    return Dot3Scalar(q - p, dir) > 0.0f ? q : p;
}

Vector3 GeomWrap::LocalCentreOp(const Geom& g)
{
    return static_cast<const GeomWrap&>(g).m_centre;
}

// ---------------------------------------------------------------------------
// Cone

const GeomOps GeomCone::s_ops = {nullptr, nullptr, &GeomCone::WorldSupportOp, nullptr};

GeomCone::GeomCone(const Vector3& apex, const Vector3& baseCentre, const Vector3& baseAxis, float baseRadius)
    : Geom(&s_ops, (apex + baseCentre) * 0.5f), m_apex(apex), m_base(baseCentre, baseAxis, baseRadius)
{
}

Vector3 GeomCone::WorldSupportOp(const Geom& g, const Vector3& dir)
{
    const GeomCone& c = static_cast<const GeomCone&>(g);
    const Vector3 apex = c.m_apex.WorldSupport(dir);
    const Vector3 base = c.m_base.WorldSupport(dir);
    return Dot3Scalar(apex, dir) > Dot3Scalar(base, dir) ? apex : base;
}
} // namespace kiv
