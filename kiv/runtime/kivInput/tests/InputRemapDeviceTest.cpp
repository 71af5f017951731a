#include "kivInput/InputRemapDevice.h"

#include "InputTestSupport.h"
#include "kivGameShell/ShellSettings.h"
#include "kivInput/PCKeyTable.h"
#include "platform/SettingsStore.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kiv
{
namespace
{
const int kKey = 128;

// A wrapped device shaped like the PC combination device, with a pad name.
class NamedDevice : public test::ScriptedDevice
{
public:
    NamedDevice() : ScriptedDevice(385, 20) {}
    const char* GetName() override { return m_name; }
    bool IsButtonAvailable(int button) override { return button >= 64 && button < 64 + m_padButtons; }
    const char* m_name = "Unknown";
    int m_padButtons = 0;
};

class RemapFixture : public ::testing::Test
{
protected:
    // Reads the remap device once after `ms`; the value per virtual button / axis.
    void Read(InputRemapDevice& remap, uint64 ms = 33)
    {
        m_clock.AdvanceMs(ms);
        InputEvent events[512];
        const int n = remap.ReadInputs(events, 512, false);
        for (int i = 0; i < n; ++i)
        {
            if (events[i].kind == InputEvent::kButton)
                m_buttons[events[i].index] = events[i].value;
            else
                m_axes[events[i].index] = events[i].value;
        }
    }
    platform::SettingsStore& Store() { return GetSettingsStore(); }

    test::ManualInputClock m_clock;
    test::TempSettingsFolder m_folder;
    NamedDevice m_device;
    float m_buttons[385] = {};
    float m_axes[20] = {};
};

TEST_F(RemapFixture, BindingsRoundTripThroughTheStore)
{
    m_device.m_name = "Test Pad";
    {
        InputRemapDevice remap(&m_device);
        ASSERT_TRUE(remap.UnbindButton(0, kKey + kKeyQ));
        ASSERT_TRUE(remap.BindButton(0, kKey + 0x25, 0, 0)); // K
        ASSERT_TRUE(remap.BindButton(3, 64 + 1, 1, 0));      // a pad button, pad flag
        remap.SetAxisInverted(3, true);
        EXPECT_EQ(0, remap.SaveToRegistry(kControlsSettingsKey));
    }
    m_folder.Reload(); // read back from the file
    InputRemapDevice again(&m_device);
    const InputRemapDevice::ButtonBinding* first = again.GetButtonSource(0, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(kKey + 0x25, first->m_srcButtonIndex);
    EXPECT_EQ(nullptr, again.GetButtonSource(0, 1)) << "Q is gone";
    bool padBound = false;
    for (int s = 0; s < 3; ++s)
    {
        const InputRemapDevice::ButtonBinding* b = again.GetButtonSource(3, s);
        padBound |= b && b->m_srcButtonIndex == 64 + 1 && b->m_pad == 1;
    }
    EXPECT_TRUE(padBound);
    EXPECT_TRUE(again.IsAxisInverted(3));
    std::string text;
    EXPECT_TRUE(Store().GetString("SOFTWARE\\Ostrand\\Velmora\\Controls\\Test Pad", "Inverted", &text));
    EXPECT_EQ("3", text);
}

TEST_F(RemapFixture, StoredValuesReplaceDefaultsAndDamagedOnesAreIgnored)
{
    struct Case
    {
        const char* name;
        const char* value12;
        bool damaged;
        int firstSource12; // -1: empty list
    } kCases[] = {
        {"an empty value unbinds the default", "", false, -1},
        {"a list replaces it", "300,301", false, 300},
        {"non-numeric text reads as 0", "x", false, 0},
        {"a source out of range is damage", "99999", true, kKey + kKey1},
        {"a negative source is damage", "-4", true, kKey + kKey1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Store().Remove(kControlsSettingsKey, nullptr);
        Store().SetString(kControlsSettingsKey, "12", c.value12);
        test::ScopedTraceCapture trace;
        InputRemapDevice remap(&m_device);
        const InputRemapDevice::ButtonBinding* b = remap.GetButtonSource(12, 0);
        if (c.firstSource12 < 0)
            EXPECT_EQ(nullptr, b);
        else
        {
            ASSERT_NE(nullptr, b);
            EXPECT_EQ(c.firstSource12, b->m_srcButtonIndex);
        }
        EXPECT_EQ(c.damaged, trace.Text().find("damaged") != std::string::npos);
    }
}

TEST_F(RemapFixture, FullListsRefuseAFourthSource)
{
    InputRemapDevice remap(&m_device);
    remap.ResetBindings();
    EXPECT_TRUE(remap.BindButton(5, 200, 0, 0));
    EXPECT_TRUE(remap.BindButton(5, 201, 0, 0));
    EXPECT_TRUE(remap.BindButton(5, 202, 0, 0));
    EXPECT_FALSE(remap.BindButton(5, 203, 0, 0));
    EXPECT_FALSE(remap.UnbindButton(5, 203));
    EXPECT_TRUE(remap.BindAxis(1, 8));
    EXPECT_TRUE(remap.BindAxis(1, 9));
    EXPECT_FALSE(remap.BindAxis(1, 10));
}

TEST_F(RemapFixture, ReleasingOneOfTwoHeldSourcesReleasesTheButton)
{
    InputRemapDevice remap(&m_device);
    ASSERT_TRUE(remap.BindButton(0, kKey + 0x25, 0, 0)); // Q (default) and K
    m_device.Button(kKey + kKeyQ, 1.0f);
    m_device.Button(kKey + 0x25, 1.0f);
    Read(remap);
    EXPECT_EQ(1.0f, m_buttons[0]);
    m_device.Button(kKey + 0x25, 0.0f);
    Read(remap);
    EXPECT_EQ(0.0f, m_buttons[0]) << "only changed sources take part";
}

TEST_F(RemapFixture, EmulatedStickTurnsToTheLaterKeyAndWalks)
{
    InputRemapDevice remap(&m_device);
    float x = 0, y = 0;
    m_device.Button(kKey + kKeyD, 1.0f);
    Read(remap);
    remap.GetEmulatedStick(0, &x, &y);
    EXPECT_NEAR(1.0f, x, 1e-5f) << "the first press snaps";
    EXPECT_NEAR(1.0f, m_axes[0], 1e-5f);
    m_device.Button(kKey + kKeyA, 1.0f);
    Read(remap);
    remap.GetEmulatedStick(0, &x, &y);
    EXPECT_NEAR(-1.0f, x, 1e-5f) << "A pressed later wins";
    m_device.Button(kKey + kKeyA, 0.0f);
    m_device.Button(kKey + kKeyD, 0.0f);
    Read(remap);
    remap.GetEmulatedStick(0, &x, &y);
    EXPECT_EQ(0.0f, x);

    // Walking: the magnitude falls to 0.35 over about 12 frames and no lower.
    m_device.Button(kKey + kKeyW, 1.0f);
    m_device.Button(kKey + kKeyLeftCtrl, 1.0f);
    Read(remap);
    for (int frame = 0; frame < 11; ++frame)
        Read(remap, 33);
    remap.GetEmulatedStick(0, &x, &y);
    EXPECT_GT(-y, 0.35f) << "still falling after 12 frames";
    Read(remap, 34);
    Read(remap, 34);
    remap.GetEmulatedStick(0, &x, &y);
    EXPECT_NEAR(-0.35f, y, 1e-5f) << "up is negative";
    for (int frame = 0; frame < 10; ++frame)
        Read(remap, 34);
    remap.GetEmulatedStick(0, &x, &y);
    EXPECT_NEAR(-0.35f, y, 1e-5f);
    // Six idle updates restore the full magnitude.
    m_device.Button(kKey + kKeyW, 0.0f);
    m_device.Button(kKey + kKeyLeftCtrl, 0.0f);
    for (int frame = 0; frame < 6; ++frame)
        Read(remap);
    m_device.Button(kKey + kKeyW, 1.0f);
    Read(remap);
    remap.GetEmulatedStick(0, &x, &y);
    EXPECT_NEAR(-1.0f, y, 0.06f);
}

// Regression: the pad defaults, applied again after every pad enumeration,
// added the same sources each time until the lists were full.
TEST_F(RemapFixture, ReappliedPadDefaultsDoNotFillTheLists)
{
    m_device.m_name = "Xbox 360 Controller";
    InputRemapDevice remap(&m_device);
    for (int i = 0; i < 5; ++i)
        remap.ApplyDefaults(false, false, true);
    int sources = 0;
    while (remap.GetButtonSource(3, sources))
        ++sources;
    EXPECT_EQ(2, sources) << "Space and the pad's A, once each";
    EXPECT_TRUE(remap.BindButton(12, kKey + 0x26, 0, 0)) << "room is left for the player's own bindings";
}
} // namespace
} // namespace kiv
