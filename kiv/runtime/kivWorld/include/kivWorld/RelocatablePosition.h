#pragma once
// kiv::RelocatablePosition: a world position that script values and plans
// keep and that must follow the world when it is relocated. Every instance is
// on one global list from construction (or copy) to destruction; the world's
// relocation adds the offset to each. Main thread only.

#include "kivMath/Vector3.h"

namespace kiv
{
class RelocatablePosition
{
public:
    RelocatablePosition();
    RelocatablePosition(float x, float y, float z);
    explicit RelocatablePosition(const Vector3& point);
    RelocatablePosition(const RelocatablePosition& other);
    RelocatablePosition& operator=(const RelocatablePosition& other);
    ~RelocatablePosition();

    Vector3 Get() const { return Vector3(m_x, m_y, m_z, 1.0f); }
    void Set(const Vector3& point);

    // Adds the offset to every listed position.
    static void RelocateAll(const Vector3& offset);
    static uint32 GetCount();

    float m_x, m_y, m_z;

private:
    void Link();
    void Unlink();
    RelocatablePosition* m_prev;
    RelocatablePosition* m_next;
};
} // namespace kiv
