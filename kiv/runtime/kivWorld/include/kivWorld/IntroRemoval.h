#pragma once
// kiv::IntroRemoval: the removal of the instances that the intros of a unit,
// or of one stream layer of it, created, when the unit or layer goes away.
// Removing hundreds of instances in one frame stalls the game, so each
// (unit, layer) gets a remove process that removes its instances partly at
// once and partly a few milliseconds per frame. Main thread only.

#include "kivSys/Types.h"

class Instance;
struct Intro;

namespace kiv
{
class IntroRemoval
{
public:
    enum Status
    {
        kDone = 0,
        kBudgetSpent = 1,
    };
    enum : uint8
    {
        kFirstPassDue = 0x1,
        kImmediate = 0x2,
        kBegun = 0x4,
    };

    // Starts removing the instances of the unit's layer.
    static void RemoveProcessBegin(uint32 unitId, int32 streamLayer, bool clearForAll, bool immediate);
    // A budget of 0 is unlimited; true while processes remain.
    static bool RemoveProcessUpdate(uint32 budgetMicroseconds);
    static void RemoveProcessFlush(uint32 unitId, int32 streamLayer);
    static void RemoveProcessFlushAll();
    static uint32 GetNumProcesses();
    static void Clear();
    // Removes one matching instance; answers the instance to continue the walk with.
    static Instance* RemoveIntroInstance(Instance* instance, Intro* intro, uint32 budgetMicroseconds);
};
} // namespace kiv
