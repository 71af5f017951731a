#include "kivRender/common/CapturedModel.h"

#include "kivSys/Alloc.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
// Outcode of a clip-space point: 0x01 x < 0, 0x02 y < 0, 0x04 z < 0,
// 0x08 x > w, 0x10 y > w, 0x20 z > w.
uint32 CaptureOutcode(const Vector3& c)
{
    return (c.x < 0.0f ? 0x01u : 0u) | (c.y < 0.0f ? 0x02u : 0u) | (c.z < 0.0f ? 0x04u : 0u) |
           (c.x > c.w ? 0x08u : 0u) | (c.y > c.w ? 0x10u : 0u) | (c.z > c.w ? 0x20u : 0u);
}

// Signed distance of a clip point from clip plane p (0..2: coordinate >= 0,
// 3..5: coordinate <= w); inside when >= 0.
float CaptureClipDistance(const Vector3& c, uint32 p)
{
    const float v = p % 3 == 0 ? c.x : (p % 3 == 1 ? c.y : c.z);
    return p < 3 ? v : c.w - v;
}
} // namespace

void BuildPerspectiveMatrix(Matrix* out, float fovY, float aspect, float nearZ, float farZ)
{
    const float t = std::tan(0.5f * fovY);
    out->SetRow(0, Vector3(1.0f / (t * aspect), 0, 0, 0));
    out->SetRow(1, Vector3(0, 1.0f / t, 0, 0));
    out->SetRow(2, Vector3(0, 0, farZ / (farZ - nearZ), 1.0f));
    out->SetRow(3, Vector3(0, 0, nearZ * farZ / (nearZ - farZ), 0));
}

CapturedModel::CapturedModel(CommonRenderDevice* device)
    : m_pDevice(device), m_numTriangles(0), m_pDefaultMaterial(nullptr), m_boundCentre(0, 0, 0, 0),
      m_boundRadius(0.0f), m_numDrawables(0)
{
}

CapturedModel::~CapturedModel() {}

void CapturedModel::Release()
{
    KIV_DELETE(this);
}

void CapturedModel::SetProjector(const Matrix& projector, float fovY, float nearZ, float farZ, const void* material)
{
    Matrix inverse, perspective, bias, tmp;
    projector.InvertOrthonormal(inverse);
    BuildPerspectiveMatrix(&perspective, fovY, 1.0f, nearZ, farZ);
    // Maps the frustum to [0, w] in x and y.
    bias.SetRow(0, Vector3(0.5f, 0, 0, 0));
    bias.SetRow(1, Vector3(0, 0.5f, 0, 0));
    bias.SetRow(2, Vector3(0, 0, 1, 0));
    bias.SetRow(3, Vector3(0.5f, 0.5f, 0, 1));
    MatrixMultiply(tmp, perspective, inverse);
    MatrixMultiply(m_projection, bias, tmp);
    m_pDefaultMaterial = material;
}

void CapturedModel::AddVertex(const Vector3& position, const Vector3& clip)
{
    Vertex v;
    v.m_x = position.x;
    v.m_y = position.y;
    v.m_z = position.z;
    v.m_colour = 0xFFFFFFFFu;
    v.m_u = clip.w != 0.0f ? clip.x / clip.w : 0.0f;
    v.m_v = clip.w != 0.0f ? clip.y / clip.w : 0.0f;
    v.m_u2 = v.m_v2 = 0.0f;
    m_vertices.push_back(v);
}

void CapturedModel::CaptureGroup(const CaptureInput& input)
{
    uint32 numVertices = input.m_numVertices;
    KIV_ASSERT_MSG(numVertices <= 0xFFFF, "mesh.numVertices <= 0xffff");
    if (numVertices > 0xFFFF)
        numVertices = 0xFFFF;
    if (!input.m_indices || !input.m_vertices || input.m_vertexStride < 12)
        return;
    // 128 transformed vertices, keyed by index mod 128 and tagged with the index.
    struct CacheEntry
    {
        uint32 m_tag;
        Vector3 m_world;
        Vector3 m_clip;
        uint32 m_outcode;
    };
    CacheEntry cache[128];
    for (CacheEntry& e : cache)
        e.m_tag = 0xFFFF;
    const uint8* base = static_cast<const uint8*>(input.m_vertices);
    for (uint32 t = 0; t < input.m_numTriangles; ++t)
    {
        const uint16* tri = input.m_indices + 3 * t;
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            continue;
        Vector3 world[3], clip[3];
        uint32 codes[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k)
        {
            const uint32 index = tri[k];
            if (index >= numVertices)
            {
                valid = false;
                break;
            }
            CacheEntry& e = cache[index & 127];
            if (e.m_tag != index)
            {
                float p[3];
                memcpy(p, base + index * input.m_vertexStride, sizeof(p));
                Vector3 w(p[0], p[1], p[2], 1.0f);
                if (input.m_root)
                    w = input.m_root->TransformPoint(w);
                w.w = 1.0f;
                e.m_world = w;
                e.m_clip = m_projection.Transform4(w);
                e.m_outcode = CaptureOutcode(e.m_clip);
                e.m_tag = index;
            }
            world[k] = e.m_world;
            clip[k] = e.m_clip;
            codes[k] = e.m_outcode;
        }
        if (valid)
            ClipTriangle(world, clip, codes);
    }
}

void CapturedModel::ClipTriangle(const Vector3* world, const Vector3* clip, const uint32* outcodes)
{
    if (outcodes[0] & outcodes[1] & outcodes[2])
        return;
    if (!(outcodes[0] | outcodes[1] | outcodes[2]))
    {
        for (int k = 0; k < 3; ++k)
            AddVertex(world[k], clip[k]);
        return;
    }
    // Two alternating buffers of up to nine corners, clipped plane by plane.
    Vector3 bufWorld[2][9], bufClip[2][9];
    uint32 count = 3, cur = 0;
    for (int k = 0; k < 3; ++k)
    {
        bufWorld[0][k] = world[k];
        bufClip[0][k] = clip[k];
    }
    uint32 violated = outcodes[0] | outcodes[1] | outcodes[2];
    const uint32 kPlaneBits[6] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
    for (uint32 p = 0; p < 6 && count >= 3; ++p)
    {
        if (!(violated & kPlaneBits[p]))
            continue;
        const uint32 next = cur ^ 1;
        uint32 n = 0;
        for (uint32 i = 0; i < count && n < 9; ++i)
        {
            const uint32 j = (i + 1) % count;
            const float di = CaptureClipDistance(bufClip[cur][i], p), dj = CaptureClipDistance(bufClip[cur][j], p);
            if (di >= 0.0f)
            {
                bufWorld[next][n] = bufWorld[cur][i];
                bufClip[next][n++] = bufClip[cur][i];
            }
            if ((di >= 0.0f) != (dj >= 0.0f) && n < 9)
            {
                const float t = di / (di - dj);
                KIV_ASSERT_MSG(t >= 0.0f && t <= 1.0f, "linDist >= 0.f && linDist <= 1.f");
                bufWorld[next][n] = bufWorld[cur][i] + (bufWorld[cur][j] - bufWorld[cur][i]) * t;
                bufClip[next][n++] = bufClip[cur][i] + (bufClip[cur][j] - bufClip[cur][i]) * t;
            }
        }
        count = n;
        cur = next;
        violated = 0;
        for (uint32 i = 0; i < count; ++i)
            violated |= CaptureOutcode(bufClip[cur][i]);
    }
    if (count < 3)
        return;
    for (uint32 k = 2; k < count; ++k)
    {
        AddVertex(bufWorld[cur][0], bufClip[cur][0]);
        AddVertex(bufWorld[cur][k - 1], bufClip[cur][k - 1]);
        AddVertex(bufWorld[cur][k], bufClip[cur][k]);
    }
}

void CapturedModel::Finish()
{
    if (m_vertices.size() < 3)
        return;
    KIV_ASSERT_MSG((m_vertices.size() % 3) == 0, "(m_vertexArray.size() % 3) == 0");
    m_numTriangles = m_vertices.size() / 3;
    Vector3 lo(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0), hi = lo * -1.0f;
    for (const Vertex& v : m_vertices)
    {
        const Vector3 p(v.m_x, v.m_y, v.m_z, 0);
        lo = MinPerElem(lo, p);
        hi = MaxPerElem(hi, p);
    }
    m_boundCentre = (lo + hi) * 0.5f;
    m_boundCentre.w = 0.0f;
    m_boundRadius = (hi - lo).Length3();
}
} // namespace kiv
