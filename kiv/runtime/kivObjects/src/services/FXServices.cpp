#include "kivObjects/FXServices.h"

namespace kiv
{
namespace
{
IFXServices s_defaultServices;
IFXServices* s_services = &s_defaultServices;
} // namespace

bool IFXServices::PlaySound(const SoundEvent& event)
{
    KIV_UNUSED(event);
    ++m_calls;
    return false;
}

bool IFXServices::PlayOnSoundComponent(Instance* instance, const SoundEvent& event)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(event);
    ++m_calls;
    return false;
}

bool IFXServices::PlayVoiceLine(Instance* instance, uint32 lineId, uint32 priority, bool& disabled)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(lineId);
    KIV_UNUSED(priority);
    disabled = false;
    ++m_calls;
    return false;
}

const char* IFXServices::GetLineText(Instance* instance, uint32 lineId)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(lineId);
    return nullptr;
}

bool IFXServices::HasBarkComponent(const Instance* instance)
{
    KIV_UNUSED(instance);
    return false;
}

bool IFXServices::PlayBark(Instance* instance, uint32 barkId)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(barkId);
    ++m_calls;
    return false;
}

void IFXServices::PushInstanceCamera(Instance* instance, float blendSeconds, uint32 priority, uint32 flags)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(blendSeconds);
    KIV_UNUSED(priority);
    KIV_UNUSED(flags);
    ++m_calls;
}

void IFXServices::PushCameraById(uint32 cameraId, float blendSeconds, uint32 priority)
{
    KIV_UNUSED(cameraId);
    KIV_UNUSED(blendSeconds);
    KIV_UNUSED(priority);
    ++m_calls;
}

void IFXServices::CameraEffect(uint32 kind, const void* record, Instance* instance)
{
    KIV_UNUSED(kind);
    KIV_UNUSED(record);
    KIV_UNUSED(instance);
    ++m_calls;
}

void IFXServices::PlayersCameraEffect(const void* record)
{
    KIV_UNUSED(record);
    ++m_calls;
}

void IFXServices::PlayerCameraBlend(uint32 player, float angle, float seconds, uint32 mode)
{
    KIV_UNUSED(player);
    KIV_UNUSED(angle);
    KIV_UNUSED(seconds);
    KIV_UNUSED(mode);
    ++m_calls;
}

void IFXServices::SetCameraOverlay(bool on, uint32 a, uint32 b)
{
    KIV_UNUSED(on);
    KIV_UNUSED(a);
    KIV_UNUSED(b);
    ++m_calls;
}

Instance* IFXServices::LookupTarget(uint32 introUniqueId)
{
    KIV_UNUSED(introUniqueId);
    return nullptr;
}

IFXServices* IFXServices::Get()
{
    return s_services;
}

void IFXServices::Set(IFXServices* services)
{
    s_services = services ? services : &s_defaultServices;
}
} // namespace kiv
