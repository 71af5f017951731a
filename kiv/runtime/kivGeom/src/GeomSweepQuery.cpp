// Swept tests: the moving shape's path from start to end is wrapped into the
// convex hull of its start and end placements, and the contact query against
// that hull, searched from the direction opposite to the travel, gives the
// first touch.

#include "kivGeom/Geom.h"
#include "kivGeom/GeomShapes.h"

#include "kivSys/Assert.h"

namespace kiv
{
bool Geom::Sweep(const Geom& fixed, const Geom& moving, const Vector3& start, const Vector3& end, Vector3* normalOut,
                 Vector3* pointOut, float* fractionOut, float tolerance, uint32 maxIterations)
{
    const Vector3 delta = end - start;
    const Vector3 lengthSplat = Vector3::Splat(delta.Length3());
    if (!(lengthSplat.x > kMinNormalFloat))
        return false;

    // The wrap only reads the moving shape; it is handed back before the wrap dies.
    Geom* movingShape = const_cast<Geom*>(&moving);
    GeomWrap wrap(movingShape, movingShape, start, end);
    GeomTransformCache wrapTransform;
    wrap.CacheTransform(&wrapTransform);

    bool hit = false;
    if (Overlap(fixed, wrap, tolerance, maxIterations))
    {
        const Vector3 startDir = -DivByScalar(delta, lengthSplat);
        Vector3 pointOnFixed;
        Vector3 pointOnWrap;
        if (Contact(fixed, wrap, &startDir, tolerance, maxIterations, normalOut, &pointOnFixed, &pointOnWrap,
                    nullptr))
        {
            hit = true;
            if (fractionOut)
            {
                const float along = Dot3Scalar(pointOnWrap - pointOnFixed, delta) / delta.LengthSq3();
                const float fraction = 1.0f - along;
                *fractionOut = fraction > 0.0f ? fraction : 0.0f;
            }
            if (pointOut)
                *pointOut = pointOnFixed;
        }
    }

    wrap.ReleaseChildren();
    wrap.ClearCachedTransform();
    return hit;
}

bool Geom::SweepWindowed(Geom& fixed, Geom& moving, const Vector3& start, const Vector3& end, Vector3* normalOut,
                         Vector3* pointOut, float* lambda, float tolerance, uint32 maxIterations)
{
    KIV_ASSERT_MSG(lambda != nullptr, "lambda != 0");
    if (lambda == nullptr)
        return false;

    const Vector3 delta = end - start;
    const float length = delta.Length3();
    if (length < 0.001f)
        return false;
    const Vector3 dir = delta * (1.0f / length);

    GeomTransformCache fixedTransform;
    GeomTransformCache movingTransform;
    fixed.CacheTransform(&fixedTransform);
    moving.CacheTransform(&movingTransform);

    // Slab test along the travel: the fractions at which the two shapes'
    // extents along dir begin and stop overlapping.
    const float entry =
        Dot3Scalar(fixed.WorldSupport(-dir) - moving.WorldSupport(dir) - start, dir) / length;
    const float exit = Dot3Scalar(fixed.WorldSupport(dir) - moving.WorldSupport(-dir) - start, dir) / length;

    bool hit = false;
    if (!(*lambda < entry) && !(exit < 0.0f))
    {
        const float tStart = entry > 0.0f ? entry : 0.0f;
        const float tEnd = *lambda < exit ? *lambda : exit;
        float fraction = 1.0f;
        if (Sweep(fixed, moving, start + delta * tStart, start + delta * tEnd, normalOut, pointOut, &fraction,
                  tolerance, maxIterations))
        {
            *lambda = tStart + (tEnd - tStart) * fraction;
            hit = true;
        }
    }

    fixed.ClearCachedTransform();
    moving.ClearCachedTransform();
    return hit;
}
} // namespace kiv
