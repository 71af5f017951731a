#pragma once
// kiv::StreamFocus: the points around which streaming is decided (one per
// player, added every frame by the game loop), the unit each stands in and
// the current unit. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

struct Intro;

namespace kiv
{
class StreamFocus
{
public:
    enum : uint32
    {
        kMaxFocusPoints = 8,
    };
    struct Point
    {
        Vector3 position;
        int32 unitId;
        int32 previousUnitId;
        uint8 unitChanged;
        void* cell;
        uint8 cellChanged;
    };

    static StreamFocus& GetInstance();
    // Every point cleared, count 0, current and previous unit -1.
    void Reset();
    // Asserts "m_numActiveFocusPoints < kMaxFocusPoints"; a ninth point is not stored.
    void AddFocusPoint(const Vector3& position, int32 unitId);
    void ClearPoints() { m_numActiveFocusPoints = 0; }
    // Refreshes the current unit, each point's cell and unit-changed flag, and the mean.
    void Update();
    // Makes `unitId` the current unit (previous := current, changed := 0, points := 0).
    void SetCurrentUnit(int32 unitId);

    // The intro's position (its override when set) lies closer than its
    // radius to a point, in x and y.
    bool IsNearAnyFocus(const Intro* intro) const;
    // The intro lies within its radius of the mean position (3D).
    bool IsInsideMeanRadius(const Intro* intro) const;

    Point m_points[kMaxFocusPoints];
    uint32 m_numActiveFocusPoints;
    Vector3 m_mean;
    int32 m_currentUnitId;
    int32 m_previousUnitId;
    uint8 m_currentUnitChanged;

private:
    StreamFocus();
};
} // namespace kiv
