// The debug displays: the named-value list of a selected instance (patterns,
// kinds, the 200-entry limit, the line cursor), the frame-time rings of the
// frame-rate line, the statistics block and the collision line.
#include "debug/DebugDisplays.h"

#include "GameOptions.h"
#include "GameTracker.h"

#include "core/object/container/ContainerObjMgr.h"
#include "core/event/EventSystem.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceToolLink.h"
#include "kivObjects/Object.h"
#include "kivSys/GUIComm.h"
#include "kivSys/DebugFont.h"
#include "kivSys/NamedValue.h"
#include "kivSys/NamedValueComponent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct PrintedLine
{
    std::string text;
    float x;
    float y;
};
std::vector<PrintedLine> s_printed;

void CapturePrint(const char* text)
{
    float x = 0.0f, y = 0.0f;
    kiv::Font::GetCursor(x, y);
    s_printed.push_back(PrintedLine{text, x, y});
}

bool PrintedContains(const char* text)
{
    for (const PrintedLine& line : s_printed)
    {
        if (line.text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

int s_computedCalls = 0;
kiv::int32 ComputedInt(kiv::uint32 arg)
{
    ++s_computedCalls;
    return kiv::int32(arg) * 2;
}

class DebugDisplaysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_printed.clear();
        kiv::Font::SetPrintHandler(&CapturePrint);
        GAMELOOP_ResetTracker(&gameTrackerX);
        DebugNamedValues::Reset();
        for (int i = 0; i < 3; ++i)
            GameOptions::NamedValuePattern(i).Set("");
        GameOptions::NamedValueUseWildcards().Set(false);
        GameOptions::NamedValueShowAnimCallback().Set(false);
        std::memset(m_instanceBytes, 0, sizeof(m_instanceBytes));
        m_instance = reinterpret_cast<Instance*>(m_instanceBytes);
        m_instance->handle = kiv::InstanceHandle(7, 4242);
    }
    void TearDown() override
    {
        kiv::NamedValueComponentManager::DestroyComponent(m_instance->handle);
        for (int i = 0; i < 3; ++i)
            GameOptions::NamedValuePattern(i).Set("");
        GameOptions::NamedValueUseWildcards().Set(false);
        GameOptions::NamedValueShowAnimCallback().Set(false);
        DebugNamedValues::Reset();
        kiv::Font::SetPrintHandler(nullptr);
        GAMELOOP_ResetTracker(&gameTrackerX);
    }
    kiv::NamedValue Value(const char* name)
    {
        kiv::NamedValue value;
        value.InitForInstance(m_instance->handle, name);
        return value;
    }
    std::string Format(const char* name)
    {
        kiv::NamedValue value = Value(name);
        char line[DebugNamedValues::kMaxLineChars + 1] = {};
        if (!DebugNamedValues::FormatValue(m_instance, value.GetName(), line, sizeof(line)))
            return "<none>";
        return line;
    }

    alignas(16) unsigned char m_instanceBytes[sizeof(Instance)];
    Instance* m_instance = nullptr;
};

TEST_F(DebugDisplaysTest, EmptyPatternsCollectNothingAndStarCollectsEveryValue)
{
    Value("ai_alert").SetInt(3);
    Value("ai_mood").SetFloat(0.5f);
    Value("door_open").SetBool(true);
    for (int i = 0; i < 3; ++i)
        DebugNamedValues::Collect(m_instance, GameOptions::NamedValuePattern(i).Get());
    EXPECT_EQ(0u, DebugNamedValues::GetCount());
    DebugNamedValues::Collect(m_instance, "*");
    EXPECT_EQ(3u, DebugNamedValues::GetCount());
    DebugNamedValues::ClearList();
    // Without wildcards a pattern is a part of the name.
    DebugNamedValues::Collect(m_instance, "ai_");
    EXPECT_EQ(2u, DebugNamedValues::GetCount());
    DebugNamedValues::ClearList();
    DebugNamedValues::Collect(m_instance, "ai_*");
    EXPECT_EQ(0u, DebugNamedValues::GetCount());
    // With wildcards the whole name must match.
    GameOptions::NamedValueUseWildcards().Set(true);
    DebugNamedValues::Collect(m_instance, "ai_*");
    EXPECT_EQ(2u, DebugNamedValues::GetCount());
    DebugNamedValues::ClearList();
    DebugNamedValues::Collect(m_instance, "ai_");
    EXPECT_EQ(0u, DebugNamedValues::GetCount());
    // No instance or no values: nothing.
    DebugNamedValues::Collect(nullptr, "*");
    EXPECT_EQ(0u, DebugNamedValues::GetCount());
}

TEST_F(DebugDisplaysTest, TheListStopsAtTwoHundredNames)
{
    char name[32];
    for (int i = 0; i < 250; ++i)
    {
        std::snprintf(name, sizeof(name), "value_%03d", i);
        Value(name).SetInt(i);
    }
    DebugNamedValues::Collect(m_instance, "*");
    EXPECT_EQ(200u, DebugNamedValues::GetCount());
    // A full list takes no more.
    DebugNamedValues::Collect(m_instance, "value");
    EXPECT_EQ(200u, DebugNamedValues::GetCount());
}

TEST_F(DebugDisplaysTest, ValuesAreFormattedByKind)
{
    Value("aim").SetVector3(1.0f, 2.0f, 3.5f);
    Value("turn").SetVector4(0.0f, 0.0f, 0.0f, 1.0f);
    Value("ammo").SetInt(-12);
    Value("speed").SetFloat(2.25f);
    Value("armed").SetBool(false);
    EXPECT_EQ("aim v(1.000 2.000 3.500)", Format("aim"));
    EXPECT_EQ("turn q(0.000 0.000 0.000 1.000)", Format("turn"));
    EXPECT_EQ("ammo -12", Format("ammo"));
    EXPECT_EQ("speed 2.250", Format("speed"));
    EXPECT_EQ("armed F", Format("armed"));
    EXPECT_EQ("<none>", Format("never_set"));

    // A computed value is evaluated; it is listed only with the callback switch.
    kiv::NamedValue computed = Value("clip_frame");
    kiv::NamedValue::ValueSlot* slot = computed.GetStorage(true);
    ASSERT_NE(nullptr, slot);
    slot->type = kiv::NamedValue::kTypeComputedInt;
    slot->computed.arg = 21;
    slot->computed.fn = reinterpret_cast<void*>(&ComputedInt);
    EXPECT_EQ("* clip_frame 42", Format("clip_frame"));
    DebugNamedValues::Collect(m_instance, "clip");
    EXPECT_EQ(0u, DebugNamedValues::GetCount());
    GameOptions::NamedValueShowAnimCallback().Set(true);
    DebugNamedValues::Collect(m_instance, "clip");
    EXPECT_EQ(1u, DebugNamedValues::GetCount());

    // An unknown kind says so.
    kiv::NamedValue odd = Value("odd");
    kiv::NamedValue::ValueSlot* oddSlot = odd.GetStorage(true);
    ASSERT_NE(nullptr, oddSlot);
    oddSlot->type = 17;
    EXPECT_EQ("odd -tell coder to add type-", Format("odd"));
}

TEST_F(DebugDisplaysTest, LinesStartAtThreeHundredInEveryFrameAndDumpsGoToTheLog)
{
    Value("a_one").SetInt(1);
    Value("a_two").SetInt(2);
    DebugNamedValues::Collect(m_instance, "a_");
    ASSERT_EQ(2u, DebugNamedValues::GetCount());
    gameTrackerX.frameCount = 10;
    DebugNamedValues::DisplayForInstance(m_instance, false);
    ASSERT_EQ(2u, s_printed.size());
    EXPECT_FLOAT_EQ(300.0f, s_printed[0].y);
    EXPECT_FLOAT_EQ(308.0f, s_printed[1].y);
    EXPECT_FLOAT_EQ(300.0f, s_printed[0].x);
    EXPECT_FLOAT_EQ(316.0f, DebugNamedValues::GetLineCursor());
    // A new frame starts again at 300.
    s_printed.clear();
    gameTrackerX.frameCount = 11;
    EXPECT_FLOAT_EQ(300.0f, DebugNamedValues::GetLineCursor());
    DebugNamedValues::DisplayForInstance(m_instance, false);
    ASSERT_EQ(2u, s_printed.size());
    EXPECT_FLOAT_EQ(300.0f, s_printed[0].y);
    // Dumping prints nothing on screen.
    s_printed.clear();
    DebugNamedValues::DisplayForInstance(m_instance, true);
    EXPECT_TRUE(s_printed.empty());
}

TEST_F(DebugDisplaysTest, ASelectionRebuildsFromThePatternsOnce)
{
    Value("hp").SetInt(100);
    Value("hp_max").SetInt(120);
    Value("armor").SetInt(5);
    GameOptions::NamedValuePattern(0).Set("hp");
    GameOptions::NamedValuePattern(2).Set("armor");
    // A handle that names no live record selects no object.
    DebugNamedValues::SelectInstance(m_instance->handle.m_index, m_instance->handle.m_uniqueId);
    EXPECT_TRUE(DebugNamedValues::IsRebuildRequested());
    EXPECT_EQ(0u, DebugNamedValues::GetSelectedObjectId());
    DebugNamedValues::ClearList();
    for (int i = 0; i < 3; ++i)
        DebugNamedValues::Collect(m_instance, GameOptions::NamedValuePattern(i).Get());
    EXPECT_EQ(3u, DebugNamedValues::GetCount());
    DebugNamedValues::Reset();
    EXPECT_FALSE(DebugNamedValues::IsRebuildRequested());
#if KIV_DEVELOPMENT
    // A pattern's change asks for the list again.
    GameOptions::NamedValuePattern(1).Set("hp_");
    EXPECT_TRUE(DebugNamedValues::IsRebuildRequested());
#endif
    // Without a selection nothing is shown.
    DebugNamedValues::Reset();
    DebugNamedValues::Update(&gameTrackerX);
    EXPECT_TRUE(s_printed.empty());
}

TEST_F(DebugDisplaysTest, TheInstanceListToolsSelectionChoosesTheInstanceAndItsObject)
{
    InstanceManager::Get().Init();
    alignas(4) kiv::uint8 objectBytes[kiv::objdata::kRecBytes] = {};
    kiv::objdata::Write<kiv::uint16>(objectBytes, kiv::objdata::kRecObjectId, 9);
    Instance* live = InstanceManager::Get().TakeRecord();
    ASSERT_NE(nullptr, live);
    live->object = reinterpret_cast<kiv::Object*>(objectBytes);
    DebugNamedValues::InstallToolSelection();
    const kiv::uint32 handle[2] = {live->handle.m_index, live->handle.m_uniqueId};
    kiv::SkarnGuiMsg show = {kiv::InstanceToolLink::kMsgInstance, 8, 4};
    EXPECT_TRUE(kiv::InstanceToolLink::HandleMessage(&show, handle));
    EXPECT_EQ(live->handle, DebugNamedValues::GetSelectedHandle());
    EXPECT_EQ(9u, DebugNamedValues::GetSelectedObjectId());
    EXPECT_TRUE(DebugNamedValues::IsRebuildRequested());
    kiv::SkarnGuiMsg hide = {kiv::InstanceToolLink::kMsgInstance, 8, 5};
    EXPECT_TRUE(kiv::InstanceToolLink::HandleMessage(&hide, handle));
    EXPECT_TRUE(DebugNamedValues::GetSelectedHandle().IsNull());
    EXPECT_EQ(0u, DebugNamedValues::GetSelectedObjectId());
    DebugNamedValues::RemoveToolSelection();
    EXPECT_EQ(nullptr, kiv::InstanceToolLink::GetHooks().m_setDisplayInstance);
    live->object = nullptr;
    kiv::InstanceToolLink::ClearSelections();
    InstanceManager::Get().Shutdown();
}

TEST(DebugFrameTimesTest, FramesWithinTheBudgetAreNeverLate)
{
    DebugFrameTimes times;
    for (int i = 0; i < 40; ++i)
        times.Add(i % 2 ? 33333u : 1000u, 30000u);
    for (kiv::uint32 i = 0; i < DebugFrameTimes::kSamples; ++i)
    {
        EXPECT_EQ(0u, times.GetSample(DebugFrameTimes::kGpuWait, i));
        EXPECT_EQ(0u, times.GetSample(DebugFrameTimes::kCpuWait, i));
    }
    EXPECT_EQ(0u, times.GetMean(DebugFrameTimes::kGpuWait));
    // 301 µs over is late, 300 is not.
    DebugFrameTimes edge;
    edge.Add(33633u, 0u);
    EXPECT_EQ(0u, edge.GetSample(DebugFrameTimes::kGpuWait, 0));
    edge.Add(33634u, 0u);
    EXPECT_EQ(301u, edge.GetSample(DebugFrameTimes::kGpuWait, 1));
    EXPECT_EQ(0u, edge.GetSample(DebugFrameTimes::kCpuWait, 1));
}

TEST(DebugFrameTimesTest, LateFramesSplitIntoGpuAndCpuWaitsAndTheMeansDropTheExtremes)
{
    DebugFrameTimes times;
    times.Add(40000u, 1000u);
    EXPECT_EQ(40000u - 33333u - 1000u, times.GetSample(DebugFrameTimes::kGpuWait, 0));
    EXPECT_EQ(40000u - 33333u, times.GetSample(DebugFrameTimes::kCpuWait, 0));
    // Game work of less than 301 µs counts no CPU wait.
    times.Add(40000u, 300u);
    EXPECT_EQ(0u, times.GetSample(DebugFrameTimes::kCpuWait, 1));
    // Work that fills the whole lateness leaves no GPU wait.
    times.Add(40000u, 6500u);
    EXPECT_EQ(0u, times.GetSample(DebugFrameTimes::kGpuWait, 2));

    // Five very long and five very short frames do not move the mean.
    DebugFrameTimes ring;
    for (int i = 0; i < 5; ++i)
        ring.Add(1000000u, 0u);
    for (int i = 0; i < 5; ++i)
        ring.Add(1u, 0u);
    for (int i = 0; i < 20; ++i)
        ring.Add(50000u, 0u);
    EXPECT_EQ(50000u, ring.GetMean(DebugFrameTimes::kFrame));
    EXPECT_EQ(0u, ring.GetPosition());
}

class DebugStatsTest : public DebugDisplaysTest
{
protected:
    void SetUp() override
    {
        DebugDisplaysTest::SetUp();
        EventSystem::Init();
        DEBUG_ResetSpeedometer();
        std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s", "testunit");
    }
    void TearDown() override
    {
        EventSystem::Release();
        ContainerObjMgr::Destroy();
        DEBUG_ResetSpeedometer();
        DebugDisplaysTest::TearDown();
    }
};

TEST_F(DebugStatsTest, MaxStatsShowThePlayerAndResetTheEventCounts)
{
    DebugStatsSwitches s = {};
    s.maxStats = true;
    m_instance->position = kiv::Vector3(1.5f, 2.0f, -3.0f);
    EventStats& stats = EventSystem::Get()->GetStats();
    stats.m_sends = 4;
    stats.m_handlerCalls = 6;
    stats.m_keyedDeliveries = 2;
    gameTrackerX.frameMicroseconds = 33333;
    DEBUG_DrawStatsWith(m_instance, &gameTrackerX, s, 0);
    EXPECT_TRUE(PrintedContains("INS  0 / 3001"));
    EXPECT_TRUE(PrintedContains("PLAYER"));
    EXPECT_TRUE(PrintedContains("POSX 1.500"));
    EXPECT_TRUE(PrintedContains("POSZ -3.000"));
    EXPECT_TRUE(PrintedContains("EVENT 4(0)-> 6(0):2(0)"));
    EXPECT_EQ(0, stats.m_sends);
    EXPECT_EQ(0, stats.m_handlerCalls);
    EXPECT_EQ(0, stats.m_keyedDeliveries);
    // Without a player: no player lines.
    s_printed.clear();
    DEBUG_DrawStatsWith(nullptr, &gameTrackerX, s, 0);
    EXPECT_TRUE(PrintedContains("INS  0 / 3001"));
    EXPECT_FALSE(PrintedContains("PLAYER"));
}

TEST_F(DebugStatsTest, QuickStatsAndTheSpeedometer)
{
    DebugStatsSwitches s = {};
    s.minStats = true;
    s.speedometer = true;
    s.speedoUpdateRate = 10;
    gameTrackerX.frameMicroseconds = 20000;
    gameTrackerX.playMicrosecondsTotal = (3600ull + 2 * 60 + 5) * 1000000ull;
    m_instance->oldPosition = kiv::Vector3(0.0f, 0.0f, 0.0f);
    m_instance->position = kiv::Vector3(3.0f, 4.0f, -2.5f);
    DEBUG_DrawStatsWith(m_instance, &gameTrackerX, s, 0);
    EXPECT_TRUE(PrintedContains("unit testunit fmem "));
    EXPECT_TRUE(PrintedContains("FRTE 50 "));
    EXPECT_TRUE(PrintedContains("Play Time: 01:02:05"));
    EXPECT_TRUE(PrintedContains("xy: 5"));
    EXPECT_TRUE(PrintedContains("zz: 2"));
    // The speed is sampled again only after the update rate's frames.
    m_instance->position = kiv::Vector3(30.0f, 40.0f, 0.0f);
    for (int i = 0; i < 9; ++i)
        DEBUG_DrawStatsWith(m_instance, &gameTrackerX, s, 0);
    kiv::int32 horizontal = 0, vertical = 0;
    DEBUG_GetSpeedometer(&horizontal, &vertical);
    EXPECT_EQ(5, horizontal);
    DEBUG_DrawStatsWith(m_instance, &gameTrackerX, s, 0);
    DEBUG_GetSpeedometer(&horizontal, &vertical);
    EXPECT_EQ(50, horizontal);
    EXPECT_EQ(0, vertical);
}

TEST_F(DebugStatsTest, TheFrameRateLineNeedsLateFramesAndNoTimerGroup)
{
    DebugStatsSwitches s = {};
    s.showFramerate = true;
    s.timerGroupNone = false;
    gameTrackerX.frameMicroseconds = 50000;
    for (int i = 0; i < DebugFrameTimes::kSamples; ++i)
        DEBUG_DrawStatsWith(nullptr, &gameTrackerX, s, 1000);
    EXPECT_FALSE(PrintedContains("FPS "));
    s.timerGroupNone = true;
    DEBUG_DrawStatsWith(nullptr, &gameTrackerX, s, 1000);
    EXPECT_TRUE(PrintedContains("FPS 20:50.0ms (20:50.0ms)"));
    EXPECT_TRUE(PrintedContains("Waiting 15.7ms for GPU"));
    EXPECT_TRUE(PrintedContains("Waiting 16.7ms for CPU"));
    // Frames on time hide it again once they fill the middle of the ring.
    s_printed.clear();
    gameTrackerX.frameMicroseconds = 33000;
    for (int i = 0; i < DebugFrameTimes::kSamples; ++i)
        DEBUG_DrawStatsWith(nullptr, &gameTrackerX, s, 1000);
    s_printed.clear();
    DEBUG_DrawStatsWith(nullptr, &gameTrackerX, s, 1000);
    EXPECT_FALSE(PrintedContains("FPS "));
}

TEST_F(DebugDisplaysTest, TheCollisionLineNeedsTheFlagAndATransform)
{
    EXPECT_FALSE(DEBUG_DrawCollisionLine(m_instance, &gameTrackerX));
    gameTrackerX.debugFlags |= GameTracker::kDebugFlagCollision;
    // The test's instance has no record in the instance table, so no transform.
    EXPECT_FALSE(DEBUG_DrawCollisionLine(m_instance, &gameTrackerX));
    EXPECT_FALSE(DEBUG_DrawCollisionLine(nullptr, &gameTrackerX));
}
} // namespace
