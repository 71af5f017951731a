#pragma once
// kiv::MathUtil: free functions of the math module — headings and angles in the
// world's XY plane, closest points, plane projections, segment/box tests,
// design-data curve lookup, matrix blends, the two-bone limb solve and the
// projection of world points to the debug screen.
//
// The world's vertical axis is Z. A heading is an angle about Z in [0, 2 pi):
// heading 0 faces -Y, heading pi/2 faces +X. Pitch is -(elevation) wrapped into
// [0, 2 pi). All angles are radians.
//
// Everything here is stateless and thread-safe except the debug screen
// projection (main thread), which keeps the global view and projection.

#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"

namespace kiv
{
namespace MathUtil
{
// ---- Angles -------------------------------------------------------------

// a wrapped into [0, 2 pi).
float Wrap2Pi(float a);
// a wrapped into (-pi, pi].
float WrapPi(float a);

float HeadingOfVector(const Vector3& v);
// Heading of q - p.
float HeadingFromTo(const Vector3& p, const Vector3& q);
float PitchOfVector(const Vector3& v);
// Pitch of q - p.
float PitchFromTo(const Vector3& p, const Vector3& q);
// (pitch, 0, heading) of v, or of q - p.
Vector3 OrientationOfVector(const Vector3& v);
Vector3 OrientationFromTo(const Vector3& p, const Vector3& q);
// b - a wrapped into (-pi, pi].
float AngleDifference(float a, float b);
// (sin h, -cos h, 0): the unit vector of a heading.
Vector3 VectorFromHeading(float h);
// heading(b) - heading(a), not wrapped; 0 unless both pass CanNormalize2.
float HeadingDelta(const Vector3& a, const Vector3& b);
// True when `angle` lies on the arc turning positively from `from` to `to`
// (all three wrapped into [0, 2 pi) first; ends included).
bool AngleInArc(float from, float to, float angle);
// `angle` when on the arc from `from` to `to`, else the nearer end.
float ClampAngleToArc(float from, float to, float angle);
// Moves `current` towards `target` along the shorter way by at most maxStep
// (>= 0); lands exactly on `target` when within reach.
void ApproachAngle(float& current, float target, float maxStep);
// asin / acos of x clamped to [-1, 1]: never NaN for slightly-out-of-range input.
float SafeAsin(float x);
float SafeAcos(float x);
// Angle between the directions of a and b (x, y, z) in [0, pi]; 0 when either
// has no usable length.
float AngleBetweenVectors(const Vector3& a, const Vector3& b);
// The same over x and y; false (angle untouched) unless both pass CanNormalize2.
bool AngleBetweenVectorsXY(const Vector3& a, const Vector3& b, float& angle);
// True when the directions of a and b are parallel or opposite (| |a.b| - 1 |
// within 1e-5 after normalising); false when either has no usable length.
bool Parallel(const Vector3& a, const Vector3& b);

// ---- Points, segments and planes ----------------------------------------

// Closest point to p on the line a + t (b - a); returns t (0 when a == b). With
// `clamp`, t is limited to [0, 1] and out to the segment.
float ClosestPointOnSegment(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p, bool clamp);
// Distance from p to the segment [a, b].
float DistanceToSegment(const Vector3& p, const Vector3& a, const Vector3& b);
// Closest points of the unbounded lines through p0, p1 and q0, q1: onP = p0 + s
// (p1 - p0), onQ = q0 + t (q1 - q0). False (outputs untouched) for a degenerate
// line (every lane of its direction within 1e-5) or parallel lines.
bool ClosestPointsOfLines(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, Vector3& onP,
                          Vector3& onQ, float& s, float& t);
// p - (n . p - c) n for the plane n . x = c (n unit length).
Vector3 ProjectPointOntoPlane(const Vector3& n, const Vector3& p, float c);
// q projected onto the plane through p1, p2, p3 (which must not be collinear).
Vector3 ProjectPointOntoPlane(const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& q);
// True when the bounding box of the segment overlaps the box on x, y and z.
bool SegmentBoxOverlap(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax);
// True when the segment [a, b] touches the box (an end inside, or a crossing of
// one of the six faces).
bool SegmentBoxIntersect(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax);
// b - a in the local axes of m (transposed 3x3 of m).
Vector3 RelativeVector(const Matrix& m, const Vector3& a, const Vector3& b);

// ---- Matrices -----------------------------------------------------------

// Element-wise (1 - t) a + t b over x, y, z of all rows; w column (0, 0, 0, 1).
void MatrixBlend(Matrix& out, const Matrix& a, const Matrix& b, float t);
// t a + (1 - t) b over x, y, z (w = 0). Note the order: t = 1 gives a.
Vector3 VectorBlend(const Vector3& a, const Vector3& b, float t);
// out = m with row 3 moved by s times v expressed in m's axes.
void MoveAlongLocalAxes(Matrix& out, const Matrix& m, const Vector3& v, float s);
// Inverse of m after removing the scale of its three axis rows (rigid inverse).
// Rows of zero length give non-finite elements.
void InverseWithoutScale(Matrix& out, const Matrix& m);

// ---- Two-bone limb --------------------------------------------------------

// Rotations that bend the limb root -> joint -> end so that the end reaches
// `target` (or points at it, straightened, when out of reach). `bendHint`
// chooses the bending plane when upper and lower bone are in line. Both
// outputs are deltas to apply to the current bones (world frame): jointRot
// about the joint, then rootRot about the root. A limb whose bending plane
// cannot be found (in line, hint in line too) gets an identity jointRot.
void SolveTwoBone(const Vector3& root, const Vector3& joint, const Vector3& end, const Vector3& target,
                  const Vector3& bendHint, Quat& rootRot, Quat& jointRot);

// ---- Design-data curves -------------------------------------------------

// A curve point; in the normalised form both lanes are in [0, 1] of the curve's ranges.
struct DATCurvePoint
{
    float x;
    float y;
};
static_assert(sizeof(DATCurvePoint) == 8, "design data layout");

// The absolute form as design data stores it; points in the curve's own units.
struct DATCurve
{
    float min_x;
    float max_x;
    float min_y;
    float max_y;
    int32 count;
    const DATCurvePoint* points;
};
static_assert(sizeof(DATCurve) == 24 && offsetof(DATCurve, count) == 16 && offsetof(DATCurve, points) == 20,
              "design data layout");

// Piecewise-linear lookup of a normalised curve. A flipped range or fewer than
// two points is reported as a content assertion; fewer than two points (or no
// point array) returns 0. Below min_x / at or above max_x: the first / last
// point's value.
float EvaluateDATCurve(float x, float minX, float maxX, float minY, float maxY, const DATCurvePoint* points,
                       int count);
// The same for the absolute form (null curve: 0).
float EvaluateDATCurve(float x, const DATCurve* curve);

// ---- Debug screen projection (main thread) ------------------------------

// Debug screen size in pixels that ProjectToScreen scales to.
constexpr float kDebugScreenWidth = 512.0f;
constexpr float kDebugScreenHeight = 448.0f;

// The renderer's current view, which holds the live projection. Registered by
// the render device; without one the stored projection is used as it is.
class IProjectionSource
{
public:
    virtual ~IProjectionSource() {}
    // True and the current view's projection (row-vector convention) in `out`
    // when there is a current view.
    virtual bool GetCurrentProjection(Matrix& out) = 0;
};
// Installs the source (not owned; null removes it).
void SetProjectionSource(IProjectionSource* source);

void SetViewMatrix(const Matrix& m);
const Matrix& GetViewMatrix();
void SetProjectionMatrix(const Matrix& m);
// Refreshes the stored projection from the current view first, if any.
const Matrix& GetProjectionMatrix();
// The point (x, y, z, 1) through the global view matrix.
Vector3 TransformByView(float x, float y, float z);
Vector3 TransformByView(const Vector3& p);
// Projects a world point: out.z = view-space z; out.x, out.y = screen position in
// [0, 1] (normalised) or on the 512 x 448 debug screen. When clip w is 0 (point
// in the camera's plane) out.x and out.y are left as they were.
void ProjectToScreen(const Vector3& point, Vector3& out, bool normalised);

// A global multiplier the effects code reads (1 until set).
void SetEffectsMultiplier(float m);
float GetEffectsMultiplier();
} // namespace MathUtil
} // namespace kiv
