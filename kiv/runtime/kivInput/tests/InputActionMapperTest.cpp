#include "kivInput/InputActionMapper.h"

#include "InputTestSupport.h"
#include "kivInput/InputSystem.h"
#include "InputOptions.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kiv
{
namespace
{
using test::ConfigBuilder;
using test::ManualInputClock;
using test::ScriptedDevice;

class MapperFixture : public ::testing::Test
{
protected:
    MapperFixture() : m_device(64, 4), m_system(&m_device) {}
    void Build()
    {
        m_system.SetConfig(m_builder.Finish(), 0);
        m_system.ResetSections();
        Frame(33);
    }
    void Frame(uint64 ms)
    {
        m_clock.AdvanceMs(ms);
        m_system.Update();
    }
    const InputActionMapper::ActionState& State(int action) const
    {
        return *m_system.GetActionMapper()->GetActionState(action);
    }

    ManualInputClock m_clock;
    ScriptedDevice m_device;
    InputSystem m_system;
    ConfigBuilder m_builder;
};

// One step of a trigger scenario: the button value (negative: unchanged),
// milliseconds since the previous step, and whether the action is requested.
struct TriggerStep
{
    float value;
    int ms;
    bool requested;
};

TEST_F(MapperFixture, TriggerRulesOverPressHoldAndRelease)
{
    struct Case
    {
        const char* name;
        uint8 trigger;
        float a;
        std::vector<TriggerStep> steps;
    };
    const std::vector<Case> kCases = {
        {"on while held", 0, 0.0f, {{1, 33, true}, {-1, 33, true}, {0, 33, false}, {-1, 33, false}}},
        {"went on", 1, 0.0f, {{1, 33, true}, {-1, 33, false}, {0, 33, false}}},
        {"went off", 2, 0.0f, {{1, 33, false}, {-1, 33, false}, {0, 33, true}, {-1, 33, false}}},
        {"exactly half counts as held", 0, 0.0f, {{0.5f, 33, true}, {0.49f, 33, false}}},
        {"held two frames", 4, 2.0f, {{1, 34, false}, {-1, 34, false}, {-1, 34, true}, {-1, 34, true}}},
        {"repeat once at ten frames", 5, 10.0f,
         {{1, 100, false}, {-1, 100, false}, {-1, 100, false}, {-1, 100, false}, {-1, 100, true}, {-1, 100, false}}},
        {"repeat with A=0 every frame", 5, 0.0f, {{1, 33, true}, {-1, 33, true}, {-1, 33, true}}},
        {"tap of 200 ms", 6, 6.0f, {{1, 33, false}, {-1, 100, false}, {0, 100, true}}},
        {"tap of 201 ms", 6, 6.0f, {{1, 33, false}, {-1, 100, false}, {0, 101, false}}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ConfigBuilder builder;
        const uint8 in = builder.AddButtonInput(3);
        builder.AddAction(INPUTACTION_Action_Jump, in, c.trigger, atAction).m_a = c.a;
        m_system.SetConfig(builder.Finish(), 0);
        m_system.ResetSections();
        m_device.Button(3, 0.0f);
        Frame(33);
        int step = 0;
        for (const TriggerStep& s : c.steps)
        {
            if (s.value >= 0.0f)
                m_device.Button(3, s.value);
            Frame(uint64(s.ms));
            EXPECT_EQ(s.requested, State(INPUTACTION_Action_Jump).requested != 0) << "step " << step;
            ++step;
        }
    }
}

TEST_F(MapperFixture, PressRateSettlesAtTheTappingRate)
{
    const uint8 in = m_builder.AddButtonInput(0);
    m_builder.AddAction(INPUTACTION_Use_Engage_Mash, in, 3, atUse).m_analogMapping = 5;
    Build();
    // Three presses a second at 30 Hz (a press every tenth frame) for 8 seconds.
    for (int frame = 0; frame < 240; ++frame)
    {
        m_device.Button(0, frame % 10 == 0 ? 1.0f : 0.0f);
        Frame(frame % 3 == 2 ? 34 : 33);
    }
    EXPECT_NEAR(3.0f, State(INPUTACTION_Use_Engage_Mash).analog, 0.25f);
    for (int frame = 0; frame < 300; ++frame)
        Frame(33);
    EXPECT_EQ(0.0f, State(INPUTACTION_Use_Engage_Mash).analog) << "below 0.005 the rate reads 0";
}

TEST_F(MapperFixture, HigherPriorityAnalogWinsWhateverTheOrder)
{
    for (int order = 0; order < 2; ++order)
    {
        SCOPED_TRACE(order);
        ConfigBuilder builder;
        const uint8 x = builder.AddAxisInput(0);
        const uint8 y = builder.AddAxisInput(1);
        const int priorities[2] = {order == 0 ? 1 : 2, order == 0 ? 2 : 1};
        builder.AddAction(INPUTACTION_Move_Rate, x, 3, atGround).m_priority = priorities[0];
        builder.AddAction(INPUTACTION_Move_Rate, y, 3, atGround).m_priority = priorities[1];
        m_system.SetConfig(builder.Finish(), 0);
        m_system.ResetSections();
        m_device.Axis(0, 0.25f);
        m_device.Axis(1, 0.75f);
        Frame(33);
        const float expected = order == 0 ? 0.75f : 0.25f;
        EXPECT_FLOAT_EQ(expected, State(INPUTACTION_Move_Rate).analog);
        EXPECT_EQ(2, State(INPUTACTION_Move_Rate).analogPriority);
    }
}

TEST_F(MapperFixture, DisabledSectionSuppressesOnlyItsActions)
{
    const uint8 in = m_builder.AddButtonInput(5);
    m_builder.AddAction(INPUTACTION_Combat_GunFire, in, 0, atCombat);
    m_builder.AddAction(INPUTACTION_Action_Jump, in, 0, atAction);
    Build();
    EXPECT_EQ(-1, InputActionMapper::EnableSection(atCombat, false));
    m_device.Button(5, 1.0f);
    Frame(33);
    EXPECT_FALSE(State(INPUTACTION_Combat_GunFire).requested);
    EXPECT_FALSE(State(INPUTACTION_Combat_GunFire).flags & InputSystem::kDown);
    EXPECT_TRUE(State(INPUTACTION_Action_Jump).requested);
    InputActionMapper::EnableSection(atCombat, true);
}

TEST_F(MapperFixture, NoDebugInputsKeepsTheDebugSectionOff)
{
    Build();
    InputOptions().m_noDebugInputs.Set(true);
    EXPECT_EQ(0, InputActionMapper::GetSectionWord(atDebug)) << "changing the option applies at once";
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(0, InputActionMapper::EnableSection(atDebug, true));
        EXPECT_EQ(KIV_DEVELOPMENT ? 1u : 0u, asserts.Count());
    }
    EXPECT_EQ(0, InputActionMapper::GetSectionWord(atDebug));
    InputOptions().m_noDebugInputs.Set(false);
    EXPECT_EQ(-1, InputActionMapper::GetSectionWord(atDebug));
}

TEST_F(MapperFixture, TimedChordNeedsTheSecondPressInsideItsWindow)
{
    struct Case
    {
        const char* name;
        int gapMs; // from the first press to the second
        bool completes;
    } kCases[] = {
        {"too early", 33, false},
        {"inside the window", 200, true},
        {"past the window", 1200, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ConfigBuilder builder;
        const uint8 a = builder.AddButtonInput(0);
        const uint8 b = builder.AddButtonInput(1);
        builder.AddAction(INPUTACTION_Combat_Seize_A, a, 1, atCombat);
        builder.AddPart(b, 1, 3, 30); // at least 3 frames later, within 30 frames
        m_system.SetConfig(builder.Finish(), 0);
        m_system.ResetSections();
        m_device.Button(0, 0.0f);
        m_device.Button(1, 0.0f);
        Frame(33);
        m_device.Button(0, 1.0f);
        Frame(33);
        EXPECT_FALSE(State(INPUTACTION_Combat_Seize_A).requested);
        m_device.Button(1, 1.0f);
        Frame(uint64(c.gapMs));
        EXPECT_EQ(c.completes, State(INPUTACTION_Combat_Seize_A).requested != 0);
    }
}

TEST_F(MapperFixture, RestoreKeepsTheHeldTime)
{
    const uint8 in = m_builder.AddButtonInput(2);
    m_builder.AddAction(INPUTACTION_Action_Sprint, in, 0, atAction).m_analogMapping = 6;
    Build();
    m_device.Button(2, 1.0f);
    Frame(33);
    Frame(300);
    const float held = State(INPUTACTION_Action_Sprint).analog;
    EXPECT_NEAR(9.0f, held, 0.01f);
    m_system.SaveState(0);
    Frame(5000);
    m_system.RestoreState(0);
    Frame(0);
    EXPECT_NEAR(held, State(INPUTACTION_Action_Sprint).analog, 0.01f)
        << "time spent while saved does not count";
}

TEST_F(MapperFixture, ActionWithoutPartsIsNeverRequested)
{
    const uint8 in = m_builder.AddButtonInput(4);
    m_builder.AddAction(INPUTACTION_Action_Roll, kInputNoInput, 3, atAction);
    m_builder.AddAction(INPUTACTION_Action_Push, in, 0, atAction);
    Build();
    m_device.Button(4, 1.0f);
    Frame(33);
    EXPECT_FALSE(State(INPUTACTION_Action_Roll).requested);
    EXPECT_TRUE(State(INPUTACTION_Action_Push).requested);
}

TEST_F(MapperFixture, ActionNamesDropTheirPrefix)
{
    EXPECT_STREQ("Mouse_Right_Down", INPUT_GetActionName(INPUTACTION_Mouse_Right_Down));
    EXPECT_STREQ("NONE", INPUT_GetActionName(0));
    EXPECT_EQ(nullptr, INPUT_GetActionName(9999));
    EXPECT_STREQ("Tutorial", INPUT_GetActionTypeName(atTutorial));
    EXPECT_EQ(515, INPUTACTION_Mouse_Right_Down);
    EXPECT_EQ(520, INPUTACTION_MAX);
}
} // namespace
} // namespace kiv
