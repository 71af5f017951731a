#pragma once
// The development build's screen tables of the fixed component stores: one
// with a usage bar per store ("Remaining Components") and one with counts,
// peaks, capacities and memory ("Count and Memory Info"), drawn through the
// debug renderer while the int option "Stats Menu/Component Debug" selects
// them (0 none, 1 counts and memory, 2 remaining). Stores are found by name
// in the store registry: this module's stores enter it when they are built;
// the stores of other modules enter it themselves (a store nobody entered
// reads as empty). Main thread only.

#include "kivSys/Types.h"

namespace kiv
{
template <class T>
class Option;

namespace ComponentStoreRegistry
{
typedef uint32 (*CountFn)(const void* store);
// Enters (or re-enters) the store under `name` (a text that lives as long).
void Register(const char* name, const void* store, CountFn count, CountFn peak);
void Unregister(const void* store);
// The live count and peak of the named store; false when none is entered.
bool Read(const char* name, uint32& count, uint32& peak);
} // namespace ComponentStoreRegistry

namespace ComponentDebugDisplay
{
enum Mode : int32
{
    kNone = 0,
    kCountAndMemory = 1,
    kRemaining = 2,
};
void DrawRemaining();
void DrawCountAndMemory();
// One bar: from x 0.3, 0.2 wide when full, green below a third, yellow up to
// 0.66, red above.
void DrawUsageBar(float y, int32 used, int32 capacity);
// The frame hook: draws what the option selects.
void DrawForOption();
// The int option "Stats Menu/Component Debug" (a Mode); one for the whole
// program, the game's option list names it too.
Option<int>& ModeOption();
// Live counts of stores kept outside the registry (the FX system, the camera manager).
typedef uint32 (*LiveCount)();
void SetFxCount(LiveCount count);
void SetCameraCount(LiveCount count);
} // namespace ComponentDebugDisplay

// The component debug-info singleton.
class ComponentDebugInfo
{
public:
    static void Create();
    static void Destroy();
    static ComponentDebugInfo* Get();
};
} // namespace kiv
