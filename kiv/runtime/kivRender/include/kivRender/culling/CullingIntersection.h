#pragma once
// The two questions culling asks: can a shape and a culling volume overlap, and,
// for boxes, is the box outside the volume, partly in it or wholly in it.
//
// Every boolean overlap test is conservative in one direction: it may answer
// "overlap" for shapes that are apart (approximations, unsupported pairs), but it
// answers "apart" only when a separating plane was found. Classification answers
// Inside only when containment was proven. All tests are pure functions: they
// allocate nothing and may run on any number of threads at once.
//
// The entry points taking a BasicCullingVolume switch on its kind; the pairs
// they do not support report "Unsupported intersection combination", kinds
// outside the enumeration report "Unknown volume type", and both answer the
// conservative value named below. Comparisons are strict as written.

#include "kivRender/culling/BasicCullingVolume.h"
#include "kivRender/culling/CullingShapes.h"
#include "kivRender/culling/CullingTypes.h"

namespace kiv
{
class CullingFrustum;
struct PackedConvexHull;

// ---- Single planes (n, d): in front means dot(n, x) - d > 0.
bool IsInFront(const CullingPlane& plane, const Vector3& point);
// dot(n, c) > d + r.
bool IsInFront(const CullingPlane& plane, const CullingSphere& sphere);

// ---- Whole shape in front of a plane.
bool IsEntirelyInFront(const CullingPlane& plane, const CullingSphere& sphere);
// Both caps in front: dot(n, origin) > d + near radius and the far cap's centre
// more than the far radius in front.
bool IsEntirelyInFront(const CullingPlane& plane, const CullingCone& cone);
bool IsEntirelyInFront(const CullingPlane& plane, const CullingCylinder& cylinder);
bool IsEntirelyInFront(const CullingPlane& plane, const CullingBox& box);
// Sphere, Cone, Cylinder, Box as above; Empty false; Infinite true; any other
// kind true (reported).
bool IsEntirelyInFront(const CullingPlane& plane, const BasicCullingVolume& volume);

// ---- Spheres.
bool Intersects(const CullingSphere& sphere, const CullingSphere& other);
bool Intersects(const CullingSphere& sphere, const CullingCone& cone);
bool Intersects(const CullingSphere& sphere, const CullingCylinder& cylinder); // the enclosing capsule
bool Intersects(const CullingSphere& sphere, const CullingBox& box);
// Sphere, Cone, Cylinder, Box; Empty false; Infinite true; others true (reported).
bool Intersects(const CullingSphere& sphere, const BasicCullingVolume& volume);

// ---- Points.
bool ContainsPoint(const CullingSphere& sphere, const Vector3& point);    // |c - p|^2 <= r^2
bool ContainsPoint(const CullingCone& cone, const Vector3& point);        // flat caps
bool ContainsPoint(const CullingCylinder& cylinder, const Vector3& point); // the enclosing capsule
bool ContainsPoint(const CullingBox& box, const Vector3& point);          // strictly inside
// Sphere, Cone, Cylinder, Box; Empty false; Infinite true; others true (reported).
bool ContainsPoint(const BasicCullingVolume& volume, const Vector3& point);

// ---- Oriented boxes.
bool Intersects(const CullingBox& box, const CullingCone& cone);
bool Intersects(const CullingBox& box, const CullingCylinder& cylinder);
// The box replaced by its bounding sphere, tested against `volumeBox`.
bool Intersects(const CullingBox& box, const CullingBox& volumeBox);
CullingResult Classify(const CullingBox& box, const CullingCone& cone);
CullingResult Classify(const CullingBox& box, const CullingPreparedCone& cone);
// Sphere, Cylinder and Box give Outside or Intersecting; Cone and PreparedCone
// all three; Empty Outside; Infinite Inside; others Intersecting (reported).
CullingResult Classify(const CullingBox& box, const BasicCullingVolume& volume);

// ---- Axis-aligned boxes.
CullingResult Classify(const CullingAabb& aabb, const CullingSphere& sphere);
CullingResult Classify(const CullingAabb& aabb, const CullingCone& cone);
CullingResult Classify(const CullingAabb& aabb, const CullingPreparedCone& cone);
CullingResult Classify(const CullingAabb& aabb, const CullingCylinder& cylinder);
CullingResult Classify(const CullingAabb& aabb, const CullingPreparedCylinder& cylinder);
// Sphere, Cone, PreparedCone, Cylinder, PreparedCylinder; Empty Outside;
// Infinite Inside; others (Box included) Intersecting (reported).
CullingResult Classify(const CullingAabb& aabb, const BasicCullingVolume& volume);

// ---- Cones and cylinders against a volume: Sphere and Box only; Empty false;
// Infinite true; others true (reported).
bool Intersects(const CullingCone& cone, const BasicCullingVolume& volume);
bool Intersects(const CullingCylinder& cylinder, const BasicCullingVolume& volume);

// ---- Frusta (all planes, facing outwards).
bool Intersects(const CullingFrustum& frustum, const CullingSphere& sphere);
// The cone as a swept sphere whose radius runs from the near to the far radius.
bool Intersects(const CullingFrustum& frustum, const CullingCone& cone);
// The cylinder as a swept sphere (its capsule); asserts "planes.size() >= 3".
bool Intersects(const CullingFrustum& frustum, const CullingCylinder& cylinder);
bool Intersects(const CullingFrustum& frustum, const CullingBox& box);
// Sphere, Cone, Cylinder, Box; Empty false; Infinite true; others true (reported).
bool Intersects(const CullingFrustum& frustum, const BasicCullingVolume& volume);

// ---- Packed hulls: Sphere and Box (classified, != Outside); Empty false;
// Infinite true; others true (reported).
bool Intersects(const PackedConvexHull& hull, const BasicCullingVolume& volume);

// ---- Two volumes: switches on the second. Sphere, Cone, Cylinder: the first
// volume against that shape; Box: Classify(box, first) != Outside; Empty false;
// Infinite true unless the first is Empty; others true (reported).
bool Intersects(const BasicCullingVolume& a, const BasicCullingVolume& b);
} // namespace kiv
