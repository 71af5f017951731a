#include "WorldFixture.h"

#include "kivWorld/InstanceTeleport.h"
#include "kivWorld/trigger/TriggerManager.h"
#include "kivWorld/trigger/TriggerObjects.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/ObjectManager.h"
#include "kivObjects/TransformBuild.h"
#include "kivAnim/TransformComponent.h"
#include "testsupport/AssertRecorder.h"

#include <cmath>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
using test::WorldFixture;

const float kPi = 3.14159265f;

struct RecordingPlane : TriggerPlane
{
    RecordingPlane(Instance* carrier, float w, float d) : TriggerPlane(carrier, w, d) {}
    void OnPlayerInstanceBlue(Instance*) override { log += "PIb "; }
    void OnPlayerInstanceOrange(Instance*) override { log += "PIo "; }
    void OnTrackedInstanceBlue(Instance*) override { log += "TIb "; }
    void OnTrackedInstanceOrange(Instance*) override { log += "TIo "; }
    void OnPlayerBlue(Instance*) override { log += "Pb "; }
    void OnPlayerOrange(Instance*) override { log += "Po "; }
    std::string log;
};

struct RecordingVolume : TriggerVolume
{
    RecordingVolume(Instance* carrier, int32 shape, const Vector3& half, float radius)
        : TriggerVolume(carrier, shape, half, radius)
    {
    }
    void Note(const char* what, int32 state)
    {
        log += what;
        log += std::to_string(state) + " ";
    }
    void OnPlayerInstanceEnter(Instance*, int32 s) override { Note("PIin", s); }
    void OnPlayerInstanceExit(Instance*, int32 s) override { Note("PIout", s); }
    void OnTrackedInstanceEnter(Instance*, int32 s) override { Note("TIin", s); }
    void OnTrackedInstanceExit(Instance*, int32 s) override { Note("TIout", s); }
    void OnPlayerEnter(Instance*, int32 s) override { Note("Pin", s); }
    void OnPlayerExit(Instance*, int32 s) override { Note("Pout", s); }
    void OnTeamPresence(int32 team, bool all) override
    {
        ++teamEvents;
        if (all)
            teamsAllInside += std::to_string(team) + " ";
    }
    void OnTypedInstanceEnter(Instance*, int32 s) override { Note("Yin", s); }
    void OnTypedInstanceExit(Instance*, int32 s) override { Note("Yout", s); }
    void OnDeadPlayerEnter(Instance*, int32 s) override { Note("Din", s); }
    void OnDeadPlayerExit(Instance*, int32 s) override { Note("Dout", s); }
    std::string log;
    uint32 teamEvents = 0;
    std::string teamsAllInside;
};

// One player, on team 2.
struct OnePlayer : ITriggerPlayers
{
    Instance* instance = nullptr;
    bool dead = false;
    uint32 GetCount() override { return instance ? 1u : 0u; }
    Instance* GetInstance(uint32) override { return instance; }
    bool IsDead(uint32) override { return dead; }
    int32 GetTeam(uint32) override { return 2; }
    int32 FindPlayer(const Instance* i) override { return i == instance ? 0 : -1; }
};

struct RecordingNode : ITriggerListenerNode, ITriggerGroupNode
{
    void SetInputInt(const char* input, int32 value) override { log += std::string(input) + "=" + std::to_string(value) + " "; }
    void OnTriggerGroupEvent(Instance* instance, int32 kind) override
    {
        log += "group" + std::to_string(kind) + ":" + std::to_string(instance->introUniqueID) + " ";
    }
    std::string log;
};

const uint32 kCrateType = 77;
bool CratesAreOfType77(Instance* instance, uint32 typeId)
{
    return typeId == kCrateType && instance && instance->introUniqueID >= 5000;
}

class TriggerTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        TriggerManager::Reset();
        m_crate = Load(test::kCrateObject);
        ASSERT_NE(nullptr, m_crate);
    }
    void TearDown() override
    {
        TriggerManager::SetPlayers(nullptr);
        TriggerManager::SetScriptTypeQuery(nullptr);
        TriggerManager::Reset();
        WorldFixture::TearDown();
    }
    Instance* Thing(const Vector3& at, uint32 uniqueId = 0)
    {
        Instance* i =
            ComponentObjectSys::BirthInstance(nullptr, m_crate, 0, &at, nullptr, uniqueId, nullptr, false, nullptr);
        Place(i, at);
        return i;
    }
    // Stands still at `at` (both frames).
    static void Place(Instance* i, const Vector3& at, const Vector3& rotation = Vector3())
    {
        i->position = i->oldPosition = at;
        i->rotation = i->oldRotation = rotation;
        Frame(i);
        Frame(i);
    }
    // One frame of the transform build: the other pool becomes the current one.
    static void Frame(Instance* i)
    {
        i->GetTransformComponent()->SwapPools();
        TransformBuild::BuildTransforms(i);
    }
    // One frame's move.
    static void Move(Instance* i, const Vector3& to)
    {
        i->oldPosition = i->position;
        i->oldRotation = i->rotation;
        i->position = to;
        Frame(i);
    }
    static Vector3 V(float x, float y, float z) { return Vector3(x, y, z, 0.0f); }
    Object* m_crate = nullptr;
};

TEST_F(TriggerTest, PlaneCrossingSides)
{
    Instance* carrier = Thing(V(0, 0, 0));
    RecordingPlane plane(carrier, 1.0f, 1.0f);
    Instance* subject = Thing(V(0, 0, 0));
    struct Row
    {
        const char* what;
        float planeTurn;  // about z
        Vector3 from, to;
        int32 expected;   // -1 no crossing, else the side
    };
    const Row rows[] = {
        {"towards local +y", 0.0f, V(0, -1, 0), V(0, 1, 0), TriggerManager::kBlue},
        {"towards local -y", 0.0f, V(0, 1, 0), V(0, -1, 0), TriggerManager::kOrange},
        {"beside the rectangle", 0.0f, V(3, -1, 0), V(3, 1, 0), -1},
        {"stopping short", 0.0f, V(0, -1, 0), V(0, -0.5f, 0), -1},
        {"through a corner triangle", 0.0f, V(0.9f, -1, -0.9f), V(0.9f, 1, -0.9f), TriggerManager::kBlue},
        {"through the other triangle", 0.0f, V(-0.9f, -1, 0.9f), V(-0.9f, 1, 0.9f), TriggerManager::kBlue},
        {"plane turned half round, towards +y", kPi, V(0, -1, 0), V(0, 1, 0), TriggerManager::kOrange},
        {"along the plane", 0.0f, V(-0.5f, 0, 0), V(0.5f, 0, 0), -1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        Place(carrier, V(0, 0, 0), V(0, 0, r.planeTurn));
        Place(subject, r.from);
        Move(subject, r.to);
        int32 side = -1;
        const bool crossed = TriggerManager::TestPlaneCrossing(subject, &plane, &side, V(0, 0, 0), plane.m_radius, false);
        EXPECT_EQ(r.expected != -1, crossed);
        if (crossed)
        {
            EXPECT_EQ(r.expected, side);
        }
    }
}

TEST_F(TriggerTest, APlaneSweepingOverAStandingSubjectCrossesIt)
{
    // Regression: the plane's motion was taken out of the subject's current
    // point while the corners stood at the plane's new position.
    Instance* carrier = Thing(V(0, 1, 0));
    RecordingPlane plane(carrier, 1.0f, 1.0f);
    Instance* subject = Thing(V(0, 0, 0));
    Move(carrier, V(0, -1, 0));
    int32 side = -1;
    ASSERT_TRUE(TriggerManager::TestPlaneCrossing(subject, &plane, &side, V(0, 0, 0), 2.0f, true));
    // The plane moved towards -y: relative to it the subject went +y, blue.
    EXPECT_EQ(TriggerManager::kBlue, side);
}

TEST_F(TriggerTest, VolumeTransitions)
{
    Instance* carrier = Thing(V(0, 0, 0));
    RecordingVolume sphere(carrier, TriggerVolume::kSphere, V(0, 0, 0), 2.0f);
    RecordingVolume box(carrier, TriggerVolume::kBox, V(1, 1, 1), 0.0f);
    Instance* subject = Thing(V(0, 0, 0));
    const Vector3 in = V(0.5f, 0, 0), out = V(5, 0, 0);
    struct Row
    {
        const char* what;
        bool a, b;
        Vector3 from, to;
        int32 expected;
    };
    const Row rows[] = {
        {"outside", true, true, out, out, TriggerManager::kOutside},
        {"entering", true, true, out, in, TriggerManager::kEnter},
        {"staying", true, true, in, in, TriggerManager::kStay},
        {"leaving", true, true, in, out, TriggerManager::kExit},
        {"switched on with the subject inside", true, false, in, in, TriggerManager::kEnter},
        {"switched on with the subject outside", true, false, out, out, TriggerManager::kOutside},
        {"switched off with the subject inside", false, true, in, in, TriggerManager::kExit},
        {"off and staying inside", false, false, in, in, TriggerManager::kStay},
    };
    for (RecordingVolume* v : {&sphere, &box})
        for (const Row& r : rows)
        {
            SCOPED_TRACE(std::string(r.what) + (v == &sphere ? " (sphere)" : " (box)"));
            Place(subject, r.from);
            Move(subject, r.to);
            EXPECT_EQ(r.expected, TriggerManager::TestVolume(subject, v, r.a, r.b, nullptr, nullptr));
        }
    // On a box face is inside; on a sphere's surface is outside.
    const Vector3 face = V(1, 0, 0), surface = V(2, 0, 0);
    EXPECT_EQ(TriggerManager::kStay, TriggerManager::TestVolume(subject, &box, true, true, &face, &face));
    EXPECT_EQ(TriggerManager::kOutside, TriggerManager::TestVolume(subject, &sphere, true, true, &surface, &surface));
    // A box turned by 45 degrees holds (1.3, 0, 0) along its diagonal, not (1, 1, 0).
    Place(carrier, V(0, 0, 0), V(0, 0, kPi / 4));
    box.m_flags &= ~uint32(TriggerVolume::kOrientationsCached);
    const Vector3 diagonal = V(1.3f, 0, 0), corner = V(1, 1, 0);
    EXPECT_EQ(TriggerManager::kStay, TriggerManager::TestVolume(subject, &box, true, true, &diagonal, &diagonal));
    EXPECT_EQ(TriggerManager::kOutside, TriggerManager::TestVolume(subject, &box, true, true, &corner, &corner));
}

TEST_F(TriggerTest, ProcessRaisesPlaneEventsAndQueuedVolumeEvents)
{
    Instance* planeCarrier = Thing(V(0, 10, 0));
    RecordingPlane plane(planeCarrier, 2.0f, 2.0f);
    Instance* volumeCarrier = Thing(V(0, 0, 0));
    RecordingVolume volume(volumeCarrier, TriggerVolume::kSphere, V(0, 0, 0), 3.0f);
    TriggerManager::RegisterPlane(&plane);
    TriggerManager::RegisterVolume(&volume);
    EXPECT_EQ(1u, Instance::Query(planeCarrier, TriggerManager::kQueryTriggerSave)); // trigger instances are saved

    Instance* crate = Thing(V(0, 20, 0));
    TriggerManager::TrackInstance(crate);
    Move(crate, V(0, 5, 0)); // through the plane towards -y
    TriggerManager::Process();
    EXPECT_EQ("TIo ", plane.log);
    Move(crate, V(0, 1, 0)); // into the volume
    TriggerManager::Process();
    EXPECT_EQ("TIin0 ", volume.log);
    Move(crate, V(0, 1, 0));
    TriggerManager::Process();
    EXPECT_EQ("TIin0 ", volume.log); // staying says nothing
    TriggerManager::RefreshInstance(crate);
    TriggerManager::Process();
    EXPECT_EQ("TIin0 TIin1 ", volume.log); // re-announced with state 1
    Move(crate, V(0, 8, 0));
    TriggerManager::Process();
    EXPECT_EQ("TIin0 TIin1 TIout0 ", volume.log);
    EXPECT_EQ("TIo ", plane.log);
}

TEST_F(TriggerTest, ATeleportCrossesNothingAndCarriesItsState)
{
    Instance* planeCarrier = Thing(V(0, 0, 0));
    RecordingPlane plane(planeCarrier, 2.0f, 2.0f);
    Instance* volumeCarrier = Thing(V(0, 6, 0));
    RecordingVolume volume(volumeCarrier, TriggerVolume::kSphere, V(0, 0, 0), 3.0f);
    TriggerManager::RegisterPlane(&plane);
    TriggerManager::RegisterVolume(&volume);
    Instance* crate = Thing(V(0, -5, 0));
    TriggerManager::TrackInstance(crate);
    TriggerManager::RecordTeleport(crate);
    Move(crate, V(0, 6, 0)); // through the plane and into the volume by teleport
    EXPECT_TRUE(TriggerManager::IsTeleported(crate->introUniqueID));
    TriggerManager::Process();
    EXPECT_EQ("", plane.log);
    EXPECT_EQ("TIin2 ", volume.log);
    EXPECT_FALSE(TriggerManager::IsTeleported(crate->introUniqueID)); // one frame only
}

TEST_F(TriggerTest, ATeleportCarriesTheHistoryAlongAndAMoveDoesNot)
{
    Instance* planeCarrier = Thing(V(0, 0, 0));
    RecordingPlane plane(planeCarrier, 2.0f, 2.0f);
    TriggerManager::RegisterPlane(&plane);
    Instance* crate = Thing(V(0, -5, 0));
    TriggerManager::TrackInstance(crate);
    InstanceSetPosition(crate, V(0, 5, 0));
    EXPECT_FLOAT_EQ(5.0f, crate->oldPosition.y); // the previous position moved too
    TriggerManager::Process();
    EXPECT_EQ("", plane.log);
    InstanceSlidePosition(crate, V(0, -5, 0));
    EXPECT_FLOAT_EQ(5.0f, crate->oldPosition.y);
    TriggerManager::Process();
    EXPECT_EQ("TIo ", plane.log);
}

TEST_F(TriggerTest, PlayersSwitchedVolumesDeadPlayersAndTeams)
{
    OnePlayer players;
    TriggerManager::SetPlayers(&players);
    Instance* carrier = Thing(V(0, 0, 0));
    RecordingVolume volume(carrier, TriggerVolume::kBox, V(2, 2, 2), 0.0f);
    volume.m_flags = TriggerVolume::kInstances; // players do not trip it yet
    TriggerManager::RegisterVolume(&volume);
    players.instance = Thing(V(0, 0, 0));
    TriggerManager::Process();
    EXPECT_EQ("", volume.log);
    volume.m_flags |= TriggerVolume::kPlayers; // switched on with the player inside
    TriggerManager::Process();
    EXPECT_EQ("Pin0 ", volume.log);
    EXPECT_EQ(13u, volume.teamEvents);
    EXPECT_EQ("2 ", volume.teamsAllInside);
    volume.m_flags &= ~uint32(TriggerVolume::kPlayers); // and off again
    TriggerManager::Process();
    EXPECT_EQ("Pin0 Pout0 ", volume.log);

    volume.log.clear();
    volume.m_flags |= TriggerVolume::kPlayers | TriggerVolume::kDeadPlayers;
    players.dead = true;
    TriggerManager::Process();
    Move(players.instance, V(9, 0, 0));
    TriggerManager::Process();
    EXPECT_EQ("Din0 Dout0 ", volume.log);
}

TEST_F(TriggerTest, TypedListenersAndTriggerGroups)
{
    TriggerManager::SetScriptTypeQuery(&CratesAreOfType77);
    Instance* a = Thing(V(0, 0, 0));
    Instance* b = Thing(V(10, 0, 0));
    RecordingVolume first(a, TriggerVolume::kSphere, V(0, 0, 0), 3.0f);
    RecordingVolume second(b, TriggerVolume::kSphere, V(0, 0, 0), 3.0f);
    first.SetGroup(4, 1);
    second.SetGroup(4, 1);
    RecordingNode listener, group;
    first.AddListener(kCrateType, &listener);
    TriggerManager::AddTriggerGroupNode(&group, 4, 1, kCrateType);
    TriggerManager::RegisterVolume(&first);
    TriggerManager::RegisterVolume(&second);
    Instance* crate = Thing(V(0, 20, 0), 5001);
    TriggerManager::Process(); // discovers the typed instances
    Move(crate, V(0, 1, 0));
    TriggerManager::Process();
    EXPECT_EQ("Yin0 ", first.log);
    EXPECT_EQ("OnInstanceIn=5001 ", listener.log);
    EXPECT_EQ("group8:5001 ", group.log);
    // From one volume of the group straight into the other: no group transition.
    Move(crate, V(10, 1, 0));
    TriggerManager::Process();
    EXPECT_EQ("Yin0 Yout0 ", first.log);
    EXPECT_EQ("group8:5001 ", group.log);
    Move(crate, V(30, 0, 0));
    TriggerManager::Process();
    EXPECT_EQ("group8:5001 group9:5001 ", group.log);

    // A destroyed instance's handle is dropped from the typed list.
    InstanceManager::Get().ReleaseComponents(crate, false, true);
    TriggerManager::Process();
    first.RemoveListener(kCrateType, &listener);
    EXPECT_TRUE(TriggerManager::IsTrackedObjectType(kCrateType)); // the group node still needs it
    TriggerManager::RemoveTriggerGroupNode(&group, 4, 1, kCrateType);
    EXPECT_FALSE(TriggerManager::IsTrackedObjectType(kCrateType));
    EXPECT_EQ(0u, TriggerManager::GetTriggerGroupSize(4, 1));
}

TEST_F(TriggerTest, GroupNodeRemovalAndRegistryLimits)
{
    RecordingNode n1, n2, n3;
    TriggerManager::AddTriggerGroupNode(&n1, 1, 2, 0);
    TriggerManager::AddTriggerGroupNode(&n2, 1, 2, 0);
    TriggerManager::AddTriggerGroupNode(&n3, 1, 2, 0);
    TriggerManager::RemoveTriggerGroupNode(&n1, 1, 2, 0);
    EXPECT_EQ(2u, TriggerManager::GetTriggerGroupSize(1, 2));
    test::ScopedAssertRecorder asserts;
    TriggerManager::RemoveTriggerGroupNode(&n1, 7, 7, 0);
    EXPECT_ASSERTED(asserts, "could not find TriggerGroup for stream 7 and group 7!");

    Instance* carrier = Thing(V(0, 0, 0));
    std::vector<std::unique_ptr<RecordingPlane>> planes;
    for (uint32 i = 0; i < TriggerManager::kMaxPlanes + 1; ++i)
    {
        planes.emplace_back(new RecordingPlane(carrier, 1.0f, 1.0f));
        TriggerManager::RegisterPlane(planes.back().get());
    }
    EXPECT_EQ(uint32(TriggerManager::kMaxPlanes), TriggerManager::GetNumPlanes());
    std::vector<std::unique_ptr<RecordingVolume>> volumes;
    for (uint32 i = 0; i < TriggerManager::kMaxVolumes + 1; ++i)
    {
        volumes.emplace_back(new RecordingVolume(carrier, TriggerVolume::kSphere, V(0, 0, 0), 1.0f));
        TriggerManager::RegisterVolume(volumes.back().get());
    }
    EXPECT_EQ(uint32(TriggerManager::kMaxVolumes), TriggerManager::GetNumVolumes());
    EXPECT_ASSERTED(asserts, "s_numVolumes < e_maxVolumes");
    Instance* subject = Thing(V(0, -1, 0));
    TriggerManager::TrackInstance(subject);
    Move(subject, V(0, 1, 0));
    TriggerManager::Process();
    EXPECT_EQ("TIb ", planes[0]->log);
    EXPECT_EQ("", planes.back()->log); // the 513th plane never hears of it
}

TEST_F(TriggerTest, ExplicitTrackingUsesOneRecordPerInstanceAndGivesThemBack)
{
    Instance* carrier = Thing(V(0, 0, 0));
    RecordingVolume volume(carrier, TriggerVolume::kSphere, V(0, 0, 0), 3.0f);
    TriggerManager::RegisterVolume(&volume);
    Instance* subject = Thing(V(10, 0, 0));
    ASSERT_TRUE(TriggerManager::StartTracking(&volume.m_trackers, subject));
    EXPECT_TRUE(TriggerManager::StartTracking(&volume.m_trackers, subject));
    EXPECT_EQ(TriggerManager::kTrackerPoolSize - 1, TriggerManager::GetFreeTrackers());
    EXPECT_NE(nullptr, subject->GetComponent(Instance::kTriggerComponent));
    Move(subject, V(1, 0, 0));
    TriggerManager::Process();
    EXPECT_EQ("TIin0 ", volume.log);

    // The pool holds 100 records.
    std::vector<Instance*> others;
    for (uint32 i = 1; i < TriggerManager::kTrackerPoolSize; ++i)
    {
        others.push_back(Thing(V(50, 0, 0)));
        ASSERT_TRUE(TriggerManager::StartTracking(&volume.m_trackers, others.back()));
    }
    EXPECT_FALSE(TriggerManager::StartTracking(&volume.m_trackers, Thing(V(50, 0, 0))));
    // A removed instance gives its records back.
    InstanceManager::Get().ReleaseComponents(subject, false, true);
    EXPECT_EQ(1u, TriggerManager::GetFreeTrackers());
    TriggerManager::StopTrackingAll(&volume.m_trackers);
    EXPECT_EQ(uint32(TriggerManager::kTrackerPoolSize), TriggerManager::GetFreeTrackers());
}
} // namespace
} // namespace kiv
