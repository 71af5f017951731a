#include "kivInput/PCRawKeyBoard.h"
#include "kivInput/PCRawMouse.h"

#include "PCInputFixture.h"
#include "kivInput/PCKeyTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv
{
namespace
{
SDL_Event KeyEvent(SDL_Scancode scancode, bool down)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event MotionEvent(int dx, int dy)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

SDL_Event MouseButtonEvent(Uint8 button, bool down)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    return e;
}

SDL_Event FocusEvent(bool gained)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

class RecordingReceiver : public IPCNextInputReceiver
{
public:
    void OnNextInput(int comboButton) override { m_inputs.push_back(comboButton); }
    std::vector<int> m_inputs;
};

class PCKeyboardMouseTest : public test::PCInputFixture
{
protected:
    PCKeyboardMouseTest()
    {
        keyboard = PCRawKeyBoard::Get();
        mouse = PCRawMouse::Get();
    }
    ~PCKeyboardMouseTest() override { PCINPUT_SetNextInputReceiver(nullptr); }
    void Send(const SDL_Event& e)
    {
        keyboard->HandleMessage(e);
        mouse->HandleMessage(e);
    }

    PCRawKeyBoard* keyboard = nullptr;
    PCRawMouse* mouse = nullptr;
};

TEST_F(PCKeyboardMouseTest, ShiftControlAltAndEnterResolveTheirSide)
{
    ASSERT_NE(nullptr, keyboard);
    struct Case
    {
        SDL_Scancode scancode;
        int virtualKey;
        int keyIndex;
    } kCases[] = {
        {SDL_SCANCODE_RSHIFT, 161, 0x36}, {SDL_SCANCODE_LSHIFT, 160, 0x2A},  {SDL_SCANCODE_KP_ENTER, 256, 0x9C},
        {SDL_SCANCODE_RETURN, 13, 0x1C},  {SDL_SCANCODE_RCTRL, 163, 0x9D},   {SDL_SCANCODE_LCTRL, 162, 0x1D},
        {SDL_SCANCODE_RALT, 165, 0xB8},   {SDL_SCANCODE_UP, 0x26, 0xC8},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.keyIndex);
        Send(KeyEvent(c.scancode, true));
        EXPECT_TRUE(keyboard->IsVirtualKeyDown(c.virtualKey));
        EXPECT_TRUE(keyboard->IsKeyDown(c.keyIndex));
        Send(KeyEvent(c.scancode, false));
        EXPECT_FALSE(keyboard->IsVirtualKeyDown(c.virtualKey));
        EXPECT_FALSE(keyboard->IsKeyDown(c.keyIndex));
    }
    EXPECT_STREQ("Right Shift", keyboard->GetButtonName(0x36));
    EXPECT_STREQ("Num Enter", m_combo->GetButtonName(128 + 0x9C));
}

TEST_F(PCKeyboardMouseTest, AltTabAndAltEnterLeaveTheKeysAlone)
{
    Send(KeyEvent(SDL_SCANCODE_LALT, true));
    Send(KeyEvent(SDL_SCANCODE_TAB, true));
    Send(KeyEvent(SDL_SCANCODE_RETURN, true));
    EXPECT_FALSE(keyboard->IsKeyDown(kKeyTab));
    EXPECT_FALSE(keyboard->IsKeyDown(kKeyEnter));
    EXPECT_TRUE(keyboard->IsKeyDown(kKeyLeftAlt));
    Send(KeyEvent(SDL_SCANCODE_LALT, false));
    Send(KeyEvent(SDL_SCANCODE_TAB, true));
    EXPECT_TRUE(keyboard->IsKeyDown(kKeyTab));
}

TEST_F(PCKeyboardMouseTest, LosingFocusReleasesEverything)
{
    PCINPUT_SetMouseEnabled(true);
    mouse = PCRawMouse::Get();
    Send(KeyEvent(SDL_SCANCODE_W, true));
    Send(MouseButtonEvent(SDL_BUTTON_LEFT, true));
    EXPECT_TRUE(keyboard->IsKeyDown(kKeyW));
    EXPECT_TRUE(mouse->IsButtonDown(1));
    Send(FocusEvent(false));
    EXPECT_FALSE(keyboard->IsKeyDown(kKeyW));
    EXPECT_FALSE(mouse->IsButtonDown(1));
}

TEST_F(PCKeyboardMouseTest, MouseMotionCountsFromThirtyOneUnits)
{
    RecordingReceiver receiver;
    PCINPUT_SetNextInputReceiver(&receiver);
    struct Case
    {
        int dx, dy;
        bool switches;
    } kCases[] = {{30, 0, false}, {15, -15, false}, {31, 0, true}, {-16, 15, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.dx);
        keyboardMouseActive = false;
        padActive = true;
        modeChanged = false;
        Send(MotionEvent(c.dx, c.dy));
        EXPECT_EQ(c.switches, keyboardMouseActive);
        EXPECT_EQ(c.switches, modeChanged);
        EXPECT_EQ(!c.switches, padActive);
    }
    EXPECT_TRUE(receiver.m_inputs.empty()) << "motion alone names no control";
    Send(MouseButtonEvent(SDL_BUTTON_RIGHT, true));
    Send(KeyEvent(SDL_SCANCODE_SPACE, true));
    ASSERT_EQ(2u, receiver.m_inputs.size());
    EXPECT_EQ(96 + 2, receiver.m_inputs[0]);
    EXPECT_EQ(128 + 0x39, receiver.m_inputs[1]);
    // The combination device announces the change once, then clears it.
    InputEvent events[512];
    m_combo->ReadInputs(events, 512, false);
    EXPECT_FALSE(modeChanged);
}

TEST_F(PCKeyboardMouseTest, SmoothingSpreadsOneMotionOverTwoReads)
{
    InputEvent events[64];
    mouse->ReadInputs(events, 64, false); // consumes the start-up motion, starts the timer
    m_clock.AdvanceMs(40);
    mouse->ReadInputs(events, 64, false);
    Send(MotionEvent(200, 0));
    m_clock.AdvanceMs(20);
    ASSERT_EQ(35, mouse->ReadInputs(events, 64, false));
    const float first = events[32].value;
    m_clock.AdvanceMs(20);
    mouse->ReadInputs(events, 64, false);
    const float second = events[32].value;
    // 0.1 pending: 20 ms of the 33.33 ms take 60 % of it, then the 13.33 ms
    // left take 40 % of the rest.
    EXPECT_NEAR(0.06f, first, 1e-4f);
    EXPECT_NEAR(0.016f, second, 1e-4f);
}

TEST_F(PCKeyboardMouseTest, BurstOfEventsInOneFrameKeepsPressReleasePairs)
{
    PCINPUT_SetMouseEnabled(true);
    mouse = PCRawMouse::Get();
    // Five thousand events: keys and buttons pressed and released in turn;
    // the last event of each control decides what the frame reads.
    const SDL_Scancode keys[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_SPACE};
    for (int i = 0; i < 5000; ++i)
    {
        const bool down = (i / 4) % 2 == 0;
        Send(KeyEvent(keys[i % 4], down));
        Send(MouseButtonEvent(i % 2 ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT, !down));
        Send(MotionEvent(1, -1));
    }
    // 5000 / 4 = 1250 rounds; round 1249 (odd) releases every key.
    Send(KeyEvent(SDL_SCANCODE_D, true));
    InputEvent events[512];
    const int n = m_combo->ReadInputs(events, 512, false);
    int downKeys = 0;
    for (int i = 0; i < n; ++i)
    {
        if (events[i].kind == InputEvent::kButton && events[i].index >= 128 && events[i].value > 0.5f)
        {
            ++downKeys;
            EXPECT_EQ(128 + kKeyD, events[i].index);
        }
    }
    EXPECT_EQ(1, downKeys);
    EXPECT_TRUE(mouse->IsButtonDown(1));
    EXPECT_TRUE(mouse->IsButtonDown(2));
    Send(MouseButtonEvent(SDL_BUTTON_LEFT, false));
    Send(MouseButtonEvent(SDL_BUTTON_RIGHT, false));
    EXPECT_FALSE(mouse->IsButtonDown(1));
    EXPECT_FALSE(mouse->IsButtonDown(2));
}

TEST_F(PCKeyboardMouseTest, MouseSwitchDestroysAndRecreatesTheMouse)
{
    PCINPUT_SetMouseEnabled(false);
    EXPECT_EQ(nullptr, PCRawMouse::Get());
    EXPECT_FALSE(PCINPUT_IsMouseEnabled());
    InputEvent events[512];
    const int n = m_combo->ReadInputs(events, 512, false);
    int mouseAxes = 0;
    for (int i = 0; i < n; ++i)
        mouseAxes += events[i].kind == InputEvent::kAxis && events[i].index >= 16 && events[i].index < 20;
    EXPECT_EQ(4, mouseAxes) << "without a mouse its axes read 0";
    PCINPUT_SetMouseEnabled(true);
    EXPECT_NE(nullptr, PCRawMouse::Get());
}
} // namespace
} // namespace kiv
