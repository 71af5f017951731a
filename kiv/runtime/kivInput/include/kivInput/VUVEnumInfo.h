#pragma once
// kiv::VUVEnumInfo: the descriptor of a design-data enumeration, its name and
// its {value, value name} pairs, for debug texts and tools. The table ends
// with a pair whose name is null. Both the name and the table are static data
// the descriptor does not copy.

#include "kivSys/Types.h"

namespace kiv
{
class VUVEnumInfo
{
public:
    struct Pair
    {
        int32 value;
        const char* name;
    };

    VUVEnumInfo(const char* name, const Pair* pairs) : m_name(name), m_pairs(pairs) {}

    const char* GetName() const { return m_name; }
    const Pair* GetPairs() const { return m_pairs; }
    // The name of the first pair with `value`, advanced by `prefixLength`
    // characters (never past its end); null when no pair has that value.
    const char* GetValueName(int32 value, int32 prefixLength) const;

private:
    const char* m_name;
    const Pair* m_pairs;
};
} // namespace kiv
