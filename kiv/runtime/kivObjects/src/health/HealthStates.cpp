// Health states (bands), regeneration, hit reactions and invulnerability.
#include "kivObjects/HealthComponent.h"

#include "kivObjects/GameEvents.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthData.h"
#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/NetManager.h"

#include "health/HealthOptions.h"

#include "kivMath/MathUtil.h"
#include "kivRender/debug/DebugRender.h"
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
    SetNamedInt("health_state", int32(band));
    IGameEvents* events = IGameEvents::Get();
    const uint8* c = GetState(m_currentState);
    float cooldown = 0.0f;
    if (band < m_currentState)
    {
        if (c && Read<uint32>(c, kStHealLeaveEvent))
            events->SendEvent(Read<uint32>(c, kStHealLeaveEvent), m_instance, nullptr, 0);
        if (Read<uint32>(b, kStHealEnterEvent))
            events->SendEvent(Read<uint32>(b, kStHealEnterEvent), m_instance, nullptr, 0);
        cooldown = Read<float>(b, kStHealCooldown);
    }
    else if (band > m_currentState)
    {
        if (c && Read<uint32>(c, kStDamageLeaveEvent))
            events->SendEvent(Read<uint32>(c, kStDamageLeaveEvent), m_instance, nullptr, 0);
        if (Read<uint32>(b, kStDamageEnterEvent))
            events->SendEvent(Read<uint32>(b, kStDamageEnterEvent), m_instance, nullptr, 0);
        cooldown = Read<float>(b, kStDamageCooldown);
    }
    const int32 ms = int32(cooldown * 1000.0f);
    m_stateCooldownEnd = HealthComponentManager::GetNow() + uint32(ms);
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
    if (IsHealthDisabled() && !HealthOptions::AllowRegenForDisabledHealth())
        return;
    const uint32 now = HealthComponentManager::GetNow();
    const bool show = HealthOptions::DisplayHealthBars();
    DebugRender* screen = DebugRender::GetInstance();
    if (m_flags & kRegenSuspended)
    {
        m_regenLastTick = now;
        if (show)
            screen->DrawTextf(0.05f, 0.8f, 0xFFFF0000u, "Regen disabled from AG: %d:'%s' time: %.3f",
                              int(m_currentState), GetStateName(m_currentState),
                              double(int32(m_regenStart - now)) / 1000.0);
        return;
    }
    if (change < 0)
        StartRegenDelay(m_currentState);
    const bool cooling = int32(m_stateCooldownEnd - now) > 0;
    if (int32(now - m_regenStart) < 0)
    {
        if (show)
        {
            screen->DrawTextf(0.05f, 0.8f, 0xFFFFFFFFu, "HealthState:%d'%s' RegenDelay<%.3f>", int(m_currentState),
                              GetStateName(m_currentState), double(int32(m_regenStart - now)) / 1000.0);
            if (cooling)
                screen->DrawTextf(0.05f, 0.82f, 0xFFFFFFFFu, "DamageDelay<%.3f>",
                                  double(int32(m_stateCooldownEnd - now)) / 1000.0);
        }
        return;
    }
    if (m_hitPoints < GetCeiling())
    {
        if (m_regenLastTick)
        {
            const float amount = GetRegenAmount(now - m_regenLastTick);
            m_regenCarry += amount;
            const int32 whole = int32(m_regenCarry);
            if (whole >= 1)
            {
                m_regenCarry -= float(whole);
                AdjustHealth(whole, false, nullptr, false);
            }
            m_regenLastTick = now;
            if (show)
            {
                screen->DrawTextf(0.05f, 0.8f, 0xFFFFFFFFu, "Regen by: %.0f on healthState:%d'%s' hp: %d of maxHP: %d",
                                  double(amount), int(m_currentState), GetStateName(m_currentState), int(m_hitPoints),
                                  int(m_maxHitPoints));
                if (cooling)
                    screen->DrawTextf(0.05f, 0.82f, 0xFFFFFFFFu, "DamageDelay<%.3f>",
                                      double(int32(m_stateCooldownEnd - now)) / 1000.0);
            }
            if (!(m_flags2 & kRegenReported))
            {
                if (m_instance && (m_instance->flags & Instance::kFlagPlayer))
                    IHealthGameServices::Get()->OnPlayerSurvived(m_instance, m_lastDamage);
                m_flags2 |= kRegenReported;
            }
        }
        else
            m_regenLastTick = now;
    }
    else if (Read<uint8>(GetState(m_currentState), kStRegenPast))
    {
        KIV_ASSERTF(m_hitPoints < m_maxHitPoints,
                    "%s Regen: Trying to regen past max HP:%d state:%d:'%s'. Uselect HealthComponent's tickbox "
                    "'Allow regen past current state' to avoid event spamming ",
                    m_instance ? m_instance->GetName() : "", int(m_maxHitPoints), int(m_currentState),
                    GetStateName(m_currentState));
        AdjustHealth(1, false, nullptr, false);
        if (show)
            screen->DrawTextf(0.05f, 0.8f, 0xFFFFFFFFu, "Regen past healthState:%d'%s' hp: %d", int(m_currentState),
                              GetStateName(m_currentState), int(m_hitPoints));
    }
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
    INetManager* net = INetManager::Get();
    if (net->IsStandalone())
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
        return;
    }
    if (!HasAuthority())
        return;
    KIV_ASSERT_MSG(seconds >= 0.0f, "duration >= 0.f");
    const uint32 duration = seconds > 0.0f ? uint32(seconds * 1000.0f) : 0;
    SetNetValues(net->GetNetClock() + duration, duration);
}

void HealthComponent::SetNetValues(uint64 end, uint32 duration)
{
    INetManager* net = INetManager::Get();
    KIV_ASSERT_MSG(!net->IsStandalone(), "! kiv::IsStandalone()");
    m_netInvulnerableEnd = end;
    m_netInvulnerableDuration = duration;
    if (m_netHandle && net->IsValid(m_netHandle) && !net->IsDuplica(m_netHandle))
        net->SetHealthInvulnerability(m_netHandle, end, duration);
    if (m_instance && (m_instance->flags & Instance::kFlagPlayer) && IsInvulnerable())
    {
        const int32 index = IHealthGameServices::Get()->GetLocalPlayerIndex(m_instance);
        if (index >= 0)
            IHealthGameServices::Get()->ShowInvulnerability(index, true);
    }
}

bool HealthComponent::IsInvulnerable() const
{
    INetManager* net = INetManager::Get();
    if (!net->IsStandalone())
        return net->GetNetClock() < m_netInvulnerableEnd;
    if (m_invulnerableEnd == -1)
        return true;
    return m_invulnerableDuration > 0 && int32(HealthComponentManager::GetNow() - uint32(m_invulnerableEnd)) < 0;
}

float HealthComponent::GetInvulnerableFraction() const
{
    INetManager* net = INetManager::Get();
    if (!net->IsStandalone())
    {
        const uint64 now = net->GetNetClock();
        if (m_netInvulnerableDuration == 0 || now >= m_netInvulnerableEnd)
            return 0.0f;
        return float(m_netInvulnerableEnd - now) / float(m_netInvulnerableDuration);
    }
    if (m_invulnerableEnd == -1)
        return -1.0f;
    const int32 left = int32(uint32(m_invulnerableEnd) - HealthComponentManager::GetNow());
    if (m_invulnerableDuration <= 0 || left <= 0)
        return 0.0f;
    return float(left) / float(m_invulnerableDuration);
}

const uint8* HealthComponent::GetHealthState(int32 index) const
{
    const uint32 n = m_data ? Count(m_data, kStateCount, kStates) : 0;
    KIV_ASSERTF(n != 0, "Object %s does not use health states.  It is invalid to request the health state.",
                m_instance ? m_instance->GetName() : "");
    KIV_ASSERT_MSG(m_data, "m_pHealthData");
    KIV_ASSERT_MSG(n == 0 || (index >= 0 && uint32(index) < n), "nIndex >= 0 && nIndex < m_pHealthData->m_numHealthStates");
    if (!n)
        return nullptr;
    const uint32 clamped = index < 0 ? 0 : (uint32(index) >= n ? n - 1 : uint32(index));
    return RecordAt(m_data, kStateCount, kStates, kStateBytes, clamped);
}

const uint8* HealthComponent::GetInjuredHealthState(int32 index) const
{
    const uint32 defaults = m_data ? Count(m_data, kStateCount, kStates) : 0;
    const uint32 n = m_data ? Count(m_data, kInjuredStateCount, kInjuredStates) : 0;
    KIV_ASSERTF(defaults != 0,
                "Object %s does not use default health states. Default health states must be present in order to "
                "have injured health states.",
                m_instance ? m_instance->GetName() : "");
    KIV_ASSERT_MSG(m_data, "m_pHealthData");
    KIV_ASSERT_MSG(n == 0 || (index >= 0 && uint32(index) < n),
                   "nIndex >= 0 && nIndex < m_pHealthData->m_numInjuredHealthStates");
    if (!defaults || !n)
        return nullptr;
    const uint32 clamped = index < 0 ? 0 : (uint32(index) >= n ? n - 1 : uint32(index));
    return RecordAt(m_data, kInjuredStateCount, kInjuredStates, kStateBytes, clamped);
}

const char* HealthComponent::GetStateName(uint32 index) const
{
    if (index >= GetNumStates())
        return "";
    return TextAt(GetState(index), kStName);
}

void HealthComponent::SetInjured(bool injured, bool sendEvent)
{
    if (injured && (!m_data || !Count(m_data, kInjuredStateCount, kInjuredStates)))
    {
        KIV_ASSERTF(false, "Attempting to injure object %s, but it has no injured health states! Aborting!",
                    m_instance ? m_instance->GetName() : "");
        return;
    }
    if (injured == ((m_flags & kInjured) != 0))
        return;
    m_flags = injured ? (m_flags | kInjured) : (m_flags & ~uint32(kInjured));
    const uint32 n = GetNumStates();
    if (n && m_currentState >= n)
        ForceHealthState(n - 1);
    if (sendEvent)
        IGameEvents::Get()->SendEvent(IGameEvents::MakeEventId("evObjectInjuredStatusChange"), m_instance, nullptr, 0);
}

uint32 HealthComponent::GetStateFlags() const
{
    return ((m_flags & kInjured) ? 1u : 0u) | ((m_flags >> 12) << 8);
}

void HealthComponent::AddHitDirectionFeedback(Instance* responsible)
{
    if (!m_instance || !responsible || IHealthGameServices::Get()->GetLocalPlayerIndex(m_instance) < 0)
        return;
    if (m_numFeedback >= kMaxFeedback)
        return;
    const InstanceHandle attacker(responsible);
    for (uint32 i = 0; i < m_numFeedback; ++i)
    {
        if (m_feedback[i].m_attacker == attacker && m_feedback[i].m_fade[0] < 0.25f)
            return;
    }
    HitDirectionFeedback& f = m_feedback[m_numFeedback++];
    f.m_attacker = attacker;
    f.m_attackerPosition = responsible->position;
    f.m_fade[0] = 0.0f;
    f.m_fade[1] = 0.0f;
    f.m_fadeTime = 0.0f;
    f.m_screenOffset[0] = f.m_screenOffset[1] = 0.0f;
    f.m_angle = 0.0f;
    UpdateHitDirectionFeedback();
}

void HealthComponent::UpdateHitDirectionFeedback()
{
    // The first curve eases in over 0.25 s, the second runs towards 4 s;
    // a slot lives until the second curve has run out.
    const float dt = IHealthGameServices::Get()->GetFrameSeconds();
    Matrix camera;
    const bool haveCamera = IHealthGameServices::Get()->GetCameraMatrix(camera);
    for (uint32 i = 0; i < m_numFeedback;)
    {
        HitDirectionFeedback& f = m_feedback[i];
        f.m_fadeTime += dt;
        f.m_fade[0] = f.m_fadeTime >= 0.25f ? 1.0f : f.m_fadeTime / 0.25f;
        f.m_fade[1] = f.m_fadeTime >= 4.0f ? 4.0f : f.m_fadeTime;
        if (f.m_fadeTime >= 4.0f)
        {
            m_feedback[i] = m_feedback[--m_numFeedback];
            continue;
        }
        if (const Instance* attacker = f.m_attacker.GetInstance())
            f.m_attackerPosition = attacker->position;
        if (haveCamera)
        {
            const Vector3 eye = camera.GetTranslation();
            const float camHeading = MathUtil::HeadingOfVector(camera.GetRow(1));
            const float toAttacker = MathUtil::HeadingFromTo(eye, f.m_attackerPosition);
            const float delta = MathUtil::WrapPi(toAttacker - camHeading);
            f.m_angle = delta * 57.295776f;
            f.m_screenOffset[0] = 0.5f * std::sin(delta);
            f.m_screenOffset[1] = -0.5f * std::cos(delta);
        }
        ++i;
    }
}

void HealthComponent::Update()
{
    if (!HasAuthority())
    {
        // A duplica only follows the local player's hit directions.
        if (m_instance && IHealthGameServices::Get()->GetLocalPlayerIndex(m_instance) >= 0)
            UpdateHitDirectionFeedback();
        return;
    }
    if (m_hitPoints <= 0 || !m_data)
        return;
    SetNamedInt("_armor_damage_this_frame", 0);
    m_flags2 &= uint8(~kChangedThisUpdate);
    const int32 before = m_hitPoints;
    const bool applied = ProcessDamageMap();
    if (GetNumStates() && m_targetState != m_currentState)
        SetHealthState(m_targetState);
    if (HealthComponentManager::GetNow() >= m_stateCooldownEnd)
        m_flags2 &= uint8(~kClampedByState);
    if (m_updateCallback)
        m_updateCallback(m_instance);
    UpdateRegen(m_hitPoints - before);
    if (applied && !(m_flags2 & kChangedThisUpdate))
        OnHitPointsChanged(m_hitPoints - before);
    UpdateHitDirectionFeedback();
    const uint32 now = HealthComponentManager::GetNow();
    for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
    {
        for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
        {
            ArmorState& s = m_armorRows[r][i];
            if (s.m_canNotKillEnd && s.m_canNotKillEnd < now)
            {
                s.m_canNotKillEnd = 0;
                s.m_canNotKillActive = 0;
                s.m_canNotKillSpent = 1;
            }
        }
    }
}
} // namespace kiv
