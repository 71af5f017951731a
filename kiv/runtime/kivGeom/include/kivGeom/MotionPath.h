#pragma once
// Closest-point queries of ballistic motion paths, used by markup detection
// (the player's search for ledges, poles and other traversal targets): where
// and when a jump's parabola comes closest to a markup point or segment.
//
// Gravity acts along -Z. All arithmetic is single precision. Both queries run
// inside the debug timers "Markup Detection: Para vs Point" / "... vs Seg" of
// group "Player".

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
// A parabolic path: position(t) = x + v t + 1/2 (0, 0, az) t^2.
struct alignas(16) ParabolicPath
{
    Vector3 x;  // start position at time 0
    Vector3 v;  // start velocity
    float az;   // vertical acceleration; must be negative
    float tMax; // largest admissible time
};

// Room the callers provide for reports (times and points).
const uint32 kMaxPathReports = 4;

namespace MathUtil
{
// Real roots of a t^3 + b t^2 + c t + d = 0 into roots[0..2]; returns their
// number (1 or 3; a double root is listed twice). Requires a > 0 (asserts
// "a > 0.0f"); a == 0 also asserts "a != 0.0f" and returns 0.
int SolveCubic(float roots[3], float a, float b, float c, float d);
} // namespace MathUtil

// Times at which the path's distance to `point` has a local minimum (at most
// 2), written to times[] with `point` in points[] (capacity kMaxPathReports).
// A negative time becomes 0 when `clampNegative`, else is dropped; times are
// limited to path.tMax. Returns the number written. Asserts
// "path->az < 0.0f" and then reports nothing.
uint32 ParabolaVsPoint(float* times, Vector3* points, const ParabolicPath& path, const Vector3& point,
                       bool clampNegative);

// Closest approaches of the path to the segment s0..s1: up to 4 (time, point
// on the segment) reports, written as ParabolaVsPoint does. A near-vertical
// markup gives one report at the height the path meets it (the highest one
// when `wantHighestPoint`, else the soonest). `debugReport` prints each step
// to the debug log. Returns the number written.
uint32 MarkUpDetClosestPt(float* times, Vector3* points, const ParabolicPath& path, const Vector3& s0,
                          const Vector3& s1, bool wantHighestPoint, bool clampNegative, bool debugReport);
} // namespace kiv
