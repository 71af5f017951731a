#include "kivInput/PadShock.h"

#include "InputOptions.h"
#include "PCInputFixture.h"
#include "VirtualPad.h"
#include "contentwriter/PadShockLibraryWriter.h"
#include "kivSys/GUIComm.h"
#include "padshock/PadShockInternal.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
using content::PadShockChannel;
using content::PadShockEffectDesc;
using content::PadShockLibraryWriter;
using test::VirtualPad;

PadShockChannel Ramp(int kind, float endTime)
{
    PadShockChannel c;
    c.kind = kind;
    c.points = {{0.0f, 0.0f}, {endTime, 1.0f}};
    return c;
}

PadShockChannel Step(float value, float endTime)
{
    PadShockChannel c;
    c.kind = 2;
    c.points = {{0.0f, value}, {endTime, 0.0f}};
    return c;
}

class PadShockTest : public test::PCInputFixture
{
protected:
    PadShockTest() : m_pad(VirtualPad::Controller())
    {
        m_clock.AdvanceMs(501);
        if (PCINPUT_PollXInputConnections())
            PCINPUT_RefreshDevices();
        PADSHOCK_StopEffects(false);
        PADSHOCK_Update(0.0f); // takes the pad's motor kinds
    }
    ~PadShockTest() override
    {
        PADSHOCK_StopEffects(false);
        PADSHOCK_UnloadAll();
        PADSHOCK_EnableVibration();
        InputOptions().m_disableVibration.Set(false);
    }
    PadShockLibrary* Load(const std::vector<PadShockEffectDesc>& effects)
    {
        PadShockLibraryWriter writer;
        for (const PadShockEffectDesc& e : effects)
            writer.AddEffect(e);
        const std::vector<uint8_t> bytes = writer.Build();
        return PADSHOCK_LoadLibraryFromMemory("test.tfb", bytes.data(), uint32(bytes.size()), true);
    }
    int32 Play(const char* name)
    {
        const int32 handle = PADSHOCK_Play(0, name, nullptr);
        PADSHOCK_Resume(handle);
        return handle;
    }

    VirtualPad m_pad;
};

TEST_F(PadShockTest, ChannelsAndRumblesMixIntoTheMotors)
{
    ASSERT_NE(nullptr, m_combo->GetPad());
    struct Case
    {
        const char* name;
        std::vector<PadShockChannel> channels;
        float motor0, motor1; // after 0.5 s
    };
    const std::vector<Case> kCases = {
        {"linear channel takes the first free motor", {Ramp(1, 1.0f)}, 0.5f, 0.0f},
        {"step channel first, linear next", {Step(0.25f, 1.0f), Ramp(1, 1.0f)}, 0.25f, 0.5f},
        {"a kind-0 channel takes no motor", {Ramp(0, 1.0f), Step(0.75f, 1.0f)}, 0.75f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        PADSHOCK_UnloadAll();
        PadShockEffectDesc effect;
        effect.name = "Effect";
        effect.channels = c.channels;
        ASSERT_NE(nullptr, Load({effect}));
        const int32 handle = Play("effect"); // names match without regard to case
        ASSERT_NE(0, handle);
        PADSHOCK_Update(0.5f);
        EXPECT_NEAR(c.motor0, PADSHOCK_GetLastMotorTotal(0), 1e-5f);
        EXPECT_NEAR(c.motor1, PADSHOCK_GetLastMotorTotal(1), 1e-5f);
        PADSHOCK_Stop(handle, false);
    }
    // A timed rumble adds to the effect's motor, and the motor clamps at 1.
    PadShockEffectDesc effect;
    effect.name = "Full";
    effect.channels = {Step(0.8f, 2.0f)};
    PADSHOCK_UnloadAll();
    ASSERT_NE(nullptr, Load({effect}));
    Play("Full");
    PADSHOCK_Rumble(0, 102, 30, 0, 51, 30, 0, 0); // motors of kind 2: 102/255 and 51/255
    padActive = true;
    PADSHOCK_Update(0.1f);
    EXPECT_NEAR(0.8f + 0.4f, PADSHOCK_GetLastMotorTotal(0), 1e-5f);
    EXPECT_NEAR(0.2f, PADSHOCK_GetLastMotorTotal(1), 1e-5f);
    EXPECT_EQ(65535, m_pad.RumbleLow()) << "clamped to full";
    EXPECT_EQ(13107, m_pad.RumbleHigh());
    padActive = false;
}

TEST_F(PadShockTest, LoopingEffectStopsGracefullyAtTheEndOfItsPass)
{
    PadShockEffectDesc effect;
    effect.name = "Loop";
    effect.loopMode = 1;
    effect.loopStart = 0.2f;
    effect.loopEnd = 0.6f;
    effect.channels = {Step(0.5f, 0.6f)};
    ASSERT_NE(nullptr, Load({effect}));
    const int32 handle = Play("Loop");
    for (int i = 0; i < 20; ++i)
        PADSHOCK_Update(0.25f);
    EXPECT_TRUE(PADSHOCK_IsActive(handle)) << "a loop keeps playing";
    EXPECT_TRUE(PADSHOCK_IsLooping(handle));
    PADSHOCK_Stop(handle, true);
    EXPECT_TRUE(PADSHOCK_IsActive(handle)) << "graceful: to the end of the pass";
    for (int i = 0; i < 3; ++i)
        PADSHOCK_Update(0.25f);
    EXPECT_FALSE(PADSHOCK_IsActive(handle));

    const int32 again = Play("Loop");
    PADSHOCK_Update(0.1f);
    PADSHOCK_Stop(again, false);
    EXPECT_FALSE(PADSHOCK_IsActive(again)) << "abrupt: at once";
}

// Regression: a looping effect whose loop end was at or before its loop start
// spun forever in the update; such a library is refused when it loads.
TEST_F(PadShockTest, LibraryWithAnEmptyLoopIsRefused)
{
    PadShockEffectDesc effect;
    effect.name = "Stuck";
    effect.loopMode = 1;
    effect.loopStart = 0.5f;
    effect.loopEnd = 0.5f;
    effect.channels = {Step(0.5f, 1.0f)};
    test::ScopedTraceCapture trace;
    EXPECT_EQ(nullptr, Load({effect}));
    EXPECT_NE(std::string::npos, trace.Text().find("ends its loop at or before its start"));
    EXPECT_EQ(nullptr, PADSHOCK_GetDefaultLibrary());
}

TEST_F(PadShockTest, DamagedLibrariesAreRefusedWithOneLine)
{
    PadShockEffectDesc effect;
    effect.name = "Fine";
    effect.channels = {Step(0.5f, 1.0f)};
    PadShockLibraryWriter writer;
    writer.AddEffect(effect);
    const std::vector<uint8_t> good = writer.Build();
    struct Case
    {
        const char* name;
        size_t cut;        // bytes kept (0: all)
        size_t patchAt;    // where to write `patch` (0: nowhere)
        uint32_t patch;
    } kCases[] = {
        {"cut inside the header", 6, 0, 0},
        {"cut inside a channel", good.size() - 4, 0, 0},
        {"entry count too large", 0, 4, 1000},
        {"record offset outside", 0, 12, 0x7FFFFFF0u},
        {"record offset misaligned", 0, 12, 18},
        {"wrong version", 0, 16 + 4, 30},
        {"point count past the end", 0, 16 + 96, 5000},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(c.cut);
        if (c.patchAt)
            std::memcpy(&bytes[c.patchAt], &c.patch, 4);
        test::ScopedTraceCapture trace;
        EXPECT_EQ(nullptr, PADSHOCK_LoadLibraryFromMemory("bad.tfb", bytes.data(), uint32(bytes.size()), true));
        const std::string text = trace.Text();
        EXPECT_NE(std::string::npos, text.find("bad.tfb is damaged"));
        EXPECT_EQ(text.find('\n'), text.rfind('\n')) << "one line";
    }
    EXPECT_NE(nullptr, PADSHOCK_LoadLibraryFromMemory("good.tfb", good.data(), uint32(good.size()), true));
}

TEST_F(PadShockTest, SeventeenthEffectReplacesTheFirstStarted)
{
    PadShockEffectDesc effect;
    effect.name = "Buzz";
    effect.channels = {Step(0.1f, 10.0f)};
    ASSERT_NE(nullptr, Load({effect}));
    int32 handles[17];
    for (int i = 0; i < 17; ++i)
        handles[i] = Play("Buzz");
    EXPECT_FALSE(PADSHOCK_IsActive(handles[0]));
    for (int i = 1; i < 17; ++i)
        EXPECT_TRUE(PADSHOCK_IsActive(handles[i])) << i;
    EXPECT_EQ(0, PADSHOCK_Play(0, "Missing", nullptr));
}

TEST_F(PadShockTest, RumbleWithAnIdKeepsOneSlot)
{
    PADSHOCK_Rumble(0, 255, 30, 0, 0, 30, 0, 5);
    PADSHOCK_Rumble(0, 51, 30, 0, 0, 30, 0, 5);
    PADSHOCK_Update(0.01f);
    EXPECT_NEAR(0.2f, PADSHOCK_GetLastMotorTotal(0), 1e-5f) << "the newer values, once";
}

TEST_F(PadShockTest, VibrationSwitches)
{
    PadShockEffectDesc effect;
    effect.name = "Short";
    effect.channels = {Step(1.0f, 0.3f)};
    ASSERT_NE(nullptr, Load({effect}));
    padActive = true;

    InputOptions().m_disableVibration.Set(true);
    const int32 handle = Play("Short");
    PADSHOCK_Rumble(0, 255, 30, 0, 255, 30, 0, 0);
    PADSHOCK_Update(0.1f);
    EXPECT_GT(PADSHOCK_GetLastMotorTotal(0), 0.0f) << "effects and rumbles keep their timing";
    EXPECT_EQ(0, m_pad.RumbleLow()) << "but the motors receive 0";
    PADSHOCK_Update(0.25f);
    EXPECT_FALSE(PADSHOCK_IsActive(handle));
    InputOptions().m_disableVibration.Set(false);
    PADSHOCK_StopAll(0);

    PADSHOCK_DisableVibration();
    PADSHOCK_Rumble(0, 255, 30, 0, 255, 30, 0, 0);
    PADSHOCK_Update(0.01f);
    EXPECT_EQ(0.0f, PADSHOCK_GetLastMotorTotal(0)) << "rumbles are not stored while vibration is off";
    padActive = false;
}

// Regression: without a motor to play on (no pad), an effect never reached the
// end of its channels and stayed active for ever.
TEST_F(PadShockTest, EffectEndsOnTimeWithoutAPad)
{
    m_pad.Detach();
    m_clock.AdvanceMs(501);
    ASSERT_TRUE(PCINPUT_PollXInputConnections());
    PCINPUT_RefreshDevices();
    ASSERT_EQ(0, m_combo->GetNumMotors());
    PadShockEffectDesc effect;
    effect.name = "Short";
    effect.channels = {Step(1.0f, 0.3f)};
    ASSERT_NE(nullptr, Load({effect}));
    const int32 handle = Play("Short");
    EXPECT_NEAR(0.3f, PADSHOCK_GetDuration(handle), 1e-6f);
    PADSHOCK_Update(0.2f);
    EXPECT_TRUE(PADSHOCK_IsActive(handle));
    PADSHOCK_Update(0.2f);
    EXPECT_FALSE(PADSHOCK_IsActive(handle));
}

TEST_F(PadShockTest, SpeedMultOfZeroStoresOne)
{
    PadShockEffectDesc effect;
    effect.name = "Short";
    effect.channels = {Step(1.0f, 0.3f)};
    ASSERT_NE(nullptr, Load({effect}));
    const int32 handle = Play("Short");
    PADSHOCK_SetSpeedMult(handle, 0.0f);
    PADSHOCK_Update(0.2f);
    EXPECT_TRUE(PADSHOCK_IsActive(handle));
    PADSHOCK_Update(0.2f);
    EXPECT_FALSE(PADSHOCK_IsActive(handle)) << "played at speed 1";
}

TEST_F(PadShockTest, ToolPreviewPlaysAndStopRequestsEndIt)
{
    PadShockEffectDesc effect;
    effect.name = "Preview";
    effect.channels = {Step(0.5f, 5.0f)};
    const std::vector<uint8_t> record = PadShockLibraryWriter::BuildRecord(effect);
    ASSERT_TRUE(PADSHOCK_HandleToolMessage(kPadShockMsgPreview, uint16(record.size()), record.data()));
    const int32 handle = PADSHOCK_FindByName("preview");
    ASSERT_NE(0, handle);
    PADSHOCK_Update(0.1f);
    EXPECT_NEAR(0.5f, PADSHOCK_GetLastMotorTotal(0), 1e-5f) << "started and resumed";
    const char name[] = "Preview";
    PADSHOCK_HandleToolMessage(kPadShockMsgStopped, sizeof(name), name);
    EXPECT_FALSE(PADSHOCK_IsActive(handle));
    const char notRecord[] = "not a record";
    PADSHOCK_HandleToolMessage(kPadShockMsgPreview, sizeof(notRecord), notRecord);
    EXPECT_EQ(0, PADSHOCK_FindByName("preview"));
}
#if KIV_DEVELOPMENT
// A connected tool link that keeps the messages the game sends (the shipping
// build has no tool link).
class PadShockRecordingLink : public GUIComm
{
public:
    PadShockRecordingLink() { m_connected = true; }
    bool Connect(char*) override
    {
        RunConnectHooks();
        return true;
    }
    void Update() override
    {
        RunFrameSenders();
        FlushUpload();
    }
    void FlushUpload() override
    {
        const uint8* p = GetUploadBuffer();
        const uint8* end = p + GetUploadFill();
        while (p + sizeof(SkarnGuiMsg) <= end)
        {
            SkarnGuiMsg msg;
            std::memcpy(&msg, p, sizeof(msg));
            m_sent.emplace_back(msg.id, std::string(reinterpret_cast<const char*>(p + sizeof(msg))));
            p += sizeof(msg) + msg.length;
        }
        ResetUpload();
    }

    std::vector<std::pair<int, std::string>> m_sent;
};

TEST_F(PadShockTest, AConnectingToolHearsOfEveryRunningEffectAndAgainInEachUpdate)
{
    PadShockEffectDesc running;
    running.name = "Engine";
    running.channels = {Step(0.5f, 5.0f)};
    PadShockEffectDesc idle;
    idle.name = "Idle";
    idle.channels = {Step(0.5f, 5.0f)};
    ASSERT_NE(nullptr, Load({running, idle}));
    const int32 handle = Play("Engine");
    ASSERT_NE(0, handle);

    PadShockRecordingLink link;
    g_guiComm = &link;
    PadShockInstallToolHandler(true);
    link.Connect(nullptr);
    link.FlushUpload();
    const std::vector<std::pair<int, std::string>> announced = {{kPadShockMsgStarted, "Engine"}};
    EXPECT_EQ(announced, link.m_sent) << "on connection";
    link.m_sent.clear();
    link.Update();
    EXPECT_EQ(announced, link.m_sent) << "in an update";

    link.m_sent.clear();
    PADSHOCK_Stop(handle, false);
    link.Update();
    const std::vector<std::pair<int, std::string>> stopped = {{kPadShockMsgStopped, "Engine"}};
    EXPECT_EQ(stopped, link.m_sent) << "a stopped effect is no longer announced";

    PadShockInstallToolHandler(false);
    link.m_sent.clear();
    EXPECT_NE(0, Play("Idle"));
    link.Update();
    EXPECT_TRUE(link.m_sent.empty()) << "the hooks go with the handler";
    g_guiComm = nullptr;
}
#endif
} // namespace
} // namespace kiv
