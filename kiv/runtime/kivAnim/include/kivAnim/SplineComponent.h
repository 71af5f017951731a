#pragma once
// kiv::SplineComponent: an instance that travels along a path (a spline of
// its unit, or its intro's). Until the streaming side's spline tables and the
// animation components own it, this is the least the instance code keeps:
// the flags that say whether it is active, the mode, direction, start point
// and speed, the path, and the time along it that Advance moves.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
// One track of a path: keys spread evenly over [0, m_endTime] (positions, or
// Euler angles for the rotation track), the track's time and play setting.
struct SplineTrack
{
    const Vector3* m_keys = nullptr;
    uint32 m_numKeys = 0;
    float m_endTime = 0.0f;
    float m_time = 0.0f;
    uint8 m_playSetting = 0;

    bool IsPresent() const { return m_keys && m_numKeys > 0; }
    // The value at `time` (linear between keys, clamped to the ends).
    Vector3 Evaluate(float time) const;
    // The direction of travel at `time` (not normalised).
    Vector3 Tangent(float time) const;
    // The time of the point of the track nearest `point`.
    float NearestTime(const Vector3& point) const;
};

class SplineComponent
{
public:
    enum Flag : uint32
    {
        kNamesPath = 1u << 0,  // the intro names a spline or the object asks for one
        kSecondFlag = 1u << 1, // from the path data's 0x100
        kAutoStart = 1u << 2,  // advanced each frame unless the object says otherwise
        kUsePlacement = 1u << 3, // the root follows the intro's placement matrix
    };

    SplineComponent() {}

    // Active: not waiting on a path (bit 0 clear) and auto-started (bit 2).
    bool IsActive() const { return !(m_flags & kNamesPath) && (m_flags & kAutoStart); }
    // Moves the time along the path by `seconds` at the component's speed, in
    // its direction; the time stays within [0, m_endTime] when an end is known.
    void Advance(float seconds);
    // The object does not advance it itself (something else moves it).
    bool QueryNoAutoSpline() const { return !(m_flags & kAutoStart); }

    // Tracks: position, rotation and a third one.
    enum Track
    {
        kPositionTrack = 0,
        kRotationTrack = 1,
        kThirdTrack = 2,
        kNumTracks = 3,
    };
    // Every track back to time 0.
    void ResetTracks();
    // Moves every track's time by `delta`, within its end.
    void MoveTime(float delta);
    // The track that tells the spline's time: position, else rotation, else the third.
    const SplineTrack* GetLeadTrack() const;
    bool IsAtStart() const;
    bool IsAtEnd() const;
    // The orientation of the rotation track at its time (identity without one).
    Matrix GetOrientation() const;
    void SetPlaySetting(uint8 setting);

    uint32 m_flags = 0;
    uint32 m_mode = 0;    // 1..4
    int32 m_direction = 1; // 1 forward, -1 backward
    float m_speed = 0.0f;
    float m_startPoint = 0.0f;
    float m_time = 0.0f;
    float m_endTime = 0.0f;
    const void* m_path = nullptr;
    SplineTrack m_tracks[kNumTracks];
    void* m_owner = nullptr;
};
} // namespace kiv
