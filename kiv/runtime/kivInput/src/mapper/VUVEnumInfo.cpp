#include "kivInput/VUVEnumInfo.h"

namespace kiv
{
const char* VUVEnumInfo::GetValueName(int32 value, int32 prefixLength) const
{
    if (!m_pairs)
        return nullptr;
    for (const Pair* p = m_pairs; p->name; ++p)
    {
        if (p->value != value)
            continue;
        const char* name = p->name;
        for (int32 i = 0; i < prefixLength && *name; ++i)
            ++name;
        return name;
    }
    return nullptr;
}
} // namespace kiv
