#pragma once
// kiv::CollisionMesh: a triangle mesh of static geometry as unit data carries
// it, and kiv::CollisionMeshInstance, one placement of a mesh (its position is
// moved when the world is relocated). This is the least the world's signal
// tests and terrain groups need until the collision system owns them: the
// layouts and the segment query. Faces carry a 16-bit signal index (0xFFFF
// for none) and a category byte.

#include "kivCollide/CollisionScene.h"
#include "kivSys/Types.h"

namespace kiv
{
struct CollisionFace
{
    uint16 vertex[3];
    uint16 signalIndex; // 0xFFFF: no signal
    uint8 category;
    uint8 reserved[3];
};
static_assert(sizeof(CollisionFace) == 12, "collision faces are 12 bytes");

struct CollisionMesh
{
    uint32 numVertices;
    uint32 numFaces;
    const float* vertices; // 4 floats per vertex (x, y, z, unused)
    const CollisionFace* faces;

    enum : uint16
    {
        kNoSignal = 0xFFFF,
    };
    struct Hit
    {
        const CollisionFace* face;
        float t; // segment parameter of the hit, 0..1
    };
    // Faces crossed by the segment from `start` to `end` (points relative to
    // the mesh) whose category is in `categoryMask`, in face order; at most
    // `capacity` are written, the count of all crossings is returned. Faces
    // naming vertices beyond the mesh are skipped.
    uint32 QuerySegment(const float* start, const float* end, uint32 categoryMask, Hit* out, uint32 capacity) const;
};
static_assert(sizeof(CollisionMesh) == 16, "collision mesh header");

struct CollisionMeshInstance
{
    float position[4];
    const CollisionMesh* mesh;
    uint32 reserved[3];
};
static_assert(sizeof(CollisionMeshInstance) == 32, "collision mesh instance");

// Segment against triangle (a, b, c): true with the parameter in [0, 1] when
// the segment start + t * dir crosses it (both sides count).
bool SegmentTriangleTest(const float* start, const float* dir, const float* a, const float* b, const float* c,
                         float* t);

} // namespace kiv
