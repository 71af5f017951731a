#include "kivGeom/Collide.h"

float COLLIDE_ClosestPointOnSegment(float* tOut, kiv::Vector3* pointOut, const kiv::Vector3& p, const kiv::Vector3& a,
                                    const kiv::Vector3& b)
{
    const kiv::Vector3 ab = b - a;
    const float lengthSq = ab.LengthSq3();
    float t = 0.0f;
    if (lengthSq > 0.0f)
    {
        t = kiv::Dot3Scalar(p - a, ab) / lengthSq;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const kiv::Vector3 closest = a + ab * t;
    if (tOut)
        *tOut = t;
    if (pointOut)
        *pointOut = closest;
    return kiv::DistanceSq3(p, closest);
}
