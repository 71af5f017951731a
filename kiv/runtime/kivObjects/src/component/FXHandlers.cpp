// The handlers of the trigger families that live in the instance code:
// sound-type triggers (sounds, voice lines, barks), camera effects, and the
// named values of trigger conditions.
#include "kivObjects/FXTriggers.h"

#include "kivObjects/FXServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectDebugDraw.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivSys/Assert.h"
#include "kivSys/String.h"
#include "kivSys/NamedValue.h"
#include "kivSys/NamedValueComponent.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/TraceLog.h"

#include <cstdlib>

namespace kiv
{
namespace
{
Option<bool> s_dialogueDebug("Sound/Dialogue/Debug FXA Vocals", false);
TraceLog s_dialogueLog("Dialogue", &g_defaultLog, TraceLog::kOn);
FXTriggers::PlayerOfInstance s_playerOf = nullptr;

const float kHundredths = 0.01f;
const float kDegreesToRadians = 0.017453293f;
} // namespace

bool FXTriggers::PlaySoundTrigger(const void* record, Instance* instance, const float* position, float value,
                                  uint32 flags)
{
    if (!record || !instance)
        return false;
    IFXServices* fx = IFXServices::Get();
    const uint8 type = objdata::Read<uint8>(record, 0);
    const uint8 second = objdata::Read<uint8>(record, 1);
    const uint32 id = objdata::Read<uint32>(record, 4);
    switch (type)
    {
    case kSoundTypeSound:
    {
        SoundEvent e;
        e.m_objectId = objdata::ObjectIdOf(instance->object);
        e.m_soundId = id;
        e.m_position = position ? Vector3(position[0], position[1], position[2], 0.0f) : instance->position;
        e.m_value = value;
        e.m_flags = flags;
        return (second & 1) ? fx->PlayOnSoundComponent(instance, e) : fx->PlaySound(e);
    }
    case kSoundTypeVoice:
    {
        const uint32 priority = objdata::Read<uint8>(record, 8);
        bool disabled = false;
        const bool played = fx->PlayVoiceLine(instance, id, priority, disabled);
        if (s_dialogueDebug.Get() && id != 0)
        {
            const char* text = fx->GetLineText(instance, id);
            TraceLogPrintf(s_dialogueLog.GetIndex(), "%s%sFXA Vocal \"%s\" (PRI %d) %splayed on %s\n%s|%s|%s%s%s",
                           disabled ? "DISABLED " : "", text ? "" : "NULL ", text ? text : "", int(priority),
                           played ? "" : "NOT ", instance->GetName(), objdata::NameOf(instance->object), "", "", "",
                           "");
        }
        return played;
    }
    case kSoundTypeBark:
    {
        Instance* target = instance;
        if (second != 0xFF)
        {
            if (UberObjectComposite* c = UberObjectComposite::GetComposite(instance))
            {
                target = c->GetPart(second);
                if (!target)
                {
                    KIV_ASSERTF(false, "UberObject %s failed to resolve sectionID", instance->GetName());
                    return false;
                }
            }
        }
        if (!fx->HasBarkComponent(target))
        {
            KIV_ASSERTF(false,
                        "%s called a Bark from an FXA list, but it has no BarkComponent.  You should have gotten a "
                        "build error",
                        target->GetName());
            return false;
        }
        return fx->PlayBark(target, id);
    }
    default:
        KIV_ASSERTF(false, "FX trigger used obsolete sound type %d", int(type));
        return false;
    }
}

void FXTriggers::SetPlayerOfInstance(PlayerOfInstance lookup)
{
    s_playerOf = lookup;
}

void FXTriggers::PlayCameraEffect(const void* record, Instance* instance)
{
    if (!record || !instance || !Instance::IsNetMaster(instance))
        return;
    IFXServices* fx = IFXServices::Get();
    const uint8 kind = objdata::Read<uint8>(record, 0);
    switch (kind)
    {
    case 0:
    {
        const uint8 flags = objdata::Read<uint8>(record, 9);
        // Bits 0 and 1 go to the camera; bit 2 also asks for the controller's blend.
        fx->PushInstanceCamera(instance, objdata::Read<float>(record, 4), objdata::Read<uint8>(record, 8),
                               flags & 0x7u);
        break;
    }
    case 1:
        fx->PushCameraById(objdata::Read<uint32>(record, 4), float(objdata::Read<uint16>(record, 8)) * kHundredths,
                           objdata::Read<uint8>(record, 10));
        break;
    case 17:
        fx->PlayersCameraEffect(record);
        break;
    case 18:
        fx->PlayerCameraBlend(s_playerOf ? s_playerOf(instance) : 0,
                              objdata::Read<float>(record, 4) * kDegreesToRadians,
                              float(objdata::Read<uint16>(record, 8)) * kHundredths, objdata::Read<uint8>(record, 10));
        break;
    case 19:
        fx->SetCameraOverlay(objdata::Read<uint8>(record, 1) != 0, objdata::Read<uint16>(record, 2),
                             objdata::Read<uint16>(record, 4));
        break;
    default:
        if (kind >= 2 && kind <= 16)
            fx->CameraEffect(kind, record, instance);
        else
            KIV_ASSERTF(false, "An unknown camera effect was used in an animation on %s", instance->GetName());
        break;
    }
}

float FXTriggers::MiscGetNamedValue(uint32 kind, Instance* instance, const char* name)
{
    switch (kind)
    {
    case NamedValue::kScopeGlobal:
    {
        NamedValue v;
        DebugString text("global.");
        text.Append(name ? name : "");
        v.Parse(text.CStr());
        return v.GetFloat();
    }
    case NamedValue::kScopeIntro:
        // Intro values are read through the intro's own table; without one, 0.
        return 0.0f;
    case NamedValue::kScopeInstance:
    {
        if (!instance)
        {
            KIV_ASSERT_MSG(false, "ERROR: MiscGetNamedValue (Instance) requires a valid instance");
            return 0.0f;
        }
        if (!NamedValueComponentManager::GetComponent(instance->GetHandle()))
        {
            KIV_ASSERT_MSG(false,
                           "ERROR: MiscGetNamedValue (Instance) requires the instance to possess a 'Named Value "
                           "component'");
            return 0.0f;
        }
        NamedValue v;
        v.InitForInstance(instance->GetHandle(), name ? name : "");
        return v.GetFloat();
    }
    case NamedValue::kScopeOption:
        return ObjectDebugDraw::ReadOptionValue(name, 0.0f);
    default:
        KIV_ASSERT_MSG(false, "Unknown Named NamedValue type (instance,intro,global,option");
        return 0.0f;
    }
}
} // namespace kiv
