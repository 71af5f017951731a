#include "kivInput/InputSystem.h"

#include "InputTestSupport.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
using test::ManualInputClock;
using test::ScriptedDevice;

TEST(InputSystem, ButtonStatesFollowTheHalfThreshold)
{
    ManualInputClock clock;
    ScriptedDevice device(16, 4);
    InputSystem system(&device);
    struct Case
    {
        float value;
        int state;
    } kCases[] = {
        {1.0f, InputSystem::kDown | InputSystem::kWentDown}, {1.0f, InputSystem::kDown},
        {0.0f, InputSystem::kUp | InputSystem::kWentUp},     {0.0f, InputSystem::kUp},
        {0.5f, InputSystem::kDown | InputSystem::kWentDown}, {0.49f, InputSystem::kUp | InputSystem::kWentUp},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.value);
        device.Button(3, c.value);
        clock.AdvanceFrame();
        system.Update();
        EXPECT_EQ(c.state, system.GetButtonState(3));
        EXPECT_FLOAT_EQ(c.value, system.GetButtonValue(3));
    }
    EXPECT_TRUE(system.AnyButtonInState(InputSystem::kWentUp));
}

TEST(InputSystem, StickTravelLimitHoldsAJumpForOneFrame)
{
    ManualInputClock clock;
    ScriptedDevice device(16, 4);
    InputSystem system(&device);
    clock.AdvanceFrame();
    system.Update();
    // After a reset the limit is lifted: a jump passes at once.
    device.Axis(0, 1.0f);
    clock.AdvanceFrame();
    system.Update();
    EXPECT_FLOAT_EQ(1.0f, system.GetAxisValue(0));

    system.SetAxisMaxDelta(2, 0.4f);
    system.SetAxisMaxDelta(3, 0.4f);
    clock.AdvanceMs(34); // about one 30 Hz frame
    device.Axis(2, 1.0f);
    system.Update();
    EXPECT_FLOAT_EQ(0.0f, system.GetAxisValue(2)) << "a jump of 1.0 exceeds 0.4 per frame";
    EXPECT_FLOAT_EQ(1.0f, system.GetAxisRawValue(2));
    clock.AdvanceMs(34);
    system.Update();
    EXPECT_FLOAT_EQ(1.0f, system.GetAxisValue(2)) << "the held value arrives on the next update";
}

TEST(InputSystem, AFullBlockOfEventsIsReadAgain)
{
    struct Case
    {
        int events;
        int reads;
    } kCases[] = {{511, 1}, {512, 2}, {1024, 3}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.events);
        ManualInputClock clock;
        ScriptedDevice device(16, 4);
        InputSystem system(&device);
        for (int i = 0; i < c.events - 1; ++i)
            device.Button(i % 16, float(i % 2));
        device.Button(7, 1.0f);
        clock.AdvanceFrame();
        system.Update();
        EXPECT_EQ(c.reads, device.m_reads);
        EXPECT_EQ(InputSystem::kDown | InputSystem::kWentDown, system.GetButtonState(7)) << "the last event counts";
    }
}

TEST(InputSystem, DisconnectedDeviceLeavesValuesAlone)
{
    ManualInputClock clock;
    ScriptedDevice device(16, 4);
    InputSystem system(&device);
    device.Button(1, 1.0f);
    clock.AdvanceFrame();
    system.Update();
    device.m_connected = false;
    device.Button(1, 0.0f);
    clock.AdvanceFrame();
    system.Update();
    EXPECT_EQ(InputSystem::kDown | InputSystem::kWentDown, system.GetButtonState(1));
    EXPECT_EQ(1, device.m_reads);
}

TEST(InputSystem, SaveAndRestoreBringBackValuesAndCameraIsCleared)
{
    ManualInputClock clock;
    ScriptedDevice device(16, 4);
    InputSystem system(&device);
    device.Button(2, 1.0f);
    device.Axis(1, -0.5f);
    clock.AdvanceFrame();
    system.Update();
    system.SetCameraFrame(Vector3(0, 1, 0), Vector3(1, 0, 0));
    system.SaveState(0);
    device.Button(2, 0.0f);
    device.Axis(1, 0.25f);
    clock.AdvanceFrame();
    system.Update();
    system.RestoreState(0);
    EXPECT_FLOAT_EQ(1.0f, system.GetButtonValue(2));
    EXPECT_FLOAT_EQ(-0.5f, system.GetAxisValue(1));
    Vector3 f, r;
    EXPECT_FALSE(system.GetCameraFrame(&f, &r));
}

TEST(InputSystem, CameraFrameValidity)
{
    ScriptedDevice device(16, 4);
    InputSystem system(&device);
    struct Case
    {
        Vector3 forward, right;
        bool valid;
    } kCases[] = {
        {Vector3(0, 1, 0), Vector3(1, 0, 0), true},
        {Vector3(0, 0, 0), Vector3(1, 0, 0), false},
        {Vector3(0, 1.0f / 32768.0f, 0), Vector3(1, 0, 0), false},
        {Vector3(0, 1.05f, 0), Vector3(1, 0, 0), false}, // squared length 1.1025
        {Vector3(0, 1.04f, 0), Vector3(1, 0, 0), true},
    };
    for (const Case& c : kCases)
    {
        system.SetCameraFrame(c.forward, c.right);
        EXPECT_EQ(c.valid, system.GetCameraFrame(nullptr, nullptr)) << c.forward.y;
    }
}
} // namespace
} // namespace kiv
