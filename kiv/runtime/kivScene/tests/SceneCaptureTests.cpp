#include "SceneTestSupport.h"

#include "kivRender/common/CapturedModel.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
// A projector at the origin looking along +z: fov 90 degrees, depth 1..100.
Matrix Projector()
{
    Matrix m;
    m.SetIdentity();
    return m;
}

CapturedModel::CaptureInput Triangle(const float* positions, const uint16* indices, uint32 numTriangles = 1)
{
    CapturedModel::CaptureInput in;
    in.m_numTriangles = numTriangles;
    in.m_indices = indices;
    in.m_vertexStride = 12;
    in.m_numVertices = 4;
    in.m_vertices = positions;
    in.m_root = nullptr;
    return in;
}

TEST(CapturedModel, TrianglesAreClippedToTheProjector)
{
    const uint16 tri[3] = {0, 1, 2};
    struct Case
    {
        const char* name;
        float positions[12];
        uint32 vertices;  // appended
    } kCases[] = {
        {"inside", {-1, -1, 10, 1, -1, 10, 0, 1, 10, 0, 0, 0}, 3},
        {"crossing one side", {-20, -1, 10, 1, -1, 10, 0, 1, 10, 0, 0, 0}, 6},
        {"behind the near plane", {-1, -1, 0.5f, 1, -1, 0.5f, 0, 1, 0.5f, 0, 0, 0}, 0},
        {"beyond the far plane", {-1, -1, 200, 1, -1, 200, 0, 1, 200, 0, 0, 0}, 0},
    };
    CommonRenderDevice device;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        CapturedModel* model = device.CreateCapturedModel();
        model->SetProjector(Projector(), 1.5707964f, 1.0f, 100.0f, nullptr);
        model->CaptureGroup(Triangle(c.positions, tri));
        ASSERT_EQ(c.vertices, model->GetNumVertices());
        for (uint32 v = 0; v < model->GetNumVertices(); ++v)
        {
            EXPECT_GE(model->GetVertices()[v].m_u, -1e-4f);
            EXPECT_LE(model->GetVertices()[v].m_u, 1.0f + 1e-4f);
            EXPECT_GE(model->GetVertices()[v].m_v, -1e-4f);
            EXPECT_LE(model->GetVertices()[v].m_v, 1.0f + 1e-4f);
            EXPECT_EQ(0xFFFFFFFFu, model->GetVertices()[v].m_colour);
        }
        model->Finish();
        EXPECT_EQ(c.vertices / 3, model->GetNumTriangles());
        model->Release();
    }
    // A degenerate triangle adds nothing; the centre of the projection maps to (0.5, 0.5).
    CapturedModel* model = device.CreateCapturedModel();
    model->SetProjector(Projector(), 1.5707964f, 1.0f, 100.0f, nullptr);
    const float positions[12] = {0, 0, 10, 1, 0, 10, 0, 1, 10, 0, 0, 0};
    const uint16 degenerate[3] = {0, 0, 1};
    model->CaptureGroup(Triangle(positions, degenerate));
    EXPECT_EQ(0u, model->GetNumVertices());
    model->CaptureGroup(Triangle(positions, tri));
    ASSERT_EQ(3u, model->GetNumVertices());
    EXPECT_FLOAT_EQ(0.5f, model->GetVertices()[0].m_u);
    EXPECT_FLOAT_EQ(0.5f, model->GetVertices()[0].m_v);
    model->Release();
}

#if KIV_DEVELOPMENT
TEST(CapturedModel, FinishingAPartialTriangleIsReported)
{
    test::ScopedAssertRecorder asserts;
    CommonRenderDevice device;
    CapturedModel* model = device.CreateCapturedModel();
    for (int i = 0; i < 5; ++i)
        model->AddVertex(Vector3(float(i), 0, 0, 1), Vector3(0, 0, 0, 1));
    model->Finish();
    EXPECT_TRUE(asserts.Contains("(m_vertexArray.size() % 3) == 0"));
    EXPECT_EQ(1u, model->GetNumTriangles());
    model->Release();
}
#endif

// A unit quad in the drawable's space that captures itself.
class QuadDrawable : public test::BoxDrawable
{
public:
    void Capture(CapturedModel& model, const Matrix& transform) override
    {
        static const float kQuad[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        static const uint16 kIndices[6] = {0, 1, 2, 0, 2, 3};
        CapturedModel::CaptureInput in;
        in.m_numTriangles = 2;
        in.m_indices = kIndices;
        in.m_vertexStride = 12;
        in.m_numVertices = 4;
        in.m_vertices = kQuad;
        in.m_root = &transform;
        model.CaptureGroup(in);
        ++m_captures;
    }
    uint32 m_captures = 0;
};

TEST(Scene, CaptureModelTakesWhatLiesUnderTheProjector)
{
    content::CorridorLevelDesc d;
    d.numCells = 3;
    content::CellGroupDesc g = content::MakeCorridorLevel(d);
    test::AddTestTerrain(g);
    test::CellBlock block(content::WriteCellGroup(g));
    CommonRenderDevice device;
    Scene scene(&device);
    ASSERT_NE(nullptr, scene.AddCellGroup(block.Data(), block.Size()));
    QuadDrawable under, aside;
    SceneEntity* a = scene.CreateEntity();
    a->SetDrawable(&under);
    a->SetTransform(test::Translation(10, 0, -3));
    SceneEntity* b = scene.CreateEntity();
    b->SetDrawable(&aside);
    b->SetTransform(test::Translation(50, 0, -3));
    // Above cell 0, looking down.
    Matrix projector;
    projector.SetRow(0, Vector3(1, 0, 0, 0));
    projector.SetRow(1, Vector3(0, -1, 0, 0));
    projector.SetRow(2, Vector3(0, 0, -1, 0));
    projector.SetRow(3, Vector3(10, 0, 4, 1));
    int material = 0;
    device.ClearRecord();
    CapturedModel* model = scene.CaptureModel(projector, 1.0f, 0.5f, 20.0f, &material);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(1u, under.m_captures);
    EXPECT_EQ(0u, aside.m_captures);
    EXPECT_EQ(2u, model->GetNumTriangles());
    EXPECT_EQ(&material, model->GetDefaultMaterial());
    // Cell 0's floor lies under the projector; nothing was drawn.
    EXPECT_EQ(1u, model->GetNumTerrain());
    EXPECT_EQ(0u, device.GetNumDraws());
    model->Release();
    a->Release();
    b->Release();
}
} // namespace
} // namespace kiv
