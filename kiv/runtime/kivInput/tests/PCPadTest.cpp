#include "kivInput/PCGamepadDevice.h"
#include "kivInput/PCXInputDevice.h"

#include "PCInputFixture.h"
#include "VirtualPad.h"

#include <gtest/gtest.h>

#include <map>

namespace kiv
{
namespace
{
using test::VirtualPad;

class PCPadTest : public test::PCInputFixture
{
protected:
    // Reads the combination device once; the last value per (kind, index).
    std::map<std::pair<int, int>, float> Read(bool fullState = false)
    {
        InputEvent events[512];
        const int n = m_combo->ReadInputs(events, 512, fullState);
        std::map<std::pair<int, int>, float> values;
        for (int i = 0; i < n; ++i)
            values[{events[i].kind, events[i].index}] = events[i].value;
        return values;
    }
    void Poll()
    {
        m_clock.AdvanceMs(501);
        if (PCINPUT_PollXInputConnections())
            PCINPUT_RefreshDevices();
    }
};

TEST_F(PCPadTest, ControllerHotPlugReadAndRemove)
{
    ASSERT_EQ(nullptr, m_combo->GetPad());
    EXPECT_STREQ("Unknown", m_combo->GetName());
    VirtualPad pad = VirtualPad::Controller();
    ASSERT_TRUE(pad.IsAttached()) << SDL_GetError();
    Poll();
    ASSERT_NE(nullptr, m_combo->GetPad());
    EXPECT_STREQ("Xbox 360 Controller", m_combo->GetName());
    EXPECT_TRUE(PCINPUT_IsCurrentPadXInput());
    ASSERT_EQ(1, PCINPUT_GetDeviceCount());
    EXPECT_TRUE(PCINPUT_IsXInputId(PCINPUT_GetDeviceEntry(0)->id));

    Read(true);
    EXPECT_FALSE(padActive) << "the first read of a new pad never takes the controls";
    // Regression: a full-state read (after every reset) of an untouched pad
    // took the controls from the keyboard.
    Read(true);
    EXPECT_FALSE(padActive);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768); // pushed up
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    auto v = Read();
    EXPECT_TRUE(padActive);
    EXPECT_FALSE(keyboardMouseActive);
    EXPECT_FLOAT_EQ(1.0f, (v[{InputEvent::kButton, 64 + 3}])); // A
    EXPECT_FLOAT_EQ(1.0f, (v[{InputEvent::kButton, 64 + 5}])); // right trigger
    EXPECT_GT((v[{InputEvent::kAxis, 8 + 0}]), 0.99f);
    EXPECT_LT((v[{InputEvent::kAxis, 8 + 1}]), -0.99f) << "up is negative";
    EXPECT_EQ(0u, Read().count({InputEvent::kButton, 64 + 3})) << "an unchanged pad reports nothing";

    pad.Detach();
    EXPECT_TRUE(Read().count({InputEvent::kAxis, 8}) == 0) << "an unplugged pad reads nothing";
    Poll();
    EXPECT_EQ(nullptr, m_combo->GetPad());
    EXPECT_EQ(nullptr, PCINPUT_GetPreferredDevice());
    const auto after = Read();
    EXPECT_FLOAT_EQ(0.0f, (after.at({InputEvent::kButton, 64 + 3}))) << "without a pad its range reads 0";
}

TEST_F(PCPadTest, ControllerRumbleFollowsTheMotorsWhilePadIsActive)
{
    VirtualPad pad = VirtualPad::Controller();
    Poll();
    ASSERT_NE(nullptr, m_combo->GetPad());
    EXPECT_EQ(2, m_combo->GetNumMotors());
    padActive = true;
    m_combo->SetMotorSpeed(0, 1.0f);
    m_combo->SetMotorSpeed(1, 0.5f);
    m_combo->ApplyMotors();
    EXPECT_EQ(65535, pad.RumbleLow());
    EXPECT_EQ(32767, pad.RumbleHigh());
    padActive = false;
    m_combo->ApplyMotors();
    EXPECT_EQ(0, pad.RumbleLow()) << "motors rest while the keyboard has the controls";
    // Unplugged in the middle of a rumble: the motors are simply not reached.
    padActive = true;
    m_combo->ApplyMotors();
    pad.Detach();
    m_combo->SetMotorSpeed(0, 0.25f);
    m_combo->ApplyMotors();
    Read();
    padActive = false;
}

TEST_F(PCPadTest, StickDeadZoneAndRescale)
{
    struct Case
    {
        int32 x, y;
        bool rescale;
        int32 outX, outY;
    } kCases[] = {
        {8000, 8000, false, 8000, 8000},   // length 11314, outside the dead zone: kept as it is
        {8000, 8000, true, 850, 850},      // (8000 - 8000/11314 * 10496) * 1.4712644
        {7000, 7000, true, 0, 0},          // length 9899, inside
        {32767, 0, true, 32767, 0},        // clamped
    };
    for (const Case& c : kCases)
    {
        int32 x = c.x, y = c.y;
        PCXInputDevice::FilterStick(&x, &y, true, c.rescale);
        EXPECT_NEAR(c.outX, x, 1) << c.x << "," << c.y;
        EXPECT_NEAR(c.outY, y, 1);
    }
}

TEST_F(PCPadTest, GenericPadWithOddAxesHatsAndKnownLayout)
{
    // Three axes, ten buttons and a hat; the product id of a known layout.
    VirtualPad pad = VirtualPad::Joystick(3, 10, 1, 0x06a3, 0xff0c, false);
    ASSERT_TRUE(pad.IsAttached()) << SDL_GetError();
    Poll();
    ASSERT_NE(nullptr, m_combo->GetPad());
    EXPECT_STREQ("ff0c06a3-0000-0000-0000-504944564944", m_combo->GetName());
    EXPECT_EQ(3, m_combo->GetPad()->GetNumAxes());
    EXPECT_EQ(14, m_combo->GetPad()->GetNumButtons()) << "ten buttons and four per hat";
    EXPECT_EQ(0, m_combo->GetNumMotors()) << "no rumble, no motors";
    // Regression: such pads answered that no button exists, so the defaults of
    // an unknown pad bound none of its buttons.
    EXPECT_TRUE(m_combo->IsButtonAvailable(64 + 0));
    EXPECT_TRUE(m_combo->IsButtonAvailable(64 + 13));
    EXPECT_FALSE(m_combo->IsButtonAvailable(64 + 14));
    EXPECT_FALSE(PCINPUT_IsCurrentPadXInput());
    Read(true);
    pad.SetHat(0, SDL_HAT_RIGHTUP);
    pad.SetAxis(2, -32768);
    pad.SetButton(9, true);
    auto v = Read();
    EXPECT_FLOAT_EQ(1.0f, (v[{InputEvent::kButton, 64 + 10}])) << "hat up";
    EXPECT_FLOAT_EQ(1.0f, (v[{InputEvent::kButton, 64 + 11}])) << "hat right";
    EXPECT_FLOAT_EQ(0.0f, (v[{InputEvent::kButton, 64 + 12}]));
    EXPECT_FLOAT_EQ(1.0f, (v[{InputEvent::kButton, 64 + 9}]));
    EXPECT_FLOAT_EQ(-1.0f, (v[{InputEvent::kAxis, 8 + 2}]));
    pad.SetHat(0, SDL_HAT_CENTERED);
    v = Read();
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(0.0f, (v[{InputEvent::kButton, 64 + 10 + k}])) << "a centred hat releases all four";
}

TEST_F(PCPadTest, GenericRumbleTakesOneMagnitude)
{
    VirtualPad pad = VirtualPad::Joystick(2, 4, 0, 0x1234, 0x5678, true);
    Poll();
    ASSERT_NE(nullptr, m_combo->GetPad());
    ASSERT_EQ(2, m_combo->GetNumMotors());
    EXPECT_EQ(4, m_combo->GetMotorKind(0));
    m_combo->SetMotorSpeed(0, 0.25f);
    m_combo->SetMotorSpeed(1, 0.0f);
    m_combo->ApplyMotors();
    EXPECT_NEAR(32767, pad.RumbleLow(), 2) << "sqrt(0.25) of full strength";
    m_combo->SetMotorSpeed(0, 0.0f);
    m_combo->ApplyMotors();
    EXPECT_EQ(0, pad.RumbleLow());
}

TEST_F(PCPadTest, PreferredPadWinsAndAutoSelectionTakesTheFirst)
{
    VirtualPad first = VirtualPad::Joystick(2, 4, 0, 0x1111, 0x0001, false);
    VirtualPad second = VirtualPad::Joystick(2, 4, 0, 0x2222, 0x0002, false);
    Poll();
    ASSERT_EQ(2, PCINPUT_GetDeviceCount());
    uint8 unplugged[16] = {9, 9, 9};
    PCINPUT_SetPreferredDevice(unplugged);
    PCINPUT_EnumerateDevices(false);
    EXPECT_EQ(nullptr, m_combo->GetPad()) << "the preferred pad is not here";
    PCINPUT_SetPreferredDevice(unplugged);
    PCINPUT_EnumerateDevices(true);
    ASSERT_NE(nullptr, m_combo->GetPad());
    EXPECT_EQ(0, std::memcmp(PCINPUT_GetPreferredDevice(), PCINPUT_GetDeviceEntry(0)->id, 16));
    PCINPUT_SelectDevice(PCINPUT_GetDeviceEntry(1)->id, true);
    ASSERT_NE(nullptr, m_combo->GetPad());
    EXPECT_STREQ("00022222-0000-0000-0000-504944564944", m_combo->GetName());
}
} // namespace
} // namespace kiv
