#include "kivScene/SceneVolumes.h"

#include "kivRender/culling/CullingIntersection.h"

namespace kiv
{
namespace
{
const float kSceneHugeFloat = 3.4028235e38f;
}

BasicCullingVolume MakeSphereVolume(const Vector3& centre, float radius)
{
    return BasicCullingVolume(CullingSphere(centre, radius));
}

BasicCullingVolume MakeAabbVolume(const Vector3& centre, const Vector3& halfExtents)
{
    return BasicCullingVolume(CullingBox::FromAabb(CullingAabb(centre, halfExtents)));
}

BasicCullingVolume MakeInfiniteVolume()
{
    return BasicCullingVolume(CullingVolumeType::Infinite);
}

void VolumeInterval(const BasicCullingVolume& volume, const Vector3& n, float* lo, float* hi)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
    case CullingVolumeType::Cone:
    case CullingVolumeType::Cylinder:
    case CullingVolumeType::Box:
    case CullingVolumeType::Infinite:
    {
        const Vector3 axis(n.x, n.y, n.z, 0.0f);
        const Vector3 interval = volume.GetInterval(axis);
        *lo = interval.x;
        *hi = interval.y;
        return;
    }
    default:
        *lo = kSceneHugeFloat;
        *hi = -kSceneHugeFloat;
        return;
    }
}

Vector3 VolumeCentre(const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return volume.Get<CullingSphere>().GetCentre();
    case CullingVolumeType::Box:
    {
        Vector3 c = volume.Get<CullingBox>().GetCentre();
        c.w = 0.0f;
        return c;
    }
    case CullingVolumeType::Cone:
        return volume.Get<CullingCone>().m_origin;
    case CullingVolumeType::Cylinder:
        return volume.Get<CullingCylinder>().m_base;
    default:
        return Vector3(0, 0, 0, 0);
    }
}

bool VolumeMeetsAabb(const BasicCullingVolume& volume, const Vector3& centre, const Vector3& halfExtents)
{
    const CullingVolumeType type = volume.GetType();
    if (type == CullingVolumeType::Empty)
        return false;
    if (type == CullingVolumeType::Infinite)
        return true;
    if (type == CullingVolumeType::Box)
        return Intersects(volume, MakeAabbVolume(centre, halfExtents));
    return Classify(CullingAabb(centre, halfExtents), volume) != CullingResult::Outside;
}

bool VolumesMeet(const BasicCullingVolume& a, const BasicCullingVolume& b)
{
    if (a.GetType() == CullingVolumeType::Empty || b.GetType() == CullingVolumeType::Empty)
        return false;
    if (a.GetType() == CullingVolumeType::Infinite || b.GetType() == CullingVolumeType::Infinite)
        return true;
    return Intersects(a, b);
}

bool VolumeInPlanes(const BasicCullingVolume& volume, const Vector3* planes, uint32 numPlanes)
{
    if (volume.GetType() == CullingVolumeType::Empty)
        return false;
    for (uint32 i = 0; i < numPlanes; ++i)
    {
        float lo, hi;
        VolumeInterval(volume, planes[i], &lo, &hi);
        if (lo > planes[i].w)
            return false;
    }
    return true;
}
} // namespace kiv
