// The trigger handlers of the instance code: sound-type triggers, camera
// effects and the named values of trigger conditions.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/FXServices.h"
#include "kivObjects/FXTriggers.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include "kivSys/NamedValue.h"
#include "kivSys/NamedValueComponent.h"

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
class RecordingFX : public IFXServices
{
public:
    RecordingFX() { IFXServices::Set(this); }
    ~RecordingFX() override { IFXServices::Set(nullptr); }
    bool PlaySound(const SoundEvent& e) override
    {
        m_log.push_back("sound");
        m_last = e;
        return true;
    }
    bool PlayOnSoundComponent(Instance*, const SoundEvent& e) override
    {
        m_log.push_back("component");
        m_last = e;
        return true;
    }
    bool PlayVoiceLine(Instance*, uint32, uint32, bool& disabled) override
    {
        disabled = false;
        m_log.push_back("voice");
        return true;
    }
    bool HasBarkComponent(const Instance* i) override { return i == m_barker; }
    bool PlayBark(Instance*, uint32 id) override
    {
        m_log.push_back("bark " + std::to_string(id));
        return true;
    }
    void PushInstanceCamera(Instance*, float blend, uint32 priority, uint32 flags) override
    {
        m_log.push_back("push " + std::to_string(int(blend * 10.0f)) + " " + std::to_string(priority) + " " +
                        std::to_string(flags));
    }
    void PushCameraById(uint32 id, float blend, uint32) override
    {
        m_log.push_back("camera " + std::to_string(id) + " " + std::to_string(int(blend * 100.0f + 0.5f)));
    }
    void CameraEffect(uint32 kind, const void*, Instance*) override { m_log.push_back("effect " + std::to_string(kind)); }
    void PlayerCameraBlend(uint32 player, float angle, float seconds, uint32 mode) override
    {
        m_log.push_back("blend " + std::to_string(player) + " " + std::to_string(int(angle * 1000.0f)) + " " +
                        std::to_string(int(seconds * 100.0f + 0.5f)) + " " + std::to_string(mode));
    }
    void SetCameraOverlay(bool on, uint32 a, uint32 b) override
    {
        m_log.push_back(std::string("overlay ") + (on ? "on " : "off ") + std::to_string(a) + " " + std::to_string(b));
    }
    Instance* LookupTarget(uint32 id) override { return id == 777 ? m_barker : nullptr; }
    std::vector<std::string> m_log;
    SoundEvent m_last = {};
    Instance* m_barker = nullptr;
};

std::vector<uint8> Record(uint8 first, uint8 second, uint32 word4, uint32 word8 = 0)
{
    std::vector<uint8> r(16, 0);
    r[0] = first;
    r[1] = second;
    std::memcpy(&r[4], &word4, 4);
    std::memcpy(&r[8], &word8, 4);
    return r;
}

class FXHandlersTest : public test::ObjectsFixture
{
protected:
    Instance* Make()
    {
        Instance* i = BirthObject([](content::ObjectWriter& w) { w.AddModel({}); });
        if (i)
            i->position = Vector3(1.0f, 2.0f, 3.0f, 0.0f);
        return i;
    }
};

TEST_F(FXHandlersTest, SoundTypesGoToTheirPlayers)
{
    RecordingFX fx;
    Instance* i = Make();
    ASSERT_TRUE(i);
    EXPECT_TRUE(FXTriggers::PlaySoundTrigger(Record(0, 0, 55).data(), i, nullptr, 0.5f, 0));
    EXPECT_EQ(55u, fx.m_last.m_soundId);
    EXPECT_FLOAT_EQ(2.0f, fx.m_last.m_position.y);
    const float at[3] = {7.0f, 8.0f, 9.0f};
    EXPECT_TRUE(FXTriggers::PlaySoundTrigger(Record(0, 1, 56).data(), i, at, 0.5f, 0));
    EXPECT_FLOAT_EQ(8.0f, fx.m_last.m_position.y);
    EXPECT_TRUE(FXTriggers::PlaySoundTrigger(Record(1, 0, 3, 2).data(), i, nullptr, 0.0f, 0));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_FALSE(FXTriggers::PlaySoundTrigger(Record(3, 0xFF, 9).data(), i, nullptr, 0.0f, 0));
        EXPECT_REPORTED(asserts, "has no BarkComponent");
        EXPECT_FALSE(FXTriggers::PlaySoundTrigger(Record(2, 0, 9).data(), i, nullptr, 0.0f, 0));
        EXPECT_REPORTED(asserts, "obsolete sound type 2");
    }
    fx.m_barker = i;
    EXPECT_TRUE(FXTriggers::PlaySoundTrigger(Record(3, 0xFF, 9).data(), i, nullptr, 0.0f, 0));
    EXPECT_EQ((std::vector<std::string>{"sound", "component", "voice", "bark 9"}), fx.m_log);
}

TEST_F(FXHandlersTest, CameraEffectsByKindAndOnlyOnTheMaster)
{
    RecordingFX fx;
    test::FakeNetManager net;
    Instance* i = Make();
    ASSERT_TRUE(i);
    std::vector<uint8> push = Record(0, 0, 0);
    const float blend = 0.5f;
    std::memcpy(&push[4], &blend, 4);
    push[8] = 3;
    push[9] = 0x7;
    FXTriggers::PlayCameraEffect(push.data(), i);
    FXTriggers::PlayCameraEffect(Record(1, 0, 12, 150).data(), i);
    FXTriggers::PlayCameraEffect(Record(5, 0, 0).data(), i);
    std::vector<uint8> turn = Record(18, 0, 0, 0x00020032);
    const float degrees = 90.0f;
    std::memcpy(&turn[4], &degrees, 4);
    FXTriggers::PlayCameraEffect(turn.data(), i);
    FXTriggers::PlayCameraEffect(Record(19, 1, 0x00040000u | 3u).data(), i);
    {
        test::ScopedAssertRecorder asserts;
        FXTriggers::PlayCameraEffect(Record(20, 0, 0).data(), i);
        EXPECT_REPORTED(asserts, "An unknown camera effect");
    }
    EXPECT_EQ((std::vector<std::string>{"push 5 3 7", "camera 12 150", "effect 5", "blend 0 1570 50 2",
                                        "overlay on 0 3"}),
              fx.m_log);
    // A copy of another station's instance plays nothing.
    i->netHandle = 42;
    net.m_duplicas[42] = true;
    fx.m_log.clear();
    FXTriggers::PlayCameraEffect(Record(1, 0, 12, 150).data(), i);
    EXPECT_TRUE(fx.m_log.empty());
    i->netHandle = 0;
}

TEST_F(FXHandlersTest, NamedValuesByScope)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(0.0f, FXTriggers::MiscGetNamedValue(2, nullptr, "speed"));
        EXPECT_REPORTED(asserts, "requires a valid instance");
        EXPECT_EQ(0.0f, FXTriggers::MiscGetNamedValue(2, i, "speed"));
        EXPECT_REPORTED(asserts, "Named Value component");
        EXPECT_EQ(0.0f, FXTriggers::MiscGetNamedValue(9, i, "speed"));
        EXPECT_REPORTED(asserts, "Unknown Named NamedValue type");
    }
    ASSERT_NE(nullptr, NamedValueComponentManager::CreateComponent(i->GetHandle()));
    NamedValue v;
    v.InitForInstance(i->GetHandle(), "speed");
    v.SetFloat(2.5f);
    EXPECT_FLOAT_EQ(2.5f, FXTriggers::MiscGetNamedValue(2, i, "speed"));
    EXPECT_EQ(0.0f, FXTriggers::MiscGetNamedValue(1, i, "speed"));
    EXPECT_FLOAT_EQ(1.0f, FXTriggers::MiscGetNamedValue(3, nullptr, "UberObjects/DebugMessages") + 1.0f);
}
} // namespace
} // namespace kiv
