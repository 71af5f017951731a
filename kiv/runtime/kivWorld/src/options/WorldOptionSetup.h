#pragma once
// Shared steps of the world module's option registrations: each option is
// completed (names, help, flags, limits, checks) right after its construction,
// before the next option is built.

#include "kivWorld/WorldOptions.h"

#include "kivSys/OptionLimits.h"

namespace kiv
{
namespace WorldOptionSetup
{
enum : uint32
{
    kF2 = 0x2,           // the module's usual menu flag
    kRelocationFlags = 0x40,
};

// Help text (may be null), up to two more names (may be null) and the user flags.
template <class T>
bool Describe(Option<T>& option, uint32 flags, const char* help, const char* name2 = nullptr,
              const char* name3 = nullptr)
{
    if (help)
        option.SetHelp(help);
    if (name2)
        option.AddName(name2);
    if (name3)
        option.AddName(name3);
    if (flags)
        option.SetFlags(flags);
    return true;
}

// A listed int option: the list is what the option keeps as its limits.
inline bool ListValues(Option<int>& option, const OptionValueName<int>* values, int32 count, bool clamped)
{
    option.SetLimits(OptionLimits<int>(values, count));
    if (clamped)
        option.SetOnPreModify(&WorldOptions::ClampIntOptionToLimits);
    return true;
}

inline bool Range(Option<int>& option, int minimum, int maximum, bool clamped)
{
    option.SetLimits(OptionLimits<int>(minimum, maximum, 1));
    if (clamped)
        option.SetOnPreModify(&WorldOptions::ClampIntOptionToLimits);
    return true;
}

// "applies at once": options built with ChangeHookContext(hook) as their
// context run the hook's handler (WorldOptions::SetChangeHook) after each change.
void* ChangeHookContext(WorldOptions::WorldChangeHook hook);
bool AppliesAtOnce(Option<bool>& option);
bool AppliesAtOnce(Option<int>& option);

// Options the object module's instance display registers get this module's
// further names and flags; run once the program has started.
void DescribeObjectModuleOptions();

// The units' registrations, run before main in this order by WorldRegistrations.cpp.
void RegisterCellStreamPredictionUnit();
void RegisterDebugDrawUnit();
void RegisterInstanceUnits();
void RegisterLightAndMarkupUnits();
void RegisterFxDrawableUnit();
void RegisterSceneLayerUnit();
void RegisterStreamUnits();
} // namespace WorldOptionSetup
} // namespace kiv
