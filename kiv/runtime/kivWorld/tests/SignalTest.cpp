#include "WorldFixture.h"

#include "kivWorld/SaveGame.h"
#include "kivWorld/Signal.h"
#include "kivWorld/StreamComponentOps.h"

#include "kivObjects/Instance.h"
#include "kivObjects/ObjectManager.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/TraceLog.h"
#include "kivWorld/unit/WorldData.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::WorldFixture;

// The signal face of a's portal: a square in the plane x = 100.
std::vector<content::SignalFaceDesc> PortalFaces(float x)
{
    content::SignalFaceDesc lower, upper;
    lower.corner[0] = {x, -50.0f, -50.0f};
    lower.corner[1] = {x, 50.0f, -50.0f};
    lower.corner[2] = {x, 50.0f, 50.0f};
    upper.corner[0] = {x, 50.0f, 50.0f};
    upper.corner[1] = {x, -50.0f, 50.0f};
    upper.corner[2] = {x, -50.0f, -50.0f};
    lower.signalIndex = upper.signalIndex = 0;
    return {lower, upper};
}

class SignalTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        SAVE_Init();
        WriteUnitList({"a", "b"});
        content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
        a.terrainGroups[0].faces = PortalFaces(100.0f);
        // A second face of the same signal, inside a, at x = 50.
        for (const content::SignalFaceDesc& f : PortalFaces(50.0f))
            a.terrainGroups[0].faces.push_back(f);
        a.signalIds = {10};
        content::UnitDesc b = ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}});
        b.terrainGroups[0].faces = PortalFaces(0.0f);
        b.signalIds = {20};
        WriteUnit(a);
        WriteUnit(b);
        STREAM_Init(true);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(WaitLoaded("b"));
        m_crate = Load(test::kCrateObject);
        ASSERT_NE(nullptr, m_crate);
    }
    void TearDown() override
    {
        STREAM_Shutdown();
        SAVE_Shutdown();
        WorldFixture::TearDown();
    }
    Instance* Crate(int32 unit, float x)
    {
        return InstanceMaster::BirthObject(nullptr, m_crate, unit, Vector3(x, 10.0f, -20.0f, 0.0f), Vector3(), nullptr);
    }
    static void Move(Instance* i, float x)
    {
        i->oldPosition = i->position;
        i->position = Vector3(x, 10.0f, -20.0f, 0.0f);
    }
    static int32 UnitOf(Instance* i) { return i->GetStreamComponent()->m_currentUnit; }
    Object* m_crate = nullptr;
};

TEST_F(SignalTest, CrossingAPortalMovesTheInstanceIntoTheNextUnit)
{
    // a's portal face and b's lie on the same plane: one hit in each unit.
    SignalHit hits[MAX_SIGNALS_CHECKED];
    ASSERT_EQ(2u, SIGNAL_FindSignals(hits, Vector3(90, 10, -20, 0), Vector3(110, 10, -20, 0)));
    EXPECT_FLOAT_EQ(0.5f, hits[0].t);
    ASSERT_NE(nullptr, hits[0].signal);
    EXPECT_EQ(10, hits[0].signal->signalID);
    EXPECT_EQ(StreamUnit::FindByName("a")->level, hits[0].level);
    EXPECT_EQ(20, hits[1].signal->signalID);

    Instance* crate = Crate(0, 90.0f);
    ASSERT_NE(nullptr, crate);
    Move(crate, 110.0f);
    SIGNAL_CheckInstance(crate);
    EXPECT_EQ(1, UnitOf(crate));
    EXPECT_EQ(0, crate->GetStreamComponent()->m_previousUnit);

    // Back through b's own portal face (b lies 100 further along x).
    Move(crate, 90.0f);
    SIGNAL_CheckInstance(crate);
    EXPECT_EQ(0, UnitOf(crate));
}

TEST_F(SignalTest, OnlyMovingInstancesAndSignalsOfTheirOwnUnitCount)
{
    Instance* still = Crate(0, 100.0f);
    SIGNAL_CheckInstance(still); // on the face, not moving
    EXPECT_EQ(0, UnitOf(still));
    // An instance of b crossing a face of a: not its unit's signal.
    Instance* visitor = Crate(1, 40.0f);
    Move(visitor, 60.0f);
    SIGNAL_CheckInstance(visitor);
    EXPECT_EQ(1, UnitOf(visitor));
    Instance* local = Crate(0, 40.0f);
    Move(local, 60.0f);
    SIGNAL_CheckInstance(local);
    EXPECT_EQ(1, UnitOf(local));
}

TEST_F(SignalTest, AnInstanceCrossingIntoAnUnloadedUnitIsSavedAndRemoved)
{
    // Regression: the removal that followed deleted the block just saved.
    Instance* crate = Crate(0, 90.0f);
    const uint32 id = crate->introUniqueID;
    STREAM_DumpUnit(StreamUnit::FindByName("b"), false);
    STREAM_FreeDumpedUnits();
    Move(crate, 110.0f);
    SIGNAL_CheckInstance(crate);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(nullptr, InstanceManager::Get().FindByIntroUniqueID(id));
    EXPECT_NE(nullptr, SAVE_GetCurrentSaveInfo()->FindInstanceBlock(id));
}

TEST_F(SignalTest, APlayerCrossingTowardsAUnitThatNeverComesStaysAndTheGameGoesOn)
{
    // Regression: the wait for the destination never ended when nothing would load it.
    Instance* player = Crate(0, 90.0f);
    player->flags |= Instance::kFlagPlayer;
    STREAM_DumpUnit(StreamUnit::FindByName("b"), false);
    STREAM_FreeDumpedUnits();
    test::ScopedTraceCapture trace;
    StreamLog().SetEnabled(TraceLog::kOn);
    Move(player, 110.0f);
    SIGNAL_CheckInstance(player);
    StreamLog().SetEnabled(TraceLog::kInherit);
    EXPECT_EQ(0, UnitOf(player));
    EXPECT_NE(std::string::npos, trace.Text().find("Unit b never came: the player stays in a"));
}

TEST_F(SignalTest, TheCameraLooksIntoTheUnitBehindAPortal)
{
    Instance* focus = Crate(0, 90.0f);
    EXPECT_EQ(StreamUnit::FindByName("b"), SIGNAL_GetCameraStreamUnit(focus, Vector3(120, 0, 0, 0)));
    EXPECT_EQ(nullptr, SIGNAL_GetCameraStreamUnit(focus, Vector3(95, 0, 0, 0)));
}
} // namespace
} // namespace kiv
