// Flammable components: the game's flammable object, bones burning through
// their stages, the two forwarded messages, the flammable volumes and their
// queries, and the heat-resistance bars.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/Effects.h"
#include "kivObjects/Flammable.h"
#include "kivObjects/FlammableComponent.h"
#include "kivObjects/FlammableComponentManager.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/InstanceDrawable.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include "contentwriter/FlammableDataWriter.h"
#include "kivCollide/CollisionScene.h"
#include "kivRender/debug/DebugRender.h"
#include "kivSys/Alloc.h"

#include <map>
#include <vector>

namespace kiv
{
namespace
{
using content::FlammableDesc;

// A flammable object with one volume at its instance.
class FakeFlammable : public IFlammable
{
public:
    explicit FakeFlammable(Instance* instance) : m_instance(instance) {}
    void Init(const void*) override
    {
        m_volume = FlammableComponentManager::CreateVolume(m_instance->position, 1.0f, this);
        if (m_volume)
            FlammableComponentManager::SetVolumeActive(m_volume, true);
    }
    void Reset() override { ++m_resets; }
    void Destroy() override
    {
        FlammableComponentManager::DestroyVolume(m_volume);
        m_volume = nullptr;
    }
    void Update(const void*, uint8 enabled) override
    {
        ++m_updates;
        m_lastEnabled = enabled;
    }
    bool IsBurning() const override { return m_burning; }
    float GetBurnThreshold() const override { return m_threshold; }
    float GetRemainingResistance() const override { return m_resistance; }
    uint8 GetFlags() const override { return 0; }
    uint32 GetNumVolumes() const override { return m_volume ? 1 : 0; }
    CollisionPrimitive* GetVolume(uint32) const override { return m_volume; }
    uint32 GetVolumeContactTime(uint32) const override { return 0; }
    Instance* GetInstance() const override { return m_instance; }
    void CreateRepulsors() override { ++m_repulsors; }
    void DestroyRepulsors() override { --m_repulsors; }

    Instance* m_instance;
    CollisionPrimitive* m_volume = nullptr;
    int m_resets = 0;
    int m_updates = 0;
    int m_repulsors = 0;
    uint8 m_lastEnabled = 0;
    bool m_burning = false;
    float m_threshold = 10.0f;
    float m_resistance = 10.0f;
};

class FakeFlammableFactory : public IFlammableFactory
{
public:
    FakeFlammableFactory() { IFlammableFactory::Set(this); }
    ~FakeFlammableFactory() override { IFlammableFactory::Set(nullptr); }
    IFlammable* Create(Instance* instance) override
    {
        FakeFlammable* f = KIV_NEW(FakeFlammable, 0, instance);
        m_made.push_back(f);
        return f;
    }
    std::vector<FakeFlammable*> m_made;
};

// Counts the effects started per bone.
class BoneEffects : public IEffects
{
public:
    BoneEffects() { IEffects::Set(this); }
    ~BoneEffects() override { IEffects::Set(nullptr); }
    void StartEffect(Instance*, uint32 effect, uint32 flags, int32 attach0, int32) override
    {
        EXPECT_EQ(0x280u, flags);
        m_started[attach0].push_back(effect);
    }
    std::map<int32, std::vector<uint32>> m_started;
};

class FlammableTest : public test::ObjectsFixture
{
protected:
    Instance* Make(const FlammableDesc& desc, uint32 bones = 3)
    {
        return BirthObject([&](content::ObjectWriter& w) {
            content::ObjectModelDesc model;
            model.bones = bones;
            model.segments = bones;
            w.AddModel(model);
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
            w.AddComponent("FlammableComponent", content::FlammableData(desc));
        });
    }
    static FlammableDesc TwoSeconds()
    {
        content::BurnDefinitionDesc def;
        def.minDuration = def.maxDuration = 2.0f;
        def.curve = {{0.0f, 0.0f}, {1.0f, 1.0f}};
        FlammableDesc d;
        d.definitions = {def};
        return d;
    }
    FakeFlammableFactory m_factory;
};

TEST_F(FlammableTest, BonesBurnThroughTheirStagesAndEnd)
{
    test::RecordingEvents events;
    Instance* i = Make(TwoSeconds());
    FlammableComponent* fc = FlammableComponentManager::GetComponent(i);
    ASSERT_NE(nullptr, fc);
    ASSERT_NE(nullptr, fc->GetFlammable());
    fc->StartBurningBones(false, nullptr);
    ASSERT_EQ(3, fc->GetNumBurningBones());
    struct Step
    {
        float seconds;
        int32 stage;
        float value;
    } kSteps[] = {{0.5f, 1, 0.25f}, {0.17f, 2, 0.335f}, {0.66f, 3, 0.665f}, {0.67f, 0, 1.0f}};
    for (const Step& s : kSteps)
    {
        SCOPED_TRACE(s.stage);
        fc->UpdateBurningBones(s.seconds);
        EXPECT_EQ(s.stage, fc->GetBoneBurn(0)->m_stage);
        EXPECT_NEAR(s.value, fc->GetBoneConstants()[0].w, 1e-4f);
    }
    uint32 n = 0;
    const Vector3* constants = i->GetDrawableComponent()->GetBoneConstants(n);
    ASSERT_EQ(3u, n);
    EXPECT_NEAR(1.0f, constants[2].w, 1e-4f);
    EXPECT_EQ(0u, events.Count("ObjTrans_49"));
    fc->UpdateBurningBones(0.1f);
    EXPECT_EQ(0, fc->GetNumBurningBones());
    EXPECT_EQ(1u, events.Count("ObjTrans_49", i));
    fc->StartBurningBones(false, nullptr); // bones can burn again
    EXPECT_EQ(3, fc->GetNumBurningBones());
}

TEST_F(FlammableTest, ExcludedBonesAndEffectToggles)
{
    test::RecordingEvents events;
    BoneEffects effects;
    FlammableDesc d = TwoSeconds();
    d.definitions[0].effectsOffByDefault = true;
    d.definitions[0].entries = {{1, false, true}, {9, false, true}}; // bone 9 is not on the model
    d.definitions[0].startEffect = 100;
    d.definitions[0].stage2Effect = 200;
    d.definitions[0].stage3Effect = 300;
    FlammableComponent* fc = FlammableComponentManager::GetComponent(Make(d));
    fc->StartBurningBones(false, nullptr);
    fc->UpdateBurningBones(1.0f);
    fc->UpdateBurningBones(0.5f);
    ASSERT_EQ(1u, effects.m_started.size());
    EXPECT_EQ((std::vector<uint32>{100, 200, 300}), effects.m_started[1]);

    FlammableDesc all = TwoSeconds();
    all.definitions[0].entries = {{0, true, false}, {1, true, false}, {2, true, false}};
    Instance* i = Make(all);
    FlammableComponent* excluded = FlammableComponentManager::GetComponent(i);
    excluded->StartBurningBones(false, nullptr);
    excluded->UpdateBurningBones(0.1f);
    EXPECT_EQ(0, excluded->GetNumBurningBones());
    EXPECT_EQ(1u, events.Count("ObjTrans_49", i));
}

TEST_F(FlammableTest, StartsThatDoNothing)
{
    FlammableDesc d = TwoSeconds();
    d.definitions[0].allowedOnRequest = false;
    FlammableComponent* fc = FlammableComponentManager::GetComponent(Make(d));
    fc->StartBurningBones(true, nullptr);
    EXPECT_EQ(0, fc->GetNumBurningBones()); // restricted, not allowed on request
    fc->StartBurningBones(false, nullptr);
    fc->UpdateBurningBones(1.0f);
    const float before = fc->GetBoneBurn(0)->m_remaining;
    fc->StartBurningBones(false, nullptr); // bones already burn
    EXPECT_EQ(before, fc->GetBoneBurn(0)->m_remaining);

    FlammableDesc none = TwoSeconds();
    none.bonesAllowed = false;
    FlammableComponent* off = FlammableComponentManager::GetComponent(Make(none));
    off->StartBurningBones(false, nullptr);
    EXPECT_EQ(0, off->GetNumBurningBones());
    off->SelectBurnDefinition(-1);
    EXPECT_EQ(nullptr, off->GetBurnDefinition());
}

TEST_F(FlammableTest, MessagesReachTheGameObject)
{
    test::RecordingEvents events;
    Instance* i = Make(TwoSeconds());
    FlammableComponent* fc = FlammableComponentManager::GetComponent(i);
    FakeFlammable* f = static_cast<FakeFlammable*>(fc->GetFlammable());
    const uint32 obstacleOn[2] = {FlammableComponent::kMsgObstacle, 1};
    events.SendEvent(IGameEvents::MakeEventId("flammableComponentMessageHandler"), nullptr, obstacleOn, 8);
    EXPECT_EQ(1, f->m_repulsors);
    fc->HandleMessage(FlammableComponent::kMsgObstacle, 0);
    EXPECT_EQ(0, f->m_repulsors);
    fc->HandleMessage(FlammableComponent::kMsgSpread, 5);
    EXPECT_EQ(1u, events.CountId(FlammableComponent::kMsgSpread));

    // Deactivated instances update with the enabled byte clear.
    Instance::Deactivate(i, false);
    FlammableComponentManager::ProcessAll(1.0f, nullptr);
    EXPECT_EQ(0, f->m_lastEnabled);
    Instance::Activate(i, false);
    FlammableComponentManager::ProcessAll(1.0f, nullptr);
    EXPECT_EQ(1, f->m_lastEnabled);
    Instance::QueueForRemoval(i);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(0u, FlammableComponentManager::GetScene()->GetCount()); // its volume went with it
}

TEST_F(FlammableTest, VolumesTouchAndFillThePool)
{
    int owners[3];
    CollisionPrimitive* a = FlammableComponentManager::CreateVolume(Vector3(0, 0, 0), 1.0f, &owners[0]);
    CollisionPrimitive* same = FlammableComponentManager::CreateVolume(Vector3(0.5f, 0, 0), 1.0f, &owners[0]);
    CollisionPrimitive* apart = FlammableComponentManager::CreateVolume(Vector3(2.0f, 0, 0), 1.0f, &owners[1]);
    CollisionPrimitive* far = FlammableComponentManager::CreateVolume(Vector3(2.01f, 0, 0), 1.0f, &owners[2]);
    CollisionPrimitive* out[4];
    ASSERT_EQ(1u, FlammableComponentManager::FindTouchingVolumes(a, 4, out));
    EXPECT_EQ(apart, out[0]); // exactly 2 apart touches; the same owner never does
    EXPECT_EQ(0u, FlammableComponentManager::FindTouchingVolumes(a, 0, out));
    FlammableComponentManager::DestroyVolume(same);
    FlammableComponentManager::DestroyVolume(apart);
    FlammableComponentManager::DestroyVolume(far);

    // Only the first eight candidates of the broad phase are looked at.
    int crowd[12];
    std::vector<CollisionPrimitive*> around;
    for (int k = 0; k < 12; ++k)
        around.push_back(FlammableComponentManager::CreateVolume(Vector3(0.1f * float(k), 0, 0), 1.0f, &crowd[k]));
    CollisionPrimitive* many[12];
    EXPECT_EQ(8u, FlammableComponentManager::FindTouchingVolumes(a, 12, many));
    for (CollisionPrimitive* p : around)
        FlammableComponentManager::DestroyVolume(p);

    std::vector<CollisionPrimitive*> pool;
    while (pool.size() < FlammableComponentManager::kMaxVolumes - 1)
        pool.push_back(FlammableComponentManager::CreateVolume(Vector3(100, 0, 0), 1.0f, nullptr));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, FlammableComponentManager::CreateVolume(Vector3(), 1.0f, nullptr));
        EXPECT_REPORTED(asserts, "Ran out of flammable spheres");
    }
    FlammableComponentManager::DestroyVolume(pool.back());
    pool.pop_back();
    CollisionPrimitive* again = FlammableComponentManager::CreateVolume(Vector3(), 1.0f, nullptr);
    EXPECT_NE(nullptr, again);
    FlammableComponentManager::DestroyVolume(again);
    for (CollisionPrimitive* p : pool)
        FlammableComponentManager::DestroyVolume(p);
    FlammableComponentManager::DestroyVolume(a);
}

TEST_F(FlammableTest, QueriesPickVolumesByBurningState)
{
    Instance* i = Make(TwoSeconds());
    FakeFlammable* f = static_cast<FakeFlammable*>(FlammableComponentManager::GetComponent(i)->GetFlammable());
    CollisionQueryShape probe;
    probe.m_kind = CollisionQueryShape::kSegment;
    probe.m_a = i->position + Vector3(-10, 0, 0);
    probe.m_b = i->position + Vector3(10, 0, 0);
    probe.m_radius = 0.0f;
    struct Case
    {
        bool burning;
        uint32 flags;
        bool hit;
    } kCases[] = {{false, FlammableComponentManager::kAcceptUnburnt, true},
                  {false, FlammableComponentManager::kAcceptBurning, false},
                  {true, FlammableComponentManager::kAcceptBurning, true},
                  {true, 0, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.flags);
        f->m_burning = c.burning;
        FlammableComponentManager::LineProbe lp = {};
        FlammableComponentManager::RunLineProbe(c.flags, probe, lp);
        EXPECT_EQ(c.hit ? 1 : 0, lp.m_hit);
        EXPECT_EQ(c.hit ? i : nullptr, lp.m_instance);
        if (c.hit)
        {
            EXPECT_NEAR(i->position.x - 1.0f, lp.m_position.x, 1e-4f);
        }
    }
}

TEST_F(FlammableTest, HeatResistanceBars)
{
    test::ScopedOption heat("Physics/Flammability/Draw Heat Resistance", "1");
    Instance* i = Make(TwoSeconds());
    FakeFlammable* f = static_cast<FakeFlammable*>(FlammableComponentManager::GetComponent(i)->GetFlammable());
    DebugRender* render = DebugRender::GetInstance();
    render->Clear();
    f->m_threshold = 0.0f;
    FlammableComponentManager::DebugDraw();
    EXPECT_EQ(0u, render->GetCount());
    f->m_threshold = 10.0f;
    f->m_resistance = 2.5f;
    FlammableComponentManager::DebugDraw();
    ASSERT_EQ(2u, render->CountOf(DebugScreenItem::kFilledRect));
    EXPECT_EQ(0xBE0000FFu, render->Get(0).m_colour);
    EXPECT_EQ(0xFF000000u, render->Get(1).m_colour);
    render->Clear();
}
} // namespace
} // namespace kiv
