// The kinds of uber-object joints: frames on markers, parameter blocks,
// spline sections, ropes and pulleys, effects and the per-frame work.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/Effects.h"
#include "kivObjects/GameEvents.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/UberObjectComposite.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include "contentwriter/UberObjectWriter.h"
#include "kivAnim/SplineComponent.h"
#include "kivPhysics/PhysicsJoint.h"
#include "kivPhysics/RigidbodyComponent.h"

#include <cfloat>
#include <vector>

namespace kiv
{
namespace
{
class RecordingEffects : public IEffects
{
public:
    RecordingEffects() { IEffects::Set(this); }
    ~RecordingEffects() override { IEffects::Set(nullptr); }
    void Dispatch(uint32 effectId, Instance* instance, uint32 triggerKind, const Vector3& position) override
    {
        m_fired.push_back({effectId, instance, triggerKind, position});
    }
    struct Fired
    {
        uint32 effect;
        Instance* instance;
        uint32 kind;
        Vector3 at;
    };
    std::vector<Fired> m_fired;
};

content::UberSectionDesc Body(const char* name)
{
    content::UberSectionDesc s;
    s.name = name;
    s.components.push_back({"DrawableComponent", content::DataBlock(content::DrawableData(0, true))});
    s.components.push_back({"PhysicalComponent", content::PhysicalData(true)});
    return s;
}

class UberJointTest : public test::ObjectsFixture
{
protected:
    // Two bodies; the main model carries markers 0 (origin), 1 (0, 0, 4) and 2 (2, 0, 4).
    UberObjectComposite* Build(const std::vector<content::UberJointDesc>& joints, uint32 ranges = 0)
    {
        content::UberDesc d;
        d.sections = {Body("a"), Body("b")};
        d.joints = joints;
        d.ranges = ranges;
        m_objects.push_back({1, "rig"});
        WriteList(m_objects);
        content::ObjectWriter w("rig");
        w.SetFamily(2);
        content::ObjectModelDesc m;
        m.markers.resize(3);
        m.markers[1].position[2] = 4.0f;
        m.markers[2].position[0] = 2.0f;
        m.markers[2].position[2] = 4.0f;
        w.AddModel(m);
        w.SetUberProp(content::UberObjectData(d));
        WriteObject(w, 1);
        Object* object = Load(1);
        const Vector3 at(10.0f, 0.0f, 0.0f, 0.0f);
        m_main = object ? ComponentObjectSys::BirthInstance(nullptr, object, 0, &at, nullptr, 0, nullptr, false, nullptr)
                        : nullptr;
        return m_main ? UberObjectComposite::GetComposite(m_main) : nullptr;
    }
    static PhysicsBody* BodyOf(Instance* i)
    {
        RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(i);
        return rb ? rb->GetBody() : nullptr;
    }
    Instance* m_main = nullptr;
};

TEST_F(UberJointTest, AGenericJointTakesItsFrameParametersGroupAndCreationEffect)
{
    content::UberJointDesc hinge;
    hinge.type = 0;
    hinge.section0 = -1;
    hinge.section1 = 0;
    hinge.marker = 1;
    hinge.limitBits = 1;
    hinge.limits[0] = -90.0f;
    hinge.limits[1] = 45.0f;
    hinge.motorBits = 1;
    hinge.motorSpeed[0] = 30.0f;
    hinge.motorForce[0] = 0.0f;
    hinge.group = 7;
    hinge.groupArg = 3;
    hinge.fx = true;
    hinge.fxEffect = 0xABCD;
    hinge.fxLocation = 1; // at body 1
    hinge.fxPrimary = 1.0f;
    hinge.fxSecondary = 0.5f;
    RecordingEffects effects;
    test::RecordingEvents events;
    UberObjectComposite* c = Build({hinge});
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(c->CreateJoint(c->GetJointRecord(0)));
    EXPECT_FALSE(c->CreateJoint(c->GetJointRecord(0)));
    ASSERT_EQ(1u, c->GetNumLiveJoints());
    PhysicsJoint* j = c->GetJointAt(0);
    ASSERT_NE(nullptr, j);
    EXPECT_EQ(PhysicsJoint::RevoluteJoint, j->m_type);
    EXPECT_EQ(nullptr, j->m_body[0]);
    EXPECT_EQ(BodyOf(c->GetPart(0)), j->m_body[1]);
    EXPECT_FLOAT_EQ(10.0f, j->m_frame.GetTranslation().x);
    EXPECT_FLOAT_EQ(4.0f, j->m_frame.GetTranslation().z);
    EXPECT_NEAR(-1.5707963f, j->m_limitLow[0], 1e-5f);
    EXPECT_NEAR(0.7853982f, j->m_limitHigh[0], 1e-5f);
    EXPECT_TRUE(j->m_limitEnabled[0]);
    EXPECT_FLOAT_EQ(1.0f, j->m_motorSpeed[0]);
    EXPECT_EQ(FLT_MAX, j->m_motorForce[0]);
    EXPECT_TRUE(j->m_flags & PhysicsJoint::kFlagGrouped);
    EXPECT_EQ(1u, IslandManager::GetGroupSize(7));
    ASSERT_EQ(1u, effects.m_fired.size());
    EXPECT_EQ(0xABCDu, effects.m_fired[0].effect);
    EXPECT_EQ(0u, effects.m_fired[0].kind);
    EXPECT_EQ(c->GetPart(0), effects.m_fired[0].instance);
    // Event 2 to the main instance and the section, as "ObjTrans_2".
    EXPECT_EQ(2u, events.CountId(IGameEvents::MakeNumberedEventId("ObjTrans_%d", 2)));

    // Turning fast enough fires 9 once, slowing down fires 11; a hinge has no
    // secondary measure.
    BodyOf(c->GetPart(0))->m_angularVelocity = Vector3(2.0f, 0.0f, 0.0f, 0.0f);
    c->UpdateJoints(1.0f / 30.0f);
    c->UpdateJoints(1.0f / 30.0f);
    BodyOf(c->GetPart(0))->m_angularVelocity = Vector3();
    c->UpdateJoints(1.0f / 30.0f);
    std::vector<uint32> kinds;
    for (const RecordingEffects::Fired& f : effects.m_fired)
        kinds.push_back(f.kind);
    EXPECT_EQ((std::vector<uint32>{0, 9, 11}), kinds);
    EXPECT_EQ(c->GetPart(0), effects.m_fired[1].instance);

    c->BreakJoint(c->GetJointRecord(0));
    EXPECT_EQ(0u, IslandManager::GetGroupSize(7));
    const size_t sent = events.m_sent.size();
    c->BreakJoint(c->GetJointRecord(0));
    EXPECT_EQ(sent, events.m_sent.size());
}

TEST_F(UberJointTest, ASplineJointIsOnlyMadeFromTheWorldAndRunsItsSectionAlongThePath)
{
    content::UberJointDesc wrong;
    wrong.type = 10;
    wrong.section0 = 1;
    wrong.section1 = 0;
    content::UberJointDesc rail;
    rail.type = 10;
    rail.section0 = -1;
    rail.section1 = 0;
    rail.speed = 3.0f;
    rail.playMode = 0;
    rail.direction = 0;
    UberObjectComposite* c = Build({wrong, rail});
    ASSERT_NE(nullptr, c);
    EXPECT_FALSE(c->CreateJoint(c->GetJointRecord(0)));

    // The main instance's path: four keys along x over one second.
    SplineComponent* spline = static_cast<SplineComponent*>(m_main->m_splineComponent);
    SplineComponent local;
    if (!spline)
    {
        m_main->m_splineComponent = &local;
        spline = &local;
    }
    static const Vector3 keys[4] = {Vector3(0.0f, 0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f, 0.0f),
                                    Vector3(2.0f, 0.0f, 0.0f, 0.0f), Vector3(3.0f, 0.0f, 0.0f, 0.0f)};
    spline->m_flags &= ~uint32(SplineComponent::kAutoStart);
    spline->m_tracks[SplineComponent::kPositionTrack].m_keys = keys;
    spline->m_tracks[SplineComponent::kPositionTrack].m_numKeys = 4;
    spline->m_tracks[SplineComponent::kPositionTrack].m_endTime = 1.0f;

    ASSERT_TRUE(c->CreateJoint(c->GetJointRecord(1)));
    UberObjectSection* section = c->GetSectionObject(0);
    ASSERT_NE(nullptr, section);
    EXPECT_EQ(0, section->m_splineJoint);
    EXPECT_NEAR(0.1f, section->m_splineSpeed, 1e-6f);
    EXPECT_EQ(FLT_MAX, section->m_travelLimit);
    EXPECT_EQ(1, section->m_endState);
    EXPECT_EQ(1u, spline->m_tracks[SplineComponent::kPositionTrack].m_playSetting);

    PhysicsJoint* j = c->GetJointAt(0);
    ASSERT_NE(nullptr, j);
    SplineJointTarget target;
    for (int step = 0; step < 5; ++step)
        ASSERT_TRUE(j->StepSpline(target));
    EXPECT_NEAR(1.5f, target.m_position.x, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, target.m_tangent.x);
    EXPECT_EQ(0, section->m_endState);
    for (int step = 0; step < 6; ++step)
        j->StepSpline(target);
    // At the end the section turns back (play mode 0).
    EXPECT_EQ(1, section->m_direction);

    j->m_splineCoordinate = 0.25f;
    BodyOf(c->GetPart(0))->m_velocity = Vector3(2.0f, 0.0f, 0.0f, 0.0f);
    section->Process();
    EXPECT_FLOAT_EQ(0.25f, section->m_splinePosition);
    EXPECT_FLOAT_EQ(2.0f, section->m_pathSpeed);
    c->BreakJoint(c->GetJointRecord(1));
    section->Process();
    EXPECT_EQ(2, section->m_direction);
    if (spline == &local)
        m_main->m_splineComponent = nullptr;
}

TEST_F(UberJointTest, ARopeLaysItsStringStraightWhenStretchedAndShowsItsDrawable)
{
    content::UberJointDesc rope;
    rope.type = 13;
    rope.section0 = 0;
    rope.section1 = 1;
    rope.length = 2.0f;
    rope.drawString = true;
    rope.particles = 5;
    UberObjectComposite* c = Build({rope});
    ASSERT_NE(nullptr, c);
    BodyOf(c->GetPart(0))->m_position = c->GetPart(0)->position;
    BodyOf(c->GetPart(1))->m_position = c->GetPart(1)->position;
    ASSERT_TRUE(c->CreateJoint(c->GetJointRecord(0)));
    UberObjectComposite::LiveJoint* live = c->FindJoint(0);
    ASSERT_NE(nullptr, live);
    ASSERT_NE(nullptr, live->m_joint);
    ASSERT_NE(nullptr, live->m_ropeBody);
    ASSERT_NE(nullptr, live->m_drawable);
    EXPECT_FALSE(live->m_drawable->m_visible);
    EXPECT_EQ(PhysicsJoint::RopeJoint, live->m_joint->m_type);
    EXPECT_FLOAT_EQ(2.0f, live->m_joint->m_length);

    // Pull end 1 five away along y: beyond 1.05 of the length, the string is straight.
    BodyOf(c->GetPart(1))->m_position.y += 5.0f;
    c->UpdateJoints(1.0f / 30.0f);
    const ParticleString* s = live->m_ropeBody;
    const Vector3 mid = s->GetParticle(2);
    const Vector3 a = live->m_joint->GetWorldAnchor(0);
    const Vector3 b = live->m_joint->GetWorldAnchor(1);
    EXPECT_NEAR((a.y + b.y) * 0.5f, mid.y, 1e-4f);
    EXPECT_TRUE(live->m_drawable->m_visible);
    EXPECT_EQ(1u, live->m_drawable->m_rebuilds);

    // Removing section 1 takes the rope with it.
    c->DetachSectionJoints(c->GetPart(1));
    EXPECT_EQ(0u, c->GetNumLiveJoints());
}

TEST_F(UberJointTest, ARopeOnOneInstanceKeepsARecordWithoutAJoint)
{
    content::UberJointDesc rope;
    rope.type = 13;
    rope.section0 = 0;
    rope.section1 = 0;
    UberObjectComposite* c = Build({rope});
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(c->CreateJoint(c->GetJointRecord(0)));
    ASSERT_EQ(1u, c->GetNumLiveJoints());
    EXPECT_EQ(nullptr, c->GetJointAt(0));
    c->UpdateJoints(1.0f / 30.0f);
    // The composite's teardown frees it.
    Instance::QueueForRemoval(m_main);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(0u, InstanceManager::Get().GetCount());
}

TEST_F(UberJointTest, APulleyHangsBothBodiesFromTheMainInstancesMarkers)
{
    content::UberJointDesc pulley;
    pulley.type = 12;
    pulley.section0 = 0;
    pulley.section1 = 1;
    pulley.marker = 0;
    pulley.attach0 = 1;
    pulley.marker1 = 0;
    pulley.attach1 = 2;
    pulley.ratio = 2.0f;
    UberObjectComposite* c = Build({pulley});
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(c->CreateJoint(c->GetJointRecord(0)));
    PhysicsJoint* j = c->GetJointAt(0);
    ASSERT_NE(nullptr, j);
    EXPECT_EQ(PhysicsJoint::PulleyJoint, j->m_type);
    EXPECT_FLOAT_EQ(2.0f, j->m_ratio);
    EXPECT_FLOAT_EQ(10.0f, j->m_attach[0].x);
    EXPECT_FLOAT_EQ(4.0f, j->m_attach[0].z);
    EXPECT_FLOAT_EQ(12.0f, j->m_attach[1].x);
    ASSERT_NE(nullptr, c->FindJoint(0)->m_drawable);

    // Removing a section destroys exactly the joints that hold its body.
    EXPECT_EQ(1, c->GetSectionObject(0)->m_numJoints);
    c->DetachSectionJoints(c->GetPart(0));
    EXPECT_EQ(0u, c->GetNumLiveJoints());
    EXPECT_EQ(0, c->GetSectionObject(1)->m_numJoints);
}

TEST_F(UberJointTest, RangeEventsGoToTheSectionAndTheMainInstance)
{
    content::UberJointDesc hinge;
    hinge.section1 = 1;
    test::RecordingEvents events;
    UberObjectComposite* c = Build({hinge}, 2);
    ASSERT_NE(nullptr, c);
    ASSERT_TRUE(c->CreateJoint(c->GetJointRecord(0)));
    // A range that is not one of the design data's sends nothing.
    c->OnJointRange(1, 1, c->GetJointRecord(0), nullptr, true);
    const uint32 entered = IGameEvents::MakeNumberedEventId("ObjTrans_%d", 13);
    const uint32 left = IGameEvents::MakeNumberedEventId("ObjTrans_%d", 14);
    EXPECT_EQ(0u, events.CountId(entered));
    const uint8* prop = objdata::ReadPtr(objdata::DesignData(m_main->object), objdata::kUberProp);
    const uint8* range = objdata::ReadPtr(prop, uberprop::kRanges) + uberprop::kRangeBytes;
    EXPECT_TRUE(c->WatchJointRange(4, 1, c->GetJointRecord(0), range, true));
    c->OnJointRange(4, 1, c->GetJointRecord(0), range, true);
    c->OnJointRange(4, 1, c->GetJointRecord(0), range, false);
    EXPECT_EQ(2u, events.CountId(entered));
    EXPECT_EQ(2u, events.CountId(left));
    const test::RecordingEvents::Sent& last = events.m_sent.back();
    EXPECT_EQ(m_main, last.instance);
    ASSERT_EQ(24u, last.payload.size());
    EXPECT_EQ(4u, last.payload[0]);
    EXPECT_EQ(0u, last.payload[4]);
    EXPECT_EQ(1u, last.payload[8]);
}
} // namespace
} // namespace kiv
