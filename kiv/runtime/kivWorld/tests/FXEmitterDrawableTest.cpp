// The emitter drawable: its bounds, its lighting, its model instances and
// their cap, and its model particles.
#include "WorldFixture.h"

#include "kivWorld/drawable/FXEmitterDrawable.h"

#include "kivObjects/InstanceManager.h"
#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderModel.h"

#include <memory>
#include <vector>

namespace kiv
{
namespace
{
using test::WorldFixture;

struct EmitterDrawRecorder : IDrawRecorder
{
    std::vector<Matrix> matrices;
    std::vector<float> fades;
    void OnDraw(const RenderModelInstance& model, const RenderMatrixState* state, float) override
    {
        matrices.push_back(state ? state->m_current[0] : Matrix());
        fades.push_back(model.GetFade());
    }
};

class FXEmitterDrawableTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        TwoUnitLevel(1, 0);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(Frames([] { return InstanceManager::Get().FindByIntroUniqueID(1000) != nullptr; }));
        m_base.model = &m_model;
        m_emitter.base = &m_base;
        m_emitter.owner = InstanceManager::Get().FindByIntroUniqueID(1000);
        RenderModelInstance::SetDrawRecorder(&m_recorder);
    }
    void TearDown() override
    {
        RenderModelInstance::SetDrawRecorder(nullptr);
        WorldFixture::TearDown();
    }
    RenderModel m_model;
    FXEmitterBase m_base;
    FXEmitterInst m_emitter;
    EmitterDrawRecorder m_recorder;
};

TEST_F(FXEmitterDrawableTest, WithoutAnEmitterItDrawsNothingAndKeepsADefaultSphere)
{
    FXEmitterDrawable d(nullptr);
    Vector3 c;
    float r = 0.0f;
    d.GetBoundingSphere(&c, &r);
    EXPECT_EQ(500.0f, r);
    EXPECT_EQ(0.0f, c.x);
    d.Draw(Matrix(), DrawParams{1u, 0.0f});
    EXPECT_TRUE(m_recorder.matrices.empty());
    EXPECT_EQ(0u, d.GetLightingFlags());
    EXPECT_EQ(nullptr, d.GetRenderModelInstance());
}

TEST_F(FXEmitterDrawableTest, ModelInstancesStopAtTheCap)
{
    const uint32 before = FXEmitterDrawable::GetNumModelDrawables();
    std::vector<std::unique_ptr<FXEmitterDrawable>> drawables;
    while (FXEmitterDrawable::GetNumModelDrawables() < FXEmitterDrawable::kMaxModelDrawables)
        drawables.emplace_back(new FXEmitterDrawable(&m_emitter));
    FXEmitterDrawable over(&m_emitter);
    EXPECT_EQ(nullptr, over.GetRenderModelInstance());
    drawables.pop_back(); // one goes: the next one gets its instance
    FXEmitterDrawable next(&m_emitter);
    EXPECT_NE(nullptr, next.GetRenderModelInstance());
    drawables.clear();
    EXPECT_EQ(before + 1u, FXEmitterDrawable::GetNumModelDrawables());
}

TEST_F(FXEmitterDrawableTest, OnlyTheFourNearestPointLightsCount)
{
    m_base.model = nullptr;
    m_base.lit = 1;
    m_base.pointLightFactor = 1.0f;
    FXEmitterDrawable d(&m_emitter);
    EXPECT_EQ(uint32(kLightingLit | kLightingGatherLights), d.GetLightingFlags());
    RenderLight lights[6];
    RenderLight* list[6];
    for (int i = 0; i < 6; ++i)
    {
        lights[i].m_type = 0;
        lights[i].m_range = 10.0f;
        lights[i].m_name = "l";
        lights[i].m_position[0] = float(5 - i); // the farthest first
        lights[i].m_colour[0] = float(1 << i);  // each light's own bit in red
        list[i] = &lights[i];
    }
    lights[0].m_type = 2; // the farthest is directional: it always counts
    d.ReceiveLights(list, 6);
    // Directional 1 + the four nearest of the five others (bits 2-5: 4+8+16+32).
    EXPECT_FLOAT_EQ(1.0f + 4 + 8 + 16 + 32, m_emitter.lightColour[0]);
    EXPECT_EQ(1.0f, m_emitter.lightColour[3]);
    d.ReceiveLights(nullptr, 0);
    EXPECT_EQ(0.0f, m_emitter.lightColour[0]);
}

TEST_F(FXEmitterDrawableTest, ModelParticlesAreScaledOutsideTheToleranceOnly)
{
    FXParticle particles[2];
    particles[0].size = 1.005f; // left unscaled
    particles[1].size = 1.02f;
    particles[1].visibility[0] = 0.5f;
    m_emitter.particles = particles;
    m_emitter.numParticles = 2;
    m_emitter.hasModelParticles = true;
    m_emitter.flags = 0x100;
    m_base.modelDrawDistance = 100.0f;
    FXEmitterDrawable d(&m_emitter);
    ASSERT_NE(nullptr, d.GetRenderModelInstance());
    d.Draw(Matrix(), DrawParams{1u, 0.0f});
    ASSERT_EQ(2u, m_recorder.matrices.size());
    EXPECT_FLOAT_EQ(1.0f, m_recorder.matrices[0].GetRow(0).x);
    EXPECT_FLOAT_EQ(1.02f, m_recorder.matrices[1].GetRow(0).x);
    EXPECT_FLOAT_EQ(0.5f, m_recorder.fades[1]);
    // Beyond the model draw distance, or with no drawn flag, nothing.
    m_recorder.matrices.clear();
    m_emitter.cameraDistance[0] = 200.0f;
    d.Draw(Matrix(), DrawParams{1u, 0.0f});
    m_emitter.cameraDistance[0] = 0.0f;
    m_emitter.flags = 0;
    d.Draw(Matrix(), DrawParams{1u, 0.0f});
    EXPECT_TRUE(m_recorder.matrices.empty());
}
} // namespace
} // namespace kiv
