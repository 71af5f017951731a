// The entry points that take a culling volume: each switches on the volume's
// kind and runs the test for that pair, or reports the pair and answers the
// conservative value.
#include "kivRender/culling/CullingIntersection.h"

#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/PackedConvexHull.h"

namespace kiv
{
namespace
{
bool IsKnownCullingKind(CullingVolumeType type)
{
    return int32(type) >= 0 && int32(type) <= int32(CullingVolumeType::Infinite);
}

// Reports an unsupported pair, or a value that is no kind at all.
void ReportCullingPair(CullingVolumeType type)
{
    if (IsKnownCullingKind(type))
        KIV_ASSERT_MSG(false, "Unsupported intersection combination");
    else
        KIV_ASSERT_MSG(false, "Unknown volume type");
}

bool ReportedOverlap(CullingVolumeType type)
{
    ReportCullingPair(type);
    return true;
}

CullingResult ReportedIntersecting(CullingVolumeType type)
{
    ReportCullingPair(type);
    return CullingResult::Intersecting;
}

CullingResult AtMostIntersecting(bool overlaps)
{
    return overlaps ? CullingResult::Intersecting : CullingResult::Outside;
}
} // namespace

bool IsEntirelyInFront(const CullingPlane& plane, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return IsEntirelyInFront(plane, volume.Get<CullingSphere>());
    case CullingVolumeType::Cone:
        return IsEntirelyInFront(plane, volume.Get<CullingCone>());
    case CullingVolumeType::Cylinder:
        return IsEntirelyInFront(plane, volume.Get<CullingCylinder>());
    case CullingVolumeType::Box:
        return IsEntirelyInFront(plane, volume.Get<CullingBox>());
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        return ReportedOverlap(volume.GetType());
    }
}

bool Intersects(const CullingSphere& sphere, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return Intersects(sphere, volume.Get<CullingSphere>());
    case CullingVolumeType::Cone:
        return Intersects(sphere, volume.Get<CullingCone>());
    case CullingVolumeType::Cylinder:
        return Intersects(sphere, volume.Get<CullingCylinder>());
    case CullingVolumeType::Box:
        return Intersects(sphere, volume.Get<CullingBox>());
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        return ReportedOverlap(volume.GetType());
    }
}

bool ContainsPoint(const BasicCullingVolume& volume, const Vector3& point)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return ContainsPoint(volume.Get<CullingSphere>(), point);
    case CullingVolumeType::Cone:
        return ContainsPoint(volume.Get<CullingCone>(), point);
    case CullingVolumeType::Cylinder:
        return ContainsPoint(volume.Get<CullingCylinder>(), point);
    case CullingVolumeType::Box:
        return ContainsPoint(volume.Get<CullingBox>(), point);
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        return ReportedOverlap(volume.GetType());
    }
}

CullingResult Classify(const CullingBox& box, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return AtMostIntersecting(Intersects(volume.Get<CullingSphere>(), box));
    case CullingVolumeType::Cone:
        return Classify(box, volume.Get<CullingCone>());
    case CullingVolumeType::PreparedCone:
        return Classify(box, volume.Get<CullingPreparedCone>());
    case CullingVolumeType::Cylinder:
        return AtMostIntersecting(Intersects(box, volume.Get<CullingCylinder>()));
    case CullingVolumeType::Box:
        return AtMostIntersecting(Intersects(box, volume.Get<CullingBox>()));
    case CullingVolumeType::Empty:
        return CullingResult::Outside;
    case CullingVolumeType::Infinite:
        return CullingResult::Inside;
    default:
        return ReportedIntersecting(volume.GetType());
    }
}

CullingResult Classify(const CullingAabb& aabb, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return Classify(aabb, volume.Get<CullingSphere>());
    case CullingVolumeType::Cone:
        return Classify(aabb, volume.Get<CullingCone>());
    case CullingVolumeType::PreparedCone:
        return Classify(aabb, volume.Get<CullingPreparedCone>());
    case CullingVolumeType::Cylinder:
        return Classify(aabb, volume.Get<CullingCylinder>());
    case CullingVolumeType::PreparedCylinder:
        return Classify(aabb, volume.Get<CullingPreparedCylinder>());
    case CullingVolumeType::Empty:
        return CullingResult::Outside;
    case CullingVolumeType::Infinite:
        return CullingResult::Inside;
    default:
        return ReportedIntersecting(volume.GetType());
    }
}

bool Intersects(const CullingCone& cone, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return Intersects(volume.Get<CullingSphere>(), cone);
    case CullingVolumeType::Box:
        return Intersects(volume.Get<CullingBox>(), cone);
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        return ReportedOverlap(volume.GetType());
    }
}

bool Intersects(const CullingCylinder& cylinder, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return Intersects(volume.Get<CullingSphere>(), cylinder);
    case CullingVolumeType::Box:
        return Intersects(volume.Get<CullingBox>(), cylinder);
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        return ReportedOverlap(volume.GetType());
    }
}

bool Intersects(const CullingFrustum& frustum, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return Intersects(frustum, volume.Get<CullingSphere>());
    case CullingVolumeType::Cone:
        return Intersects(frustum, volume.Get<CullingCone>());
    case CullingVolumeType::Cylinder:
        return Intersects(frustum, volume.Get<CullingCylinder>());
    case CullingVolumeType::Box:
        return Intersects(frustum, volume.Get<CullingBox>());
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    case CullingVolumeType::PreparedCone:
    case CullingVolumeType::PreparedCylinder:
        return ReportedOverlap(volume.GetType());
    default:
        // A frustum volume and the values 7 and 8 count as unknown here.
        KIV_ASSERT_MSG(false, "Unknown volume type");
        return true;
    }
}

bool Intersects(const PackedConvexHull& hull, const BasicCullingVolume& volume)
{
    switch (volume.GetType())
    {
    case CullingVolumeType::Sphere:
        return Intersects(hull, volume.Get<CullingSphere>());
    case CullingVolumeType::Box:
        return Classify(volume.Get<CullingBox>(), hull) != CullingResult::Outside;
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return true;
    default:
        return ReportedOverlap(volume.GetType());
    }
}

bool Intersects(const BasicCullingVolume& a, const BasicCullingVolume& b)
{
    switch (b.GetType())
    {
    case CullingVolumeType::Sphere:
        return Intersects(b.Get<CullingSphere>(), a);
    case CullingVolumeType::Cone:
        return Intersects(b.Get<CullingCone>(), a);
    case CullingVolumeType::Cylinder:
        return Intersects(b.Get<CullingCylinder>(), a);
    case CullingVolumeType::Box:
        return Classify(b.Get<CullingBox>(), a) != CullingResult::Outside;
    case CullingVolumeType::Empty:
        return false;
    case CullingVolumeType::Infinite:
        return a.GetType() != CullingVolumeType::Empty;
    default:
        return ReportedOverlap(b.GetType());
    }
}
} // namespace kiv
