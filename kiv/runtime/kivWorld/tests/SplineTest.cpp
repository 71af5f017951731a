// Instances played along the splines their intros carry: playback modes,
// clips, target frames, range events, and the state kept in the save.
#include "WorldFixture.h"

#include "kivWorld/SaveGame.h"

#include "kivAnim/SplineComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivSave/SaveInfo.h"

#include <cmath>

namespace kiv
{
namespace
{
using test::WorldFixture;

struct EventRecord
{
    uint32 target;
    int32 event, a, b;
};
std::vector<EventRecord> s_splineEvents;
float s_splineStep = 1.0f;

void RecordSplineEvent(void* owner, uint32 target, int32 event, int32 a, int32 b)
{
    KIV_UNUSED(owner);
    s_splineEvents.push_back({target, event, a, b});
}

float SplineTestStep()
{
    return s_splineStep;
}

class SplineTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        SAVE_Init();
        s_splineEvents.clear();
        s_splineStep = 1.0f;
    }
    void TearDown() override
    {
        if (m_hooked)
            SplineComponent::SetHooks(m_savedHooks);
        STREAM_Shutdown();
        SAVE_Shutdown();
        WorldFixture::TearDown();
    }

    // A unit "s" with one crate whose intro runs x from 0 to 10 over frames
    // 0-10 (`object` 2: an object of the older family, saved as spline state).
    void Level(uint8 playMode, uint8 flags = 0, int16 target = 0, int16 clipStart = 0, int16 clipEnd = -1,
               uint16 object = test::kCrateObject)
    {
        if (object != test::kCrateObject)
        {
            ASSERT_TRUE(WriteList({{test::kCrateObject, "crate"}, {object, "mover"}}));
            content::ObjectWriter mover("mover");
            mover.SetFamily(1);
            mover.AddModel({});
            WriteObject(mover, object);
        }
        WriteUnitList({"s"});
        content::UnitDesc d = ChainUnit("s", 0, {});
        content::UnitIntroDesc in = CrateIntro(1000, 0.0f, 0.0f);
        in.intro.objectId = object;
        in.hasSpline = true;
        in.spline.positional = {{0.0f, {0.0f, 3.0f, 0.0f, 0.0f}}, {10.0f, {10.0f, 3.0f, 0.0f, 0.0f}}};
        in.spline.playMode = playMode;
        in.spline.flags = flags;
        in.spline.targetFrame = target;
        in.spline.clipStart = clipStart;
        in.spline.clipEnd = clipEnd;
        d.intros.push_back(in);
        d.intros.push_back(CrateIntro(1001, 20.0f, 0.0f)); // no spline
        WriteUnit(d);
        STREAM_Init(true);
        Load();
    }
    void Load()
    {
        STREAM_ClearLastLevelName();
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("s", true));
        ASSERT_TRUE(Frames([] { return InstanceManager::Get().FindByIntroUniqueID(1001) != nullptr; }));
        if (!m_hooked)
        {
            m_savedHooks = SplineComponent::GetHooks();
            m_hooked = true;
        }
        SplineComponent::Hooks hooks = m_savedHooks;
        hooks.event = &RecordSplineEvent;
        hooks.frameStep = &SplineTestStep;
        SplineComponent::SetHooks(hooks);
    }
    Instance* Crate() { return InstanceManager::Get().FindByIntroUniqueID(1000); }
    SplineComponent* Spline()
    {
        Instance* i = Crate();
        return i ? static_cast<SplineComponent*>(i->m_splineComponent) : nullptr;
    }
    // Updates as the instance pass does, `n` frames.
    void Play(uint32 n)
    {
        SplineComponent* s = Spline();
        for (uint32 k = 0; k < n; ++k)
            if (s->IsUpdating())
                s->Update();
    }
    uint32 Count(int32 event) const
    {
        uint32 n = 0;
        for (const EventRecord& e : s_splineEvents)
            n += e.event == event ? 1u : 0u;
        return n;
    }

    SplineComponent::Hooks m_savedHooks = {};
    bool m_hooked = false;
};

TEST_F(SplineTest, AnIntroSplinePlaysOnceAndStopsAtItsEnd)
{
    Level(1);
    ASSERT_NE(nullptr, Crate());
    SplineComponent* s = Spline();
    ASSERT_NE(nullptr, s);
    ASSERT_TRUE(s->HasMultiSpline());
    EXPECT_EQ(0, s->GetFrame());
    EXPECT_EQ(10, s->GetFrameCount());
    EXPECT_EQ(1, s->GetPlayMode());
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_FLOAT_EQ(3.0f, Crate()->position.y); // the spline places it, not the intro
    Play(4);
    EXPECT_EQ(4, s->GetFrame());
    EXPECT_NEAR(4.0f, Crate()->position.x, 1e-3f);
    Play(10);
    EXPECT_EQ(10, s->GetFrame());
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_NEAR(10.0f, Crate()->position.x, 1e-3f);
    // The crate without spline data has a disabled component or none.
    Instance* other = InstanceManager::Get().FindByIntroUniqueID(1001);
    const SplineComponent* o = static_cast<const SplineComponent*>(other->m_splineComponent);
    EXPECT_TRUE(!o || o->IsDisabled());
}

TEST_F(SplineTest, FramesTargetsAndDirections)
{
    Level(0); // stopped until told
    SplineComponent* s = Spline();
    ASSERT_NE(nullptr, s);
    EXPECT_FALSE(s->IsPlaying());
    struct Case
    {
        int32 frame, expected;
    } kCases[] = {{-1, 10}, {99, 10}, {11, 10}, {4, 4}, {0, 0}, {10, 10}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.frame);
        s->SetFrame(c.frame);
        EXPECT_EQ(c.expected, s->GetFrame());
        EXPECT_NEAR(float(c.expected), Crate()->position.x, 1e-3f);
    }

    // Playing to the current frame sets it and stops without starting.
    s->SetFrame(5);
    s->PlayTo(5);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(5, s->GetFrame());

    // Forward to a frame behind: loop mode, so the spline wraps to it.
    s->PlayTo(2, 1);
    EXPECT_EQ(2, s->GetPlayMode());
    EXPECT_TRUE(s->IsPlaying());
    Play(20);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(2, s->GetFrame());

    // Backward to a frame behind: no wrap needed.
    s->SetFrame(8);
    s->PlayTo(6);
    EXPECT_EQ(-1, s->GetDirection());
    Play(5);
    EXPECT_EQ(6, s->GetFrame());
    EXPECT_FALSE(s->IsPlaying());
}

TEST_F(SplineTest, BackAndForthFlipsAtTheEndsAndTheClipEdges)
{
    Level(8); // mode 4 from the intro
    SplineComponent* s = Spline();
    ASSERT_EQ(4, s->GetPlayMode());
    s->SetFrame(8);
    s_splineEvents.clear();
    Play(2); // 9, 10: the end flips the direction
    EXPECT_EQ(10, s->GetFrame());
    EXPECT_EQ(-1, s->GetDirection());
    ASSERT_EQ(1u, Count(SplineComponent::kEventDirectionChanged));
    EXPECT_EQ(-1, s_splineEvents.back().a);
    Play(11); // the start is reached on the 10th step, passed on the 11th
    EXPECT_EQ(0, s->GetFrame());
    EXPECT_EQ(1, s->GetDirection());
    EXPECT_EQ(2u, Count(SplineComponent::kEventDirectionChanged));
    // Within a clip the edges flip it.
    s->SetClip(3, 6);
    s->SetFrame(4);
    Play(2);
    EXPECT_EQ(6, s->GetFrame());
    EXPECT_EQ(-1, s->GetDirection());
    Play(3);
    EXPECT_EQ(3, s->GetFrame());
    EXPECT_EQ(1, s->GetDirection());
    EXPECT_TRUE(s->IsPlaying());
}

TEST_F(SplineTest, ACountedLoopWrapsItsClipUntilTheCountRunsOut)
{
    Level(4, IntroSplineData::kClip, 0, 2, 5); // mode 3, clip 2-5
    SplineComponent* s = Spline();
    ASSERT_EQ(3, s->GetPlayMode());
    s->m_loopCount = 1;
    s->m_eventTarget = 9;
    s->SetFrame(2);
    s_splineEvents.clear();
    Play(3); // 3, 4, 5: back to 2 once
    EXPECT_EQ(2, s->GetFrame());
    EXPECT_EQ(0, s->m_loopCount);
    ASSERT_EQ(1u, Count(SplineComponent::kEventLooped));
    EXPECT_EQ(9u, s_splineEvents.back().target);
    EXPECT_EQ(5, s_splineEvents.back().a);
    EXPECT_EQ(2, s_splineEvents.back().b);
    Play(10); // the count is spent: it stops at the clip end
    EXPECT_EQ(5, s->GetFrame());
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(1u, Count(SplineComponent::kEventLooped));
}

TEST_F(SplineTest, RangesAreEnteredAndLeftByTheFramesAroundEachStep)
{
    Level(1);
    SplineComponent* s = Spline();
    s->AddRange(42, 3, 4);
    s->AddRange(43, 7, 7);
    // Without an event target nothing is raised.
    Play(4);
    EXPECT_EQ(0u, Count(SplineComponent::kEventRangeEnter));
    s->SetFrame(0);
    s->Start();
    s->m_eventTarget = 5;
    s_splineStep = 3.0f; // 3, 6, 9: 43 is jumped over
    Play(3);
    EXPECT_EQ(9, s->GetFrame());
    ASSERT_EQ(2u, s_splineEvents.size());
    EXPECT_EQ(int32(SplineComponent::kEventRangeEnter), s_splineEvents[0].event);
    EXPECT_EQ(42, s_splineEvents[0].a);
    EXPECT_EQ(1, s_splineEvents[0].b);
    EXPECT_EQ(int32(SplineComponent::kEventRangeExit), s_splineEvents[1].event);
    EXPECT_EQ(42, s_splineEvents[1].a);
    // A mode change is told once a target is set.
    s->SetPlayMode(2);
    ASSERT_EQ(1u, Count(SplineComponent::kEventPlayModeChanged));
    EXPECT_EQ(2, s_splineEvents.back().a);
    EXPECT_EQ(1, s_splineEvents.back().b);
}

TEST_F(SplineTest, TheSavedStateComesBackWithTheUnit)
{
    Level(2, 0, 0, 0, -1, 2); // loop
    SplineComponent* s = Spline();
    ASSERT_NE(nullptr, s);
    s->SetFrame(6);
    s->SetDirection(-1);
    // Clip frames without the clip bit: the reloaded spline plays to its ends.
    s->m_clipStart = 2;
    s->m_clipEnd = 4;
    SAVE_SaveGame(false, false);
    ASSERT_NE(nullptr, SAVE_GetSavedSaveInfo()->FindSplineBlock(1000));
    STREAM_DumpAllUnits(-1, false);
    STREAM_FreeDumpedUnits();
    ASSERT_EQ(0u, InstanceManager::Get().GetCount());
    ASSERT_TRUE(SAVE_RestoreGame(false, false));
    Load();
    s = Spline();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(6, s->GetFrame());
    EXPECT_NEAR(6.0f, Crate()->position.x, 1e-3f);
    EXPECT_EQ(Crate()->position.x, Crate()->oldPosition.x);
    EXPECT_EQ(-1, s->GetDirection());
    EXPECT_EQ(2, s->GetPlayMode());
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_EQ(2, s->m_clipStart);
    Play(3); // 5, 4, 3: below the old clip's end, no clip edge
    EXPECT_EQ(3, s->GetFrame());
    Play(4); // 2, 1, 0, then the loop wraps to the other end
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_GE(s->GetFrame(), 9);
}

// Playback reads the splines in place: damaged ones refuse the unit.
TEST_F(SplineTest, AUnitWithADamagedSplineIsRefused)
{
    struct Case
    {
        const char* what;
        std::vector<content::UnitSplineKeyDesc> keys;
        bool loads;
    } kCases[] = {
        {"one key", {{0.0f, {1.0f, 2.0f, 3.0f, 0.0f}}}, true},
        {"keys out of order", {{5.0f, {0.0f, 0.0f, 0.0f, 0.0f}}, {2.0f, {1.0f, 0.0f, 0.0f, 0.0f}}}, false},
        {"a negative time", {{-1.0f, {0.0f, 0.0f, 0.0f, 0.0f}}, {2.0f, {1.0f, 0.0f, 0.0f, 0.0f}}}, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        WriteUnitList({"s"});
        content::UnitDesc d = ChainUnit("s", 0, {});
        content::UnitIntroDesc in = CrateIntro(1000, 0.0f, 0.0f);
        in.hasSpline = true;
        in.spline.positional = c.keys;
        in.spline.playMode = 1;
        d.intros.push_back(in);
        WriteUnit(d);
        STREAM_FreeUnitList();
        STREAM_Init(true);
        STREAM_ClearLastLevelName();
        EXPECT_EQ(c.loads, STREAM_LevelLoadAndInit("s", false) != nullptr);
        EXPECT_EQ(c.loads, StreamUnit::FindByName("s") != nullptr);
        STREAM_Shutdown();
    }
}
} // namespace
} // namespace kiv
