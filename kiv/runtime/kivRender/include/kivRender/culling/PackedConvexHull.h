#pragma once
// kiv::PackedConvexHull: a convex hull flattened into one contiguous block that
// jobs can read without following pointers (a light's shadow hull handed to its
// jobs). Layout, every part 16-byte aligned except the pairs:
//   header   four u32: vertex count, axis count, a word not used by the tests,
//            interval start
//   vertices vertex count x 16 bytes
//   axes     axis count x 16 bytes
//   pairs    axis count x (f32 minimum, f32 maximum): the extent of the vertices
//            along each axis, beginning 16 x (interval start + 1) bytes from the
//            start of the block
// The total size is a multiple of 16.

#include "kivMath/Vector3.h"
#include "kivRender/culling/CullingTypes.h"

namespace kiv
{
class BasicCullingVolume;
class CullingHull;
struct CullingBox;
struct CullingSphere;

struct alignas(16) PackedConvexHull
{
    uint32 m_numVertices;
    uint32 m_numAxes;
    uint32 m_unused;
    uint32 m_intervalStart; // pairs start at 16 x (m_intervalStart + 1) bytes

    const Vector3* GetVertices() const { return reinterpret_cast<const Vector3*>(this + 1); }
    const Vector3* GetAxes() const { return GetVertices() + m_numVertices; }
    const CullingInterval* GetIntervals() const
    {
        return reinterpret_cast<const CullingInterval*>(reinterpret_cast<const uint8*>(this) +
                                                        16u * (m_intervalStart + 1u));
    }

    // Bytes a hull of these counts packs into (a multiple of 16).
    static uint32 GetPackedSize(uint32 numVertices, uint32 numAxes);
    static uint32 GetPackedSize(const CullingHull& hull);
    // Writes the hull (its vertices, and its normals with their intervals as the
    // axes) into `block` (16-byte aligned). Null, nothing written, when the block
    // is smaller than GetPackedSize(hull).
    static PackedConvexHull* Pack(const CullingHull& hull, void* block, uint32 blockSize);
};
static_assert(sizeof(PackedConvexHull) == 16, "the packed header is one vector");

// H0: false when the sphere lies beyond the interval of some axis.
bool Intersects(const PackedConvexHull& hull, const CullingSphere& sphere);
// H5: an oriented box against the packed hull.
CullingResult Classify(const CullingBox& box, const PackedConvexHull& hull);
} // namespace kiv
