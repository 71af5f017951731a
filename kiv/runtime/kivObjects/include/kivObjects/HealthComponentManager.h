#pragma once
// kiv::HealthComponentManager: the "HealthComponentArray" (350 components),
// creation and release of an instance's health component, the per-frame
// update and queue flush, and the game clock and difficulty the health
// components read (set by the game loop).

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class HealthComponent;

class HealthComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 350,
    };
    enum Difficulty : int32
    {
        kEasy = 0,
        kNormal = 1,
        kHard = 2,
    };

    static void Build();
    static void Shutdown();
    // The instance's new component bound to `data`, or null when the array is full.
    static HealthComponent* Create(Instance* instance, const void* data);
    static void* CreateFromData(Instance* instance, const void* data);
    static void Destroy(Instance* instance);
    static HealthComponent* Get(const Instance* instance);
    static uint32 GetCount();

    // Every component, in the array's order: the update, then the queues.
    static void Update();
    static void FlushQueuedDamage();
    // Every component's debug display (once per frame in the debug pass).
    static void DrawDebug();
    // Calls `visit` for every component, in the array's order.
    template <class F>
    static void ForEach(F visit)
    {
        for (HealthComponent* c = First(); c; c = Next(c))
            visit(c);
    }
    static HealthComponent* First();
    static HealthComponent* Next(HealthComponent* component);

    static uint32 GetNow();
    static void SetNow(uint32 ms);
    static int32 GetDifficulty();
    static void SetDifficulty(int32 difficulty);
    // The option "Health and Damage/Disable Health".
    static void SetHealthDisabled(bool disabled);
    static bool IsHealthDisabled();
};
} // namespace kiv
