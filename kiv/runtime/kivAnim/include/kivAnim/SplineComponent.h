#pragma once
// kiv::SplineComponent: an instance that travels along a path (a spline of
// its unit, or its intro's). Until the streaming side's spline tables and the
// animation components own it, this is the least the instance code keeps:
// the flags that say whether it is active, the mode, direction, start point
// and speed, the path, and the time along it that Advance moves.

#include "kivSys/Types.h"

namespace kiv
{
class SplineComponent
{
public:
    enum Flag : uint32
    {
        kNamesPath = 1u << 0,  // the intro names a spline or the object asks for one
        kSecondFlag = 1u << 1, // from the path data's 0x100
        kAutoStart = 1u << 2,  // advanced each frame unless the object says otherwise
        kUsePlacement = 1u << 3, // the root follows the intro's placement matrix
    };

    SplineComponent() {}

    // Active: not waiting on a path (bit 0 clear) and auto-started (bit 2).
    bool IsActive() const { return !(m_flags & kNamesPath) && (m_flags & kAutoStart); }
    // Moves the time along the path by `seconds` at the component's speed, in
    // its direction; the time stays within [0, m_endTime] when an end is known.
    void Advance(float seconds);

    uint32 m_flags = 0;
    uint32 m_mode = 0;    // 1..4
    int32 m_direction = 1; // 1 forward, -1 backward
    float m_speed = 0.0f;
    float m_startPoint = 0.0f;
    float m_time = 0.0f;
    float m_endTime = 0.0f;
    const void* m_path = nullptr;
    void* m_owner = nullptr;
};
} // namespace kiv
