#include "kivCollide/CollisionScene.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
uint32 SceneTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivCollide/CollisionScene.h");
    return s_tag;
}

// Where a segment first meets a sphere: the fraction along it, or -1.
float SegmentSphere(const Vector3& a, const Vector3& b, const Vector3& centre, float radius)
{
    const Vector3 d = b - a;
    const Vector3 m = a - centre;
    const float dd = d.LengthSq3();
    const float c = m.LengthSq3() - radius * radius;
    if (c <= 0.0f)
        return 0.0f; // starts inside
    if (dd <= 0.0f)
        return -1.0f;
    const float md = m.x * d.x + m.y * d.y + m.z * d.z;
    const float disc = md * md - dd * c;
    if (disc < 0.0f)
        return -1.0f;
    const float t = (-md - std::sqrt(disc)) / dd;
    return t >= 0.0f && t <= 1.0f ? t : -1.0f;
}
} // namespace

CollisionScene::CollisionScene(uint32 maxPrimitives, uint32 setting2, uint32 setting3)
    : m_treeFlags{0, 0}, m_pool(nullptr), m_capacity(0), m_count(0), m_first(nullptr), m_settings{setting2, setting3}
{
    if (maxPrimitives)
    {
        m_pool = static_cast<CollisionPrimitive*>(KIV_ALLOC(
            Alloc::GetDefaultAllocator(), maxPrimitives * uint32(sizeof(CollisionPrimitive)), SceneTag()));
        if (m_pool)
        {
            std::memset(static_cast<void*>(m_pool), 0, maxPrimitives * sizeof(CollisionPrimitive));
            m_capacity = maxPrimitives;
        }
    }
}

CollisionScene::~CollisionScene()
{
    if (m_pool)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pool);
}

CollisionPrimitive* CollisionScene::AllocPrimitive()
{
    for (uint32 i = 0; i < m_capacity; ++i)
    {
        CollisionPrimitive* p = &m_pool[i];
        if (p->m_used)
            continue;
        std::memset(static_cast<void*>(p), 0, sizeof(*p));
        p->m_used = true;
        p->m_next = m_first;
        m_first = p;
        ++m_count;
        return p;
    }
    return nullptr;
}

void CollisionScene::FreePrimitive(CollisionPrimitive* primitive)
{
    if (!primitive || !primitive->m_used)
        return;
    for (CollisionPrimitive** link = &m_first; *link; link = &(*link)->m_next)
    {
        if (*link == primitive)
        {
            *link = primitive->m_next;
            break;
        }
    }
    std::memset(static_cast<void*>(primitive), 0, sizeof(*primitive));
    --m_count;
}

void CollisionScene::UpdateBox(CollisionPrimitive* p)
{
    const Vector3 r(p->m_radius, p->m_radius, p->m_radius, 0.0f);
    p->m_box.m_min = p->m_centre - r;
    p->m_box.m_max = p->m_centre + r;
}

void CollisionScene::SetSphere(CollisionPrimitive* primitive, const Vector3& centre, float radius, bool updateBox)
{
    KIV_ASSERT_MSG(radius > 0.0f, "radius > 0.0f");
    primitive->m_type = CollisionPrimitive::kSphere;
    primitive->m_centre = centre;
    primitive->m_radius = radius;
    primitive->m_volume = 4.0f / 3.0f * 3.14159265f * radius * radius * radius;
    if (updateBox)
        UpdateBox(primitive);
}

uint32 CollisionScene::QueryBox(const Vector3& minimum, const Vector3& maximum, CollisionPrimitive** out,
                                uint32 max) const
{
    uint32 n = 0;
    for (CollisionPrimitive* p = m_first; p && n < max; p = p->m_next)
    {
        const CollisionPrimitive::Box& b = p->m_box;
        if (b.m_min.x <= maximum.x && b.m_max.x >= minimum.x && b.m_min.y <= maximum.y && b.m_max.y >= minimum.y &&
            b.m_min.z <= maximum.z && b.m_max.z >= minimum.z)
            out[n++] = p;
    }
    return n;
}

bool CollisionScene::Query(const CollisionQueryShape& shape, Filter filter, void* filterRecord,
                           CollisionHitReport& report) const
{
    bool hit = false;
    float best = 0.0f;
    for (CollisionPrimitive* p = m_first; p; p = p->m_next)
    {
        if (p->m_type != CollisionPrimitive::kSphere || (filter && !filter(p, filterRecord)))
            continue;
        float distance;
        Vector3 at;
        if (shape.m_kind == CollisionQueryShape::kSegment)
        {
            const float t = SegmentSphere(shape.m_a, shape.m_b, p->m_centre, p->m_radius);
            if (t < 0.0f)
                continue;
            at = shape.m_a + (shape.m_b - shape.m_a) * t;
            distance = (at - shape.m_a).Length3();
        }
        else
        {
            const Vector3 d = p->m_centre - shape.m_a;
            const float reach = p->m_radius + shape.m_radius;
            if (d.LengthSq3() > reach * reach)
                continue;
            distance = d.Length3();
            Vector3 dir = d;
            dir.SafeNormalize3();
            at = p->m_centre - dir * p->m_radius;
        }
        if (hit && distance >= best)
            continue;
        hit = true;
        best = distance;
        Vector3 normal = at - p->m_centre;
        normal.SafeNormalize3();
        report.m_position = at;
        report.m_normal = normal;
        report.m_distance = distance;
        report.m_primitive = p;
    }
    return hit;
}

void CollisionScene::RefitBoxes()
{
    for (CollisionPrimitive* p = m_first; p; p = p->m_next)
        UpdateBox(p);
}
} // namespace kiv
