#pragma once
// Rotation algorithms on kiv::Quat: spherical interpolation (plain, with a
// precomputed setup, and stepping by a bounded angle), the shortest-arc
// rotation between two vectors, and conversions between quaternions, rotation
// vectors (axis times angle, radians) and matrices.
//
// theta below is the angle between two quaternions as 4-D unit vectors: half
// the rotation angle between them. Every interpolation takes the shorter arc
// (it negates b when a . b < 0). The interpolations take theta and its sines
// from the module's fast trigonometry (within 5e-7 of the library's).

#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"

namespace kiv
{
// Filled by QuatSlerpSetup, read by QuatSlerpWithSetup.
struct QuatSlerpSetupData
{
    float m_dot;      // |a . b|
    float m_recipSin; // 1 / sin(theta)
    float m_theta;
};
static_assert(sizeof(QuatSlerpSetupData) == 12, "three floats");

// Spherical interpolation from a (t = 0) to b (t = 1), normalised (asserts
// "CanNormalize4()" on a degenerate blend). Nearly equal inputs (a . b >=
// 0.99999) blend linearly; exactly equal ones return b.
void QuatSlerp(Quat& out, const Quat& a, const Quat& b, float t);

// Precomputes the angle of a slerp between a and b. Negates b in place when
// a . b < 0: pass that b to QuatSlerpWithSetup. When b is (nearly) a, m_theta
// and m_recipSin are left as they were.
void QuatSlerpSetup(QuatSlerpSetupData& setup, const Quat& a, Quat& b);
// Slerp with a setup made for the same a and b. The result of the sine blend
// is not normalised; the near-equal linear blend is.
void QuatSlerpWithSetup(Quat& out, const Quat& a, const Quat& b, float t, const QuatSlerpSetupData& setup);

// Steps a towards b by at most `step` (in theta measure, half the rotation
// angle; radians). Reaching or passing b returns b (negated when the shorter
// arc needed it). The result is not normalised.
void QuatRotateTowards(Quat& out, const Quat& a, const Quat& b, float step);

// Shortest-arc rotation taking the direction of `from` to the direction of `to`
// (x, y, z used). The identity when either has zero length. Opposite vectors
// give a half turn about an axis perpendicular to `from`.
void QuatFromTo(Quat& out, const Vector3& from, const Vector3& to);

// Rotation vector (axis times angle; all four lanes make the length) to quaternion;
// the identity for a zero vector.
void QuatFromRotationVector(Quat& out, const Vector3& v);
// Quaternion to rotation vector with w = 0, angle in [0, pi] (q is first moved
// to w >= 0); the zero vector for the identity.
void QuatToRotationVector(Vector3& out, const Quat& q);
// Rotation matrix of a rotation vector (x, y, z); row 3 = (0, 0, 0, 1). Small
// angles use series expansions, so the result stays accurate near zero.
void MatrixFromRotationVector(Matrix& out, const Vector3& v);

// Below this rotation-vector length (pi/6) MatrixFromRotationVector uses its series.
extern const float g_rotationVectorSeriesLimit;
} // namespace kiv
