// Geom::Create: shapes from geometry description records (design data).

#include "kivGeom/Geom.h"

#include "kivGeom/GeomBox.h"
#include "kivGeom/GeomSegment.h"
#include "kivGeom/GeomShapes.h"
#include "kivGeom/GeomSphere.h"
#include "kivGeom/GeomSweep.h"
#include "kivGeom/GeomTriangle.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
// Descriptions nest only through sweeps and wraps; anything deeper than this is
// a damaged (or cyclic) record, not a shape.
const uint32 kMaxDescriptionDepth = 16;

Vector3 Point3(const float* f)
{
    return Vector3(f[0], f[1], f[2], 0.0f);
}

Quat EulerOrientation(const float* angles)
{
    Quat q;
    q.SetFromEuler(angles[0], angles[1], angles[2]);
    return q;
}

Geom* CreateShape(GeomDescription* desc, uint32 depth)
{
    if (desc == nullptr || depth > kMaxDescriptionDepth)
        return nullptr;
    desc->m_params = desc->m_position;
    const Vector3 position = Point3(desc->m_position);

    switch (desc->m_type)
    {
    case GeomDescription::kSphere:
        return KIV_NEW(GeomSphere, kMemTagMisc, position, desc->m_a[0]);

    case GeomDescription::kBox:
    {
        GeomBox* box = KIV_NEW(GeomBox, kMemTagMisc, Point3(desc->m_b));
        if (box)
        {
            box->SetPosition(position);
            box->SetOrientation(EulerOrientation(desc->m_a));
        }
        return box;
    }
    case GeomDescription::kRect:
    {
        GeomRect* rect = KIV_NEW(GeomRect, kMemTagMisc, desc->m_b[0], desc->m_b[1]);
        if (rect)
        {
            rect->SetPosition(position);
            rect->SetOrientation(EulerOrientation(desc->m_a));
        }
        return rect;
    }
    case GeomDescription::kDisc:
    {
        const Vector3 axis = RotateVectorByQuat(EulerOrientation(desc->m_a), Vector3(0.0f, 0.0f, 1.0f));
        return KIV_NEW(GeomDisc, kMemTagMisc, position, axis, desc->m_b[0]);
    }
    case GeomDescription::kPoint:
        return KIV_NEW(GeomPoint, kMemTagMisc, position);

    case GeomDescription::kSweep:
    case GeomDescription::kWrap:
    {
        // A composite whose child cannot be built is not built at all (the
        // child that was built is released again).
        Geom* a = CreateShape(desc->m_child0, depth + 1u);
        Geom* b = a ? CreateShape(desc->m_child1, depth + 1u) : nullptr;
        if (a == nullptr || b == nullptr)
        {
            KIV_DELETE(a);
            return nullptr;
        }
        Geom* shape = nullptr;
        if (desc->m_type == GeomDescription::kSweep)
        {
            GeomSweep* sweep = KIV_NEW(GeomSweep, kMemTagMisc, a, b);
            if (sweep)
                sweep->SetOwnsChildren(true);
            shape = sweep;
        }
        else
        {
            shape = KIV_NEW(GeomWrap, kMemTagMisc, a, b, Vector3(), Vector3());
        }
        if (shape == nullptr)
        {
            KIV_DELETE(a);
            KIV_DELETE(b);
            return nullptr;
        }
        shape->SetPosition(shape->GetPosition() + position);
        shape->SetOrientation(EulerOrientation(desc->m_a));
        return shape;
    }
    case GeomDescription::kSegment:
        return KIV_NEW(GeomSegment, kMemTagMisc, position + Point3(desc->m_a), position + Point3(desc->m_b));

    case GeomDescription::kTriangle:
        return KIV_NEW(GeomTriangle, kMemTagMisc, position + Point3(desc->m_a), position + Point3(desc->m_b),
                       position + Point3(desc->m_c));

    default:
        return nullptr;
    }
}
} // namespace

Geom* Geom::Create(GeomDescription* desc)
{
    return CreateShape(desc, 0);
}
} // namespace kiv
