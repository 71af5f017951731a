// Model particles drawn as scene entities of their own.
#include "WorldFixture.h"

#include "kivWorld/drawable/ModelParticleDrawable.h"

#include "kivMath/Matrix.h"
#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/RenderModel.h"
#include "kivSys/Alloc.h"

#include <vector>

namespace kiv
{
namespace
{
using test::WorldFixture;

struct ParticleDrawRecorder : IDrawRecorder
{
    struct Seen
    {
        uint32 groups;
        float fade;
        float x;
    };
    std::vector<Seen> draws;
    void OnDraw(const RenderModelInstance& model, const RenderMatrixState* state, float weight) override
    {
        (void)weight;
        draws.push_back({model.GetMeshGroupMask(), model.GetFade(), state ? state->m_current[0].GetTranslation().x : -1.0f});
    }
};

class ModelParticleDrawableTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        RenderModelInstance::SetDrawRecorder(&m_recorder);
        m_particle.model = &m_model;
        m_particle.size = 2.5f;
    }
    void TearDown() override
    {
        RenderModelInstance::SetDrawRecorder(nullptr);
        WorldFixture::TearDown();
    }
    ParticleDrawRecorder m_recorder;
    RenderModel m_model;
    FXModelParticle m_particle{nullptr, 0.0f};
};

TEST_F(ModelParticleDrawableTest, TheMaskGroupsAreOnOnlyAroundTheDraw)
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/ModelParticleDrawableTest");
    ModelParticleDrawable* d = KIV_NEW(ModelParticleDrawable, s_tag, &m_particle, 0x5u, nullptr);
    ASSERT_NE(nullptr, d);
    ASSERT_NE(nullptr, d->GetRenderModelInstance());
    Vector3 centre, half;
    ASSERT_TRUE(d->GetBoundingBox(&centre, &half));
    EXPECT_EQ(0.0f, centre.x);
    EXPECT_FLOAT_EQ(2.5f, half.y);
    EXPECT_EQ(4u, d->GetLightMask());
    static const uint8 kHalfSeen[4] = {255, 255, 255, 51};
    d->SetColor(kHalfSeen);
    Matrix at;
    at.SetTranslation(Vector3(7.0f, 0.0f, 0.0f, 1.0f));
    const DrawParams params = {1u, 0.0f};
    d->Draw(at, params);
    ASSERT_EQ(1u, m_recorder.draws.size());
    EXPECT_EQ(0x5u, m_recorder.draws[0].groups); // groups 1 and 3
    EXPECT_FLOAT_EQ(0.2f, m_recorder.draws[0].fade);
    EXPECT_FLOAT_EQ(7.0f, m_recorder.draws[0].x);
    EXPECT_EQ(0u, d->GetRenderModelInstance()->GetMeshGroupMask()); // off again
    d->ClearParticle();
    d->Draw(at, params);
    EXPECT_EQ(1u, m_recorder.draws.size());
    d->OnRemovedFromScene(); // deletes it
}

TEST_F(ModelParticleDrawableTest, MaskMinusOneOrNoModelDrawsNothing)
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/ModelParticleDrawableTest");
    ModelParticleDrawable* none = KIV_NEW(ModelParticleDrawable, s_tag, &m_particle, 0xFFFFFFFFu, nullptr);
    FXModelParticle bare = {nullptr, 1.0f};
    ModelParticleDrawable* noModel = KIV_NEW(ModelParticleDrawable, s_tag, &bare, 1u, nullptr);
    EXPECT_EQ(nullptr, noModel->GetRenderModelInstance());
    const DrawParams params = {1u, 0.0f};
    none->Draw(Matrix(), params);
    noModel->Draw(Matrix(), params);
    EXPECT_TRUE(m_recorder.draws.empty());
    none->OnRemovedFromScene();
    noModel->OnRemovedFromScene();
}
} // namespace
} // namespace kiv
