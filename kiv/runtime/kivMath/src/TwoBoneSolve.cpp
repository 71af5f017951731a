// Two-bone limb solve (shoulder-elbow-wrist, hip-knee-ankle): the law of
// cosines gives the joint angle that puts the end at the target's distance,
// then a shortest-arc rotation at the root aims the limb at the target.

#include "kivMath/MathUtil.h"
#include "kivMath/QuatInterp.h"

namespace kiv
{
namespace MathUtil
{
namespace
{
// 0.01 degrees: below this the bones count as in line and the bend hint
// chooses the plane.
constexpr float kStraightLimbAngle = 0.00017453294f;
} // namespace

void SolveTwoBone(const Vector3& root, const Vector3& joint, const Vector3& end, const Vector3& target,
                  const Vector3& bendHint, Quat& rootRot, Quat& jointRot)
{
    const Vector3 upper = joint - root;
    const Vector3 lower = end - joint;
    const Vector3 toTarget = target - root;
    const float a = upper.Length3();
    const float b = lower.Length3();
    const float t = toTarget.Length3();

    const float bend = AngleBetweenVectors(upper, lower);
    Vector3 planeLower = lower;
    if (bend < kStraightLimbAngle)
        planeLower += bendHint;

    const Vector3 axis = Cross3(upper, planeLower);
    // A target beyond reach clamps to 1 (straight limb); a zero-length bone
    // makes c NaN, which the clamp also turns into 1.
    const float c = ClampChecked((t * t - a * a - b * b) / (2.0f * a * b), -1.0f, 1.0f);
    const float wanted = std::acos(c);

    if (axis.CanNormalize3())
        jointRot.SetAxisAngle(axis, wanted - bend);
    else
        jointRot.SetIdentity(); // no bending plane: leave the joint as it is

    const Vector3 newEnd = upper + RotateVectorByQuat(jointRot, lower);
    QuatFromTo(rootRot, newEnd, toTarget);
}
} // namespace MathUtil
} // namespace kiv
