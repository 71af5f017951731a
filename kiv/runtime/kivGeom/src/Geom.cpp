#include "kivGeom/Geom.h"

#include "kivGeom/GeomHull.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
Geom::Geom(const GeomOps* ops)
    : m_ops(ops), m_cachedTransform(nullptr), m_hullEdges(nullptr), m_position(), m_orientation()
{
}

Geom::Geom(const GeomOps* ops, const Quat& orientation)
    : m_ops(ops), m_cachedTransform(nullptr), m_hullEdges(nullptr), m_position(), m_orientation(orientation)
{
}

Geom::Geom(const GeomOps* ops, const Vector3& position)
    : m_ops(ops), m_cachedTransform(nullptr), m_hullEdges(nullptr), m_position(position), m_orientation()
{
}

Geom::Geom(const GeomOps* ops, const Vector3& position, const Quat& orientation)
    : m_ops(ops), m_cachedTransform(nullptr), m_hullEdges(nullptr), m_position(position),
      m_orientation(orientation)
{
}

Geom::~Geom()
{
    KIV_DELETE(m_hullEdges);
}

Vector3 Geom::RotateToLocal(const Vector3& dir) const
{
    if (m_cachedTransform)
        return m_cachedTransform->m_transpose.TransformVector(dir);
    return RotateVectorByQuat(m_orientation.Conjugate(), dir);
}

Vector3 Geom::RotateToWorld(const Vector3& v) const
{
    if (m_cachedTransform)
        return m_cachedTransform->m_rotation.TransformVector(v);
    return RotateVectorByQuat(m_orientation, v);
}

Vector3 Geom::LocalSupport(const Vector3& dir) const
{
    if (m_ops && m_ops->localSupport)
        return m_ops->localSupport(*this, dir);
    return Vector3();
}

Vector3 Geom::LocalCentre() const
{
    if (m_ops && m_ops->localCentre)
        return m_ops->localCentre(*this);
    return Vector3();
}

Vector3 Geom::WorldSupport(const Vector3& dir) const
{
    if (m_ops && m_ops->worldSupport)
        return m_ops->worldSupport(*this, dir);
    return RotateToWorld(LocalSupport(RotateToLocal(dir))) + m_position;
}

Vector3 Geom::WorldCentre() const
{
    if (m_ops && m_ops->worldCentre)
        return m_ops->worldCentre(*this);
    // The position, moved to the shape's own centre for shapes whose data do
    // not surround their origin (segments, triangles, sums): the portal search
    // needs a point inside the shape.
    if (m_ops && m_ops->localCentre)
        return RotateToWorld(m_ops->localCentre(*this)) + m_position;
    return m_position;
}

void Geom::CacheTransform(GeomTransformCache* storage)
{
    KIV_ASSERT(storage != nullptr);
    if (storage == nullptr)
        return;
    storage->m_rotation.SetRotationFromQuat(m_orientation);
    storage->m_rotation.Transpose3x3(storage->m_transpose);
    m_cachedTransform = storage;
}

void Geom::GetBoundingBox(Vector3* min, Vector3* max) const
{
    KIV_ASSERT_MSG(min != nullptr && max != nullptr, "min != 0 && max != 0");
    if (min == nullptr || max == nullptr)
        return;
    const Vector3 xNeg = WorldSupport(Vector3(-1.0f, 0.0f, 0.0f));
    const Vector3 yNeg = WorldSupport(Vector3(0.0f, -1.0f, 0.0f));
    const Vector3 zNeg = WorldSupport(Vector3(0.0f, 0.0f, -1.0f));
    const Vector3 xPos = WorldSupport(Vector3(1.0f, 0.0f, 0.0f));
    const Vector3 yPos = WorldSupport(Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 zPos = WorldSupport(Vector3(0.0f, 0.0f, 1.0f));
    *min = Vector3(xNeg.x, yNeg.y, zNeg.z, 0.0f);
    *max = Vector3(xPos.x, yPos.y, zPos.z, 0.0f);
    KIV_ASSERT_MSG(min->x <= max->x && min->y <= max->y && min->z <= max->z,
                   "CompCmpAllLessThanOrEqual(*min, *max)");
}
} // namespace kiv
