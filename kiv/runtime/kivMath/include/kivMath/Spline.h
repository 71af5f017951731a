#pragma once
// Keyed splines: authored paths read in place from resource data. A vector
// spline holds position keys joined by cubic Hermite or Bezier segments, a
// rotation spline quaternion keys joined by slerp; kiv::MultiSpline drives a
// positional, an optional rotational and an optional secondary spline with one
// time. Callers keep a small cursor (kiv::SplineState) per spline.
//
// Spline time is in the key table's authoring unit (frames). This module never
// builds or sorts keys: the tables arrive ready-made and little-endian, each
// segment k covering [keys[k].t0, keys[k].tf] with keys[k].tf == keys[k+1].t0,
// and count == the last key's tf.
//
// Threads: a spline is read-only data; a cursor belongs to one thread.

#include "kivMath/Quat.h"
#include "kivMath/Vector3.h"
#include "kivSys/Assert.h"
#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
// Cursor of one spline: the time (>= 0) and the key whose segment holds it.
struct SplineState
{
    float t;
    uint16 currKey;
};

enum SplineFlags : uint8
{
    kSplineFlagLoopMask = 0x06, // either bit: the spline loops
    kSplineFlagBezier = 0x08,   // segments are cubic Bezier; clear: cubic Hermite
};

// One key of a vector spline (64 bytes, 16-byte aligned).
struct alignas(16) VectorSplineKey
{
    Vector3 point;
    // Hermite: outgoing tangent of this key's segment (units per segment).
    // Bezier: incoming control point of the previous segment.
    Vector3 tangentA;
    // Hermite: incoming tangent of the previous segment.
    // Bezier: outgoing control point of this key's segment.
    Vector3 tangentB;
    float t0;          // start time of the segment from this key to the next
    float tf;          // end time of that segment
    float duration;    // tf - t0; 0 makes the segment's derivatives 0
    float invDuration; // 1 / (tf - t0)
};
static_assert(sizeof(VectorSplineKey) == 64, "vector keys are 64 bytes in resource data");
static_assert(offsetof(VectorSplineKey, t0) == 48 && offsetof(VectorSplineKey, invDuration) == 60,
              "vector key timing fields");

// One key of a rotation spline (32 bytes, 16-byte aligned).
struct alignas(16) RotationSplineKey
{
    Quat rotation;
    float t0;
    float tf;
    float duration;
    float invDuration;
};
static_assert(sizeof(RotationSplineKey) == 32 && offsetof(RotationSplineKey, t0) == 16,
              "rotation keys are 32 bytes in resource data");

// The 16-byte header shared by both spline kinds; the keys follow it.
struct alignas(16) SplineHeader
{
    uint16 numKeys; // >= 1
    uint8 unused0;  // not read here
    uint8 flags;    // SplineFlags
    float count;    // end time of the spline (the last key's tf)
    uint8 unused1[8];

    bool IsLooping() const { return (flags & kSplineFlagLoopMask) != 0; }
};
static_assert(sizeof(SplineHeader) == 16 && offsetof(SplineHeader, flags) == 3 &&
                  offsetof(SplineHeader, count) == 4,
              "spline header layout of resource data");

// Vector spline: header followed by numKeys VectorSplineKey records. Only ever
// used in place (through a pointer into resource data).
class VectorSpline : public SplineHeader
{
public:
    const VectorSplineKey* GetKeys() const { return reinterpret_cast<const VectorSplineKey*>(this + 1); }
    bool IsBezier() const { return (flags & kSplineFlagBezier) != 0; }

    // Position at `time` in key `keyIndex`'s segment. Asserts "numKeys > 0",
    // "keyIndex < numKeys" and "keys[keyIndex].t0 <= time && time <= keys[keyIndex].tf";
    // past a failed range check the given key is still used. The last key, or
    // u = 0, gives the key's point exactly; u = 1 the next key's point.
    Vector3 EvaluatePosition(uint32 keyIndex, float time) const;
    // First derivative with respect to time; the zero vector on the last key or
    // a segment of duration 0. Same assertions.
    Vector3 EvaluateVelocity(uint32 keyIndex, float time) const;
    // Second derivative with respect to time; same zero cases and assertions.
    Vector3 EvaluateAcceleration(uint32 keyIndex, float time) const;

    // Clamps t to [0, count], stores it and sets the key holding it.
    void SetTime(SplineState* state, float t) const;
    // Key whose segment holds `time` (clamped to [0, count]); a time on a shared
    // boundary belongs to the earlier key.
    uint32 FindKey(float time) const;
    // Moves the cursor by dt (either sign), clamping or wrapping at the ends.
    // True when the cursor reached or wrapped past an end; a non-looping spline
    // that sits at its end keeps reporting true on every forward advance.
    bool Advance(SplineState* state, float dt) const;

    // Spline point nearest `target` by sampling the two segments around the
    // nearest key in steps of 1.0; sets the cursor there and returns the point.
    Vector3 FindTargetGlobal(SplineState* state, const Vector3& target) const;
    // Newton refinement from the cursor (at most 16 steps of at most +-10);
    // falls back to FindTargetGlobal when it does not settle or ends more than
    // 1000 units away. Sets the cursor and returns the point.
    Vector3 FindTargetLocal(SplineState* state, const Vector3& target) const;
};
static_assert(sizeof(VectorSpline) == 16, "keys follow the 16-byte header");

// Rotation spline: header followed by numKeys RotationSplineKey records.
class RotationSpline : public SplineHeader
{
public:
    const RotationSplineKey* GetKeys() const { return reinterpret_cast<const RotationSplineKey*>(this + 1); }

    // Rotation at `time`: the key's quaternion at u = 0 or on the last key, the
    // next key's at u = 1, else QuatSlerp between them. Assertions as
    // VectorSpline::EvaluatePosition.
    Quat EvaluateRotation(uint32 keyIndex, float time) const;

    void SetTime(SplineState* state, float t) const;
    uint32 FindKey(float time) const;
    bool Advance(SplineState* state, float dt) const;
};
static_assert(sizeof(RotationSpline) == 16, "keys follow the 16-byte header");

// A positional spline with an optional rotational and secondary spline driven
// by one time (a record of the owning component; the splines are not owned).
struct MultiSpline
{
    const VectorSpline* m_positional;
    const RotationSpline* m_rotational; // may be null
    const VectorSpline* m_secondary;    // may be null
    SplineState m_positionalState;
    SplineState m_rotationalState;
    SplineState m_secondaryState;

    // Sets every present spline's cursor to t.
    void SetTime(float t)
    {
        if (m_positional)
            m_positional->SetTime(&m_positionalState, t);
        if (m_rotational)
            m_rotational->SetTime(&m_rotationalState, t);
        if (m_secondary)
            m_secondary->SetTime(&m_secondaryState, t);
    }

    // Positional cursor first; the rotational one only if that did not report
    // the end, the secondary only if neither did. True if any advance that ran
    // reported the end.
    bool Advance(float dt)
    {
        bool ended = m_positional ? m_positional->Advance(&m_positionalState, dt) : false;
        if (!ended && m_rotational)
            ended = m_rotational->Advance(&m_rotationalState, dt);
        if (!ended && m_secondary)
            ended = m_secondary->Advance(&m_secondaryState, dt);
        return ended;
    }

    // Searches the positional spline (asserts "positional"; zero vector when
    // missing), then moves the other cursors to the positional cursor's time.
    Vector3 FindTargetGlobal(const Vector3& target)
    {
        KIV_ASSERT_MSG(m_positional != nullptr, "positional");
        if (!m_positional)
            return Vector3();
        const Vector3 result = m_positional->FindTargetGlobal(&m_positionalState, target);
        FollowPositional();
        return result;
    }
    Vector3 FindTargetLocal(const Vector3& target)
    {
        KIV_ASSERT_MSG(m_positional != nullptr, "positional");
        if (!m_positional)
            return Vector3();
        const Vector3 result = m_positional->FindTargetLocal(&m_positionalState, target);
        FollowPositional();
        return result;
    }

    // At the positional cursor (asserts "positional"; zero vector when missing).
    Vector3 GetPosition() const
    {
        KIV_ASSERT_MSG(m_positional != nullptr, "positional");
        return m_positional ? m_positional->EvaluatePosition(m_positionalState.currKey, m_positionalState.t) : Vector3();
    }
    Vector3 GetVelocity() const
    {
        KIV_ASSERT_MSG(m_positional != nullptr, "positional");
        return m_positional ? m_positional->EvaluateVelocity(m_positionalState.currKey, m_positionalState.t) : Vector3();
    }
    // At the rotational cursor (asserts "rotational"; identity when missing).
    Quat GetRotation() const
    {
        KIV_ASSERT_MSG(m_rotational != nullptr, "rotational");
        return m_rotational ? m_rotational->EvaluateRotation(m_rotationalState.currKey, m_rotationalState.t) : Quat();
    }

    // At the secondary (scaling) cursor (asserts "scaling"; zero vector when missing).
    Vector3 GetScaling() const
    {
        KIV_ASSERT_MSG(m_secondary != nullptr, "scaling");
        return m_secondary ? m_secondary->EvaluatePosition(m_secondaryState.currKey, m_secondaryState.t) : Vector3();
    }

private:
    void FollowPositional()
    {
        if (m_rotational)
            m_rotational->SetTime(&m_rotationalState, m_positionalState.t);
        if (m_secondary)
            m_secondary->SetTime(&m_secondaryState, m_positionalState.t);
    }
};
} // namespace kiv
