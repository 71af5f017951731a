#pragma once
// kiv::INetManager: what the component object system asks of the engine's
// network layer (which lives above it): the session state, the network
// clock, the network objects of instances and of their components, and the
// fields of the duplicated objects that health and flammable components own.
// Network objects are named by their 32-bit ids (0 = none). The network layer
// installs its implementation when it starts; until then the default answers
// as a standalone game: no session, no objects, clock 0. Main thread only.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class ISavableComponent;
class TraceLog;

class INetManager
{
public:
    // The network trace channel "Network" (one for the engine and the game).
    static TraceLog& GetLog();

    // Classes of component network objects.
    enum ComponentClass : uint32
    {
        kNetHealthComponent = 1,
        kNetFlammableComponent = 2,
    };

    virtual ~INetManager() {}

    // No session is up.
    virtual bool IsStandalone() const { return true; }
    // A session is up.
    virtual bool IsComLayerActive() const { return false; }
    // A session is up and this station is its master.
    virtual bool IsHost() const { return false; }
    // The network clock (64-bit, milliseconds).
    virtual uint64 GetNetClock() const { return 0; }

    // Network objects.
    virtual bool IsValid(uint32 netHandle) const
    {
        KIV_UNUSED(netHandle);
        return false;
    }
    // A copy of an object mastered by another station.
    virtual bool IsDuplica(uint32 netHandle) const
    {
        KIV_UNUSED(netHandle);
        return false;
    }
    virtual void DestroyNetObject(uint32 netHandle) { KIV_UNUSED(netHandle); }
    // A copy's position (or rotation) follows its master's motion.
    virtual bool IsRemoteMotion(const Instance* instance, bool rotation) const
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(rotation);
        return false;
    }
    // Makes the network object of an instance (its id goes to `netHandle`).
    virtual void CreateInstanceNetObject(Instance* instance, uint32 kind)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(kind);
    }
    // Components whose network object is made later by their CreateDM.
    virtual void QueueCreateComponentDM(Instance* instance, ISavableComponent* component)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(component);
    }
    virtual void CreateQueuedComponentDMs(Instance* instance) { KIV_UNUSED(instance); }
    // Sends an event to the other stations' copies of an instance.
    virtual void SendEventToCopies(Instance* instance, uint32 eventId)
    {
        KIV_UNUSED(instance);
        KIV_UNUSED(eventId);
    }
    // A new published duplicated object of `componentClass` owned by the
    // network object `ownerHandle`; its id, or 0 when none was made.
    virtual uint32 CreateComponentObject(uint32 componentClass, uint32 ownerHandle)
    {
        KIV_UNUSED(componentClass);
        KIV_UNUSED(ownerHandle);
        return 0;
    }

    // Fields of a health component's network object.
    virtual void SetHealthHitPoints(uint32 netHandle, int32 hitPoints)
    {
        KIV_UNUSED(netHandle);
        KIV_UNUSED(hitPoints);
    }
    virtual void SetHealthInvulnerability(uint32 netHandle, uint64 end, uint32 duration)
    {
        KIV_UNUSED(netHandle);
        KIV_UNUSED(end);
        KIV_UNUSED(duration);
    }
    // Appends an armor state (made at creation, in flat armor order).
    virtual void AddHealthArmorState(uint32 netHandle, bool present, int32 health)
    {
        KIV_UNUSED(netHandle);
        KIV_UNUSED(present);
        KIV_UNUSED(health);
    }
    virtual void SetHealthArmorPresent(uint32 netHandle, uint32 flatIndex, bool present)
    {
        KIV_UNUSED(netHandle);
        KIV_UNUSED(flatIndex);
        KIV_UNUSED(present);
    }
    virtual void SetHealthArmorHealth(uint32 netHandle, uint32 flatIndex, int32 health)
    {
        KIV_UNUSED(netHandle);
        KIV_UNUSED(flatIndex);
        KIV_UNUSED(health);
    }
    virtual int32 GetHealthCounter(uint32 netHandle) const
    {
        KIV_UNUSED(netHandle);
        return 0;
    }

    // Lines of the network trace log (its option decides whether they show).
    static void Log(const char* function, int32 line, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The layer in use (never null); Set(null) installs the standalone default.
    static INetManager* Get();
    static void Set(INetManager* manager);
};
} // namespace kiv
