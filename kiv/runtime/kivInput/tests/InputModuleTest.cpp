#include "kivInput/Input.h"

#include "InputTestSupport.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/ShellSettings.h"
#include "kivInput/InputActionMapper.h"
#include "kivInput/InputRemapDevice.h"
#include "kivInput/InputSystem.h"
#include "kivInput/PCInput.h"
#include "kivInput/PCInputActionHandler.h"
#include "kivLocale/LocalizationTable.h"
#include "testsupport/AssertRecorder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv
{
namespace
{
// The whole module over the keyboard, with the configuration a test binds.
class InputModuleFixture : public ::testing::Test
{
protected:
    ~InputModuleFixture() override { INPUT_Shutdown(); }
    // Starts the module over the actions bound so far.
    void Start()
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        m_data.m_configs[0] = m_builder.Finish();
        // No force-feedback library here: logged, not asserted.
        test::ScopedAssertRecorder asserts;
        test::ScopedTraceCapture trace;
        EXPECT_TRUE(INPUT_Init());
        EXPECT_EQ(0u, asserts.Count());
        EXPECT_NE(std::string::npos, trace.Text().find("padshocklib.tfb not found"));
    }
    void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = scancode;
        HandleWindowEvent(e);
    }

    test::ManualInputClock m_clock;
    test::TempSettingsFolder m_folder;
    test::ConfigBuilder m_builder;
    test::FakeGameData m_data;
};

// Regression: a data set without input configurations stopped every start
// at an assertion; it is logged and input comes up without actions.
TEST(InputModuleWithoutDataTest, MissingInputConfigurationsAreLoggedNotAsserted)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    test::ManualInputClock clock;
    test::TempSettingsFolder folder;
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    ASSERT_EQ(nullptr, INPUT_GetGameData());
    EXPECT_TRUE(INPUT_Init());
    EXPECT_EQ(0u, asserts.Count());
    EXPECT_NE(std::string::npos, trace.Text().find("no input configurations"));
    ASSERT_NE(nullptr, INPUT_instances[0]);
    INPUT_Update(false);
    INPUT_Shutdown();
}

// The window's events reach the keyboard through the shell's sink, the
// remapping turns Space into the pad's A (virtual 3), and the action mapper
// requests the jump.
class InputModuleTest : public InputModuleFixture
{
protected:
    InputModuleTest()
    {
        m_builder.AddAction(INPUTACTION_Action_Jump, m_builder.AddButtonInput(3), 1, atAction);
        Start();
    }
    bool Jump() const
    {
        return INPUT_instances[0]->GetActionMapper()->GetActionState(INPUTACTION_Action_Jump)->requested != 0;
    }
};

TEST_F(InputModuleTest, SpaceThroughTheWindowRequestsTheJump)
{
    ASSERT_NE(nullptr, INPUT_instances[0]);
    EXPECT_FALSE(PCINPUT_IsMouseEnabled()) << "the mouse waits for F3";
    EXPECT_TRUE(INPUT_NoInputFor(0, 0)) << "no input has arrived yet";
    EXPECT_TRUE(INPUT_NoInputFor(1, 1000000)) << "there is no second controller";
    EXPECT_FALSE(INPUT_IsControllerConnected(1));
    INPUT_Update(false);
    Key(SDL_SCANCODE_SPACE, true);
    m_clock.AdvanceFrame();
    INPUT_Update(false);
    EXPECT_TRUE(Jump());
    EXPECT_EQ(InputSystem::kDown | InputSystem::kWentDown, INPUT_instances[0]->GetButtonState(3));
    m_clock.AdvanceFrame();
    INPUT_Update(false);
    EXPECT_FALSE(Jump()) << "trigger 1 asks once";
    EXPECT_TRUE(GetWindowEventSink()->IsKeyboardMouseActive());
}

TEST_F(InputModuleTest, SuspendStopsUpdatesUnlessForced)
{
    INPUT_Update(false);
    INPUT_Suspend();
    Key(SDL_SCANCODE_SPACE, true);
    m_clock.AdvanceFrame();
    INPUT_Update(false);
    EXPECT_FALSE(Jump());
    EXPECT_EQ(InputSystem::kUp, INPUT_instances[0]->GetButtonState(3));
    INPUT_Update(true);
    EXPECT_TRUE(Jump()) << "a forced update runs while suspended";
    INPUT_Resume();
}

TEST_F(InputModuleTest, RestoreWithoutSaveOnlyWarns)
{
    test::ScopedTraceCapture trace;
    INPUT_RestoreController(false);
    EXPECT_NE(std::string::npos, trace.Text().find("RestoreController without a SaveController"));
    INPUT_SaveController();
    INPUT_SaveControllerAndPadShock();
    {
        test::ScopedAssertRecorder asserts;
        INPUT_SaveController();
        EXPECT_EQ(KIV_DEVELOPMENT != 0, asserts.Contains("s_saveStatusStackDepth < 2"));
    }
    INPUT_RestoreControllerAndPadShock();
    INPUT_RestoreController(true);
}

TEST_F(InputModuleTest, LocalisationNamesTheBoundKey)
{
    ASSERT_NE(nullptr, INPUT_GetRemapDevice());
    // Virtual 10 (Start) is Esc on the keyboard.
    struct Case
    {
        int button;
        const char* name;
    } kCases[] = {{10, "Esc"}, {3, "Space"}, {12, "1"}};
    for (const Case& c : kCases)
    {
        const InputRemapDevice::ButtonBinding* b = INPUT_GetRemapDevice()->GetButtonSource(c.button, 0);
        ASSERT_NE(nullptr, b);
        EXPECT_STREQ(c.name, INPUT_GetRemapDevice()->GetWrappedDevice()->GetButtonName(b->m_srcButtonIndex));
    }
}

// The assertion dialog's pad answers: keys stand in for the pad's buttons
// here (1 -> virtual 12, Space -> 3, Esc -> 10), bound to the three actions.
class InputAssertAnswerTest : public InputModuleFixture
{
protected:
    InputAssertAnswerTest()
    {
        m_builder.AddAction(INPUTACTION_Assert_IgnoreAll, m_builder.AddButtonInput(12), 1, atAction);
        m_builder.AddAction(INPUTACTION_Assert_Ignore, m_builder.AddButtonInput(3), 1, atAction);
        m_builder.AddAction(INPUTACTION_Assert_Break, m_builder.AddButtonInput(10), 1, atAction);
        Start();
    }
};

TEST_F(InputAssertAnswerTest, ThePadAnswersTheAssertionDialogInItsOrder)
{
    struct Case
    {
        const char* name;
        std::vector<SDL_Scancode> keys;
        int answer;
    } kCases[] = {
        {"nothing pressed", {}, -1},
        {"ignore all", {SDL_SCANCODE_1}, 2},
        {"ignore", {SDL_SCANCODE_SPACE}, 1},
        {"break", {SDL_SCANCODE_ESCAPE}, 0},
        {"ignore all before break", {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_1}, 2},
        {"ignore before break", {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_SPACE}, 1},
    };
    IWindowEventSink* sink = GetWindowEventSink();
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        for (SDL_Scancode key : c.keys)
            Key(key, true);
        m_clock.AdvanceFrame();
        INPUT_Suspend(); // the dialog's update is forced
        EXPECT_EQ(c.answer, sink->PollAssertAnswer());
        INPUT_Resume();
        for (SDL_Scancode key : c.keys)
            Key(key, false);
        m_clock.AdvanceFrame();
        INPUT_Update(false);
    }
}

TEST_F(InputAssertAnswerTest, TheEndAfterAFailureTakesTheInputSystemDown)
{
    ASSERT_TRUE(INPUT_IsInitialised());
    GetWindowEventSink()->ShutdownAfterError();
    EXPECT_FALSE(INPUT_IsInitialised());
    EXPECT_EQ(nullptr, INPUT_instances[0]);
    EXPECT_EQ(-1, GetWindowEventSink()->PollAssertAnswer()) << "the shell's default sink again";
}

TEST(PCInputActionHandler, CreatedOnceAndSilentWithoutAPlayer)
{
    EXPECT_TRUE(PCINPUT_CreateActionHandler());
    EXPECT_FALSE(PCINPUT_CreateActionHandler());
    test::ScopedTraceCapture trace;
    PCINPUT_UpdateActionHandler();
    EXPECT_EQ("", trace.Text());
    PCINPUT_DestroyActionHandler();
}
} // namespace
} // namespace kiv
