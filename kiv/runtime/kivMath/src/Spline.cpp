#include "kivMath/Spline.h"

#include "kivMath/QuatInterp.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"

#include <cmath>

namespace kiv
{
namespace
{
DebugTimeCountRecord s_findTargetGlobalTimer("Spline", "FindTargetGlobal");
DebugTimeCountRecord s_findTargetLocalTimer("Spline", "FindTargetLocal");

float ClampTime(float t, float count)
{
    // A NaN time lands on 0 rather than travelling into the key search.
    if (!(t > 0.0f))
        return 0.0f;
    return t < count ? t : count;
}

// The timing logic is the same for both key kinds: only the key stride differs.
template <class Key>
void CheckEvaluation(const SplineHeader& spline, const Key* keys, uint32 keyIndex, float time)
{
    KIV_ASSERT_MSG(spline.numKeys > 0, "numKeys > 0");
    KIV_ASSERT_MSG(keyIndex < spline.numKeys, "keyIndex < numKeys");
    KIV_ASSERT_MSG(keys[keyIndex].t0 <= time && time <= keys[keyIndex].tf,
                   "keys[keyIndex].t0 <= time && time <= keys[keyIndex].tf");
    KIV_UNUSED(keys);
    KIV_UNUSED(time);
}

// Segment parameter u in [0, 1]. A zero-length segment has no interior: u = 0
// keeps its start key exact even when its stored reciprocal is infinite.
template <class Key>
float SegmentParameter(const Key& key, float time)
{
    if (key.duration == 0.0f)
        return 0.0f;
    return (time - key.t0) * key.invDuration;
}

template <class Key>
void SetTimeImpl(const SplineHeader& spline, const Key* keys, SplineState* state, float t)
{
    KIV_ASSERT_MSG(spline.numKeys > 0, "numKeys > 0");
    const float clamped = ClampTime(t, spline.count);
    uint32 key = spline.numKeys > 0 ? spline.numKeys - 1u : 0u;
    for (uint32 i = 0; i + 1u < spline.numKeys; ++i)
    {
        if (clamped <= keys[i].tf)
        {
            key = i;
            break;
        }
    }
    state->t = clamped;
    state->currKey = uint16(key);
}

template <class Key>
uint32 FindKeyImpl(const SplineHeader& spline, const Key* keys, float time)
{
    KIV_ASSERT_MSG(spline.numKeys > 0, "numKeys > 0");
    if (spline.numKeys == 0)
        return 0;
    const float t = ClampTime(time, spline.count);
    uint32 lo = 0;
    uint32 hi = spline.numKeys - 1u;
    while (lo < hi)
    {
        const uint32 mid = (lo + hi) / 2u;
        if (keys[mid].tf < t)
            lo = mid + 1u;
        else
            hi = mid;
    }
    KIV_ASSERT_MSG(keys[lo].t0 <= t && t <= keys[lo].tf, "keys[lo].t0 <= time && time <= keys[lo].tf");
    return lo;
}

template <class Key>
bool AdvanceImpl(const SplineHeader& spline, const Key* keys, SplineState* state, float dt)
{
    KIV_ASSERT_MSG(spline.numKeys > 0, "spline->numKeys > 0");
    KIV_ASSERT_MSG(state->t >= 0.0f, "state->t >= 0");
    KIV_ASSERT_MSG(state->currKey < spline.numKeys, "state->currKey < spline->numKeys");
    // A count that is not positive (0, or damaged data) has nothing to walk.
    if (spline.numKeys <= 1 || !(spline.count > 0.0f))
    {
        state->t = 0.0f;
        state->currKey = 0;
        return false;
    }
    KIV_ASSERT_MSG(std::isfinite(dt), "std::isfinite(dt)");
    if (!std::isfinite(dt))
        return false; // a NaN or infinite step would leave no sane cursor

    const uint32 last = spline.numKeys - 1u;
    const float count = spline.count;
    const float t = state->t > 0.0f ? state->t : 0.0f;
    uint32 k = state->currKey < last ? state->currKey : last;
    float tNew = t + dt;
    const bool looping = spline.IsLooping();
    bool ended = false;

    // Stepping whole loops one count at a time stalls once count is below the
    // float spacing at tNew; a step of two loops or more is folded first (fmod
    // is exact) and the key is then searched from the end it walks away from.
    if (looping && (tNew >= 2.0f * count || tNew <= -count))
    {
        tNew = std::fmod(tNew, count);
        if (tNew < 0.0f)
            tNew += count;
        tNew += 0.0f; // no -0
        ended = true;
        k = dt > 0.0f ? 0u : last;
    }

    if (dt > 0.0f)
    {
        while (tNew >= keys[k].tf)
        {
            if (k == last)
            {
                ended = true;
                if (!looping)
                {
                    tNew = count;
                    break;
                }
                k = 0;
                tNew -= count;
                continue;
            }
            ++k;
        }
    }
    else if (dt < 0.0f)
    {
        while (keys[k].t0 > tNew)
        {
            if (k > 0)
            {
                --k;
                continue;
            }
            ended = true;
            if (!looping)
            {
                tNew = 0.0f;
                break;
            }
            k = last;
            tNew += count;
        }
    }

    KIV_ASSERT_MSG(0.0f <= tNew && tNew <= count, "0 <= t && t <= spline->count");
    KIV_ASSERT_MSG(k < spline.numKeys, "ik < spline->numKeys");
    state->t = tNew;
    state->currKey = uint16(k);
    return ended;
}
} // namespace

// ---------------------------------------------------------------------------
// Vector spline evaluation.

Vector3 VectorSpline::EvaluatePosition(uint32 keyIndex, float time) const
{
    const VectorSplineKey* keys = GetKeys();
    CheckEvaluation(*this, keys, keyIndex, time);
    const VectorSplineKey& k0 = keys[keyIndex];
    const float u = SegmentParameter(k0, time);
    if (u == 0.0f || keyIndex + 1u >= numKeys)
        return k0.point;
    const VectorSplineKey& k1 = keys[keyIndex + 1u];
    if (u == 1.0f)
        return k1.point;

    const float u2 = u * u;
    const float u3 = u2 * u;
    const float v = 1.0f - u;
    if (IsBezier())
        return (v * v * v) * k0.point + (3.0f * u * v * v) * k0.tangentB + (3.0f * u2 * v) * k1.tangentA +
               u3 * k1.point;
    return (2.0f * u3 - 3.0f * u2 + 1.0f) * k0.point + (3.0f * u2 - 2.0f * u3) * k1.point +
           (u3 - 2.0f * u2 + u) * k0.tangentA + (u3 - u2) * k1.tangentB;
}

Vector3 VectorSpline::EvaluateVelocity(uint32 keyIndex, float time) const
{
    const VectorSplineKey* keys = GetKeys();
    CheckEvaluation(*this, keys, keyIndex, time);
    const VectorSplineKey& k0 = keys[keyIndex];
    if (k0.duration == 0.0f || keyIndex + 1u >= numKeys)
        return Vector3();
    const VectorSplineKey& k1 = keys[keyIndex + 1u];
    const float u = SegmentParameter(k0, time);
    const float u2 = u * u;
    const float v = 1.0f - u;

    Vector3 d;
    if (IsBezier())
        d = (-3.0f * v * v) * k0.point + (3.0f * v * v - 6.0f * u * v) * k0.tangentB +
            (6.0f * u * v - 3.0f * u2) * k1.tangentA + (3.0f * u2) * k1.point;
    else
        d = (6.0f * u2 - 6.0f * u) * k0.point + (6.0f * u - 6.0f * u2) * k1.point +
            (3.0f * u2 - 4.0f * u + 1.0f) * k0.tangentA + (3.0f * u2 - 2.0f * u) * k1.tangentB;
    return d * k0.invDuration;
}

Vector3 VectorSpline::EvaluateAcceleration(uint32 keyIndex, float time) const
{
    const VectorSplineKey* keys = GetKeys();
    CheckEvaluation(*this, keys, keyIndex, time);
    const VectorSplineKey& k0 = keys[keyIndex];
    if (k0.duration == 0.0f || keyIndex + 1u >= numKeys)
        return Vector3();
    const VectorSplineKey& k1 = keys[keyIndex + 1u];
    const float u = SegmentParameter(k0, time);

    Vector3 d;
    if (IsBezier())
        d = (6.0f * (1.0f - u)) * k0.point + (18.0f * u - 12.0f) * k0.tangentB + (6.0f - 18.0f * u) * k1.tangentA +
            (6.0f * u) * k1.point;
    else
        d = (12.0f * u - 6.0f) * k0.point - (12.0f * u - 6.0f) * k1.point + (6.0f * u - 4.0f) * k0.tangentA +
            (6.0f * u - 2.0f) * k1.tangentB;
    return d * (k0.invDuration * k0.invDuration);
}

// ---------------------------------------------------------------------------
// Cursors.

void VectorSpline::SetTime(SplineState* state, float t) const
{
    SetTimeImpl(*this, GetKeys(), state, t);
}

uint32 VectorSpline::FindKey(float time) const
{
    return FindKeyImpl(*this, GetKeys(), time);
}

bool VectorSpline::Advance(SplineState* state, float dt) const
{
    return AdvanceImpl(*this, GetKeys(), state, dt);
}

void RotationSpline::SetTime(SplineState* state, float t) const
{
    SetTimeImpl(*this, GetKeys(), state, t);
}

uint32 RotationSpline::FindKey(float time) const
{
    return FindKeyImpl(*this, GetKeys(), time);
}

bool RotationSpline::Advance(SplineState* state, float dt) const
{
    return AdvanceImpl(*this, GetKeys(), state, dt);
}

Quat RotationSpline::EvaluateRotation(uint32 keyIndex, float time) const
{
    const RotationSplineKey* keys = GetKeys();
    CheckEvaluation(*this, keys, keyIndex, time);
    const RotationSplineKey& k0 = keys[keyIndex];
    const float u = SegmentParameter(k0, time);
    if (u == 0.0f || keyIndex + 1u >= numKeys)
        return k0.rotation;
    const RotationSplineKey& k1 = keys[keyIndex + 1u];
    if (u == 1.0f)
        return k1.rotation;
    Quat out;
    QuatSlerp(out, k0.rotation, k1.rotation, u);
    return out;
}

// ---------------------------------------------------------------------------
// Closest-point searches.

Vector3 VectorSpline::FindTargetGlobal(SplineState* state, const Vector3& target) const
{
    DebugTimeScope timer(s_findTargetGlobalTimer, 1);
    KIV_ASSERT_MSG(numKeys > 0, "numKeys > 0");
    const VectorSplineKey* keys = GetKeys();
    if (numKeys <= 1)
    {
        state->t = 0.0f;
        state->currKey = 0;
        return numKeys == 1 ? keys[0].point : Vector3();
    }

    uint32 nearest = 0;
    float nearestSq = DistanceSq3(keys[0].point, target);
    for (uint32 i = 1; i < numKeys; ++i)
    {
        const float sq = DistanceSq3(keys[i].point, target);
        if (sq < nearestSq)
        {
            nearestSq = sq;
            nearest = i;
        }
    }

    // The two segments that meet at the nearest key; the last key has none of
    // its own, so only the one before it is searched there.
    const uint32 first = nearest > 0 ? nearest - 1u : 0u;
    uint32 end = nearest > 0 ? nearest + 1u : 1u;
    if (end > numKeys - 1u)
        end = numKeys - 1u;

    float bestT = keys[first].t0;
    uint32 bestKey = first;
    float bestSq = -1.0f;
    for (uint32 k = first; k < end; ++k)
    {
        const VectorSplineKey& key = keys[k];
        // Counting the samples keeps the walk finite where t0 + 1 == t0.
        for (uint32 step = 0;; ++step)
        {
            const float t = key.t0 + float(step);
            if (!(t <= key.tf))
                break;
            const float sq = DistanceSq3(EvaluatePosition(k, t), target);
            if (bestSq < 0.0f || sq < bestSq)
            {
                bestSq = sq;
                bestT = t;
                bestKey = k;
            }
        }
    }
    state->t = bestT;
    state->currKey = uint16(bestKey);
    return EvaluatePosition(bestKey, bestT);
}

Vector3 VectorSpline::FindTargetLocal(SplineState* state, const Vector3& target) const
{
    DebugTimeScope timer(s_findTargetLocalTimer, 1);
    KIV_ASSERT_MSG(numKeys > 0, "numKeys > 0");
    if (numKeys <= 1)
    {
        state->t = 0.0f;
        state->currKey = 0;
        return numKeys == 1 ? GetKeys()[0].point : Vector3();
    }

    float t = state->t;
    uint32 k = state->currKey < numKeys ? state->currKey : numKeys - 1u;
    Vector3 p = EvaluatePosition(k, t);
    Vector3 vel = EvaluateVelocity(k, t);
    Vector3 acc = EvaluateAcceleration(k, t);
    Vector3 d = p - target;
    float dist = 0.0f;
    uint32 iterations = 0;
    for (;;)
    {
        const float f = Dot3Scalar(vel, d);
        const float denom = vel.LengthSq3() + Dot3Scalar(acc, d);
        KIV_ASSERT_MSG(denom != 0.0f, "denom != 0.0f");
        // Newton's step on f(t) = V.d when the curvature term keeps it a
        // minimum; otherwise a plain gradient step.
        float step = denom > 0.0f ? -f / denom : -f;
        step = ClampChecked(step, -10.0f, 10.0f);
        t += step;
        bool clamped = false;
        if (t < 0.0f || t > count)
        {
            t = ClampChecked(t, 0.0f, count);
            clamped = true;
        }
        k = FindKey(t);
        p = EvaluatePosition(k, t);
        vel = EvaluateVelocity(k, t);
        acc = EvaluateAcceleration(k, t);
        d = p - target;
        dist = d.Length3();
        ++iterations;
        if (clamped || dist < 1.0f || std::fabs(Dot3Scalar(vel, d)) < 0.001f * dist * vel.Length3())
            break;
        if (iterations >= 16)
            break;
    }
    if (iterations > 15 || dist > 1000.0f)
        return FindTargetGlobal(state, target);
    state->t = t;
    state->currKey = uint16(k);
    return p;
}
} // namespace kiv
