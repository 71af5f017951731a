#include "kivWorld/WorldUtilities.h"

#include "kivAnim/FastRandom.h"
#include "kivSys/DebugPrintf.h"

#include <cmath>
#include <cstring>

namespace kiv
{
bool VectorIsZero2(const Vector3& v)
{
    const float e = 6.103515625e-05f; // 2^-14
    return -e < v.x && v.x < e && -e < v.y && v.y < e;
}

float GetCameraProjectionScale(float fieldOfView)
{
    return float(192.0 / std::tan(double(fieldOfView)));
}

void MAXSTATS_SetName(char* field, const char* name)
{
    if (!field)
        return;
    std::memset(field, 0, kMaxStatsNameBytes);
    if (!name)
        return;
    const size_t n = strnlen(name, kMaxStatsNameBytes);
    std::memcpy(field, name, n);
}

float FastRandom::GetUnitFloat(uint64& state)
{
    state *= 0x27BB2EE687B0B0FDull;
    const uint32 high = uint32(state >> 32);
    const uint32 bits = (high & 0x7FFFFFu) | 0x3F800000u;
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

float FastRandom::GetScaledFloat(float scale, uint64& state)
{
    return GetUnitFloat(state) * scale;
}

float FastRandom::GetScaledFloatGlobal(float scale)
{
    uint64 state = GetState();
    const float f = GetScaledFloat(scale, state);
    SetState(state);
    return f;
}

void TimeMultHolder::SetTimeMult(float value)
{
    if (!m_tracker)
        return;
    m_tracker->setTimeMult = value;
    m_tracker->timeMultFixed = value * 4096.0f;
}

void TimeMultHolder::SaveTimeMult()
{
    m_savedTimeMult = GetTimeMult();
}

float TimeMultHolder::GetTimeMult() const
{
    return m_tracker ? m_tracker->setTimeMult : 1.0f;
}

void TimeMultHolder::ResetTimeMult()
{
    DebugPrintf("[Resetting Time Mult]");
    if (m_tracker)
    {
        m_tracker->setTimeMult = 1.0f;
        m_tracker->timeMultFixed = 4096.0f;
        m_tracker->intMult = 0x1000;
        m_tracker->secondMult = 1.0f;
        m_tracker->actualTimeMult = 1.0f;
    }
    m_savedTimeMult = 1.0f;
}

TimeMultHolder* GetTimeMultHolder()
{
    static TimeMultHolder s_holder;
    return &s_holder;
}
} // namespace kiv
