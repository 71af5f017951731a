#pragma once
// Time dilation: slows or speeds up the world, and separately the player.
// Requesters place a request in the slot of their priority (0 most urgent,
// 8 least; the pause and single step use 1); the manager applies the most
// urgent active one, easing its two multipliers toward the request's values
// over the request's ramp time. The frame timing updates it once per frame
// and multiplies the frame's multipliers by the results.
//
// A request left current for 30 s of game time is reported and dropped
// (except in game type 3). Main thread only.

#include "kivSys/Array.h"

namespace vuv
{
enum TimeDilationType
{
    TimeDilationType_Num_Types = 9,
};
}

struct TimeDilationRequest
{
    enum
    {
        kCauseSize = 512,
    };
    TimeDilationRequest();
    // Active when kept active or when either multiplier differs from 1.0.
    bool IsActive() const;

    kiv::int32 m_priority; // 0..8; 9 marks a cleared slot
    float m_withoutPlayerMultiplier;
    float m_withPlayerMultiplier;
    kiv::uint8 m_keepActive;
    kiv::uint8 m_pending;
    float m_requestTime;      // game ms when placed
    float m_rampTime;         // ms
    float m_fActivateTime;    // game ms when it became current; -1 until then
    char m_cause[kCauseSize]; // "<Unknown Source>" when shown empty
};

class TimeDilation
{
public:
    enum
    {
        kNoRequest = vuv::TimeDilationType_Num_Types,
        kMaxRampSeconds = 5,
        kLeftOnLimitMs = 30000,
    };
    struct Ramp
    {
        float m_target;
        float m_duration; // ms; negative when finished
        float m_start;
        float m_startTime;
    };

    static TimeDilation* GetInstance();

    void AddRequest(const TimeDilationRequest& request);
    // A request of `priority` with both multipliers, the keep-active flag and
    // the cause text (the default ramp).
    void AddRequest(kiv::int32 priority, float withoutPlayer, float withPlayer, bool keepActive, const char* cause);
    void CancelRequest(kiv::int32 priority, const char* cause);
    // Once per frame, with the game time in milliseconds.
    void Update(kiv::uint32 gameTimeMs);
    // Every slot empty, multipliers 1.0, ramps finished.
    void Reset();

    float GetWithPlayerMultiplier() const { return m_withPlayer; }
    float GetWithoutPlayerMultiplier() const { return m_withoutPlayer; }
    float GetCombinedMultiplier() const { return m_withPlayer * m_withoutPlayer; }
    kiv::int32 GetCurrentRequestIndex() const { return m_nCurrentRequestIndex; }
    const TimeDilationRequest& GetRequest(kiv::int32 priority) const { return m_requests[priority]; }

    // Instances exempt from time dilation, by (index, unique id).
    void AddExempt(kiv::uint32 index, kiv::uint32 uniqueId);
    void RemoveExempt(kiv::uint32 index, kiv::uint32 uniqueId);
    bool IsExempt(kiv::uint32 index, kiv::uint32 uniqueId) const;

    // Around one instance's processing at the player's rate: timeMult divided
    // by the world multiplier, and back.
    void BeginInstanceTime(const char* instanceName);
    void EndInstanceTime();

    // The on-screen list of requests (option "Timers/Draw Time Dilation").
    void Draw() const;

    void SetSkipUpdate(bool skip) { m_skipUpdate = skip; }
    bool GetSkipUpdate() const { return m_skipUpdate; }

    TimeDilation();

private:
    void StartRamp(const TimeDilationRequest& request, float now);
    static float EvaluateRamp(Ramp& ramp, float t, float current);

    TimeDilationRequest m_requests[vuv::TimeDilationType_Num_Types];
    kiv::int32 m_nCurrentRequestIndex;
    float m_withoutPlayer;
    float m_withPlayer;
    Ramp m_withPlayerRamp;
    Ramp m_withoutPlayerRamp;
    struct ExemptInstance
    {
        kiv::uint32 m_index;
        kiv::uint32 m_uniqueId;
    };
    kiv::Array<ExemptInstance> m_exempt;
    bool m_skipUpdate;
    bool m_instanceTimeActive;
    float m_savedTimeMult;
    float m_now;
};
