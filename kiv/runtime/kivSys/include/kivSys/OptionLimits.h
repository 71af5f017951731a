#pragma once
// kiv::OptionLimits<T>: the limits or value-names record of an option. Either a
// range (isRange: min, max and step) or a list of allowed values with display
// names. Option<T>::SetLimits copies the record shallowly: the entries stay with
// the caller, whose array must outlive the option.
//
//   static const kiv::OptionValueName<int> kModes[] = {{0, "Off"}, {1, "On"}};
//   s_mode.SetLimits(kiv::OptionLimits<int>(kModes, 2));
//   s_scale.SetLimits(kiv::FloatRange(0.0f, 4.0f, 0.25f));

#include "kivSys/Assert.h"
#include "kivSys/String.h"

namespace kiv
{
// One entry of a value-name list.
template <class T>
struct OptionValueName
{
    T value;
    DebugString name;
};

template <class T>
struct OptionLimits
{
    T min;
    T max;
    T step;
    bool isRange;
    int32 count;                        // number of entries in values
    const OptionValueName<T>* values;   // not owned

    // An empty list (no entries).
    OptionLimits() : min(), max(), step(), isRange(false), count(0), values(nullptr) {}

    // A range with a step: asserts "min < max", "step > 0" and "step <= (max-min)".
    OptionLimits(T rangeMin, T rangeMax, T rangeStep)
        : min(rangeMin), max(rangeMax), step(rangeStep), isRange(true), count(0), values(nullptr)
    {
        KIV_ASSERT(min < max);
        KIV_ASSERT(step > 0);
        KIV_ASSERT(step <= (max - min));
    }

    // A list of `entryCount` allowed values with display names; `entries` must
    // outlive every option that receives the record.
    OptionLimits(const OptionValueName<T>* entries, int32 entryCount)
        : min(), max(), step(), isRange(false), count(entryCount), values(entries)
    {
        KIV_ASSERT(entryCount >= 0);
        KIV_ASSERT(entries != nullptr || entryCount == 0);
    }
};

// The float range record, built like OptionLimits<float>'s range constructor.
struct FloatRange : OptionLimits<float>
{
    FloatRange(float rangeMin, float rangeMax, float rangeStep)
        : OptionLimits<float>(rangeMin, rangeMax, rangeStep)
    {
    }
};
} // namespace kiv
