#pragma once
// kiv::IFlammable: the game's flammable object of an instance (fuel, heat
// resistance, burn states, the spheres through which fire spreads), owned by
// the instance's kiv::FlammableComponent and made by the game through
// kiv::IFlammableFactory. The engine drives its per-frame update, forwards
// component-object queries and messages to it, and reads what its debug
// display shows. Without a factory no instance is flammable.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct CollisionPrimitive;

class IFlammable
{
public:
    enum FlagBit : uint8
    {
        kDrawnBlue = 1u << 1,
    };

    virtual ~IFlammable() {}

    // Fuel, thresholds and volumes from the component data (volumes through
    // FlammableComponentManager::CreateVolume, set active).
    virtual void Init(const void* componentData) = 0;
    // Repulsors go; back to the unburnt state.
    virtual void Reset() = 0;
    // Repulsors and every volume go (FlammableComponentManager::DestroyVolume).
    virtual void Destroy() = 0;
    // The per-frame burn simulation.
    virtual void Update(const void* context, uint8 enabled) = 0;
    // Burn state 2, 3 or 4.
    virtual bool IsBurning() const = 0;
    virtual float GetBurnThreshold() const = 0;
    virtual float GetRemainingResistance() const = 0;
    virtual uint8 GetFlags() const = 0;
    virtual uint32 GetNumVolumes() const = 0;
    virtual CollisionPrimitive* GetVolume(uint32 index) const = 0;
    // Game time (ms) of the volume's last contact with fire.
    virtual uint32 GetVolumeContactTime(uint32 index) const = 0;
    virtual Instance* GetInstance() const = 0;
    virtual uint64 Query(uint32 queryId)
    {
        KIV_UNUSED(queryId);
        return 0;
    }
    virtual void Message(uint32 messageId, uint32 data)
    {
        KIV_UNUSED(messageId);
        KIV_UNUSED(data);
    }
    // One navigation avoidance volume per flammable volume, or none.
    virtual void CreateRepulsors() {}
    virtual void DestroyRepulsors() {}

    // Remaining resistance over the burn threshold (asserts a non-zero threshold).
    float GetResistanceFraction() const;
};

class IFlammableFactory
{
public:
    virtual ~IFlammableFactory() {}
    // The instance's new flammable object, or null (then it is not flammable).
    virtual IFlammable* Create(Instance* instance) = 0;
    // Formats the game's flammable event names (once, at start-up).
    virtual void PrepareEventNames() {}

    // The factory in use, or null; Set(null) removes it.
    static IFlammableFactory* Get();
    static void Set(IFlammableFactory* factory);
};
} // namespace kiv
