#include "GameEventInstances.h"

#include "core/event/EventInstanceAccess.h"
#include "core/event/EventSystem.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"

#include <cstdint>

namespace
{
class GameEventInstances : public IEventInstanceAccess
{
public:
    kiv::uint32 GetIntroUniqueID(Instance* instance) override { return instance ? instance->introUniqueID : 0; }
    Instance* FindByIntroUniqueID(kiv::uint32 introUniqueID) override
    {
        InstanceManager& instances = InstanceManager::Get();
        return instances.IsInitialised() ? instances.FindByIntroUniqueID(introUniqueID) : nullptr;
    }
    const char* GetName(Instance* instance) override { return instance ? instance->GetName() : ""; }
    // Bit 0x08 of the object's second flag byte marks the player objects.
    bool IsPlayerFlagged(Instance* instance) override
    {
        return instance && instance->object && ((kiv::objdata::Flags1Of(instance->object) >> 8) & 0x08) != 0;
    }
    void Post(Instance* instance, kiv::uint32 eventHash, const void* data) override
    {
        if (instance)
            kiv::ComponentObjectSys::Message(instance, eventHash, kiv::uint32(reinterpret_cast<uintptr_t>(data)));
    }
};

GameEventInstances s_gameEventInstances;
} // namespace

void EventSystem_InstallGameInstanceAccess()
{
    EventSystem::SetInstanceAccess(&s_gameEventInstances);
}

void EventSystem_RemoveGameInstanceAccess()
{
    EventSystem::SetInstanceAccess(nullptr);
}
