#pragma once
// kiv::DebugDrawPersistent: the development build's list of debug drawings
// that stay on screen across frames (texts, arrows, cones, cylinders), each
// with a name by which its owner removes it and a lifetime in seconds (0: until
// removed). The list only records the drawings; the renderer's debug pass
// draws them once it exists. At most kMaxItems drawings are held; further
// additions are dropped. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class DebugDrawPersistent
{
public:
    enum Kind
    {
        kText = 1,
        kVector = 2,
        kCone = 3,
        kCylinder = 4,
    };
    enum
    {
        kMaxItems = 256,
        kMaxTextChars = 60,
        kMaxNameChars = 31,
    };
    struct Item
    {
        Vector3 from;
        Vector3 to;      // arrow tip, cone apex, cylinder top
        float radius;    // cones and cylinders
        uint32 color;    // 0xAARRGGBB
        float lifetime;  // seconds, 0 = until removed
        int32 kind;
        char name[kMaxNameChars + 1];
        char text[kMaxTextChars + 1];
    };

    // The list, created on first use.
    static DebugDrawPersistent* GetInstance();

    // False when dropped: a text longer than 60 characters adds nothing, and
    // nothing is added to a full list. A null name is the empty name.
    bool AddText(const char* name, const char* text, const Vector3& position, uint32 color, float lifetime);
    bool AddVector(const char* name, const Vector3& from, const Vector3& to, uint32 color, float lifetime);
    bool AddCone(const char* name, const Vector3& base, const Vector3& apex, float radius, uint32 color, float lifetime);
    bool AddCylinder(const char* name, const Vector3& bottom, const Vector3& top, float radius, uint32 color,
                     float lifetime);
    // Removes every drawing with that name.
    void RemoveByName(const char* name);
    void Clear() { m_count = 0; }

    int32 GetCount() const { return m_count; }
    const Item& GetItem(int32 index) const { return m_items[index]; }

private:
    bool Add(int32 kind, const char* name, const Vector3& from, const Vector3& to, float radius, uint32 color,
             float lifetime, const char* text);

    Item m_items[kMaxItems];
    int32 m_count = 0;
};
} // namespace kiv
