#include "TimeDilation.h"

#include "GameLoopHooks.h"
#include "GameTracker.h"

#include "kivSys/Assert.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/Option.h"

#include <cstdio>
#include <cstring>

namespace
{
kiv::Option<bool>& LogTimeDilationOption()
{
    static kiv::Option<bool> s_option("Timers/Log Time Dilation", false);
    return s_option;
}

kiv::Option<bool>& DrawTimeDilationOption()
{
    static kiv::Option<bool> s_option("Timers/Draw Time Dilation", false);
    return s_option;
}

struct TimeDilationOptions
{
    TimeDilationOptions()
    {
        LogTimeDilationOption();
        DrawTimeDilationOption();
    }
} s_timeDilationOptions;

const float kDefaultRampMs = 33.0f;

void CopyCause(char* out, const char* cause)
{
    std::strncpy(out, cause ? cause : "", TimeDilationRequest::kCauseSize - 1);
    out[TimeDilationRequest::kCauseSize - 1] = 0;
}

const char* ShownCause(const TimeDilationRequest& r)
{
    return r.m_cause[0] ? r.m_cause : "<Unknown Source>";
}

TimeDilationRequest EmptyTimeDilationRequest()
{
    TimeDilationRequest r;
    r.m_priority = TimeDilation::kNoRequest;
    r.m_pending = 0;
    return r;
}
} // namespace

TimeDilationRequest::TimeDilationRequest()
    : m_priority(0), m_withoutPlayerMultiplier(1.0f), m_withPlayerMultiplier(1.0f), m_keepActive(0), m_pending(1),
      m_requestTime(0.0f), m_rampTime(kDefaultRampMs), m_fActivateTime(-1.0f)
{
    m_cause[0] = 0;
}

void TimeDilation::AddRequest(kiv::int32 priority, float withoutPlayer, float withPlayer, bool keepActive,
                              const char* cause)
{
    TimeDilationRequest request;
    request.m_priority = priority;
    request.m_withoutPlayerMultiplier = withoutPlayer;
    request.m_withPlayerMultiplier = withPlayer;
    request.m_keepActive = keepActive ? 1 : 0;
    std::snprintf(request.m_cause, sizeof(request.m_cause), "%s", cause ? cause : "");
    AddRequest(request);
}

bool TimeDilationRequest::IsActive() const
{
    return m_keepActive || m_withoutPlayerMultiplier != 1.0f || m_withPlayerMultiplier != 1.0f;
}

TimeDilation* TimeDilation::GetInstance()
{
    static TimeDilation s_timeDilation;
    return &s_timeDilation;
}

TimeDilation::TimeDilation()
    : m_nCurrentRequestIndex(kNoRequest), m_withoutPlayer(1.0f), m_withPlayer(1.0f), m_skipUpdate(false),
      m_instanceTimeActive(false), m_savedTimeMult(1.0f), m_now(0.0f)
{
    Reset();
}

void TimeDilation::Reset()
{
    for (TimeDilationRequest& r : m_requests)
        r = EmptyTimeDilationRequest();
    m_nCurrentRequestIndex = kNoRequest;
    m_withoutPlayer = m_withPlayer = 1.0f;
    const Ramp finished = {1.0f, -1.0f, 1.0f, 0.0f};
    m_withPlayerRamp = finished;
    m_withoutPlayerRamp = finished;
}

void TimeDilation::AddRequest(const TimeDilationRequest& request)
{
    KIV_ASSERT_MSG(request.m_priority >= 0 && request.m_priority < vuv::TimeDilationType_Num_Types,
                   "rRequest.m_priority >= 0 && rRequest.m_priority < vuv::TimeDilationType_Num_Types");
    if (request.m_priority < 0 || request.m_priority >= vuv::TimeDilationType_Num_Types)
        return;
    TimeDilationRequest& slot = m_requests[request.m_priority];
    const float keptActivate = slot.m_fActivateTime;
    slot = request;
    slot.m_cause[TimeDilationRequest::kCauseSize - 1] = 0;
    slot.m_requestTime = float(gameTrackerX.gameTime);
    // Refreshing the current request does not restart its 30-second limit.
    if (request.m_priority == m_nCurrentRequestIndex)
        slot.m_fActivateTime = keptActivate;
}

void TimeDilation::CancelRequest(kiv::int32 priority, const char* cause)
{
    KIV_ASSERT_MSG(priority >= 0 && priority < vuv::TimeDilationType_Num_Types,
                   "typeToCancel >= 0 && typeToCancel < vuv::TimeDilationType_Num_Types");
    if (priority < 0 || priority >= vuv::TimeDilationType_Num_Types)
        return;
    TimeDilationRequest& slot = m_requests[priority];
    slot.m_priority = kNoRequest;
    slot.m_withoutPlayerMultiplier = 1.0f;
    slot.m_withPlayerMultiplier = 1.0f;
    slot.m_keepActive = 0;
    slot.m_pending = 1;
    slot.m_fActivateTime = float(gameTrackerX.gameTime);
    CopyCause(slot.m_cause, cause);
}

void TimeDilation::StartRamp(const TimeDilationRequest& request, float now)
{
    float start = request.m_requestTime;
    if (start > now)
    {
        // Reported, then started now: a ramp from the future would ease
        // backwards (negative progress) until its start time arrives.
        KIV_ASSERT_MSG(false, "TIME DILATION: Ramp start time is in the future!");
        start = now;
    }
    float duration = request.m_rampTime;
    KIV_ASSERT_MSG(duration >= 0.0f, "TIME DILATION: ramp time is negative!");
    KIV_ASSERTF(duration <= kMaxRampSeconds * 1000.0f, "TIME DILATION: Ramp time is over %d seconds",
                int(kMaxRampSeconds));
    if (duration < 0.0f)
        duration = 0.0f;
    m_withPlayerRamp = {request.m_withPlayerMultiplier, duration, m_withPlayer, start};
    m_withoutPlayerRamp = {request.m_withoutPlayerMultiplier, duration, m_withoutPlayer, start};
}

float TimeDilation::EvaluateRamp(Ramp& ramp, float t, float current)
{
    if (ramp.m_duration < 0.0f)
        return current;
    float p = ramp.m_duration == 0.0f ? 1.0f : (t - ramp.m_startTime) / ramp.m_duration;
    if (p < 0.0f)
        p = 0.0f;
    if (p >= 1.0f)
    {
        ramp.m_duration = -1.0f;
        return ramp.m_target;
    }
    const float e = p < 0.5f ? 2.0f * p * p : 1.0f - 2.0f * (1.0f - p) * (1.0f - p);
    return ramp.m_start + e * (ramp.m_target - ramp.m_start);
}

void TimeDilation::Update(kiv::uint32 gameTimeMs)
{
    const float t = float(gameTimeMs);
    m_now = t;
    if (LogTimeDilationOption().Get())
    {
        kiv::DebugPrintf("[Time Dilation] Time Dilation (Current): with player %f, without player %f",
                         double(m_withPlayer), double(m_withoutPlayer));
        for (kiv::int32 i = 0; i < vuv::TimeDilationType_Num_Types; ++i)
            if (m_requests[i].IsActive())
                kiv::DebugPrintf("[Time Dilation] Time Dilation: Priority %d: with player: %.2f, without player "
                                 "%.2f. Cause: %s\n",
                                 int(i), double(m_requests[i].m_withPlayerMultiplier),
                                 double(m_requests[i].m_withoutPlayerMultiplier), ShownCause(m_requests[i]));
    }
    if (m_skipUpdate)
        return;

    kiv::int32 found = kNoRequest;
    for (kiv::int32 i = 0; i < vuv::TimeDilationType_Num_Types; ++i)
    {
        if (m_requests[i].IsActive())
        {
            found = i;
            break;
        }
    }
    TimeDilationRequest neutral = EmptyTimeDilationRequest();
    neutral.m_priority = vuv::TimeDilationType_Num_Types - 1;
    neutral.m_pending = 1;
    neutral.m_requestTime = t;
    CopyCause(neutral.m_cause, "<No Active Requests>");
    if (found != kNoRequest)
    {
        TimeDilationRequest& r = m_requests[found];
        if (r.m_pending)
        {
            if (m_nCurrentRequestIndex != found)
                r.m_fActivateTime = t;
            m_nCurrentRequestIndex = found;
            r.m_pending = 0;
            StartRamp(r, t);
        }
    }
    else if (m_nCurrentRequestIndex != kNoRequest)
    {
        m_nCurrentRequestIndex = kNoRequest;
        StartRamp(neutral, t);
    }

    m_withPlayer = EvaluateRamp(m_withPlayerRamp, t, m_withPlayer);
    m_withoutPlayer = EvaluateRamp(m_withoutPlayerRamp, t, m_withoutPlayer);

    if (m_nCurrentRequestIndex != kNoRequest && gameTrackerX.gameType != 3)
    {
        const TimeDilationRequest& cur = m_requests[m_nCurrentRequestIndex];
        KIV_ASSERT_MSG(m_nCurrentRequestIndex >= 0 && m_nCurrentRequestIndex < vuv::TimeDilationType_Num_Types,
                       "m_nCurrentRequestIndex >= 0 && m_nCurrentRequestIndex < vuv::TimeDilationType_Num_Types");
        KIV_ASSERT_MSG(cur.IsActive() || cur.m_priority == kNoRequest, "rCurrentRequest.IsActive()");
        KIV_ASSERT_MSG(cur.m_fActivateTime >= 0.0f, "rCurrentRequest.m_fActivateTime >= 0.0f");
        const GameLoopHooks& hooks = GetGameLoopHooks();
        const bool viewTool = hooks.m_cinematicViewToolExists && hooks.m_cinematicViewToolExists();
        if (t - cur.m_fActivateTime >= float(kLeftOnLimitMs) && !viewTool)
        {
            KIV_ASSERTF(false, "Time Dilation was left on by %s", ShownCause(cur));
            m_nCurrentRequestIndex = kNoRequest;
            StartRamp(neutral, t);
        }
    }
}

void TimeDilation::AddExempt(kiv::uint32 index, kiv::uint32 uniqueId)
{
    if (!IsExempt(index, uniqueId))
        m_exempt.push_back({index, uniqueId});
}

void TimeDilation::RemoveExempt(kiv::uint32 index, kiv::uint32 uniqueId)
{
    for (kiv::uint32 i = 0; i < m_exempt.size(); ++i)
    {
        if (m_exempt[i].m_index == index && m_exempt[i].m_uniqueId == uniqueId)
        {
            m_exempt[i] = m_exempt.back();
            m_exempt.pop_back();
            return;
        }
    }
}

bool TimeDilation::IsExempt(kiv::uint32 index, kiv::uint32 uniqueId) const
{
    for (const ExemptInstance& e : m_exempt)
        if (e.m_index == index && e.m_uniqueId == uniqueId)
            return true;
    return false;
}

void TimeDilation::BeginInstanceTime(const char* instanceName)
{
    KIV_UNUSED(instanceName);
    m_instanceTimeActive = false;
    if (m_skipUpdate || gameTrackerX.activeCinematic || m_withoutPlayer == 0.0f)
        return;
    m_savedTimeMult = gameTrackerX.timeMult;
    m_instanceTimeActive = true;
    const float mult = gameTrackerX.timeMult / m_withoutPlayer;
    if (mult > 5.0f)
        KIV_ASSERTF(false, "ERROR: %s TimeMult is being set to something too high! timeMult = %f, bulletTime = %f",
                         instanceName ? instanceName : "", double(mult), double(m_withoutPlayer));
    gameTrackerX.SetTimeMult(mult);
}

void TimeDilation::EndInstanceTime()
{
    if (!m_instanceTimeActive)
        return;
    gameTrackerX.SetTimeMult(m_savedTimeMult);
    m_instanceTimeActive = false;
}

void TimeDilation::Draw() const
{
    const GameLoopHooks& hooks = GetGameLoopHooks();
    if (!DrawTimeDilationOption().Get() || !hooks.m_drawDebugText)
        return;
    char line[600];
    float y = 50.0f;
    std::snprintf(line, sizeof(line), "Current Dilation: with player: %.2f, without palyer %.2f", double(m_withPlayer),
                  double(m_withoutPlayer));
    hooks.m_drawDebugText(25.0f, y, line);
    for (kiv::int32 i = 0; i < vuv::TimeDilationType_Num_Types; ++i)
    {
        const TimeDilationRequest& r = m_requests[i];
        if (!r.IsActive())
            continue;
        y += 16.25f;
        std::snprintf(line, sizeof(line), "  Priority: %d, with player: %.2f without player %.2f", int(i),
                      double(r.m_withPlayerMultiplier), double(r.m_withoutPlayerMultiplier));
        hooks.m_drawDebugText(25.0f, y, line);
        y += 16.25f;
        std::snprintf(line, sizeof(line), "    Cause: %s", ShownCause(r));
        hooks.m_drawDebugText(25.0f, y, line);
    }
}
