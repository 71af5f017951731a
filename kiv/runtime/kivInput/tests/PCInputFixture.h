#pragma once
// The PC input set-up for a test: the joystick layer without hardware
// drivers (virtual pads only), the combination device, and the input clock.

#include "InputTestSupport.h"
#include "kivInput/PCCombinationInputDevice.h"
#include "kivInput/PCInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace kiv
{
namespace test
{
class PCInputFixture : public ::testing::Test
{
protected:
    PCInputFixture()
    {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
        EXPECT_EQ(0, PCINPUT_Init());
        m_combo = PCINPUT_GetDevice(0);
    }
    ~PCInputFixture() override { PCINPUT_Shutdown(); }

    ManualInputClock m_clock;
    PCCombinationInputDevice* m_combo = nullptr;
};
} // namespace test
} // namespace kiv
