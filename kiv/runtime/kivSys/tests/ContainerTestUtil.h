#pragma once
// Helpers shared by the container tests.

#include "kivSys/Alloc.h"

namespace kiv
{
namespace test
{
// An element that counts its live instances, so tests can check that every
// constructed element is destroyed exactly once.
struct Tracked
{
    static inline int s_live = 0;
    int m_value;

    Tracked(int v = 0) : m_value(v) { ++s_live; }
    Tracked(const Tracked& o) : m_value(o.m_value) { ++s_live; }
    Tracked(Tracked&& o) : m_value(o.m_value)
    {
        o.m_value = -1;
        ++s_live;
    }
    Tracked& operator=(const Tracked& o)
    {
        m_value = o.m_value;
        return *this;
    }
    ~Tracked() { --s_live; }
    bool operator==(const Tracked& o) const { return m_value == o.m_value; }
};

// True when blocks carry their memory tag in a debug header, so a container's
// tag survives in its block.
inline bool TagsInHeaders()
{
    return (Alloc::GetDebugMode() & 1) != 0;
}
} // namespace test
} // namespace kiv
