#pragma once
// Debug geometry the scene's displays build themselves (occlusion volumes,
// cell meshes): triangles and lines in the formats of the render device's
// immediate draws, drawn at once with a matrix.

#include "kivMath/Matrix.h"
#include "kivSys/Array.h"

namespace kiv
{
class CommonRenderDevice;

class SceneDebugGeometry
{
public:
    struct TriangleVertex  // 32 bytes
    {
        float m_x, m_y, m_z;
        uint32 m_colour;
        float m_u, m_v;
        uint32 m_unused[2];
    };
    struct LineVertex  // 16 bytes
    {
        float m_x, m_y, m_z;
        uint32 m_colour;
    };

    void Reserve(uint32 triangleVertices, uint32 lineVertices);
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c, uint32 colour);
    void AddLine(const Vector3& a, const Vector3& b, uint32 colour);
    void Clear();
    // The triangles (blended, flags 0x1002, depth bias 1.0), then the lines (0x1002, 0.0).
    void Draw(CommonRenderDevice* device, const Matrix& matrix) const;
    uint32 GetNumTriangleVertices() const { return m_triangles.size(); }
    uint32 GetNumLineVertices() const { return m_lines.size(); }
    const TriangleVertex& GetTriangleVertex(uint32 i) const { return m_triangles[i]; }

private:
    Array<TriangleVertex> m_triangles;
    Array<LineVertex> m_lines;
};
static_assert(sizeof(SceneDebugGeometry::TriangleVertex) == 32 && sizeof(SceneDebugGeometry::LineVertex) == 16,
              "the device's immediate vertex formats");
} // namespace kiv
