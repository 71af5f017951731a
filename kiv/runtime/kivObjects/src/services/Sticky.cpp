#include "kivObjects/Sticky.h"

namespace kiv
{
namespace
{
struct Slot
{
    StickyID m_id;
    int32 m_kind;
    float m_value;
    bool m_used;
};
const uint32 kSlots = 256;
Slot s_slots[kSlots];

bool Same(const StickyID& a, const StickyID& b)
{
    return a.m_category == b.m_category && a.m_first == b.m_first && a.m_second == b.m_second && a.m_name == b.m_name;
}

IStickyStore s_defaultStore;
IStickyStore* s_store = &s_defaultStore;
} // namespace

bool IStickyStore::Read(const StickyID& id, int32 kind, float& value)
{
    for (const Slot& s : s_slots)
    {
        if (s.m_used && s.m_kind == kind && Same(s.m_id, id))
        {
            value = s.m_value;
            return true;
        }
    }
    value = 0.0f;
    return false;
}

void IStickyStore::Write(const StickyID& id, int32 kind, float value)
{
    Slot* free = nullptr;
    for (Slot& s : s_slots)
    {
        if (s.m_used && s.m_kind == kind && Same(s.m_id, id))
        {
            s.m_value = value;
            return;
        }
        if (!free && !s.m_used)
            free = &s;
    }
    if (free)
        *free = {id, kind, value, true};
}

void IStickyStore::Clear()
{
    for (Slot& s : s_slots)
        s.m_used = false;
}

IStickyStore* IStickyStore::Get()
{
    return s_store;
}

void IStickyStore::Set(IStickyStore* store)
{
    s_store = store ? store : &s_defaultStore;
}
} // namespace kiv
