#pragma once
// Closest-point helpers of the collision module used by the geometry queries.

#include "kivMath/Vector3.h"

// Closest point of the segment a..b to p. Writes the segment parameter
// t = ((p - a).(b - a)) / |b - a|^2 clamped to [0, 1] (0, with the point a, for
// a segment of zero length) and the point a + t (b - a), each when its output
// is non-null. Returns the squared distance from p to that point.
float COLLIDE_ClosestPointOnSegment(float* tOut, kiv::Vector3* pointOut, const kiv::Vector3& p, const kiv::Vector3& a,
                                    const kiv::Vector3& b);
