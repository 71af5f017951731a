#include "kivCollide/CollisionWorld.h"

namespace kiv
{
CollisionWorld& CollisionWorld::Get()
{
    static CollisionWorld s_world;
    return s_world;
}

void CollisionWorld::AddGeometry(CollisionGeometry* geometry)
{
    if (!geometry)
        return;
    geometry->m_next = nullptr;
    if (m_last)
        m_last->m_next = geometry;
    else
        m_first = geometry;
    m_last = geometry;
}

void CollisionWorld::RemoveGeometry(CollisionGeometry* geometry)
{
    CollisionGeometry* previous = nullptr;
    for (CollisionGeometry* g = m_first; g; previous = g, g = g->m_next)
    {
        if (g != geometry)
            continue;
        if (previous)
            previous->m_next = g->m_next;
        else
            m_first = g->m_next;
        if (m_last == g)
            m_last = previous;
        g->m_next = nullptr;
        return;
    }
}

void CollisionWorld::Clear()
{
    m_first = m_last = nullptr;
    m_root = nullptr;
    m_heldBody = nullptr;
}
} // namespace kiv
