#include "kivWorld/FXTriggerRecords.h"

#include "kivWorld/WorldOptions.h"
#include "kivWorld/light/WorldLightManager.h"

#include "kivObjects/Instance.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
IFXTriggerHandler s_noFxHandler;
IFXTriggerHandler* s_fxHandler = &s_noFxHandler;

TraceLog& FxTriggerLog()
{
    static TraceLog s_log("FXTriggers", &g_defaultLog, TraceLog::kOn);
    return s_log;
}

template <class T>
T ReadFx(const void* base, uint32 offset)
{
    T value;
    std::memcpy(&value, static_cast<const uint8*>(base) + offset, sizeof(T));
    return value;
}

// One record of a list, read in place.
struct FxRecordView
{
    const uint8* bytes;
    uint16 Header() const { return ReadFx<uint16>(bytes, 0); }
    uint32 Kind() const { return Header() & 3u; }
    bool Disabled() const { return (Header() & 4u) != 0; }
    uint32 Variant() const { return (Header() >> 4) & 0x3Fu; }
    uint32 PayloadBytes() const { return 4u * (Header() >> 12); }
    int32 Key() const { return ReadFx<int16>(bytes, 2); }
    uint32 EffectId() const { return bytes[4]; }
    uint8 Parameter() const { return bytes[6]; }
    const void* Payload() const { return bytes + 8; }
    bool IsEnd() const { return Header() == FXTriggers::kListEnd; }
    FxRecordView Next() const { return {bytes + 8 + PayloadBytes()}; }
    bool VariantMatches(uint32 variant) const { return Variant() == 0 || Variant() == variant; }
};

bool LightGroupDebugOn()
{
    return WorldOptions::DebugLightGroupsAll().Get() || WorldOptions::DebugLightGroupsActive().Get();
}

// Type 70: state, intensity and range of a global or a unit light group.
void RunLightGroupChange(const void* payload)
{
    WorldLightManager* lights = WorldLightManager::Get();
    if (!lights)
        return;
    const bool unitScope = ReadFx<uint8>(payload, 6) == 1;
    const uint8 mask = ReadFx<uint8>(payload, 7);
    const uint8 state = ReadFx<uint8>(payload, 8);
    const float intensity = ReadFx<float>(payload, 12);
    const float range = ReadFx<float>(payload, 16);
    const float stateTime = ReadFx<float>(payload, 20);
    const float intensityTime = ReadFx<float>(payload, 24);
    const float rangeTime = ReadFx<float>(payload, 28);
    const uint16 globalIndex = ReadFx<uint16>(payload, 2);
    UnitLightGroupRef ref;
    ref.unitId = ReadFx<uint16>(payload, 2);
    ref.index = ReadFx<uint8>(payload, 4);

    char name[48];
    if (unitScope)
    {
        const char* n = lights->GetUnitLightGroupName(ref);
        std::snprintf(name, sizeof(name), "%s", n ? n : "");
    }
    else
        std::snprintf(name, sizeof(name), "%u", uint32(globalIndex));
    const char* scope = unitScope ? "UnitLightGroup" : "GlobalLightGroup";
    const bool debug = LightGroupDebugOn();
    const uint32 log = FxTriggerLog().GetIndex();

    if (mask & 1u)
    {
        static const char* const kStates[3] = {"Enable", "Disable", "ResetToDefault"};
        if (state <= 2 && debug)
            TraceLogPrintf(log, "DAT/MULFX Changing %s %s : %s (%f secs)\n", scope, name, kStates[state],
                           double(stateTime));
        if (state == 0 || state == 1)
        {
            if (unitScope)
                lights->EnableUnitLightGroup(ref, state == 0, stateTime);
            else if (globalIndex < WorldLightManager::kNumGlobalGroups)
                lights->SetGlobalLightGroupEnabled(globalIndex, state == 0, stateTime);
        }
        else if (state == 2)
        {
            if (unitScope)
                lights->ResetUnitLightGroup(ref, stateTime);
            else if (globalIndex < WorldLightManager::kNumGlobalGroups)
                lights->ResetGlobalLightGroup(globalIndex, stateTime);
        }
    }
    if (mask & 2u)
    {
        if (debug)
            TraceLogPrintf(log, "DAT/MULFX Changing %s %s : Intensity %f (%f secs)\n", scope, name, double(intensity),
                           double(intensityTime));
        if (unitScope)
            lights->SetLightGroupIntensity(ref, intensity, intensityTime);
        else if (globalIndex < WorldLightManager::kNumGlobalGroups)
            lights->SetGlobalLightGroupIntensity(globalIndex, intensity, intensityTime);
    }
    if (mask & 4u)
    {
        if (debug)
            TraceLogPrintf(log, "DAT/MULFX Changing %s %s : Range %f (%f secs)\n", scope, name, double(range),
                           double(rangeTime));
        if (unitScope)
            lights->SetLightGroupRange(ref, range, rangeTime);
        else if (globalIndex < WorldLightManager::kNumGlobalGroups)
            lights->SetGlobalLightGroupRange(globalIndex, range, rangeTime);
    }
}

// Type 4: the event value as the record gives it.
bool ReadEventValue(const void* payload, FXEventValue& value)
{
    value = FXEventValue();
    value.type = ReadFx<uint16>(payload, 8);
    switch (value.type)
    {
    case FXEventValue::kBool:
        value.integer = ReadFx<uint8>(payload, 12) != 0;
        return true;
    case FXEventValue::kByte:
        value.integer = ReadFx<uint8>(payload, 12);
        return true;
    case FXEventValue::kShort:
        value.integer = ReadFx<int16>(payload, 12);
        return true;
    case FXEventValue::kFloat:
        value.number = ReadFx<float>(payload, 12);
        return true;
    case FXEventValue::kVector:
        value.vector = Vector3(ReadFx<float>(payload, 12), ReadFx<float>(payload, 16), ReadFx<float>(payload, 20), 0.0f);
        return true;
    case FXEventValue::kString:
        value.text = ReadFx<const char*>(payload, 12);
        return true;
    default:
        KIV_ASSERT_MSG(false, "Actiongraph data type not handled");
        return false;
    }
}
} // namespace

void FXTriggers::SetHandler(IFXTriggerHandler* handler)
{
    s_fxHandler = handler ? handler : &s_noFxHandler;
}

IFXTriggerHandler* FXTriggers::GetHandler()
{
    return s_fxHandler;
}

void FXTriggers::TriggerFX(Instance* instance, void* data, uint32 fxId, uint32 variant, const Vector3* position,
                           const void* list)
{
    if (fxId == kNoEffectId)
        return;
    if (fxId != 0)
    {
        const char* name = s_fxHandler->GetEffectIdName(fxId);
        TraceLogPrintf(FxTriggerLog().GetIndex(), "Triggering FXID '%s:%d' on '%s'\n", name ? name : "", int(fxId),
                       instance ? instance->GetName() : "");
    }
    if (!list)
        list = s_fxHandler->GetInstanceList(instance);
    if (!list)
        return;
    for (FxRecordView r{static_cast<const uint8*>(list)}; !r.IsEnd(); r = r.Next())
    {
        if (r.Disabled() || !r.VariantMatches(variant) || r.EffectId() != fxId)
            continue;
        FXTriggerContext context;
        if (position)
        {
            context.position = *position;
            context.flags |= FXTriggerContext::kPositionGiven;
        }
        FireRecord(r.bytes, context, data, r.Kind(), variant, instance);
    }
}

bool FXTriggers::TriggerKeyRange(Instance* instance, void* data, const void* list, uint32 variant, uint32 fxId,
                                 int32 keyBegin, int32 keyEnd)
{
    if (!list)
        return true;
    bool fired = false, later = false;
    for (FxRecordView r{static_cast<const uint8*>(list)}; !r.IsEnd(); r = r.Next())
    {
        if (r.Key() >= keyEnd)
            later = true;
        if (r.Disabled() || !r.VariantMatches(variant) || (fxId != 0 && r.EffectId() != fxId))
            continue;
        if (r.Key() < keyBegin || r.Key() >= keyEnd)
            continue;
        FireRecord(r.bytes, FXTriggerContext(), data, r.Kind(), variant, instance);
        fired = true;
    }
    return !fired && !later;
}

void FXTriggers::TriggerAtPosition(const void* list, Instance* instance, uint32 fxId, const Vector3& position)
{
    if (!list)
        return;
    for (FxRecordView r{static_cast<const uint8*>(list)}; !r.IsEnd(); r = r.Next())
    {
        if (r.Disabled() || r.EffectId() != fxId)
            continue;
        FXTriggerContext context;
        context.position = position;
        context.flags |= FXTriggerContext::kPositionGiven;
        FireRecord(r.bytes, context, nullptr, r.Kind(), r.Variant(), instance);
    }
}

void FXTriggers::FireRecord(const void* record, const FXTriggerContext& context, void* data, uint32 kind,
                            uint32 variant, Instance* instance)
{
    KIV_UNUSED(variant);
    const FxRecordView r{static_cast<const uint8*>(record)};
    switch (kind)
    {
    case kKindVocal:
        s_fxHandler->PlayVocal(instance, r.Payload(), r.PayloadBytes(), context);
        break;
    case kKindEffect:
        s_fxHandler->StartEffect(instance, r.Payload(), r.PayloadBytes(), context, data);
        break;
    case kKindData:
        RunDataTrigger(instance, data, r.Payload(), r.Parameter());
        break;
    case kKindCamera:
        s_fxHandler->CameraEffect(instance, r.Payload(), r.PayloadBytes());
        break;
    default:
        break;
    }
}

void FXTriggers::RunDataTrigger(Instance* instance, void* data, const void* payload, uint8 parameter)
{
    KIV_UNUSED(data);
    KIV_UNUSED(parameter);
    if (!payload)
        return;
    switch (ReadFx<int16>(payload, 0))
    {
    case 1:
        s_fxHandler->SetMotionBlur(instance, IFXTriggerHandler::kMotionBlurOff, 0.0f);
        break;
    case 2:
    {
        const int16 strength = ReadFx<int16>(payload, 2);
        KIV_ASSERT_MSG(strength <= 100, "\"Motion Blur On strength should be 1-100 percent.\" && alarmData->data <= 100");
        // Nothing or less keeps the object's own amount.
        if (strength > 0)
            s_fxHandler->SetMotionBlur(instance, IFXTriggerHandler::kMotionBlurAmount, float(strength) / 100.0f);
        break;
    }
    case 3:
        s_fxHandler->SetMotionBlur(instance, IFXTriggerHandler::kMotionBlurDefault, 0.0f);
        break;
    case 4:
    {
        FXEventValue value;
        if (!ReadEventValue(payload, value))
            break;
        const char* name = ReadFx<const char*>(payload, 4);
        if (!name || !name[0])
            name = "evFragmentToActionGraph";
        s_fxHandler->SendEvent(instance, ReadFx<uint8>(payload, 3) == 1, name, value);
        break;
    }
    case 70:
        RunLightGroupChange(payload);
        break;
    case 73:
        s_fxHandler->SetNamedValue(instance, static_cast<const uint8*>(payload) + 4, ReadFx<uint32>(payload, 12),
                                   static_cast<const uint8*>(payload) + 16);
        break;
    case 104:
    {
        const uint8 which = ReadFx<uint8>(payload, 2);
        const int8 index = ReadFx<int8>(payload, 4);
        if (which != 0xFF && uint8(index) != 0xFF)
            s_fxHandler->Sound(instance, which, index, ReadFx<uint8>(payload, 5), ReadFx<int8>(payload, 6));
        break;
    }
    case 114:
    case 115:
    {
        const bool pitch = ReadFx<int16>(payload, 0) == 114;
        const float seconds = float(ReadFx<int16>(payload, 2)) / 30.0f;
        const int32 raw = ReadFx<int32>(payload, 4);
        const float value = pitch ? float(raw) : float(raw) / 100.0f;
        s_fxHandler->RampSoundGroup(instance, pitch, ReadFx<int32>(payload, 8), value, seconds);
        break;
    }
    default:
        break; // other types do nothing
    }
}

void FXTriggers::TriggerFromAnimation(uint32 eventType, Instance* instance, const FXAnimationTrigger& trigger)
{
    if (eventType != 4)
        return;
    const uint32 kind = trigger.packed & 0xFFu;
    const uint8 material = uint8(trigger.packed >> 8);
    const uint8 extra = uint8(trigger.packed >> 16);
    if (material != 0 && s_fxHandler->GetCollideMaterial(instance) != int32(material))
        return;
    const void* payload = trigger.payload;
    switch (kind)
    {
    case kKindVocal:
        s_fxHandler->PlayAnimationVocal(instance, payload, extra, trigger.value, trigger.byte);
        break;
    case kKindEffect:
    {
        const int16 type = payload ? ReadFx<int16>(payload, 0) : int16(0);
        if (type == 45)
            s_fxHandler->PlayCue(instance, ReadFx<const char*>(payload, 4), ReadFx<float>(payload, 8),
                                 ReadFx<int16>(payload, 2));
        else if (type == 46)
            s_fxHandler->StartIntroScript(instance, ReadFx<int32>(payload, 8));
        else if (type == 48)
            s_fxHandler->HandToScript(instance, ReadFx<int16>(payload, 2));
        else
            s_fxHandler->StartAnimationEffect(instance, payload, extra);
        break;
    }
    case kKindData:
        RunDataTrigger(instance, nullptr, payload, extra);
        break;
    case kKindCamera:
        s_fxHandler->CameraEffect(instance, payload, 0);
        break;
    default:
        break;
    }
}
} // namespace kiv
