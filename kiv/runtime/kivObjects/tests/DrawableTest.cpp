#include "testsupport/ObjectsFixture.h"

#include "kivObjects/CoreComponents.h"
#include "kivObjects/DrawableComponentManager.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/SkeletonCalc.h"
#include "kivObjects/TransformBuild.h"

#include "ObjectAsserts.h"

#include "kivAnim/TransformComponent.h"
#include "kivMulticore/Job.h"
#include "kivMulticore/JobSystem.h"
#include "kivRender/RenderModelInstance.h"

#include <cstring>

namespace kiv
{
namespace
{
struct DrawRecord
{
    uint32 owner;
    uint32 bones;
    std::vector<Matrix> matrices;
};

class Recorder : public IDrawRecorder
{
public:
    void OnDraw(const RenderModelInstance& model, const RenderMatrixState* state, float) override
    {
        DrawRecord r{model.GetOwner(), model.GetNumBones(), {}};
        for (uint32 i = 1; state && i < state->m_numBones; ++i)
            r.matrices.push_back(state->m_current[i]);
        m_draws.push_back(r);
    }
    std::vector<DrawRecord> m_draws;
};

content::ObjectModelDesc Chain(uint32 bones)
{
    content::ObjectModelDesc m;
    m.bones = bones;
    m.segments = bones;
    for (uint32 i = 0; i < bones; ++i)
        m.pivots.push_back({0.1f * float(i % 3), 0.0f, 1.0f});
    return m;
}

class DrawableTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        RenderModelInstance::SetDrawRecorder(&m_recorder);
    }
    void TearDown() override
    {
        RenderModelInstance::SetDrawRecorder(nullptr);
        ObjectsFixture::TearDown();
    }
    Instance* BirthModel(uint32 bones, float x)
    {
        Instance* i = BirthObject([bones](content::ObjectWriter& w) {
            w.AddModel(Chain(bones));
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        });
        if (i)
        {
            i->position = Vector3(x, 2.0f, 0.0f, 0.0f);
            i->rotation = Vector3(0.0f, 0.0f, 0.3f * x, 0.0f);
            TransformBuild::BuildTransforms(i);
        }
        return i;
    }
    Recorder m_recorder;
};

TEST_F(DrawableTest, EveryInstanceWithAModelHasADrawableAndDrawsInOrder)
{
    Instance* big1 = BirthModel(60, 1.0f);
    Instance* small = BirthModel(10, 2.0f);
    Instance* big2 = BirthModel(64, 3.0f);
    Instance* bare = BirthObject([](content::ObjectWriter&) {});
    ASSERT_TRUE(big1 && small && big2 && bare);
    for (Instance* i : {big1, small, big2})
    {
        ASSERT_NE(nullptr, i->GetDrawableComponent());
        EXPECT_EQ(i->GetDrawableComponent(), i->GetTableEntry(Instance::kPosDrawable));
        EXPECT_TRUE(i->GetDrawableComponent()->IsInScene());
    }
    EXPECT_EQ(nullptr, bare->GetDrawableComponent());
    EXPECT_TRUE(big1->GetDrawableComponent()->GetFlags() & InstanceDrawable::kUseSkeletonJob);
    EXPECT_FALSE(small->GetDrawableComponent()->GetFlags() & InstanceDrawable::kUseSkeletonJob);

    const float camera[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(3u, DrawableComponentManager::ProcessFrame(camera, false));
    EXPECT_EQ(2u, DrawableComponentManager::GetLastJobCount());
    std::vector<uint32> expected;
    for (InstanceDrawable* d = CoreComponents::Drawables().GetFirst(); d; d = CoreComponents::Drawables().GetNext(d))
        expected.push_back(d->GetInstance()->GetHandle().m_index);
    std::vector<uint32> drawn;
    for (const DrawRecord& r : m_recorder.m_draws)
        drawn.push_back(r.owner);
    EXPECT_EQ(expected, drawn);
    EXPECT_EQ(59u, m_recorder.m_draws[expected[0] == big1->GetHandle().m_index ? 0 : 2].matrices.size());
}

TEST_F(DrawableTest, SkeletonJobsGiveTheMatricesOfTheMainThread)
{
    Instance* a = BirthModel(60, 1.0f);
    Instance* b = BirthModel(200, 4.0f);
    Instance* c = BirthModel(8, 7.0f);
    ASSERT_TRUE(a && b && c);
    const float camera[3] = {0.0f, 0.0f, 0.0f};
    DrawableComponentManager::ProcessFrame(camera, false);
    const std::vector<DrawRecord> inline_ = m_recorder.m_draws;
    m_recorder.m_draws.clear();
    ASSERT_EQ(1, JobSystem::Init(3));
    DrawableComponentManager::ProcessFrame(camera, true);
    JobSystem::Shutdown();
    EXPECT_EQ(2u, DrawableComponentManager::GetLastJobCount());
    ASSERT_EQ(inline_.size(), m_recorder.m_draws.size());
    for (size_t k = 0; k < inline_.size(); ++k)
    {
        SCOPED_TRACE(k);
        ASSERT_EQ(inline_[k].matrices.size(), m_recorder.m_draws[k].matrices.size());
        for (size_t m = 0; m < inline_[k].matrices.size(); ++m)
            for (int r = 0; r < 4; ++r)
                for (int col = 0; col < 4; ++col)
                    ASSERT_EQ(inline_[k].matrices[m].Get(r, col), m_recorder.m_draws[k].matrices[m].Get(r, col))
                        << "matrix " << m << " row " << r << " col " << col;
    }
    // The skinning matrix of segment 1 carries its rotation and removes its
    // absolute bind pivot: the root's place less segment 0's pivot (0, 0, 1).
    const Matrix* pool = a->GetTransformComponent()->GetCurrentPool();
    const Matrix& skin = inline_[0].owner == a->GetHandle().m_index ? inline_[0].matrices[0]
                                                                   : inline_[2].matrices[0];
    EXPECT_FLOAT_EQ(pool[0].Get(3, 0), skin.Get(3, 0));
    EXPECT_FLOAT_EQ(pool[0].Get(3, 2) - 1.0f, skin.Get(3, 2));
}

TEST_F(DrawableTest, SkeletonLimitsAreRefused)
{
    Matrix pool[4];
    uint8 segments[4 * 64] = {};
    RenderMatrixState* state = RenderMatrixState::Create(4);
    test::ScopedAssertRecorder asserts;
    CalcSkeleton(pool, nullptr, 1, segments, 4, state);
    CalcSkeleton(pool, nullptr, 4, segments, 3, state);
    EXPECT_EQ(0u, state->m_numBones);
    SkeletonJobInput in = {pool, nullptr, 300, segments, 300, state, {0, 0}};
    Job job;
    EXPECT_FALSE(InitCalcSkeletonJob(job, &in));
    RenderMatrixState::Destroy(state);
}

TEST_F(DrawableTest, DirtyReasonsKeepTheListAndTheCountInStep)
{
    Instance* i = BirthModel(10, 1.0f);
    InstanceDrawable* d = i->GetDrawableComponent();
    d->ClearDirty();
    EXPECT_FALSE(d->IsInDirtyList());
    d->MarkTransformDirty();
    d->MarkTransformDirty();
    d->MarkBoundsDirty();
    EXPECT_EQ(2u, d->GetDirtyCount());
    EXPECT_TRUE(d->IsInDirtyList());
    d->ClearTransformDirty();
    EXPECT_TRUE(d->IsInDirtyList());
    d->ClearBoundsDirty();
    EXPECT_FALSE(d->IsInDirtyList());
    EXPECT_EQ(0u, d->GetDirtyCount());
    d->MarkAllDirty();
    EXPECT_EQ(d, InstanceDrawable::GetFirstDirty());
    d->ClearDirty();
    EXPECT_EQ(nullptr, InstanceDrawable::GetFirstDirty());
}

TEST_F(DrawableTest, HighlightsStackAndBoneConstantsBlendByLane)
{
    Instance* i = BirthModel(10, 1.0f);
    InstanceDrawable* d = i->GetDrawableComponent();
    EXPECT_EQ(1u, d->GetNumHighlights());
    const int32 h2 = d->AddHighlight(3, 1, 0, 0, false, true);
    const int32 h3 = d->AddHighlight(4, 2, 0, 0, false, true);
    EXPECT_EQ(2, h2);
    EXPECT_EQ(3, h3);
    EXPECT_EQ(4, d->GetDrawnHighlight().m_materialSelector);
    d->RemoveHighlight(h3);
    EXPECT_EQ(3, d->GetDrawnHighlight().m_materialSelector);
    d->DisableHighlight(h2);
    EXPECT_EQ(1u, d->GetNumHighlights());
    {
        test::ScopedAssertRecorder asserts;
        d->SetHighlightParams(5, 0, 0, 0, 9);
        EXPECT_REPORTED(asserts, "Handle is out of range");
        EXPECT_EQ(5, d->GetDrawnHighlight().m_materialSelector);
    }

    const Vector3 v(1.0f, 2.0f, 3.0f, 4.0f);
    const float half = 0.5f;
    EXPECT_TRUE(d->FillBoneConstants(v, 0x5, 2, 3, &half));
    uint32 count = 0;
    const Vector3* c = d->GetBoneConstants(count);
    ASSERT_EQ(10u, count);
    EXPECT_FLOAT_EQ(0.5f, c[2].x);
    EXPECT_FLOAT_EQ(0.0f, c[2].y);
    EXPECT_FLOAT_EQ(1.5f, c[4].z);
    EXPECT_FLOAT_EQ(0.0f, c[5].x);
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(d->FillBoneConstants(v, 0xF, 8, 3, nullptr));
}

TEST_F(DrawableTest, DistanceFadeAndHiddenDrawablesDrawNothing)
{
    Instance* i = BirthModel(10, 1.0f);
    InstanceDrawable* d = i->GetDrawableComponent();
    d->SetDistanceFade(480.0f, 544.0f);
    EXPECT_EQ(0.0f, d->ComputeFade(480.0f));
    EXPECT_FLOAT_EQ(0.5f, d->ComputeFade(752.0f));
    d->Draw(100.0f);
    EXPECT_TRUE(m_recorder.m_draws.empty());
    d->SetDistanceFade(0.0f, 0.0f);
    d->SetHidden(true);
    d->Draw(100.0f);
    EXPECT_TRUE(m_recorder.m_draws.empty());
    d->SetHidden(false);
    d->Draw(100.0f);
    EXPECT_EQ(1u, m_recorder.m_draws.size());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
class HierarchyTest : public test::ObjectsFixture
{
protected:
    Instance* Make()
    {
        return BirthObject([](content::ObjectWriter& w) {
            w.AddModel({});
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        });
    }
};

TEST_F(HierarchyTest, ChildrenFollowTheirParentAndOutliveIt)
{
    Instance* parent = Make();
    Instance* a = Make();
    Instance* b = Make();
    ASSERT_TRUE(parent && a && b);
    HierarchyComponent* ha = a->GetHierarchyComponent();
    HierarchyComponent* hb = b->GetHierarchyComponent();
    EXPECT_TRUE(ha->AttachToParent(parent, 0, 0, 0, 0));
    EXPECT_TRUE(hb->AttachToParent(parent, 0, 0, 0, 0));
    EXPECT_EQ(b, parent->GetHierarchyComponent()->GetFirstChild());
    EXPECT_EQ(a, hb->GetNextSibling());
    // No cycles, and not onto itself.
    EXPECT_FALSE(parent->GetHierarchyComponent()->AttachToParent(a, 0, 0, 0, 0));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_FALSE(ha->AttachToParent(a, 0, 0, 0, 0));
        EXPECT_REPORTED(asserts, "is told to attach to itself");
    }

    // A moved parent is rebuilt, and its children are visited with it.
    TransformBuild::BuildTransforms(parent);
    TransformBuild::BuildTransforms(parent);
    parent->oldPosition = parent->position;
    parent->position.x += 5.0f;
    TransformBuild::BuildTransformsForList(InstanceManager::Get().GetFirst());
    EXPECT_TRUE(parent->flags & Instance::kFlagTransformsBuilt);
    EXPECT_FLOAT_EQ(parent->position.x, parent->GetTransformComponent()->GetCurrentPool()[0].Get(3, 0));

    ha->Detach();
    EXPECT_EQ(nullptr, ha->GetParent());
    EXPECT_EQ(b, parent->GetHierarchyComponent()->GetFirstChild());
    EXPECT_EQ(nullptr, hb->GetNextSibling());

    Instance::QueueForRemoval(parent);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(2u, InstanceManager::Get().GetCount());
    EXPECT_EQ(nullptr, hb->GetParent());
}
} // namespace
} // namespace kiv
