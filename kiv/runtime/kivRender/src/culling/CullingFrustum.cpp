#include "kivRender/culling/CullingFrustum.h"

#include "culling/CullingMath.h"
#include "kivMath/Matrix.h"
#include "kivMath/VectorConstants.h"
#include "kivRender/culling/DefaultCullingAllocator.h"

#include <cmath>
#include <utility>

namespace kiv
{
using cullmath::Dot;

namespace
{
// Plane triples of a four-vertex frustum built looking down +Z, ring order
// (-x,-y), (+x,-y), (+x,+y), (-x,+y): near, far, then the sides between near
// vertices 3-0, 0-1, 1-2 and 2-3. Each winds so that its normal faces outwards.
const int kFrustumPlaneTriples[6][3] = {{0, 2, 1}, {6, 4, 5}, {0, 7, 3}, {1, 4, 0}, {2, 5, 1}, {3, 6, 2}};
} // namespace

CullingPlane MakeCullingPlane(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    Vector3 n = Cross3(p1 - p0, p2 - p0);
    n.SafeNormalize3();
    return CullingPlane(n.x, n.y, n.z, Dot(n, p0));
}

CullingFrustum::CullingFrustum(CullingAllocator* allocator)
    : m_eye(0.0f, 0.0f, 0.0f, 0.0f), m_allocator(allocator ? allocator : DefaultCullingAllocator::Get()),
      m_perspective(true)
{
}

void CullingFrustum::Release()
{
    m_planes.Release(CullingAllocContext{m_allocator, kCullingCategoryFrustumPlanes});
    m_vertices.Release(CullingAllocContext{m_allocator, kCullingCategoryFrustumVertices});
}

// Fresh arrays for a ring of `ringSize`: every plane slot (0, 0, -1, 0). When the
// allocator fails the frustum is left without planes, which every test reads as
// "may overlap".
void CullingFrustum::ResizeArrays(uint32 ringSize)
{
    m_planes.Clear();
    m_vertices.Clear();
    if (!m_planes.Resize(CullingAllocContext{m_allocator, kCullingCategoryFrustumPlanes}, ringSize + 2) ||
        !m_vertices.SetSize(CullingAllocContext{m_allocator, kCullingCategoryFrustumVertices}, 2 * ringSize))
    {
        m_planes.Clear();
        m_vertices.Clear();
    }
}

void CullingFrustum::SetPlaneThroughPoints(uint32 plane, const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    m_planes[plane] = MakeCullingPlane(p0, p1, p2);
}

void CullingFrustum::SetCanonicalPlanes()
{
    if (m_vertices.size() != 8 || m_planes.size() != 6)
        return;
    for (uint32 i = 0; i < 6; ++i)
    {
        const int* t = kFrustumPlaneTriples[i];
        SetPlaneThroughPoints(i, m_vertices[t[0]], m_vertices[t[1]], m_vertices[t[2]]);
    }
}

void CullingFrustum::BuildPerspective(float fovY, float aspect, float nearZ, float farZ)
{
    ResizeArrays(4);
    m_perspective = true;
    m_eye = VecConst::kZero;
    if (m_vertices.size() != 8)
        return;
    const float t = std::tan(fovY * 0.5f);
    const float hn = nearZ * t;
    const float wn = hn * aspect;
    const float hf = farZ * t;
    const float wf = hf * aspect;
    m_vertices[0] = Vector3(-wn, -hn, nearZ, 0.0f);
    m_vertices[1] = Vector3(wn, -hn, nearZ, 0.0f);
    m_vertices[2] = Vector3(wn, hn, nearZ, 0.0f);
    m_vertices[3] = Vector3(-wn, hn, nearZ, 0.0f);
    m_vertices[4] = Vector3(-wf, -hf, farZ, 0.0f);
    m_vertices[5] = Vector3(wf, -hf, farZ, 0.0f);
    m_vertices[6] = Vector3(wf, hf, farZ, 0.0f);
    m_vertices[7] = Vector3(-wf, hf, farZ, 0.0f);
    SetCanonicalPlanes();
}

void CullingFrustum::BuildOrthographic(float width, float height, float nearZ, float farZ)
{
    ResizeArrays(4);
    m_perspective = false;
    m_eye = VecConst::kAxisZ;
    if (m_vertices.size() != 8)
        return;
    const float w = width * 0.5f;
    const float h = height * 0.5f;
    for (uint32 ring = 0; ring < 2; ++ring)
    {
        const float z = ring ? farZ : nearZ;
        m_vertices[4 * ring + 0] = Vector3(-w, -h, z, 0.0f);
        m_vertices[4 * ring + 1] = Vector3(w, -h, z, 0.0f);
        m_vertices[4 * ring + 2] = Vector3(w, h, z, 0.0f);
        m_vertices[4 * ring + 3] = Vector3(-w, h, z, 0.0f);
    }
    SetCanonicalPlanes();
}

void CullingFrustum::BuildFromCamera(float nearZ, float farZ, float fovY, float aspect, float orthoWidth,
                                     float orthoHeight, const Matrix& world)
{
    if (fovY == 0.0f)
        BuildOrthographic(orthoWidth, orthoHeight, nearZ, farZ);
    else
        BuildPerspective(fovY, aspect, nearZ, farZ);
    Transform(world);
}

// The clip-space corners (x, y, z, w) are taken back through the inverse
// projection as they come out: with a projection whose w is the view depth, x, y
// and z of the result are the view-space corner whatever the clip z, so no
// division by w is needed (the far corners' w is not 1 and is ignored).
void CullingFrustum::BuildFromProjection(float nearZ, float farZ, float left, float bottom, float right, float top,
                                         const Matrix& projection, const Matrix& world)
{
    ResizeArrays(4);
    m_perspective = true;
    m_eye = VecConst::kZero;
    if (m_vertices.size() != 8)
        return;
    Matrix inverse;
    MatrixInverse(inverse, projection);
    for (uint32 ring = 0; ring < 2; ++ring)
    {
        const float d = ring ? farZ : nearZ;
        const float z = ring ? farZ - nearZ : 0.0f;
        const Vector3 clip[4] = {Vector3(left * d, bottom * d, z, d), Vector3(right * d, bottom * d, z, d),
                                 Vector3(right * d, top * d, z, d), Vector3(left * d, top * d, z, d)};
        for (uint32 i = 0; i < 4; ++i)
            m_vertices[4 * ring + i] = inverse.Transform4(clip[i]);
    }
    SetCanonicalPlanes();
    Transform(world);
}

// The same vertex and plane pattern as the camera frusta, so the planes face
// outwards and the far plane (+Z) becomes the view direction.
void CullingFrustum::BuildBox(const Vector3& minimum, const Vector3& maximum)
{
    ResizeArrays(4);
    if (m_vertices.size() != 8)
        return;
    const Vector3& a = minimum;
    const Vector3& b = maximum;
    for (uint32 ring = 0; ring < 2; ++ring)
    {
        const float z = ring ? b.z : a.z;
        m_vertices[4 * ring + 0] = Vector3(a.x, a.y, z, 0.0f);
        m_vertices[4 * ring + 1] = Vector3(b.x, a.y, z, 0.0f);
        m_vertices[4 * ring + 2] = Vector3(b.x, b.y, z, 0.0f);
        m_vertices[4 * ring + 3] = Vector3(a.x, b.y, z, 0.0f);
    }
    SetCanonicalPlanes();
    if (std::fabs(m_planes[2].z) < cullmath::kEpsilon)
    {
        m_perspective = false;
        m_eye = m_planes[1];
    }
    else
    {
        m_perspective = true;
        m_eye = VecConst::kZero;
    }
}

void CullingFrustum::Transform(const Matrix& matrix)
{
    for (Vector3& v : m_vertices)
        v = matrix.TransformPoint(v);
    const Vector3& translation = matrix.GetTranslation();
    for (CullingPlane& plane : m_planes)
    {
        const Vector3 n = matrix.TransformVector(plane);
        plane = CullingPlane(n.x, n.y, n.z, plane.w + Dot(n, translation));
    }
    if (matrix.Determinant3x3() > 0.0f)
    {
        // Reverse both rings in step; side plane 2 (between the last and the
        // first vertex) stays, the others swap so each still lies between its
        // ring positions.
        const uint32 n = GetRingSize();
        for (uint32 i = 0; i < n / 2; ++i)
        {
            std::swap(m_vertices[i], m_vertices[n - 1 - i]);
            std::swap(m_vertices[n + i], m_vertices[2 * n - 1 - i]);
        }
        const uint32 planeCount = m_planes.size();
        for (uint32 i = 0; planeCount >= 3 && i < (planeCount - 3) / 2; ++i)
            std::swap(m_planes[3 + i], m_planes[planeCount - 1 - i]);
    }
    m_eye = m_perspective ? matrix.TransformPoint(m_eye) : matrix.TransformVector(m_eye);
}

// The eye point moves with the frustum (a parallel frustum's direction does not
// change), so that later clipping against polygons starts from the right place.
void CullingFrustum::Translate(const Vector3& offset)
{
    const Vector3 d = cullmath::Xyz(offset);
    for (Vector3& v : m_vertices)
        v += d;
    for (CullingPlane& plane : m_planes)
        plane.w += Dot(plane, d);
    if (m_perspective)
        m_eye += d;
}

bool Overlaps(const CullingFrustum& a, const CullingFrustum& b)
{
    const CullingFrustum* frusta[2] = {&a, &b};
    for (const CullingFrustum* owner : frusta)
    {
        for (const CullingPlane& n : owner->GetPlanes())
        {
            float lo[2] = {3.4028235e38f, 3.4028235e38f};
            float hi[2] = {-3.4028235e38f, -3.4028235e38f};
            for (int f = 0; f < 2; ++f)
            {
                for (const Vector3& v : frusta[f]->GetVertices())
                {
                    const float d = Dot(n, v);
                    lo[f] = std::fmin(lo[f], d);
                    hi[f] = std::fmax(hi[f], d);
                }
            }
            if (hi[0] < lo[1] || hi[1] < lo[0])
                return false;
        }
    }
    return true;
}
} // namespace kiv
