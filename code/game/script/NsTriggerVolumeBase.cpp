#include "script/NsTriggerVolumeBase.h"

#include "script/InstanceScripts.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/StreamComponent.h"
#include "kivSys/Assert.h"
#include "kivWorld/trigger/TriggerManager.h"

#include <cmath>
#include <cstring>

kiv::uint32 NsTriggerVolumeBase::s_events[NsTriggerVolumeBase::kNumEvents] = {
    kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent, kNoEvent};

NsTriggerVolumeBase::NsTriggerVolumeBase(kiv::ScriptType* type)
    : NsInstance(type), kiv::TriggerVolume(nullptr, kBox, kiv::Vector3(0.0f, 0.0f, 0.0f, 0.0f), 0.0f), m_unitId(0),
      m_dataWord(0), m_registered(false)
{
    // A new volume fires for players only.
    m_flags = kOptionsAtStart;
    m_radius = 0.0f;
}

NsTriggerVolumeBase::~NsTriggerVolumeBase() {}

void NsTriggerVolumeBase::SetInstance(Instance* instance)
{
    NsInstance::SetInstance(instance);
    kiv::TriggerObject::m_instance = instance;
}

void NsTriggerVolumeBase::CacheEvents(const kiv::ScriptType* type)
{
    for (kiv::uint32 i = 0; i < kNumEvents; ++i)
        s_events[i] = VTableIndexOf(type, kFirstEvent + i);
}

const TriggerIntroData* NsTriggerVolumeBase::ReadTriggerData(Instance* instance)
{
    const kiv::IntroComponent* ic = instance ? instance->GetIntroComponent() : nullptr;
    if (!ic)
    {
        KIV_ASSERT_MSG(false, "NsTriggerVolumeBase: Triggervolume instance has no intro component.\n");
        return nullptr;
    }
    const kiv::uint8* block = static_cast<const kiv::uint8*>(ic->m_dataBlock);
    kiv::uint32 type = 0;
    if (block)
        std::memcpy(&type, block, 4);
    if (!block || type != kTriggerIntroDataType)
    {
        KIV_ASSERTF(false,
                        "NsTriggerVolumeBase: Triggervolume (%s) has no intro data, so it will not function.  Did "
                        "you attach it to something that crossed into a new unit?",
                        instance->GetName());
        return nullptr;
    }
    return reinterpret_cast<const TriggerIntroData*>(block + 4);
}

void NsTriggerVolumeBase::StartObject()
{
    if (const TriggerIntroData* data = ReadTriggerData(NsInstance::m_instance))
    {
        m_shape = data->shape;
        m_halfExtents = kiv::Vector3(data->size[0], data->size[1], data->size[2], 0.0f);
        m_sphereRadius = data->radius;
        if (m_shape == kBox)
            m_radius = std::sqrt(data->size[0] * data->size[0] + data->size[1] * data->size[1] +
                                 data->size[2] * data->size[2]);
        else if (m_shape == kSphere)
            m_radius = data->radius;
        else
            KIV_ASSERT_MSG(false, "NsTriggerVolumeBase: Can't set bound size.\n");
        m_dataWord = kiv::int16(data->dataWord);
        SetRegion(data->region ? data->regionHash : 0u);
        const Instance* carrier = NsInstance::m_instance;
        const kiv::StreamComponent* sc = carrier ? carrier->GetStreamComponent() : nullptr;
        m_unitId = kiv::int16(sc ? sc->m_currentUnit : 0);
    }
    else
        m_flags &= kNoDataMask; // never fires
    if (NsInstance::m_instance && !m_registered)
    {
        kiv::TriggerManager::RegisterVolume(this);
        m_registered = true;
    }
    NsInstance::StartObject();
}

void NsTriggerVolumeBase::StopObject()
{
    kiv::TriggerManager::StopTrackingAll(&m_trackers);
    if (m_registered)
        kiv::TriggerManager::UnregisterVolume(this);
    m_registered = false;
    NsInstance::StopObject();
}

void NsTriggerVolumeBase::Raise(kiv::uint32 slot, Instance* subject, kiv::int32 state)
{
    kiv::uint32 args[2] = {kiv::uint32(uintptr_t(InstanceScripts::GetScriptObject(subject))), kiv::uint32(state)};
    RaiseEvent(s_events[slot], 2, args);
}

void NsTriggerVolumeBase::OnTeamPresence(kiv::int32 team, bool allInside)
{
    kiv::uint32 args[2] = {kiv::uint32(team), allInside ? 1u : 0u};
    RaiseEvent(s_events[6], 2, args);
}

void NsTriggerVolumeBase::SetBit(kiv::uint32 bit, bool on)
{
    m_flags &= ~bit;
    if (on)
        m_flags |= bit;
}

namespace
{
NsTriggerVolumeBase* AsVolume(kiv::GCObject* self)
{
    return static_cast<NsTriggerVolumeBase*>(static_cast<kiv::ScriptObject*>(self));
}

void WriteBool(void* result, bool value)
{
    if (result)
        *static_cast<kiv::uint8*>(result) = value ? 1 : 0;
}
} // namespace

void NsTriggerVolumeBase::StartTrackingInstance(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void* result)
{
    NsTriggerVolumeBase* v = AsVolume(self);
    Instance* subject = args[0] ? InstanceManager::Get().FindByIntroUniqueID(args[0]) : nullptr;
    const bool tracked = subject && kiv::TriggerManager::StartTracking(&v->m_trackers, subject);
    if (!tracked)
    {
        Print(v->GetBoundInstance() ? v->GetBoundInstance()->GetName() : "?", false);
        Print(": StartTrackingInstance failed!", true);
    }
    WriteBool(result, tracked);
}

void NsTriggerVolumeBase::StopTrackingInstance(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    if (Instance* subject = args[0] ? InstanceManager::Get().FindByIntroUniqueID(args[0]) : nullptr)
        kiv::TriggerManager::StopTracking(&AsVolume(self)->m_trackers, subject);
}

void NsTriggerVolumeBase::SetPlayerTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    AsVolume(self)->SetBit(kPlayers, NativeBoolArg(args, 0));
}

void NsTriggerVolumeBase::GetPlayerTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32*, void* result)
{
    WriteBool(result, (AsVolume(self)->m_flags & kPlayers) != 0);
}

void NsTriggerVolumeBase::SetInstanceTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    AsVolume(self)->SetBit(kInstances, NativeBoolArg(args, 0));
}

void NsTriggerVolumeBase::GetInstanceTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32*, void* result)
{
    WriteBool(result, (AsVolume(self)->m_flags & kInstances) != 0);
}

void NsTriggerVolumeBase::SetRemotePlayerTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    AsVolume(self)->SetBit(kRemote, NativeBoolArg(args, 0));
}

void NsTriggerVolumeBase::GetRemotePlayerTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32*, void* result)
{
    WriteBool(result, (AsVolume(self)->m_flags & kRemote) != 0);
}

void NsTriggerVolumeBase::SetFlaggedPlayerTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32* args, void*)
{
    AsVolume(self)->SetBit(kDeadPlayers, NativeBoolArg(args, 0));
}

void NsTriggerVolumeBase::GetFlaggedPlayerTrigger(kiv::GCObject* self, kiv::int32, kiv::uint32*, void* result)
{
    WriteBool(result, (AsVolume(self)->m_flags & kDeadPlayers) != 0);
}
