#pragma once
// kiv::Light3d: the short-lived lights that follow an instance (a muzzle
// flash, a torch, a burning object). A fixed pool of 128 entries, live ones
// kept together at the front; each owns one light registered with the world
// light manager under the name "Dynamic Light", follows its owner, fades in
// and out and dies when its lifetime runs out. An instance has at most one.
// A full pool gives the slot of its lowest-priority light to a light of
// higher priority. Main thread only.

#include "kivSys/InstanceHandle.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct LightInstance;

struct Light3d
{
    enum : uint32
    {
        kPoolSize = 128,
    };
    enum : int16
    {
        kAttachOwnerPosition = -127,
    };
    enum Flag : uint8
    {
        kAlive = 1u << 0,
        kRangeChanged = 1u << 1,
    };

    InstanceHandle owner;        // cleared when the light is being killed
    InstanceHandle createdOwner;
    int32 age;
    int32 lifetime;              // -1: endless
    int8 priority;
    int16 attachPoint;           // >= 0 segment, < 0 marker -value, -127 the owner's position
    int16 effectLightNumber;
    int32 fadeIn;
    int32 fadeOut;
    float baseIntensity;
    int32 serial;
    int32 lightId;
    uint8 flags;

    // The entry of a new light, or null when the pool refused it. `properties`
    // is the property block of a light record (its disabled flag through its
    // default range scale), or null for a plain white point light.
    static Light3d* Create(Instance* owner, int16 attachPoint, int8 priority, int32 lifetime, bool startDark,
                           const void* properties);
    // One frame of `frameTime` clock units; false when the light died.
    static bool Update(Light3d* entry, int32 frameTime);
    // Every live light, with the frame time of the game's last frame.
    static void UpdateAll();
    static void UpdateAll(int32 frameTime);
    static void KillAll();
    // Fades the light out over `fadeOutTime` (its owner is let go); at once
    // when asked or when less than one unit of life is left.
    static void Kill(Light3d* entry, int32 fadeOutTime, bool immediate);

    static uint32 GetNumLive();
    static Light3d* GetLive(uint32 index);
    // The live light of an owner (the effect light number -1 matches any).
    static Light3d* FindByOwner(const Instance* owner, int16 effectLightNumber);
    // The first live light with the serial number, or null.
    static Light3d* FindBySerial(int32 serial);
    // Empties the pool: no live light, bits 0 and 1 of every entry's flags
    // cleared; the lights registered for the entries are left as they are.
    static void ResetPool();

    // How the owner is seen: its fade (0..4096) and hidden state (null: 0 and visible).
    typedef int32 (*OwnerFadeQuery)(const Instance* owner);
    typedef bool (*OwnerHiddenQuery)(const Instance* owner);
    static void SetOwnerQueries(OwnerFadeQuery fade, OwnerHiddenQuery hidden);
};

// The attenuation table of a plain dynamic light: entry i is the integer part
// of (1 - (i/255)^2) x 255 + 0.5.
void BuildDefaultAttenuation(uint8* table);
} // namespace kiv
