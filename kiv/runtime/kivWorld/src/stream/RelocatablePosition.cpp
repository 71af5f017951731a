#include "kivWorld/RelocatablePosition.h"

namespace kiv
{
namespace
{
RelocatablePosition* s_head = nullptr;
uint32 s_relocatableCount = 0;
} // namespace

RelocatablePosition::RelocatablePosition() : m_x(0.0f), m_y(0.0f), m_z(0.0f), m_prev(nullptr), m_next(nullptr)
{
    Link();
}

RelocatablePosition::RelocatablePosition(float x, float y, float z)
    : m_x(x), m_y(y), m_z(z), m_prev(nullptr), m_next(nullptr)
{
    Link();
}

RelocatablePosition::RelocatablePosition(const Vector3& p)
    : m_x(p.x), m_y(p.y), m_z(p.z), m_prev(nullptr), m_next(nullptr)
{
    Link();
}

RelocatablePosition::RelocatablePosition(const RelocatablePosition& o)
    : m_x(o.m_x), m_y(o.m_y), m_z(o.m_z), m_prev(nullptr), m_next(nullptr)
{
    Link();
}

RelocatablePosition& RelocatablePosition::operator=(const RelocatablePosition& o)
{
    m_x = o.m_x;
    m_y = o.m_y;
    m_z = o.m_z;
    return *this;
}

RelocatablePosition::~RelocatablePosition()
{
    Unlink();
}

void RelocatablePosition::Set(const Vector3& p)
{
    m_x = p.x;
    m_y = p.y;
    m_z = p.z;
}

void RelocatablePosition::Link()
{
    m_prev = nullptr;
    m_next = s_head;
    if (s_head)
        s_head->m_prev = this;
    s_head = this;
    ++s_relocatableCount;
}

void RelocatablePosition::Unlink()
{
    if (!m_prev && s_head != this)
        return;
    if (m_prev)
        m_prev->m_next = m_next;
    else
        s_head = m_next;
    if (m_next)
        m_next->m_prev = m_prev;
    m_prev = m_next = nullptr;
    --s_relocatableCount;
}

void RelocatablePosition::RelocateAll(const Vector3& offset)
{
    for (RelocatablePosition* p = s_head; p; p = p->m_next)
    {
        p->m_x += offset.x;
        p->m_y += offset.y;
        p->m_z += offset.z;
    }
}

uint32 RelocatablePosition::GetCount()
{
    return s_relocatableCount;
}
} // namespace kiv
