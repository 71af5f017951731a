// Effect-id trigger lists: which records fire for an effect id, a variant, a
// key range or a position, and what the data triggers do.
#include "WorldFixture.h"

#include "kivWorld/FXTriggerRecords.h"
#include "kivWorld/light/WorldLightManager.h"

#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
using test::WorldFixture;

// A list written record by record.
struct FxListBuilder
{
    std::vector<uint8> bytes;
    FxListBuilder& Add(uint32 kind, uint32 effectId, uint32 variant = 0, bool disabled = false, int16 key = 0,
                       std::vector<uint32> payload = {}, uint8 parameter = 0)
    {
        const uint16 header = uint16(kind | (disabled ? 4u : 0u) | (variant << 4) | (uint32(payload.size()) << 12));
        Put(header);
        Put(key);
        bytes.push_back(uint8(effectId));
        bytes.push_back(0);
        bytes.push_back(parameter);
        bytes.push_back(0);
        for (uint32 w : payload)
            Put(w);
        return *this;
    }
    const void* End()
    {
        Put(uint16(0xFFFF));
        return bytes.data();
    }
    template <class T>
    void Put(T value)
    {
        const uint8* p = reinterpret_cast<const uint8*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
};

uint32 Word(int16 low, int16 high)
{
    return uint32(uint16(low)) | (uint32(uint16(high)) << 16);
}

uint32 FloatWord(float f)
{
    uint32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

struct RecordingFxHandler : IFXTriggerHandler
{
    std::vector<std::string> calls;
    void PlayVocal(Instance*, const void* payload, uint32 bytes, const FXTriggerContext& c) override
    {
        calls.push_back("vocal " + std::to_string(bytes) + " " + std::to_string(payload ? 1 : 0) +
                        ((c.flags & FXTriggerContext::kPositionGiven) ? " at " + std::to_string(int(c.position.x)) : ""));
    }
    void StartEffect(Instance*, const void*, uint32 bytes, const FXTriggerContext& c, void*) override
    {
        calls.push_back("effect " + std::to_string(bytes) +
                        ((c.flags & FXTriggerContext::kPositionGiven) ? " at " + std::to_string(int(c.position.x)) : ""));
    }
    void CameraEffect(Instance*, const void*, uint32) override { calls.push_back("camera"); }
    void PlayAnimationVocal(Instance*, const void*, uint8 extra, float value, uint8 byte) override
    {
        calls.push_back("animvocal " + std::to_string(extra) + " " + std::to_string(int(value)) + " " +
                        std::to_string(byte));
    }
    void PlayCue(Instance*, const char* name, float, int16 flag) override
    {
        calls.push_back(std::string("cue ") + (name ? name : "") + " " + std::to_string(flag));
    }
    int32 GetCollideMaterial(Instance*) override { return 4; }
    void StartIntroScript(Instance*, int32 id) override { calls.push_back("script " + std::to_string(id)); }
    void HandToScript(Instance*, int16 value) override { calls.push_back("hand " + std::to_string(value)); }
    void StartAnimationEffect(Instance*, const void*, uint8 parameter) override
    {
        calls.push_back("animeffect " + std::to_string(parameter));
    }
    void SetMotionBlur(Instance*, MotionBlur mode, float amount) override
    {
        calls.push_back("blur " + std::to_string(int(mode)) + " " + std::to_string(int(amount * 100.0f + 0.5f)));
    }
    void SendEvent(Instance*, bool broadcast, const char* name, const FXEventValue& value) override
    {
        calls.push_back(std::string("event ") + (broadcast ? "all " : "self ") + name + " " + std::to_string(value.type) +
                        " " + std::to_string(value.integer));
    }
    void Sound(Instance*, uint8 which, int8 index, uint8 command, int8) override
    {
        calls.push_back("sound " + std::to_string(which) + " " + std::to_string(index) + " " + std::to_string(command));
    }
    void RampSoundGroup(Instance*, bool pitch, int32 group, float value, float seconds) override
    {
        calls.push_back(std::string(pitch ? "pitch " : "volume ") + std::to_string(group) + " " +
                        std::to_string(int(value * 100.0f + 0.5f)) + " " + std::to_string(int(seconds * 10.0f + 0.5f)));
    }
};

class FXTriggerRecordsTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        FXTriggers::SetHandler(&m_handler);
    }
    void TearDown() override
    {
        FXTriggers::SetHandler(nullptr);
        WorldFixture::TearDown();
    }
    RecordingFxHandler m_handler;
};

TEST_F(FXTriggerRecordsTest, RecordsFireByEffectIdAndVariant)
{
    FxListBuilder list;
    list.Add(FXTriggers::kKindVocal, 5, 0, false, 0, {1, 2})     // any variant
        .Add(FXTriggers::kKindEffect, 5, 2)                      // variant 2 only
        .Add(FXTriggers::kKindEffect, 5, 0, true, 0, {7, 7, 7}) // disabled: skipped, its payload stepped over
        .Add(FXTriggers::kKindCamera, 6)
        .Add(FXTriggers::kKindEffect, 19);
    const void* l = list.End();
    struct Case
    {
        uint32 fxId, variant;
        std::vector<std::string> calls;
    } kCases[] = {
        {5, 0, {"vocal 8 1"}},
        {5, 2, {"vocal 8 1", "effect 0"}},
        {5, 3, {"vocal 8 1"}},
        {6, 0, {"camera"}},
        {19, 0, {}}, // never fires
        {7, 0, {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.fxId * 10 + c.variant);
        m_handler.calls.clear();
        FXTriggers::TriggerFX(nullptr, nullptr, c.fxId, c.variant, nullptr, l);
        EXPECT_EQ(c.calls, m_handler.calls);
    }
    // A position goes into the context.
    m_handler.calls.clear();
    const Vector3 at(42.0f, 0.0f, 0.0f, 0.0f);
    FXTriggers::TriggerFX(nullptr, nullptr, 5, 2, &at, l);
    EXPECT_EQ((std::vector<std::string>{"vocal 8 1 at 42", "effect 0 at 42"}), m_handler.calls);
    m_handler.calls.clear();
    FXTriggers::TriggerAtPosition(l, nullptr, 5, at); // every variant
    EXPECT_EQ((std::vector<std::string>{"vocal 8 1 at 42", "effect 0 at 42"}), m_handler.calls);
    // An empty list fires nothing; no list and no instance list neither.
    FxListBuilder empty;
    m_handler.calls.clear();
    FXTriggers::TriggerFX(nullptr, nullptr, 5, 0, nullptr, empty.End());
    FXTriggers::TriggerFX(nullptr, nullptr, 5, 0, nullptr, nullptr);
    EXPECT_TRUE(m_handler.calls.empty());
}

TEST_F(FXTriggerRecordsTest, KeyRangesFireAndTellWhetherLaterKeysRemain)
{
    FxListBuilder list;
    list.Add(FXTriggers::kKindEffect, 1, 0, false, 2).Add(FXTriggers::kKindCamera, 2, 0, false, 5);
    const void* l = list.End();
    struct Case
    {
        int32 begin, end;
        uint32 fxId;
        bool result;
        uint32 fired;
    } kCases[] = {
        {0, 2, 0, false, 0}, // nothing fired, later keys remain
        {0, 3, 0, false, 1}, // the effect at key 2 fired
        {3, 5, 0, false, 0}, // the camera at 5 is still to come
        {3, 6, 2, false, 1},
        {6, 9, 0, true, 0},  // past every key
        {0, 9, 7, true, 0},  // nothing of that id and nothing later
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.begin * 100 + c.end);
        m_handler.calls.clear();
        EXPECT_EQ(c.result, FXTriggers::TriggerKeyRange(nullptr, nullptr, l, 0, c.fxId, c.begin, c.end));
        EXPECT_EQ(c.fired, uint32(m_handler.calls.size()));
    }
}

TEST_F(FXTriggerRecordsTest, DataTriggers)
{
    const uint32 kNoName = 0;
    struct Case
    {
        const char* what;
        std::vector<uint32> payload;
        std::vector<std::string> calls;
    } kCases[] = {
        {"blur off", {Word(1, 0)}, {"blur 0 0"}},
        {"blur 40 percent", {Word(2, 40)}, {"blur 1 40"}},
        {"blur 0 keeps the default", {Word(2, 0)}, {}},
        {"blur default", {Word(3, 0)}, {"blur 2 0"}},
        {"event to everyone, unnamed", {Word(4, 0x100), kNoName, 2, uint32(-3)}, {"event all evFragmentToActionGraph 2 -3"}},
        {"sound start", {Word(104, 1), 0x0103u, 0}, {"sound 1 3 1"}},
        {"sound without index", {Word(104, 1), 0x01FFu, 0}, {}},
        {"pitch", {Word(114, 60), 250, 9}, {"pitch 9 25000 20"}},
        {"volume", {Word(115, 15), 50, 4}, {"volume 4 50 5"}},
        {"unknown type", {Word(99, 1), 1, 1}, {}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        FxListBuilder list;
        list.Add(FXTriggers::kKindData, 3, 0, false, 0, c.payload);
        m_handler.calls.clear();
        FXTriggers::TriggerFX(nullptr, nullptr, 3, 0, nullptr, list.End());
        EXPECT_EQ(c.calls, m_handler.calls);
    }
}

TEST_F(FXTriggerRecordsTest, LightGroupChangesReachTheGlobalGroups)
{
    WorldLightManager* lights = WorldLightManager::Get();
    ASSERT_NE(nullptr, lights);
    FxListBuilder list;
    // Type 70 and group 3 at 2; scope 0 at 6, mask 3 (state, intensity) at 7;
    // state 1 (disable) at 8; intensity 0.5 at 12, range 2 at 16; no times.
    list.Add(FXTriggers::kKindData, 8, 0, false, 0,
             {Word(70, 3), 0x03000000u, 1u, FloatWord(0.5f), FloatWord(2.0f), 0, 0, 0});
    test::ScopedTraceCapture trace;
    WorldOptions::DebugLightGroupsAll().Set(true);
    FXTriggers::TriggerFX(nullptr, nullptr, 8, 0, nullptr, list.End());
    WorldOptions::DebugLightGroupsAll().Set(false);
    EXPECT_FALSE(lights->IsGlobalLightGroupEnabled(3));
    EXPECT_FLOAT_EQ(0.5f, lights->GetGlobalLightGroupIntensity(3));
    EXPECT_NE(std::string::npos, trace.Text().find("DAT/MULFX Changing GlobalLightGroup 3 : Disable"));
    EXPECT_NE(std::string::npos, trace.Text().find("DAT/MULFX Changing GlobalLightGroup 3 : Intensity 0.5"));
    lights->ResetLightGroups();
}

TEST_F(FXTriggerRecordsTest, AnimationTriggersDispatchByKind)
{
    static const char kCueName[] = "swish";
    struct Payload
    {
        int16 type;
        int16 flag;
        const char* name;
        float value;
    };
    static const Payload kCue = {45, 7, kCueName, 1.0f};
    static const int32 kScript[3] = {46, 0, 1234};
    static const Payload kHand = {48, -2, nullptr, 0.0f};
    static const Payload kEffect = {12, 0, nullptr, 0.0f};
    static const int16 kBlurOff[2] = {1, 0};
    struct Case
    {
        const char* what;
        uint32 eventType;
        uint32 packed;
        const void* payload;
        std::vector<std::string> calls;
    } kCases[] = {
        {"vocal", 4, 0x00050000u, nullptr, {"animvocal 5 3 9"}},
        {"other event types do nothing", 3, 0x00050000u, nullptr, {}},
        {"cue", 4, 0x1u, &kCue, {"cue swish 7"}},
        {"intro script", 4, 0x1u, kScript, {"script 1234"}},
        {"to the script object", 4, 0x1u, &kHand, {"hand -2"}},
        {"effect without parameter", 4, 0x00FF0001u, &kEffect, {"animeffect 255"}},
        {"data trigger", 4, 0x2u, kBlurOff, {"blur 0 0"}},
        {"camera", 4, 0x3u, nullptr, {"camera"}},
        {"another material than the instance's", 4, 0x0900u, nullptr, {}},
        {"the instance's material", 4, 0x0403u, nullptr, {"camera"}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        m_handler.calls.clear();
        FXAnimationTrigger t = {c.packed, c.payload, 3.0f, 9};
        FXTriggers::TriggerFromAnimation(c.eventType, nullptr, t);
        EXPECT_EQ(c.calls, m_handler.calls);
    }
}
} // namespace
} // namespace kiv
