#include "kivCollide/CollisionMesh.h"

#include "kivSys/Assert.h"

#include <cmath>

namespace kiv
{
namespace
{
const CollisionMeshInstance* s_meshes[CollisionScene::kMaxMeshes];
uint32 s_numMeshes = 0;

inline void Sub3(const float* a, const float* b, float* out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void Cross3(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

bool SegmentTriangleTest(const float* start, const float* dir, const float* a, const float* b, const float* c,
                         float* t)
{
    // Moeller-Trumbore, both faces.
    float e1[3], e2[3], p[3], s[3], q[3];
    Sub3(b, a, e1);
    Sub3(c, a, e2);
    Cross3(dir, e2, p);
    const float det = Dot3(e1, p);
    if (std::fabs(det) < 1e-12f)
        return false;
    const float inv = 1.0f / det;
    Sub3(start, a, s);
    const float u = Dot3(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    Cross3(s, e1, q);
    const float v = Dot3(dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float hit = Dot3(e2, q) * inv;
    if (hit < 0.0f || hit > 1.0f)
        return false;
    if (t)
        *t = hit;
    return true;
}

uint32 CollisionMesh::QuerySegment(const float* start, const float* end, uint32 categoryMask, Hit* out,
                                   uint32 capacity) const
{
    if (!vertices || !faces)
        return 0;
    const float dir[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    uint32 count = 0;
    for (uint32 i = 0; i < numFaces; ++i)
    {
        const CollisionFace& f = faces[i];
        if (!((1u << (f.category & 7u)) & categoryMask))
            continue;
        if (f.vertex[0] >= numVertices || f.vertex[1] >= numVertices || f.vertex[2] >= numVertices)
            continue;
        float t;
        if (!SegmentTriangleTest(start, dir, vertices + 4 * f.vertex[0], vertices + 4 * f.vertex[1],
                                 vertices + 4 * f.vertex[2], &t))
            continue;
        if (count < capacity && out)
        {
            out[count].face = &f;
            out[count].t = t;
        }
        ++count;
    }
    return count;
}

bool CollisionScene::AddMesh(const CollisionMeshInstance* instance)
{
    if (!instance || Contains(instance))
        return false;
    KIV_ASSERT_MSG(s_numMeshes < kMaxMeshes, "collision scene full");
    if (s_numMeshes >= kMaxMeshes)
        return false;
    s_meshes[s_numMeshes++] = instance;
    return true;
}

void CollisionScene::RemoveMesh(const CollisionMeshInstance* instance)
{
    for (uint32 i = 0; i < s_numMeshes; ++i)
    {
        if (s_meshes[i] == instance)
        {
            s_meshes[i] = s_meshes[--s_numMeshes];
            return;
        }
    }
}

bool CollisionScene::Contains(const CollisionMeshInstance* instance)
{
    for (uint32 i = 0; i < s_numMeshes; ++i)
        if (s_meshes[i] == instance)
            return true;
    return false;
}

uint32 CollisionScene::GetNumMeshes()
{
    return s_numMeshes;
}

void CollisionScene::Clear()
{
    s_numMeshes = 0;
}
} // namespace kiv
