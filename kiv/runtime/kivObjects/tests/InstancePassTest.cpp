// The per-frame pass over the live instances: activation, the fall-out
// check, the options that switch parts of it off, and the fast rebuild that
// builds transforms in hierarchy order during the pass.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/TransformBuild.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include "kivAnim/TransformComponent.h"
#include "kivResource/GameNotifier.h"

#include <vector>

namespace kiv
{
namespace
{
class FallOutWorld : public IInstanceWorld
{
public:
    void OnRadialRemoval(Instance*, Intro*, int32) override {}
    float GetFallOutHeight() const override { return -100.0f; }
    void OnStreamFrameTime() override { ++m_frameTimes; }
    int m_frameTimes = 0;
};

class HoldingNotifier : public IGameNotifier
{
public:
    bool OnFastRebuild(Instance* instance, uint32 phase) override
    {
        m_calls.push_back({instance, phase, (instance->flags & Instance::kFlagTransformsBuilt) != 0});
        return phase == 0;
    }
    struct Call
    {
        Instance* m_instance;
        uint32 m_phase;
        bool m_built;
    };
    std::vector<Call> m_calls;
};

// Moves NPC-flagged instances by (1, 0, 0) in their process step, as their
// movement would.
void StepRight(Instance* instance, const MessageParams&)
{
    instance->position.x += 1.0f;
}

class InstancePassTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        InstanceManager::Get().SetWorld(&m_world);
        InstanceManager::Get().SetFocus(Vector3());
    }
    void TearDown() override
    {
        InstanceManager::Get().SetNpcStep(nullptr);
        InstanceManager::Get().SetWorld(nullptr);
        ObjectsFixture::TearDown();
    }
    // One object written once; instances of it born at `at`.
    Instance* Make(const Vector3& at)
    {
        if (!m_object)
        {
            m_objects.push_back({1, "crate"});
            WriteList(m_objects);
            content::ObjectWriter w("crate");
            w.SetFamily(3);
            w.AddModel({});
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
            WriteObject(w, 1);
            m_object = Load(1);
        }
        return m_object ? ComponentObjectSys::BirthInstance(nullptr, m_object, 0, &at, nullptr, 0, nullptr, false,
                                                            nullptr)
                        : nullptr;
    }
    // A plain object (no family record) with the given first flag word.
    Instance* MakePlain(uint32 id, uint32 flags1, const Vector3& at)
    {
        const std::string name = "plain" + std::to_string(id);
        m_objects.push_back({int32_t(id), name});
        WriteList(m_objects);
        content::ObjectWriter w(name);
        w.SetFlags(flags1, 0);
        w.AddModel({});
        WriteObject(w, id);
        Object* object = Load(id);
        return object ? Instance::BirthObject(nullptr, object, 0, false, 0, &at, nullptr, nullptr, false, nullptr)
                      : nullptr;
    }
    void Frame()
    {
        const MessageParams frame = {1.0f / 30.0f, 0};
        InstanceManager::Get().ProcessInstances(frame);
    }
    static bool Built(const Instance* i) { return (i->flags & Instance::kFlagTransformsBuilt) != 0; }
    static float RootX(const Instance* i) { return i->GetTransformComponent()->GetCurrentPool()[0].Get(3, 0); }

    FallOutWorld m_world;
    Object* m_object = nullptr;
};

TEST_F(InstancePassTest, WithoutFastRebuildThePassBuildsNothing)
{
    Instance* i = Make(Vector3(1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(i);
    InstanceManager::Get().SetNpcStep(StepRight);
    i->flags |= Instance::kFlagNpc;
    Frame();
    EXPECT_FALSE(Built(i));
    EXPECT_FLOAT_EQ(2.0f, i->position.x);
    EXPECT_FLOAT_EQ(1.0f, RootX(i));
    TransformBuild::BuildTransformsForList(InstanceManager::Get().GetFirst());
    EXPECT_TRUE(Built(i));
    EXPECT_FLOAT_EQ(2.0f, RootX(i));
    // The stream layers take the frame time before and after each pass.
    EXPECT_EQ(2, m_world.m_frameTimes);
}

// A position written between frames was copied to the old position by the
// pass and the build never learnt that the instance had moved.
TEST_F(InstancePassTest, APositionWrittenBetweenFramesIsBuiltInTheNextFrame)
{
    Instance* i = Make(Vector3(1.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(i);
    auto frameAndBuild = [this] {
        Frame();
        TransformBuild::BuildTransformsForList(InstanceManager::Get().GetFirst());
    };
    frameAndBuild();
    frameAndBuild();
    ASSERT_FLOAT_EQ(1.0f, RootX(i));
    i->position.x = 5.0f;
    frameAndBuild();
    EXPECT_TRUE(Built(i));
    EXPECT_FLOAT_EQ(5.0f, RootX(i));
    frameAndBuild(); // the pools still differ once
    frameAndBuild();
    EXPECT_FALSE(Built(i)) << "the build clears the moved bit";
}

TEST_F(InstancePassTest, FastRebuildBuildsRootsThenTheirChildrenInThePass)
{
    test::ScopedOption fast("Experimental/Optimizations/Fast Instance Rebuild", "true");
    ASSERT_TRUE(fast.Found());
    Instance* parent = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    Instance* child = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    Instance* loner = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(parent && child && loner);
    ASSERT_TRUE(child->GetHierarchyComponent()->AttachToParent(parent, 0, 0, 0, 0));
    Frame();
    Frame();
    EXPECT_FALSE(Built(parent));
    EXPECT_FALSE(Built(child));
    InstanceManager::Get().SetNpcStep(StepRight);
    parent->flags |= Instance::kFlagNpc;
    loner->flags |= Instance::kFlagNpc;
    Frame();
    EXPECT_TRUE(Built(parent));
    EXPECT_TRUE(Built(child));
    EXPECT_TRUE(Built(loner));
    EXPECT_FLOAT_EQ(1.0f, child->position.x);
    EXPECT_FLOAT_EQ(1.0f, RootX(child));
    EXPECT_FLOAT_EQ(1.0f, RootX(loner));
    EXPECT_FALSE(TransformBuild::IsHierarchyOrder());
}

TEST_F(InstancePassTest, TheMulticoreBuildDefersTheRestUntilAfterTheWalk)
{
    test::ScopedOption fast("Experimental/Optimizations/Fast Instance Rebuild", "true");
    test::ScopedOption multi("Experimental/Optimizations/kivAnim: Multicore Segment Transform Build", "true");
    ASSERT_TRUE(multi.Found());
    Instance* parent = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    Instance* child = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(parent && child);
    ASSERT_TRUE(child->GetHierarchyComponent()->AttachToParent(parent, 0, 0, 0, 0));
    Frame();
    InstanceManager::Get().SetNpcStep(StepRight);
    parent->flags |= Instance::kFlagNpc;
    Frame();
    EXPECT_FLOAT_EQ(1.0f, child->position.x);
    EXPECT_EQ(0u, TransformBuild::GetDeferredCount());
    EXPECT_FALSE(TransformBuild::IsHierarchyOrder());
}

TEST_F(InstancePassTest, PlayersTheGameHoldsBackAreBuiltAndHandedBackLast)
{
    test::ScopedOption fast("Experimental/Optimizations/Fast Instance Rebuild", "true");
    HoldingNotifier notifier;
    IGameNotifier::SetInstance(&notifier);
    Instance* vehicle = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    Instance* player = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(vehicle && player);
    player->flags |= Instance::kFlagPlayer;
    ASSERT_TRUE(player->GetHierarchyComponent()->AttachToParent(vehicle, 0, 0, 0, 0));
    notifier.m_calls.clear();
    Frame();
    IGameNotifier::SetInstance(nullptr);
    ASSERT_EQ(2u, notifier.m_calls.size());
    EXPECT_EQ(player, notifier.m_calls[0].m_instance);
    EXPECT_EQ(0u, notifier.m_calls[0].m_phase);
    EXPECT_EQ(player, notifier.m_calls[1].m_instance);
    EXPECT_EQ(1u, notifier.m_calls[1].m_phase);
    EXPECT_TRUE(notifier.m_calls[1].m_built);
}

TEST_F(InstancePassTest, From256RootsOnTheRootsListIsFull)
{
    test::ScopedOption fast("Experimental/Optimizations/Fast Instance Rebuild", "true");
    std::vector<Instance*> roots;
    for (int i = 0; i < 257; ++i)
    {
        Instance* root = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
        Instance* child = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
        ASSERT_TRUE(root && child);
        ASSERT_TRUE(child->GetHierarchyComponent()->AttachToParent(root, 0, 0, 0, 0));
        roots.push_back(root);
    }
    {
        test::ScopedAssertRecorder asserts;
        Frame();
        EXPECT_REPORTED(asserts, "parents < (256-1)");
    }
    // The walk meets the newest first: the first root born is the 257th met.
    InstanceManager::Get().SetNpcStep(StepRight);
    for (Instance* r : roots)
        r->flags |= Instance::kFlagNpc;
    test::ScopedAssertRecorder asserts;
    Frame();
    EXPECT_FALSE(Built(roots.front()));
    EXPECT_TRUE(Built(roots[1]));
    EXPECT_TRUE(Built(roots.back()));
}

TEST_F(InstancePassTest, NoProcessFunctionLeavesActivationAlone)
{
    Instance* i = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(i);
    TransformComponent* tc = i->GetTransformComponent();
    tc->m_paramFloat[0] = tc->m_paramFloat[1] = 10.0f;
    InstanceManager::Get().SetFocus(Vector3(500.0f, 0.0f, 0.0f, 0.0f));
    {
        test::ScopedOption off("Instance/No Process Function", "true");
        ASSERT_TRUE(off.Found());
        Frame();
        EXPECT_FALSE(i->flags & Instance::kFlagDeactivated);
        EXPECT_EQ(1, m_world.m_frameTimes);
    }
    Frame();
    EXPECT_TRUE(i->flags & Instance::kFlagDeactivated);
}

TEST_F(InstancePassTest, PlainInstancesBelowTheFallOutHeightGoUnlessExempt)
{
    Instance* at = MakePlain(11, 0, Vector3(0.0f, 0.0f, -100.0f, 0.0f));
    Instance* below = MakePlain(12, 0, Vector3(0.0f, 0.0f, -101.0f, 0.0f));
    Instance* exemptParent = MakePlain(13, 1u << 3, Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    Instance* carried = MakePlain(14, 0, Vector3(0.0f, 0.0f, -101.0f, 0.0f));
    ASSERT_TRUE(at && below && exemptParent && carried);
    ASSERT_TRUE(carried->GetHierarchyComponent()->DynamicLinkToParent(exemptParent, 0, 0, 0, 0));
    EXPECT_FALSE(Instance::HasExemptAncestor(below));
    EXPECT_TRUE(Instance::HasExemptAncestor(carried));
    test::ScopedAssertRecorder asserts;
    Frame();
    EXPECT_REPORTED(asserts, "fell below");
    EXPECT_FALSE(at->flags & Instance::kFlagRemovalRequested);
    EXPECT_TRUE(below->flags & Instance::kFlagRemovalRequested);
    EXPECT_FALSE(carried->flags & Instance::kFlagRemovalRequested);
}
} // namespace
} // namespace kiv
