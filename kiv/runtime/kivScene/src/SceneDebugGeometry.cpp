#include "kivScene/SceneDebugGeometry.h"

#include "kivRender/common/CommonRenderDevice.h"

namespace kiv
{
void SceneDebugGeometry::Reserve(uint32 triangleVertices, uint32 lineVertices)
{
    m_triangles.reserve(triangleVertices);
    m_lines.reserve(lineVertices);
}

void SceneDebugGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, uint32 colour)
{
    for (const Vector3* p : {&a, &b, &c})
        m_triangles.push_back(TriangleVertex{p->x, p->y, p->z, colour, 0.0f, 0.0f, {0, 0}});
}

void SceneDebugGeometry::AddLine(const Vector3& a, const Vector3& b, uint32 colour)
{
    m_lines.push_back(LineVertex{a.x, a.y, a.z, colour});
    m_lines.push_back(LineVertex{b.x, b.y, b.z, colour});
}

void SceneDebugGeometry::Clear()
{
    m_triangles.clear();
    m_lines.clear();
}

void SceneDebugGeometry::Draw(CommonRenderDevice* device, const Matrix& matrix) const
{
    if (!device)
        return;
    if (!m_triangles.empty())
        device->DrawPrimitive(matrix, nullptr, m_triangles.data(), m_triangles.size() / 3, 0x1002, 1.0f);
    if (!m_lines.empty())
        device->DrawLines(matrix, m_lines.data(), m_lines.size() / 2, 0x1002, 0.0f);
}
} // namespace kiv
