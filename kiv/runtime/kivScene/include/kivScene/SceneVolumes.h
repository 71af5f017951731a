#pragma once
// The culling-volume operations the scene's placement and visibility code asks
// for, over the renderer's culling volumes, with the scene's handling of the
// kinds that reach nothing or everything.

#include "kivRender/culling/BasicCullingVolume.h"

namespace kiv
{
BasicCullingVolume MakeSphereVolume(const Vector3& centre, float radius);
// An axis-aligned box (centre, half extents) as an oriented box volume.
BasicCullingVolume MakeAabbVolume(const Vector3& centre, const Vector3& halfExtents);
BasicCullingVolume MakeInfiniteVolume();

// Interval of dot(n, p) over the volume (n a unit normal). Empty gives an
// inverted interval (nothing reaches either side), Infinite the float range.
void VolumeInterval(const BasicCullingVolume& volume, const Vector3& n, float* lo, float* hi);
// A point inside the volume's shape (its centre or origin); 0 for the kinds without one.
Vector3 VolumeCentre(const BasicCullingVolume& volume);
// Whether the volume may meet the axis-aligned box.
bool VolumeMeetsAabb(const BasicCullingVolume& volume, const Vector3& centre, const Vector3& halfExtents);
// Whether the two volumes may meet.
bool VolumesMeet(const BasicCullingVolume& a, const BasicCullingVolume& b);
// Whether any part of the volume lies behind every plane (outward planes of a convex region).
bool VolumeInPlanes(const BasicCullingVolume& volume, const Vector3* planes, uint32 numPlanes);

// Signed distance of a point from a plane (normal in x, y, z, distance in w):
// positive in front.
inline float PlaneDistance(const Vector3& plane, const Vector3& p)
{
    return plane.x * p.x + plane.y * p.y + plane.z * p.z - plane.w;
}
} // namespace kiv
