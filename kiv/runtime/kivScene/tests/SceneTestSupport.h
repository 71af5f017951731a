#pragma once
// Shared pieces of the scene tests: a drawable with a fixed box, a scene with a
// render device, and blocks written by the cell-group writer.

#include "contentwriter/CellGroupWriter.h"
#include "contentwriter/SceneLevels.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Assertion reports exist only in the development build.
#if KIV_DEVELOPMENT
#define EXPECT_SCENE_ASSERT(recorder, text) EXPECT_TRUE((recorder).Contains(text))
#else
#define EXPECT_SCENE_ASSERT(recorder, text) (void)(recorder)
#endif

namespace kiv
{
namespace test
{
class BoxDrawable : public IDrawable
{
public:
    BoxDrawable(const Vector3& half = Vector3(0.5f, 0.5f, 0.5f, 0)) : m_half(half) {}
    bool GetBoundingBox(Vector3* centre, Vector3* halfExtents) const override
    {
        *centre = Vector3(0, 0, 0, 1);
        *halfExtents = m_half;
        return true;
    }
    void Draw(const Matrix&, const DrawParams&) override { ++m_draws; }

    Vector3 m_half;
    uint32 m_draws = 0;
};

// A block in engine-friendly memory (16-byte aligned), kept alive by the test.
class CellBlock
{
public:
    explicit CellBlock(const content::Bytes& bytes) : m_size(uint32(bytes.size()))
    {
        m_storage.resize((bytes.size() + 15) / 16 + 1);
        if (!bytes.empty())
            memcpy(Data(), bytes.data(), bytes.size());
    }
    void* Data() { return m_storage.data(); }
    uint8* Bytes() { return reinterpret_cast<uint8*>(m_storage.data()); }
    uint32 Size() const { return m_size; }

private:
    struct alignas(16) Chunk
    {
        uint8 b[16];
    };
    std::vector<Chunk> m_storage;
    uint32 m_size;
};

inline Matrix Translation(float x, float y, float z)
{
    Matrix m;
    m.SetIdentity();
    m.SetRow(3, Vector3(x, y, z, 1.0f));
    return m;
}

// A camera at `eye` looking along +x or -x (up is +z).
inline CameraViewParams MakeView(const Vector3& eye, float dirX, float fovRadians = 1.2f)
{
    CameraViewParams v;
    v.m_near = 0.1f;
    v.m_far = 1000.0f;
    v.m_fieldOfView = fovRadians;
    v.m_aspect = 1.0f;
    v.m_camera.SetRow(0, Vector3(0, -dirX, 0, 0));
    v.m_camera.SetRow(1, Vector3(0, 0, 1, 0));
    v.m_camera.SetRow(2, Vector3(dirX, 0, 0, 0));
    v.m_camera.SetRow(3, Vector3(eye.x, eye.y, eye.z, 1.0f));
    return v;
}

// Terrain for a corridor level (cells 20 long along +x, 10 wide): a quad tree
// under cell 0 as its terrain group, one under cells 1 and 2 shared through an
// IMF reference, one as exterior terrain, and a two-triangle mesh in cell 1.
inline void AddTestTerrain(content::CellGroupDesc& g)
{
    using content::CellVec4;
    content::TerrainObjectDesc floor0;
    floor0.name = "floor0";
    floor0.translation = CellVec4{10, 0, -4, 0};
    floor0.nodes = content::MakeTerrainQuadTree(CellVec4{0, 0, 0, 0}, CellVec4{10, 5, 0.5f, 0}, 3);
    floor0.flags = 1;
    content::TerrainObjectDesc floor12 = floor0;
    floor12.name = "floor12";
    floor12.translation = CellVec4{0, 0, -4, 0};
    floor12.nodes = content::MakeTerrainQuadTree(CellVec4{0, 0, 0, 0}, CellVec4{20, 5, 0.5f, 0}, 4);
    content::TerrainObjectDesc outside = floor0;
    outside.name = "outside";
    outside.translation = CellVec4{-100, 0, 0, 0};
    g.terrainObjects = {floor0, floor12, outside};
    g.cells[0].terrainGroups.push_back(content::TerrainRecordDesc{0, 0, 0, 0});
    content::ImfDesc imf;
    imf.sharedTerrain.push_back(content::TerrainRecordDesc{1, 0, 0, 0});
    g.imfs.push_back(imf);
    content::ImfReferenceDesc ref;
    ref.name = "imf12";
    ref.imf = 0;
    ref.translation = CellVec4{40, 0, 0, 0};
    g.imfReferences.push_back(ref);
    g.exteriorTerrain.push_back(content::TerrainRecordDesc{2, 0, 0, 0});
    content::CellMeshDesc& mesh = g.cells[1].mesh;
    mesh.vertices = {CellVec4{22, -4, -4, 1}, CellVec4{38, -4, -4, 1}, CellVec4{38, 4, -4, 1}, CellVec4{22, 4, -4, 1}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
}

inline std::vector<std::string> Names(const Array<SceneEntity*>& list)
{
    std::vector<std::string> out;
    for (SceneEntity* e : list)
        out.push_back(e->GetName());
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> Names(const Array<SceneLight*>& list)
{
    std::vector<std::string> out;
    for (SceneLight* e : list)
        out.push_back(e->GetName());
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> Names(const Array<SceneCell*>& list)
{
    std::vector<std::string> out;
    for (SceneCell* c : list)
        out.push_back(c->GetName());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace test
} // namespace kiv
