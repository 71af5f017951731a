#include "kivObjects/ObjectDebugDraw.h"

#include "kivObjects/Instance.h"

#include "kivSys/OptionBase.h"
#include "kivSys/OptionManager.h"
#include "kivSys/String.h"

#include <cstdlib>

namespace kiv
{
namespace
{
InstanceHandle s_filter;
} // namespace

bool ObjectDebugDraw::IsInstanceFilteredOut(const Instance* instance)
{
    if (s_filter.IsNull())
        return false;
    return !instance || instance->GetHandle() != s_filter;
}

void ObjectDebugDraw::SetInstanceFilter(const InstanceHandle& instance)
{
    s_filter = instance;
}

InstanceHandle ObjectDebugDraw::GetInstanceFilter()
{
    return s_filter;
}

uint32 ObjectDebugDraw::InstanceColour(const Instance* instance, uint32 colour)
{
    if (!s_filter.IsNull() && instance && instance->GetHandle() == s_filter)
        return colour | 0xFF000000u;
    return colour;
}

uint32 ObjectDebugDraw::InstanceHighlightColour(const Instance* instance)
{
    // A colour per slot, so that neighbours differ.
    const uint32 slot = instance ? instance->GetHandle().m_index : 0;
    const uint32 r = 0x40 + (slot * 97u) % 0xC0u;
    const uint32 g = 0x40 + (slot * 57u) % 0xC0u;
    const uint32 b = 0x40 + (slot * 31u) % 0xC0u;
    return 0x80000000u | (r << 16) | (g << 8) | b;
}
float ObjectDebugDraw::ReadOptionValue(const char* name, float fallback)
{
    OptionBase* o = name ? OptionManager::Get()->FindOptionByName(name) : nullptr;
    if (!o)
        return fallback;
    DebugString text;
    o->GetValueString(text);
    const char* s = text.CStr();
    if (!s || !*s)
        return fallback;
    if (s[0] == 't' || s[0] == 'T')
        return 1.0f;
    if (s[0] == 'f' || s[0] == 'F')
        return 0.0f;
    return float(std::atof(s));
}
} // namespace kiv
