// Health states (bands), regeneration, hit reactions and invulnerability.
#include "kivObjects/HealthComponent.h"

#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthData.h"
#include "kivObjects/Instance.h"

#include "kivSys/Assert.h"

#include <cmath>

namespace kiv
{
using namespace health;

namespace
{
// Per-difficulty float of a band: normal, easy, hard at `at`, `at + 4`, `at + 8`.
float ByDifficulty(const uint8* state, uint32 at)
{
    switch (HealthComponentManager::GetDifficulty())
    {
    case HealthComponentManager::kEasy:
        return Read<float>(state, at + 4);
    case HealthComponentManager::kHard:
        return Read<float>(state, at + 8);
    default:
        return Read<float>(state, at);
    }
}
} // namespace

uint32 HealthComponent::GetNumStates() const
{
    if (!m_data)
        return 0;
    return (m_flags & kInjured) ? Count(m_data, kInjuredStateCount, kInjuredStates)
                                : Count(m_data, kStateCount, kStates);
}

const uint8* HealthComponent::GetState(uint32 index) const
{
    if (!m_data)
        return nullptr;
    const uint32 n = GetNumStates();
    if (n == 0)
        return nullptr;
    if (index >= n)
        index = n - 1;
    return (m_flags & kInjured) ? RecordAt(m_data, kInjuredStateCount, kInjuredStates, kStateBytes, index)
                                : RecordAt(m_data, kStateCount, kStates, kStateBytes, index);
}

int32 HealthComponent::GetStateFloor(int32 band) const
{
    if (band < 0)
        return m_maxHitPoints;
    const uint8* s = GetState(uint32(band));
    return s ? int32(std::floor(float(m_maxHitPoints) * Read<float>(s, kStThreshold))) : 0;
}

int32 HealthComponent::GetCeiling() const
{
    if (!GetNumStates() || m_currentState == 0)
        return m_maxHitPoints;
    const int32 c = GetStateFloor(int32(m_currentState) - 1) - 1;
    return c > 0 ? c : 0;
}

float HealthComponent::LimitDamageByStates(float damage, DamagePreview* preview)
{
    KIV_ASSERT_MSG(damage >= 0.0f, "fDamage >= 0.0f");
    const uint32 now = HealthComponentManager::GetNow();
    const uint32 n = GetNumStates();
    float value = float(m_hitPoints) - damage;
    uint32 t = m_targetState;
    bool halted = false;
    const bool cooling = !(t == m_currentState && now >= m_stateCooldownEnd);
    if (!cooling)
    {
        int32 upper = GetStateFloor(int32(t) - 1);
        uint32 landed = n ? n - 1 : 0;
        bool landedSet = false;
        for (uint32 i = t; i < n; ++i)
        {
            const int32 floorI = GetStateFloor(int32(i));
            if (float(floorI) <= value && value < float(upper))
            {
                if (!landedSet)
                {
                    landed = i;
                    landedSet = true;
                }
            }
            if (i != t && value < float(upper) && Read<uint8>(GetState(i), kStHalt))
            {
                t = i;
                halted = true;
                break;
            }
            upper = floorI;
        }
        if (!halted)
        {
            if (!preview)
                m_targetState = landed;
            return damage;
        }
    }
    const float f = float(GetStateFloor(int32(t)));
    if (f <= float(m_hitPoints))
    {
        if (value < f)
            value = f;
        if (!preview)
            m_flags2 |= kClampedByState;
    }
    if (!preview)
        m_targetState = t;
    return float(m_hitPoints) - value;
}

float HealthComponent::LimitHealingByStates(float healing)
{
    KIV_ASSERT_MSG(healing >= 0.0f, "fHealing >= 0.0f");
    float value = float(m_hitPoints) + healing;
    const uint32 now = HealthComponentManager::GetNow();
    if (m_targetState == m_currentState && now >= m_stateCooldownEnd && m_targetState > 0)
    {
        while (m_targetState > 0 && float(GetStateFloor(int32(m_targetState) - 1)) <= value)
            --m_targetState;
    }
    if (m_targetState > 0)
    {
        const float cap = float(GetStateFloor(int32(m_targetState) - 1) - 1);
        if (value > cap)
            value = cap;
    }
    if (value < float(m_hitPoints))
        value = float(m_hitPoints);
    return value - float(m_hitPoints);
}

void HealthComponent::SetHealthState(uint32 band)
{
    const uint8* b = GetState(band);
    if (!b)
        return;
    if (Read<uint8>(b, kStNoDelayWhenHealed) && m_targetState < m_lastLossState)
        m_regenStart = 0;
    else
        StartRegenDelay(band);
    float cooldown = 0.0f;
    if (band < m_currentState)
        cooldown = Read<float>(b, kStHealCooldown);
    else if (band > m_currentState)
        cooldown = Read<float>(b, kStDamageCooldown);
    if (band != m_currentState)
        m_stateCooldownEnd = HealthComponentManager::GetNow() + uint32(int32(cooldown * 1000.0f) > 0 ? int32(cooldown * 1000.0f) : 0);
    m_currentState = band;
}

void HealthComponent::UpdateHealthStateFromHitPoints()
{
    const uint32 n = GetNumStates();
    if (!n)
        return;
    uint32 band = n - 1;
    for (uint32 i = 0; i < n; ++i)
    {
        if (GetStateFloor(int32(i)) <= m_hitPoints)
        {
            band = i;
            break;
        }
    }
    m_targetState = band;
    SetHealthState(band);
}

bool HealthComponent::ForceHealthState(uint32 band)
{
    if (band >= GetNumStates())
    {
        KIV_ASSERTF(false,
                    "%s HealthComponent ForceHealthState is trying to set a health state to %d.  This healthComp "
                    "only has %d states defined.",
                    m_instance ? m_instance->GetName() : "", int(band), int(GetNumStates()));
        return false;
    }
    m_currentState = m_targetState = m_lastLossState = band;
    m_stateCooldownEnd = 0;
    m_regenStart = 0;
    m_regenCarry = 0.0f;
    m_regenLastTick = HealthComponentManager::GetNow();
    SetHealthWithinState(1.0f);
    return true;
}

void HealthComponent::SetHealthWithinState(float fraction)
{
    if (fraction < 0.0f)
        fraction = 0.0f;
    if (!GetNumStates())
        return;
    const float floorC = float(GetStateFloor(int32(m_currentState)));
    const float target = floorC + (float(GetCeiling()) - floorC) * fraction;
    AdjustHealth(int32(target) - m_hitPoints, true, nullptr, false);
}

float HealthComponent::GetStateHealthFraction() const
{
    if (!GetNumStates())
    {
        if (m_maxHitPoints <= 0)
            return 1.0f;
        const float f = float(m_hitPoints) / float(m_maxHitPoints);
        return f < 0.0f ? 0.0f : f;
    }
    const float floorC = float(GetStateFloor(int32(m_currentState)));
    const float span = float(GetCeiling()) - floorC;
    const float dist = float(m_hitPoints) - floorC;
    if (dist < 0.0f)
        return 0.0f;
    if (std::fabs(span) < 0.001f && std::fabs(dist) < 0.001f)
        return 1.0f;
    return span > 0.0f ? dist / span : 0.0f;
}

float HealthComponent::GetRegenDelay(uint32 band) const
{
    const uint8* s = GetState(band);
    return s ? ByDifficulty(s, kStRegenDelay) : -1.0f;
}

float HealthComponent::GetRegenTime(uint32 band) const
{
    const uint8* s = GetState(band);
    return s ? ByDifficulty(s, kStRegenTime) : 0.0f;
}

void HealthComponent::StartRegenDelay(uint32 band)
{
    const float delay = GetRegenDelay(band);
    if (GetNumStates() && delay >= 0.0f)
        m_regenStart = HealthComponentManager::GetNow() - uint32(int32(delay * -1000.0f));
    else
        m_regenStart = 0;
    m_regenCarry = 0.0f;
    m_regenLastTick = 0;
}

float HealthComponent::GetRegenAmount(uint32 elapsedMs) const
{
    if (!GetNumStates() || GetRegenDelay(m_currentState) < 0.0f)
        return 0.0f;
    const float span = float(GetCeiling() - GetStateFloor(int32(m_currentState)));
    const float time = GetRegenTime(m_currentState);
    // A regeneration time below one millisecond truncates to 0 ms: it
    // regenerates the whole span at once, like a time of 0 or less.
    const int32 timeMs = int32(time * 1000.0f);
    if (time <= 0.0f || timeMs <= 0)
        return span;
    return span / float(timeMs) * float(elapsedMs);
}

void HealthComponent::UpdateRegen(int32 change)
{
    if (!GetNumStates() || GetRegenDelay(m_currentState) < 0.0f)
        return;
    const uint32 now = HealthComponentManager::GetNow();
    if (m_flags & kRegenSuspended)
    {
        m_regenLastTick = now;
        return;
    }
    if (change < 0)
        StartRegenDelay(m_currentState);
    if (int32(now - m_regenStart) < 0)
        return;
    if (m_hitPoints < GetCeiling())
    {
        if (m_regenLastTick)
        {
            m_regenCarry += GetRegenAmount(now - m_regenLastTick);
            const int32 whole = int32(m_regenCarry);
            if (whole >= 1)
            {
                m_regenCarry -= float(whole);
                AdjustHealth(whole, false, nullptr, false);
            }
            m_regenLastTick = now;
            m_flags2 |= kRegenReported;
        }
        else
            m_regenLastTick = now;
    }
    else if (Read<uint8>(GetState(m_currentState), kStRegenPast) && m_hitPoints < m_maxHitPoints)
        AdjustHealth(1, false, nullptr, false);
}

int32 HealthComponent::ComputeHitReact(const DamageInfo& request) const
{
    if (request.flags & DamageInfo::kHitReactGiven)
        return request.hitReactType;
    if (!m_data || !Read<uint8>(m_data, kUseHitReactTable))
        return HitReactType_None;
    const uint32 n = Count(m_data, kHitReactCount, kHitReacts);
    int32 result = -1;
    bool exact = false;
    for (uint32 i = 0; i < n; ++i)
    {
        const uint8* row = ReadPtr(m_data, kHitReacts) + 16 * i;
        const float amount = float(request.amount);
        if (!(Read<float>(row, 8) < amount && amount <= Read<float>(row, 12)))
            continue;
        const int32 type = Read<int32>(row, 4);
        if (type == request.damageType)
        {
            result = Read<int32>(row, 0);
            exact = true;
        }
        else if (type == DamageType_Any && !exact)
            result = Read<int32>(row, 0);
    }
    return result >= 0 ? result : Read<int32>(m_data, kDefaultHitReact);
}

void HealthComponent::SetInvulnerable(float seconds)
{
    const int32 duration = int32(seconds * 1000.0f);
    if (duration < 0)
    {
        m_invulnerableEnd = -1;
        m_invulnerableDuration = -1;
        return;
    }
    m_invulnerableDuration = duration;
    m_invulnerableEnd = int32(HealthComponentManager::GetNow() + uint32(duration));
}

bool HealthComponent::IsInvulnerable() const
{
    if (m_invulnerableEnd == -1)
        return true;
    return m_invulnerableDuration > 0 && int32(HealthComponentManager::GetNow() - uint32(m_invulnerableEnd)) < 0;
}
} // namespace kiv
