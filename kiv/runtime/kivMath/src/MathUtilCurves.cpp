// Piecewise-linear curves from design data. Bad curves are content errors: they
// are reported and evaluation goes on with a defined result.

#include "kivMath/MathUtil.h"

namespace kiv
{
namespace MathUtil
{
namespace
{
// Reports the content errors of a curve; false when it cannot be evaluated.
bool CheckCurve(float minX, float maxX, float minY, float maxY, const DATCurvePoint* points, int count)
{
    KIV_ASSERT_CONTENT(!(maxX < minX), "Your DAT Curve has min_x greater than max_x. Flip the values.");
    KIV_ASSERT_CONTENT(!(maxY < minY), "Your DAT Curve has min_y greater than max_y. Flip the values.");
    KIV_ASSERT_CONTENT(count > 1, "Your DAT Curve has less than 2 points. Need to add points.");
    KIV_ASSERT_CONTENT(count <= 1 || points != nullptr, "Your DAT Curve has no point data.");
    return count > 1 && points != nullptr;
}

float Lerp(float y0, float y1, float f)
{
    return y0 + (y1 - y0) * f;
}
} // namespace

float EvaluateDATCurve(float x, float minX, float maxX, float minY, float maxY, const DATCurvePoint* points,
                       int count)
{
    if (!CheckCurve(minX, maxX, minY, maxY, points, count))
        return 0.0f;
    const float rangeY = maxY - minY;
    if (x < minX)
        return minY + rangeY * points[0].y;
    if (x >= maxX)
        return minY + rangeY * points[count - 1].y;

    const float rangeX = maxX - minX;
    KIV_ASSERT_CONTENT(rangeX > 0.0f, "FindCurveValue ERROR max = min x on your curve");
    if (!(rangeX > 0.0f))
        return 0.0f;
    const float u = (x - minX) / rangeX;
    for (int i = 1; i < count; ++i)
    {
        const DATCurvePoint& p0 = points[i - 1];
        const DATCurvePoint& p1 = points[i];
        if (p0.x <= u && u < p1.x)
            return minY + rangeY * Lerp(p0.y, p1.y, (u - p0.x) / (p1.x - p0.x));
    }
    return 0.0f;
}

float EvaluateDATCurve(float x, const DATCurve* curve)
{
    if (!curve)
        return 0.0f;
    const DATCurvePoint* points = curve->points;
    const int count = curve->count;
    if (!CheckCurve(curve->min_x, curve->max_x, curve->min_y, curve->max_y, points, count))
        return 0.0f;
    if (x < curve->min_x)
        return points[0].y;
    if (x >= curve->max_x)
        return points[count - 1].y;
    KIV_ASSERT_CONTENT(curve->max_x - curve->min_x > 0.0f, "FindCurveValue ERROR max = min x on your curve");
    for (int i = 0; i + 1 < count; ++i)
    {
        const DATCurvePoint& p0 = points[i];
        const DATCurvePoint& p1 = points[i + 1];
        if (p0.x <= x && x < p1.x)
            return Lerp(p0.y, p1.y, (x - p0.x) / (p1.x - p0.x));
    }
    return 0.0f;
}
} // namespace MathUtil
} // namespace kiv
