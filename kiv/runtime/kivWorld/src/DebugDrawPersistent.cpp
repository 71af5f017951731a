#include "kivWorld/DebugDrawPersistent.h"

#include <cstring>

namespace kiv
{
DebugDrawPersistent* DebugDrawPersistent::GetInstance()
{
    static DebugDrawPersistent s_list;
    return &s_list;
}

bool DebugDrawPersistent::Add(int32 kind, const char* name, const Vector3& from, const Vector3& to, float radius,
                              uint32 color, float lifetime, const char* text)
{
    if (m_count >= kMaxItems)
        return false;
    Item& item = m_items[m_count++];
    item.from = from;
    item.to = to;
    item.radius = radius;
    item.color = color;
    item.lifetime = lifetime;
    item.kind = kind;
    std::strncpy(item.name, name ? name : "", kMaxNameChars);
    item.name[kMaxNameChars] = 0;
    std::strncpy(item.text, text ? text : "", kMaxTextChars);
    item.text[kMaxTextChars] = 0;
    return true;
}

bool DebugDrawPersistent::AddText(const char* name, const char* text, const Vector3& position, uint32 color,
                                  float lifetime)
{
    if (!text || std::strlen(text) > kMaxTextChars)
        return false;
    return Add(kText, name, position, position, 0.0f, color, lifetime, text);
}

bool DebugDrawPersistent::AddVector(const char* name, const Vector3& from, const Vector3& to, uint32 color,
                                    float lifetime)
{
    return Add(kVector, name, from, to, 0.0f, color, lifetime, nullptr);
}

bool DebugDrawPersistent::AddCone(const char* name, const Vector3& base, const Vector3& apex, float radius,
                                  uint32 color, float lifetime)
{
    return Add(kCone, name, base, apex, radius, color, lifetime, nullptr);
}

bool DebugDrawPersistent::AddCylinder(const char* name, const Vector3& bottom, const Vector3& top, float radius,
                                      uint32 color, float lifetime)
{
    return Add(kCylinder, name, bottom, top, radius, color, lifetime, nullptr);
}

void DebugDrawPersistent::RemoveByName(const char* name)
{
    const char* key = name ? name : "";
    int32 kept = 0;
    for (int32 i = 0; i < m_count; ++i)
    {
        if (std::strcmp(m_items[i].name, key) != 0)
            m_items[kept++] = m_items[i];
    }
    m_count = kept;
}
} // namespace kiv
