// Closest points, plane projections, segment/box tests and matrix blends.

#include "kivMath/MathUtil.h"

namespace kiv
{
namespace MathUtil
{
float ClosestPointOnSegment(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p, bool clamp)
{
    const Vector3 d = b - a;
    const float lenSq = d.LengthSq3();
    const float t = (lenSq == 0.0f) ? 0.0f : Dot3Scalar(p - a, d) / lenSq;
    if (clamp)
    {
        if (t <= 0.0f)
        {
            out = a;
            return 0.0f;
        }
        if (t >= 1.0f)
        {
            out = b;
            return 1.0f;
        }
    }
    out = a + d * t;
    return t;
}

float DistanceToSegment(const Vector3& p, const Vector3& a, const Vector3& b)
{
    Vector3 c;
    ClosestPointOnSegment(c, a, b, p, true);
    return Distance3(p, c);
}

bool ClosestPointsOfLines(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, Vector3& onP,
                          Vector3& onQ, float& s, float& t)
{
    const float kTiny = 1e-5f;
    const Vector3 d1 = p1 - p0;
    const Vector3 d2 = q1 - q0;
    const auto degenerate = [kTiny](const Vector3& d) {
        return std::fabs(d.x) < kTiny && std::fabs(d.y) < kTiny && std::fabs(d.z) < kTiny;
    };
    if (degenerate(d1) || degenerate(d2))
        return false;
    const float d1d1 = d1.LengthSq3();
    const float d2d2 = d2.LengthSq3();
    const float d1d2 = Dot3Scalar(d1, d2);
    const float denom = d1d1 * d2d2 - d1d2 * d1d2;
    if (std::fabs(denom) < kTiny)
        return false;
    const Vector3 r = p0 - q0;
    const float rd1 = Dot3Scalar(r, d1);
    const float rd2 = Dot3Scalar(r, d2);
    s = (d1d2 * rd2 - d2d2 * rd1) / denom;
    t = (rd2 + d1d2 * s) / d2d2;
    onP = p0 + d1 * s;
    onQ = q0 + d2 * t;
    return true;
}

Vector3 ProjectPointOntoPlane(const Vector3& n, const Vector3& p, float c)
{
    return p - n * (Dot3Scalar(n, p) - c);
}

Vector3 ProjectPointOntoPlane(const Vector3& p1, const Vector3& p2, const Vector3& p3, const Vector3& q)
{
    Vector3 n = Cross3(p2 - p3, p3 - p1);
    n.Normalize3();
    return q - n * Dot3Scalar(q - p1, n);
}

bool SegmentBoxOverlap(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax)
{
    const Vector3 segMin = MinPerElem(a, b);
    const Vector3 segMax = MaxPerElem(a, b);
    return segMin.x <= boxMax.x && segMax.x >= boxMin.x && segMin.y <= boxMax.y && segMax.y >= boxMin.y &&
           segMin.z <= boxMax.z && segMax.z >= boxMin.z;
}

bool SegmentBoxIntersect(const Vector3& a, const Vector3& b, const Vector3& boxMin, const Vector3& boxMax)
{
    if (!SegmentBoxOverlap(a, b, boxMin, boxMax))
        return false;
    if (IsInsideBox(a, boxMin, boxMax) || IsInsideBox(b, boxMin, boxMax))
        return true;

    // Each face in turn: the x faces, then y, then z. The crossing point must
    // lie within the face's other two ranges.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float da = a[axis];
        const float db = b[axis];
        if (db == da)
            continue;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const float faces[2] = {boxMin[axis], boxMax[axis]};
        for (float face : faces)
        {
            const float t = (face - da) / (db - da);
            if (t < 0.0f || t > 1.0f)
                continue;
            const float cu = a[u] + (b[u] - a[u]) * t;
            const float cv = a[v] + (b[v] - a[v]) * t;
            if (cu >= boxMin[u] && cu <= boxMax[u] && cv >= boxMin[v] && cv <= boxMax[v])
                return true;
        }
    }
    return false;
}

Vector3 RelativeVector(const Matrix& m, const Vector3& a, const Vector3& b)
{
    const Vector3 d = b - a;
    return Vector3(Dot3Scalar(d, m.GetRow(0)), Dot3Scalar(d, m.GetRow(1)), Dot3Scalar(d, m.GetRow(2)), 0.0f);
}

void MatrixBlend(Matrix& out, const Matrix& a, const Matrix& b, float t)
{
    const float u = 1.0f - t;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3& ra = a.GetRow(i);
        const Vector3& rb = b.GetRow(i);
        out.Row(i) = Vector3(u * ra.x + t * rb.x, u * ra.y + t * rb.y, u * ra.z + t * rb.z, i == 3 ? 1.0f : 0.0f);
    }
}

Vector3 VectorBlend(const Vector3& a, const Vector3& b, float t)
{
    const float u = 1.0f - t;
    return Vector3(t * a.x + u * b.x, t * a.y + u * b.y, t * a.z + u * b.z, 0.0f);
}

void MoveAlongLocalAxes(Matrix& out, const Matrix& m, const Vector3& v, float s)
{
    const Vector3 move = m.TransformVector(v) * s;
    out = m;
    out.Row(3) += Vector3(move.x, move.y, move.z, 0.0f);
}

void InverseWithoutScale(Matrix& out, const Matrix& m)
{
    // Divides the x, y and z columns by the lengths of the axis rows, which
    // removes a uniform scale (the translation row included) before the
    // rigid inverse.
    const Vector3 inv(1.0f / m.GetRow(0).Length3(), 1.0f / m.GetRow(1).Length3(), 1.0f / m.GetRow(2).Length3(),
                      1.0f);
    Matrix unscaled;
    for (int i = 0; i < 4; ++i)
        unscaled.Row(i) = MulPerElem(m.GetRow(i), inv);
    unscaled.InvertOrthonormal(out);
}
} // namespace MathUtil
} // namespace kiv
