#pragma once
// kiv::CapturedModel: a triangle list copied out of the scene's geometry inside
// a projector's frustum, with texture coordinates that project a texture from
// the projector onto it (decals, projected light shapes). The scene sets the
// projector, the drawables and terrain under it feed their triangles, and the
// model is finished once; the effect that owns it draws it every frame.

#include "kivMath/Matrix.h"
#include "kivSys/Array.h"

namespace kiv
{
class CommonRenderDevice;

// Perspective projection looking down +Z with row vectors (clip w = view z):
// (0,0) 1 / (t aspect), (1,1) 1 / t, (2,2) far / (far - near), (2,3) 1,
// (3,2) near far / (near - far), t = tan(fovY / 2); depth runs 0..1.
void BuildPerspectiveMatrix(Matrix* out, float fovY, float aspect, float nearZ, float farZ);

class CapturedModel
{
public:
    // A captured vertex (32 bytes): position, colour (always 0xFFFFFFFF), the
    // projector's u and v (clip x / w, y / w), a second coordinate pair (0, 0).
    struct Vertex
    {
        float m_x, m_y, m_z;
        uint32 m_colour;
        float m_u, m_v;
        float m_u2, m_v2;
    };
    // One primitive group to capture: 16-bit indices, three a triangle;
    // positions are the first three floats of each vertex.
    struct CaptureInput
    {
        uint32 m_numTriangles;
        const uint16* m_indices;
        uint32 m_vertexStride;
        uint32 m_numVertices;      // at most 0xFFFF
        const void* m_vertices;
        const Matrix* m_root;      // null: the identity
    };

    explicit CapturedModel(CommonRenderDevice* device);
    ~CapturedModel();
    CapturedModel(const CapturedModel&) = delete;
    CapturedModel& operator=(const CapturedModel&) = delete;
    // Deletes the model at once (it owns no hardware resource).
    void Release();

    // The projector: `projector` places it (rigid), the other values shape its
    // frustum (aspect 1); `material` is drawn when no other is given.
    void SetProjector(const Matrix& projector, float fovY, float nearZ, float farZ, const void* material);
    // Transforms, clips to the projector's frustum and appends the group's triangles.
    void CaptureGroup(const CaptureInput& input);
    // Appends one corner: world position and its clip-space position.
    void AddVertex(const Vector3& position, const Vector3& clip);
    // The triangle count and the bounding sphere (centre of the vertices' box,
    // radius the box's whole diagonal).
    void Finish();

    // What the scene handed over besides triangles: the terrain under the projector.
    void AddTerrain(const void* terrain) { m_terrain.push_back(terrain); }
    uint32 GetNumTerrain() const { return m_terrain.size(); }
    // Drawables that were asked to capture themselves.
    void CountDrawable() { ++m_numDrawables; }
    uint32 GetNumDrawables() const { return m_numDrawables; }

    const Matrix& GetProjection() const { return m_projection; }
    const void* GetDefaultMaterial() const { return m_pDefaultMaterial; }
    uint32 GetNumTriangles() const { return m_numTriangles; }
    uint32 GetNumVertices() const { return m_vertices.size(); }
    const Vertex* GetVertices() const { return m_vertices.data(); }
    const Vector3& GetBoundCentre() const { return m_boundCentre; }
    float GetBoundRadius() const { return m_boundRadius; }

private:
    void ClipTriangle(const Vector3* world, const Vector3* clip, const uint32* outcodes);

    CommonRenderDevice* m_pDevice;
    Matrix m_projection;
    Array<Vertex> m_vertices;
    uint32 m_numTriangles;
    const void* m_pDefaultMaterial;
    Vector3 m_boundCentre;
    float m_boundRadius;
    Array<const void*> m_terrain;
    uint32 m_numDrawables;
};
} // namespace kiv
