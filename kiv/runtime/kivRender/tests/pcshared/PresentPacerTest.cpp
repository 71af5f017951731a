// The v-sync pacing of presents, and the device stand-in's present, which
// paces only with v-sync on, outside the benchmark and on a display.
#include "kivRender/pcshared/PresentPacer.h"

#include "kivRender/pcshared/PCDeviceManager.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
TEST(PresentPacerTest, PresentsWaitForTheNextRefreshOnAFixedGrid)
{
    // 60 Hz: a period of 16,667 microseconds.
    struct Case
    {
        uint64 now;
        uint64 wait;
    } const kCases[] = {
        {1000000, 0},     // the first present shows at once and starts the grid
        {1000100, 16567}, // a quick frame waits for the next line (1016667)
        {1021667, 11667}, // one 5 ms into the next period waits for the line after (1033334)
        {1053334, 0},     // late past its line (1050001) by less than a period: shows now
        {1084335, 0},     // more than a period past its line (1066668): a new grid from here
        {1101002, 0},     // exactly on the next line
        {1101003, 16666}, // just past it: the line after
    };
    PresentPacer pacer;
    pacer.SetRefreshRate(60);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(c.wait, pacer.NextWait(c.now));
    }
}

TEST(PresentPacerTest, NoRefreshRateOrAClockThatWentBackDoesNotWait)
{
    PresentPacer pacer;
    EXPECT_EQ(0u, pacer.NextWait(5)) << "no display: no pacing";
    pacer.SetRefreshRate(50);
    EXPECT_EQ(0u, pacer.NextWait(100000));
    EXPECT_EQ(20000u, pacer.NextWait(100000));
    EXPECT_EQ(0u, pacer.NextWait(50)) << "a clock that went back starts a new grid";
    EXPECT_EQ(19990u, pacer.NextWait(60));
    pacer.Reset();
    EXPECT_EQ(0u, pacer.NextWait(70)) << "after a reset the next present shows at once";
}

// The device stand-in presents at once without a display, with v-sync off and
// in benchmark mode (a wrong wait here would show as a test taking seconds).
TEST(PresentPacerTest, TheDeviceStandInPacesOnlyWithVSyncOnADisplayOutsideTheBenchmark)
{
    ASSERT_TRUE(CreatePCDeviceManagers(true));
    IPCDeviceManager* manager = IPCDeviceManagerPtr();
    ASSERT_NE(nullptr, manager);
    DeviceSettings settings;
    EXPECT_EQ(1, settings.VSyncMode) << "v-sync is on by default";
    ASSERT_TRUE(manager->CreateDevice(nullptr, settings));
    manager->SetDisplayRefreshRate(0);
    for (int i = 0; i < 3; ++i)
        manager->Present();
    manager->SetDisplayRefreshRate(1); // one refresh a second: a wait would show
    settings.VSyncMode = 0;
    ASSERT_TRUE(manager->ApplySettings(settings));
    for (int i = 0; i < 3; ++i)
        manager->Present();
    settings.VSyncMode = 1;
    settings.Benchmark = true;
    ASSERT_TRUE(manager->ApplySettings(settings));
    for (int i = 0; i < 3; ++i)
        manager->Present();
    ReleasePCDeviceManagers();
}
} // namespace
} // namespace kiv
