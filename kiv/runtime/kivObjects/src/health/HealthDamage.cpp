// Damage intake of the health component: blame, the damage map of continuous
// and accumulated damage, forwarding to an uber-object section, the change of
// hit points and the reactions to it (events, scripts, kill credit, death),
// and the requests that arrive after death.
#include "kivObjects/HealthComponent.h"

#include "kivObjects/GameEvents.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthData.h"
#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/NetManager.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/ObjectDebugDraw.h"
#include "health/HealthOptions.h"

#include "kivMath/MathUtil.h"
#include "kivMath/Quat.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivCollide/CollideComponent.h"
#include "kivSys/Assert.h"
#include "kivSys/NamedValue.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

#include <cmath>

namespace kiv
{
using namespace health;

namespace
{
uint32 s_requestCounter;
Option<bool> s_blameLog("Debug/Log Default Blame", false);

const float kDegreesPerRadian = 57.295776f;

bool Extended()
{
    return HealthOptions::PrintExtendedDamageDebugInfo();
}

const char* NameOf(const Instance* instance, const char* fallback)
{
    return instance ? instance->GetName() : fallback;
}

uint32 NetHandleOf(const Instance* instance)
{
    return instance ? instance->netHandle : 0;
}

bool IsPlayer(const Instance* instance)
{
    return instance && (instance->flags & Instance::kFlagPlayer);
}

bool IsPlayerOrNpc(const Instance* instance)
{
    return instance && (instance->flags & (Instance::kFlagPlayer | Instance::kFlagNpc));
}

bool HasNpcComponent(const Instance* instance)
{
    return instance && instance->GetTableEntry(Instance::kPosNpc) != nullptr;
}

// Object flag 0x8 of the object data's first flag word.
bool HasObjectFlag8(const Instance* instance)
{
    return instance && (objdata::Flags1Of(instance->object) & 0x8u);
}

ImpulsePayload MakeImpulse(const DamageInfo& request)
{
    static const float kParams[14] = {0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      0.125f, 400.0f, 400.0f, 0.25f, 32000.0f, -32000.0f, 32000.0f};
    ImpulsePayload p;
    p.m_source = request.source;
    p.m_force = request.explosionForce;
    for (int i = 0; i < 14; ++i)
        p.m_params[i] = kParams[i];
    return p;
}

DamageReport MakeReport(const DamageInfo& request)
{
    DamageReport report = {};
    report.source = request.source.GetInstance();
    report.damager = request.damager.GetInstance();
    report.hitPrimType = request.hitPrimType;
    report.hprimId = request.hprimId;
    report.amount = request.amount;
    report.flag7 = (request.flags & DamageInfo::kReportFlag) != 0;
    report.damageType = request.damageType;
    report.hitReactType = request.hitReactType;
    report.hitPosition = request.hitPosition;
    report.attackDirection = request.attackDirection;
    return report;
}
} // namespace

void LogDamage(const char* label, const DamageInfo& request, const Instance* victim)
{
    if (!HealthOptions::PrintDamageDebugInfo())
        return;
    if (const Instance* source = request.source.GetInstance())
        TraceLogPrintf(DamageLogIndex(), "[Damage] %s || %s damaged %s for %d\n", label, source->GetName(),
                       NameOf(victim, ""), int(request.amount));
    else
        TraceLogPrintf(DamageLogIndex(), "[Damage] %s || damaged %s for %d\n", label, NameOf(victim, ""),
                       int(request.amount));
}

void HealthComponent::ComputeHitAngles(DamageInfo& request) const
{
    if (!m_instance)
        return;
    // The instance's forward axis: its heading about z.
    const Vector3 forward = MathUtil::VectorFromHeading(m_instance->rotation.z);
    request.hitAngleToInstance =
        MathUtil::WrapPi(MathUtil::HeadingDelta(forward, request.attackDirection)) * kDegreesPerRadian;
    const Quat q(request.primOrientation.x, request.primOrientation.y, request.primOrientation.z,
                 request.primOrientation.w);
    Vector3 primAxis(0.0f, -1.0f, 0.0f, 0.0f);
    if (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 0.0f)
        primAxis = RotateVectorByQuat(q, primAxis);
    const Vector3 toHit = request.hitPosition - request.origin;
    request.hitAngleToPrim = MathUtil::WrapPi(MathUtil::HeadingDelta(primAxis, toHit)) * kDegreesPerRadian;
    if (HealthOptions::DrawArmorOtherInfo())
    {
        DebugDraw* dd = DebugDraw::GetInstance();
        dd->DrawLine(request.hitPosition, request.hitPosition + request.attackDirection * 2.0f, 0xFFFF0000u);
        dd->DrawLine(request.hitPosition, request.hitPosition + primAxis * 100.0f, 0xFF00FF00u);
    }
}

bool HealthComponent::IgnoresDamage(bool ignoreInvulnerability)
{
    bool ignore = (m_flags & (kIgnoreDamage1 | kIgnoreDamage2)) != 0;
    if (!ignore && !ignoreInvulnerability && IsInvulnerable())
        ignore = true;
    if (!ignore && IsHealthDisabled() && HealthOptions::DisableHitReacts())
        ignore = true;
    if (ignore && m_damageMap.size())
        m_damageMap.clear();
    return ignore;
}

void HealthComponent::StoreLastDamage(const DamageInfo& request)
{
    m_lastDamage = request;
    m_lastDamage.hitReactType = ComputeHitReact(request);
    if (!(request.flags & DamageInfo::kKeepAttachment))
        std::memset(m_lastHitAttachment, 0, sizeof(m_lastHitAttachment));
}

DamageMapEntry HealthComponent::MakeEntry(const DamageInfo& request, const DestroyedArmor& destroyed) const
{
    DamageMapEntry e{};
    const uint32 now = HealthComponentManager::GetNow();
    e.m_source = request.source;
    e.m_damager = request.damager;
    e.m_amount = request.amount;
    e.m_hitPosition = request.hitPosition;
    e.m_damageType = request.damageType;
    e.m_disbursement = request.disbursement;
    e.m_hitPrimKey = request.hitPrimKey;
    e.m_lastApplication = now - 200;
    e.m_expiry = request.duration < 0 ? -1 : int32(now + uint32(request.duration));
    e.m_destroyedArmorEntry = destroyed.m_entry;
    e.m_destroyedArmorDefinition = destroyed.m_definition;
    e.m_canNotKill = (request.flags & DamageInfo::kCanNotKill) ? 1 : 0;
    e.m_armorRow = request.canNotKillRow;
    e.m_armorIndex = request.canNotKillIndex;
    e.m_canNotKillDuration = int32(request.canNotKillDuration);
    return e;
}

void HealthComponent::Accumulate(const DamageInfo& request, const DestroyedArmor& destroyed, const void* primKey)
{
    const int32 d = request.amount;
    for (uint32 i = 0; i < m_damageMap.size(); ++i)
    {
        DamageMapEntry& e = m_damageMap[i];
        if (e.m_source != request.source || e.m_hitPrimKey != primKey)
            continue;
        const uint8* def = destroyed.m_definition ? destroyed.m_definition : e.m_destroyedArmorDefinition;
        if (def && GetArmorDamageOption(def, request.damageType) == kAbsorbFull)
        {
            if (Extended())
                TraceLogPrintf(DamageLogIndex(),
                               "[DamageEx] {T%d} %s: HealthPrim[%s] Armor[%s]*DESTROYED*: Armor option 'AbsorbFull' "
                               "reduces accumulation request (input damage)%d and (current accumulation)%d to zero "
                               "---> 0\n",
                               int(s_requestCounter), NameOf(m_instance, ""),
                               destroyed.m_profile ? TextAt(destroyed.m_profile, kProfName) : "",
                               destroyed.m_entry ? TextAt(destroyed.m_entry, kEntName) : "", int(d), int(e.m_amount));
            e.m_amount = 0;
            return;
        }
        if (Extended())
            TraceLogPrintf(DamageLogIndex(),
                           "[DamageEx] {T%d} %s: HPrimAddress[%x] HPrimID[%d] accumulation request: (input damage)%d "
                           "+ (current accumulation)%d = (total accumulation)%d\n",
                           int(s_requestCounter), NameOf(m_instance, ""), uint32(uintptr_t(primKey)),
                           int(request.hprimId), int(d), int(e.m_amount), int(e.m_amount + d));
        e.m_amount += d;
        // An entry that grew moves to the end of the node.
        const DamageMapEntry grown = e;
        m_damageMap.erase(m_damageMap.begin() + i, m_damageMap.begin() + i + 1);
        m_damageMap.push_back(grown);
        return;
    }
    DamageMapEntry e = MakeEntry(request, destroyed);
    e.m_hitPrimKey = primKey;
    if (destroyed.m_definition && GetArmorDamageOption(destroyed.m_definition, request.damageType) == kAbsorbFull)
        e.m_amount = 0;
    if (Extended())
        TraceLogPrintf(DamageLogIndex(),
                       "[DamageEx] {T%d} %s: new Prim HPrimAddress[%x] HPrimID[%d] accumulation request: (input "
                       "damage)%d + (current accumulation)0 = (total accumulation)%d\n",
                       int(s_requestCounter), NameOf(m_instance, ""), uint32(uintptr_t(primKey)),
                       int(request.hprimId), int(d), int(e.m_amount));
    m_damageMap.push_back(e);
}

void HealthComponent::EnterDamageMap(const DamageInfo& request, const DestroyedArmor& destroyed)
{
    if (request.disbursement == DamageDisbursement_Accumulated)
    {
        // A destroyed AbsorbFull armor zeroes the totals of every prim its profile covers.
        if (destroyed.m_definition && destroyed.m_profile &&
            GetArmorDamageOption(destroyed.m_definition, request.damageType) == kAbsorbFull && m_instance)
        {
            CollideComponent* cc = m_instance->GetCollideComponent();
            uint32 count = 0;
            const HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
            bool any = false;
            for (uint32 p = 0; p < m_numPrims; ++p)
            {
                if (!ProfileCoversPrim(destroyed.m_profile, m_prims[p].m_prim))
                    continue;
                any = true;
                Accumulate(request, destroyed, prims ? &prims[m_prims[p].m_prim] : nullptr);
            }
            if (any)
                return;
        }
        Accumulate(request, destroyed, request.hitPrimKey);
        return;
    }
    for (uint32 i = 0; i < m_damageMap.size(); ++i)
    {
        const DamageMapEntry& e = m_damageMap[i];
        if (e.m_source == request.source && e.m_hitPrimKey == request.hitPrimKey)
            return; // one entry per source and hit prim
    }
    m_damageMap.push_back(MakeEntry(request, destroyed));
}

void HealthComponent::RemoveDamageFrom(const Instance* source)
{
    const InstanceHandle h(source);
    for (uint32 i = m_damageMap.size(); i-- > 0;)
    {
        if (m_damageMap[i].m_source == h)
            m_damageMap.erase(m_damageMap.begin() + i, m_damageMap.begin() + i + 1);
    }
}

void HealthComponent::RemoveDamageOfType(int32 damageType)
{
    for (uint32 i = m_damageMap.size(); i-- > 0;)
    {
        if (m_damageMap[i].m_damageType == damageType)
            m_damageMap.erase(m_damageMap.begin() + i, m_damageMap.begin() + i + 1);
    }
}

bool HealthComponent::ProcessDeadRequest(DamageInfo& request)
{
    IHealthGameServices* game = IHealthGameServices::Get();
    Instance* responsible = request.GetResponsibleInstance();
    if (INetManager::Get()->IsHost() && IsPlayer(m_instance) && game->RulesAllowInstantDeath() &&
        !game->IsInstantDeathExcluded(m_instance) && IsInstantDeathDamageType(request.damageType) &&
        game->HasNetPlayer(m_instance))
    {
        if (Instance* killer = game->FindKiller(responsible, m_instance, request))
        {
            StoreLastDamage(request);
            game->OnPlayerKills(killer, m_instance, request, false);
        }
        INetManager::Get()->SendEventToCopies(m_instance, IGameEvents::MakeEventId("evActionInstantDie"));
    }
    if (IsPlayer(m_instance) && IsPlayer(responsible) && game->HasNetPlayer(m_instance))
        StoreLastDamage(request);
    if (request.armorOverride != kDamageArmorOverride_IgnoreArmor)
        ProcessPostDeathDamage(request);
    return false;
}

bool HealthComponent::ProcessDamageRequest(DamageInfo& request)
{
    ++s_requestCounter;
    if (!m_data || !m_instance)
        return false;
    ComputeHitAngles(request);
    if (IgnoresDamage((request.flags & DamageInfo::kIgnoreInvulnerability) != 0))
        return false;

    // Blame: damage without a player or NPC to blame goes to the default blame.
    IHealthGameServices* game = IHealthGameServices::Get();
    if ((m_flags2 & kInitialised) && INetManager::Get()->IsStandalone() && game->DefaultBlameEnabled())
    {
        if (!GetDefaultBlame())
            SetDefaultBlame(game->GetLocalPlayerInstance(0));
        Instance* responsible = request.GetResponsibleInstance();
        if (!responsible || responsible == m_instance || !IsPlayerOrNpc(responsible))
        {
            Instance* blame = GetDefaultBlame();
            request.blamed = InstanceHandle(blame);
            if (s_blameLog.Get())
                TraceLogPrintf(DamageLogIndex(), "BLAME: %s is getting damaged and by default, is blaming %s\n",
                               m_instance->GetName(), NameOf(blame, "nobody"));
        }
    }
    else
        KIV_ASSERTF(request.GetResponsibleInstance() != nullptr,
                    "%s is getting hurt, and there is no instance to blame for this damage.", m_instance->GetName());

    if (m_hitPoints < 1)
        return ProcessDeadRequest(request);

    StoreLastDamage(request);
    if (HasNpcComponent(m_instance))
    {
        DamageReport report = MakeReport(m_lastDamage);
        game->OnNpcDamage(m_instance, report);
    }
    m_lastDamage.dealtDamage = 0;
    request.dealtDamage = 0;

    if (request.disbursement != DamageDisbursement_Simple && request.disbursement != DamageDisbursement_Instant)
    {
        bool sourceKnown = false;
        for (uint32 i = 0; i < m_damageMap.size(); ++i)
        {
            DamageMapEntry& e = m_damageMap[i];
            if (e.m_source != request.source)
                continue;
            sourceKnown = true;
            if (request.disbursement != DamageDisbursement_NewAttacker && e.m_hitPrimKey == request.hitPrimKey &&
                e.m_damageType == request.damageType && e.m_disbursement == DamageDisbursement_Continuous)
            {
                const uint32 now = HealthComponentManager::GetNow();
                e.m_expiry = request.duration < 0 ? -1 : int32(now + uint32(request.duration));
                return false;
            }
        }
        if (sourceKnown && request.disbursement == DamageDisbursement_NewAttacker)
        {
            if (request.armorOverride != kDamageArmorOverride_None)
                return false;
            // An attacker already in the map only wears down armor.
            request.armorOverride = kDamageArmorOverride_DamageArmorOnly;
        }
    }

    if (Extended())
    {
        const Instance* source = request.source.GetInstance();
        TraceLogPrintf(DamageLogIndex(),
                       "[DamageEx] {T%d} %s: ++++ got damage request: hitpos[%.1f,%.1f,%.1f] hitAng[%.1f] "
                       "hitAngToPrim[%.1f] %s%sDamType[%s] Dis[%s] Hprim[%d] attacker[%s] orig damage amount[%d]\n",
                       int(s_requestCounter), m_instance->GetName(), double(request.hitPosition.x),
                       double(request.hitPosition.y), double(request.hitPosition.z),
                       double(request.hitAngleToInstance), double(request.hitAngleToPrim),
                       (request.flags & DamageInfo::kIgnoreStates) ? "ignoreStates " : "",
                       request.armorOverride == kDamageArmorOverride_IgnoreArmor ? "ignoreArmor " : "",
                       GetDamageTypeName(request.damageType), GetDisbursementName(request.disbursement),
                       int(request.hprimId), NameOf(source, "none"), int(request.amount));
    }

    bool armorResult = false;
    DestroyedArmor destroyed = {nullptr, nullptr, nullptr};
    if (request.armorOverride == kDamageArmorOverride_IgnoreArmor)
    {
        if (Extended())
            TraceLogPrintf(DamageLogIndex(),
                           "[DamageEx] {T%d} %s: skipping armor damage because of armorOption(IgnoreArmor)\n",
                           int(s_requestCounter), m_instance->GetName());
    }
    else
        armorResult = ApplyModifier(request, &destroyed, nullptr);

    bool forwarded = false;
    if (Read<uint8>(m_data, kForwardToSection))
    {
        Instance* section = nullptr;
        UberObjectComposite* composite = UberObjectComposite::GetComposite(m_instance->parent);
        const int32 index = Read<int32>(m_data, kForwardSection);
        KIV_ASSERTF(composite && (m_instance->flags & Instance::kFlagUberSection),
                    "HealthComponent: ERROR forwarding damage on %s which isn't a UO section", m_instance->GetName());
        KIV_ASSERT_MSG(index != -1, "HealthComponent: ERROR forwarding damage to an invalid UO section");
        if (!composite)
            composite = UberObjectComposite::GetComposite(m_instance);
        if (composite && index >= 0)
            section = composite->GetPart(index);
        HealthComponent* target = section ? HealthComponentManager::Get(section) : nullptr;
        KIV_ASSERTF(target != nullptr, "HealthComponent: ERROR forwarding damage to %s which has no HealthComponent",
                    NameOf(section, ""));
        if (target && target != this)
        {
            DamageInfo copy = request;
            copy.armorOverride = kDamageArmorOverride_IgnoreArmor;
            forwarded = target->ProcessDamageRequest(copy);
        }
        if (!Read<uint8>(m_data, kForwardAlsoSelf))
            return forwarded;
    }
    if (request.armorOverride == kDamageArmorOverride_DamageArmorOnly)
    {
        if (Extended())
            TraceLogPrintf(DamageLogIndex(),
                           "[DamageEx] {T%d} %s: (input damage)%d to main body reduced to zero because of "
                           "armorOverride(DamageArmorOnly)\n",
                           int(s_requestCounter), m_instance->GetName(), int(request.amount));
        return armorResult;
    }
    if (request.armorOverride == kDamageArmorOverride_InflictSameDamage && request.dealtDamage >= 1)
    {
        if (Extended())
            TraceLogPrintf(DamageLogIndex(),
                           "[DamageEx] {T%d} %s: overriding because armor was damaged, "
                           "armorOverride(InflictSameDamage): (input damage)%d ---> (output damage)%d\n",
                           int(s_requestCounter), m_instance->GetName(), int(request.amount),
                           int(request.dealtDamage));
        request.amount = request.dealtDamage;
    }

    bool applied;
    if (request.disbursement == DamageDisbursement_Continuous || request.disbursement == DamageDisbursement_Accumulated)
        applied = true;
    else
        applied = InflictDamage(request);
    if (request.amount >= 1)
        AddHitDirectionFeedback(request.GetResponsibleInstance());
    if (applied && request.duration != 0 && request.disbursement != DamageDisbursement_Simple &&
        request.disbursement != DamageDisbursement_Instant)
        EnterDamageMap(request, destroyed);

    if (HealthOptions::ShowLastHitDirection() && !ObjectDebugDraw::IsInstanceFilteredOut(m_lastDamage.damager.GetInstance()) &&
        !ObjectDebugDraw::IsInstanceFilteredOut(m_lastDamage.source.GetInstance()))
    {
        DebugDraw* dd = DebugDraw::GetInstance();
        Vector3 dir = m_lastDamage.attackDirection;
        if (m_lastDamage.amount >= 1 && !dir.IsZero())
        {
            dir.SafeNormalize3();
            dd->DrawLine(m_lastDamage.hitPosition - dir * 1000.0f, m_lastDamage.hitPosition, 0xFFFF8000u);
        }
        else
            dd->DrawOrientedMarker(m_lastDamage.hitPosition, 15.0f, 0xFFFF8000u, Matrix());
    }
    if (!applied && armorResult && m_damageNotify)
    {
        DamageReport report = MakeReport(m_lastDamage);
        m_damageNotify(m_instance, report);
    }
    return forwarded || applied || armorResult;
}

void HealthComponent::ApplyFriendlyFire(DamageInfo& request)
{
    if (!Read<uint8>(m_data, kFriendlyFire) || (request.flags & DamageInfo::kSkipFriendlyFire))
        return;
    IHealthGameServices* game = IHealthGameServices::Get();
    if (!game->RulesHaveAuthority())
        return;
    Instance* attacker = request.damager.GetInstance() ? request.damager.GetInstance() : request.source.GetInstance();
    if (!attacker || attacker == m_instance)
        return;
    if (!game->AreTeamsFriendly(game->GetInstanceTeam(attacker), game->GetInstanceTeam(m_instance)))
        return;
    bool exempt = false;
    const uint32 n = Count(m_data, kFriendlyFireExemptCount, kFriendlyFireExempt);
    for (uint32 i = 0; i < n && !exempt; ++i)
        exempt = Read<int32>(ReadPtr(m_data, kFriendlyFireExempt), 4 * i) == request.damageType;
    if (!exempt)
    {
        const float mult = Read<float>(m_data, kFriendlyFireMult);
        const float out = float(request.amount) * mult;
        if (Extended())
            TraceLogPrintf(DamageLogIndex(),
                           "[DamageEx] {T%d} %s: Detect Friendly Fire is enabled: (input damage)%d x "
                           "(FriendlyFireMult)%.3f ---> (output damage)%.1f\n",
                           int(s_requestCounter), m_instance->GetName(), int(request.amount), double(mult),
                           double(out));
        request.amount = int32(out);
    }
    if (INetManager::Get()->IsHost())
    {
        const uint32 victimEvent = Read<uint32>(m_data, 132);
        const uint32 attackerEvent = Read<uint32>(m_data, 128);
        if (victimEvent && IsPlayer(m_instance))
            INetManager::Get()->SendEventToCopies(m_instance, victimEvent);
        if (attackerEvent && IsPlayer(attacker))
            INetManager::Get()->SendEventToCopies(attacker, attackerEvent);
    }
}

bool HealthComponent::InflictDamage(DamageInfo& request)
{
    DamageReport report = MakeReport(request);
    const bool invulnerable = IsInvulnerable() && !(request.flags & DamageInfo::kIgnoreInvulnerability);
    if (request.amount < 1 || invulnerable)
    {
        report.amount = 0;
        if (m_damageFilter)
            m_damageFilter(m_instance, report);
        return false;
    }
    if (m_data)
        ApplyFriendlyFire(request);
    report.amount = request.amount;
    if (m_damageFilter && m_damageFilter(m_instance, report))
        request.amount = report.amount;
    if (request.amount <= 0)
        return false;
    StoreLastDamage(request);
    AdjustHealth(-m_lastDamage.amount, (request.flags & DamageInfo::kIgnoreStates) != 0, nullptr,
                 (request.flags & DamageInfo::kCanNotKill) != 0);
    request.dealtDamage = m_lastDamage.dealtDamage;
    request.flags = m_lastDamage.flags;
    report.hitReactType = m_lastDamage.hitReactType;
    if (m_damageNotify)
        m_damageNotify(m_instance, report);
    return true;
}

void HealthComponent::PreviewDamage(DamageInfo& request, DamagePreview& preview)
{
    ComputeHitAngles(request);
    std::memset(&preview, 0, sizeof(preview));
    preview.m_hitPoints = m_hitPoints;
    if (m_hitPoints < 1 || !m_data)
        return;
    if (request.armorOverride != kDamageArmorOverride_IgnoreArmor)
        preview.m_armorApplied = ApplyModifier(request, nullptr, &preview) ? 1 : 0;
    if (Read<uint8>(m_data, kForwardToSection) && !Read<uint8>(m_data, kForwardAlsoSelf))
        return;
    if (IsInvulnerable() && !(request.flags & DamageInfo::kIgnoreInvulnerability))
        return;
    if (request.armorOverride == kDamageArmorOverride_DamageArmorOnly)
        return;
    if (request.armorOverride == kDamageArmorOverride_InflictSameDamage && request.dealtDamage > 0)
        request.amount = request.dealtDamage;
    AdjustHealth(-request.amount, (request.flags & DamageInfo::kIgnoreStates) != 0, &preview,
                 (request.flags & DamageInfo::kCanNotKill) != 0);
}

int32 HealthComponent::AdjustHealth(int32 delta, bool ignoreStates, DamagePreview* preview, bool canNotKill)
{
    if (GetNumStates() && !ignoreStates)
    {
        if (delta < 0)
            delta = -int32(LimitDamageByStates(float(-delta), preview));
        else if (delta >= 1)
            delta = int32(LimitHealingByStates(float(delta)));
    }
    int32 value = m_hitPoints + delta;
    if (value > m_maxHitPoints)
        value = m_maxHitPoints;
    if (value < 1 && canNotKill)
    {
        const int32 input = -delta;
        value = 1;
        if (!preview)
        {
            const int32 row = m_lastDamage.canNotKillRow;
            const int32 index = m_lastDamage.canNotKillIndex;
            if (row >= 0 && index >= 0 && uint32(row) < m_armorStateSizeCheck && uint32(index) < m_armorRowSizes[row])
            {
                ArmorState& s = m_armorRows[row][index];
                if (!s.m_canNotKillActive)
                {
                    s.m_canNotKillActive = 1;
                    KIV_ASSERT_MSG(s.m_canNotKillEnd == 0,
                                   "HealthComponet: CanNotKill armor feature.  Somehow the CanNotKill timer is still "
                                   "ticking even though the option is disabled.");
                    s.m_canNotKillEnd = HealthComponentManager::GetNow() + uint32(m_lastDamage.canNotKillDuration);
                    if (Extended())
                        TraceLogPrintf(DamageLogIndex(),
                                       "[DamageEx] {T%d}%s %s: Armor 'Damage Can Not Kill' Option Activated: (input "
                                       "damage)%d reduced ---> (output damage)%d.  This option remains active for "
                                       "(%.2f secs)\n",
                                       int(s_requestCounter), m_hitPoints < 1 ? "POSTDEATH" : "",
                                       NameOf(m_instance, ""), int(input), int(m_hitPoints - 1),
                                       double(m_lastDamage.canNotKillDuration / 1000.0f));
                    if (HealthOptions::AnyDamageDebug() && m_instance)
                        DebugDraw::GetInstance()->DrawTextf(m_instance->position, 0xFFFFFF00u, "x");
                }
            }
            else if (Extended())
                TraceLogPrintf(DamageLogIndex(),
                               "[DamageEx] {T%d} %s: Simple 'Damage Can Not Kill' Option Activated: (input damage)%d "
                               "reduced ---> (output damage)%d\n",
                               int(s_requestCounter), NameOf(m_instance, ""), int(input), int(m_hitPoints - 1));
            m_lastDamage.flags |= DamageInfo::kSavedByCanNotKill;
        }
    }
    if (preview)
    {
        preview->m_hitPoints = value;
        return delta;
    }
    const int32 old = m_hitPoints;
    SetHitPoints(value);
    const int32 change = value - old;
    if (HealthOptions::DebugHealth())
        TraceLogPrintf(DamageLogIndex(),
                       "[HealthComponent::AdjustHealth] %s had it's health adjusted by %d. Resulting hit points: %d.\n",
                       NameOf(m_instance, ""), int(change), int(m_hitPoints));
    if (change < 0)
    {
        m_lastLossTime = HealthComponentManager::GetNow();
        StartRegenDelay(m_currentState);
        m_lastLossState = m_targetState;
    }
    if (GetNumStates())
    {
        const uint8* target = GetState(m_targetState);
        if (ignoreStates || (change < 0 && target && Read<float>(target, kStDamageCooldown) <= 0.0f))
            UpdateHealthStateFromHitPoints();
    }
    if (change < 0)
        m_lastDamage.dealtDamage += old - (m_hitPoints < 1 ? 0 : m_hitPoints);
    OnHitPointsChanged(change);
    return delta;
}

void HealthComponent::SetHitPoints(int32 value)
{
    if (IsPlayerDeathDisabled() && value < 1)
        value = 1;
    if (m_netHandle == 0)
    {
        m_hitPoints = value;
        return;
    }
    if (value == m_hitPoints)
        return;
    INetManager* net = INetManager::Get();
    if (!net->IsValid(m_netHandle))
    {
        KIV_ASSERT_MSG(false, "Reference to the NetHealthComponent is invalid");
        return;
    }
    // Only the master changes; duplicas follow through SetHitPointsNet.
    if (net->IsDuplica(m_netHandle))
        return;
    net->SetHealthHitPoints(m_netHandle, value);
    m_hitPoints = value;
}

void HealthComponent::OnHitPointsChanged(int32 delta)
{
    m_flags2 |= kChangedThisUpdate;
    IHealthGameServices* game = IHealthGameServices::Get();
    if (m_instance && m_instance->m_scriptObject)
        game->ScriptHealthChanged(m_instance, delta);
    const float fraction = GetHealthFraction();
    HealthChangePayload payload = {int32(fraction * 100.0f), delta, {0, 0, 0, 0}};
    IGameEvents::Get()->SendEvent(IGameEvents::MakeNumberedEventId("ObjTrans_%d", 18), m_instance, &payload,
                                  sizeof(payload));
    SetNamedFloat("health_percent", fraction);
    if (delta < 0 && Extended())
        TraceLogPrintf(DamageLogIndex(),
                       "[DamageEx] {T%d} %s: Apply damage to instance: (Instance HP)%d - (Final Damage Amount)%d = "
                       "(Instance new HP)%d. HrType[%s] Damtype[%s] Hprim[%d] %s\n",
                       int(s_requestCounter), NameOf(m_instance, ""), int(m_hitPoints - delta), int(-delta),
                       int(m_hitPoints), GetHitReactTypeName(m_lastDamage.hitReactType),
                       GetDamageTypeName(m_lastDamage.damageType), int(m_lastDamage.hprimId),
                       m_hitPoints < 1 ? "***INSTANCE DIED***" : "");
    // Disabled health keeps its hit points: a loss is undone at once.
    if (IsHealthDisabled() && delta < 0)
        SetHitPoints(m_hitPoints - delta);
    if (delta < 0)
    {
        m_flags2 &= uint8(~kRegenReported);
        ApplyDamage(nullptr, m_instance, m_lastDamage);
    }
}

void HealthComponent::ApplyDamage(Instance* attacker, Instance* victim, const DamageInfo& request)
{
    if (request.amount < 1 || !victim)
        return;
    IHealthGameServices* game = IHealthGameServices::Get();
    IGameEvents* events = IGameEvents::Get();
    Instance* responsible = request.GetResponsibleInstance();
    if (HasObjectFlag8(victim) && !HasObjectFlag8(responsible))
        game->OnBattleDamage(responsible, victim, request.amount);
    if (HealthOptions::DebugHealth())
    {
        const Instance* source = request.source.GetInstance();
        if (request.flags & DamageInfo::kExplosion)
        {
            const float dist = source ? (source->position - victim->position).Length3() : 0.0f;
            TraceLogPrintf(DamageLogIndex(),
                           "[HealthComponent::ApplyDamage] %s took damage of %d from %s at time %d. Resulting hit "
                           "points: %d.  explosionForce:%f   %s %s:%f\n",
                           victim->GetName(), int(request.amount), NameOf(source, "<none>"),
                           int(HealthComponentManager::GetNow()), int(m_hitPoints), double(request.explosionForce),
                           "", "distToAttacker", double(dist));
        }
        else
            TraceLogPrintf(DamageLogIndex(),
                           "[HealthComponent::ApplyDamage] %s took damage of %d from %s at time %d. Resulting hit "
                           "points: %d.\n",
                           victim->GetName(), int(request.amount), NameOf(source, "<none>"),
                           int(HealthComponentManager::GetNow()), int(m_hitPoints));
    }
    DrawDamageText(victim, request, 0, 1.5f);
    if (request.flags & DamageInfo::kExplosion)
    {
        const ImpulsePayload impulse = MakeImpulse(request);
        events->SendEvent(IGameEvents::MakeEventId("evCollideForce"), victim, &impulse, sizeof(impulse));
    }
    Instance* killer = game->FindKiller(responsible, victim, request);
    const bool host = INetManager::Get()->IsHost();
    if (host && killer)
        game->OnPlayerInjures(killer, victim, request);
    if (request.damageType != DamageType_None)
    {
        if (INetManager::Get()->IsStandalone() && killer && game->GetLocalPlayerIndex(killer) >= 0 &&
            HasNpcComponent(victim) && game->NpcAnswers690(victim))
            game->GrantExperience(killer, "Deadeye");
        events->SendEvent(IGameEvents::MakeEventId("evObjectDamaged"), victim, nullptr, 0);
        if (request.hitReactType == HitReactType_Light)
            events->SendEvent(IGameEvents::MakeEventId("NPCOnHitReact"), victim, nullptr, 0);
    }
    if (request.damageType >= DamageType_Arrow && request.damageType <= DamageType_ChargedFireArrow)
    {
        if (HealthComponent* hc = HealthComponentManager::Get(victim))
            ++hc->m_arrowHits;
    }
    if (attacker && attacker->m_scriptObject)
        game->ScriptDamage(attacker, float(request.amount), request.damageType);
    if (victim->m_scriptObject)
        game->ScriptDamage(victim, float(request.amount), request.damageType);
    DamageEventPayload payload = {float(request.amount), request.damageType, NetHandleOf(victim),
                                  NetHandleOf(attacker), {0, 0}};
    const uint32 damageEvent = IGameEvents::MakeNumberedEventId("ObjTrans_%d", 17);
    events->SendEvent(damageEvent, victim, &payload, sizeof(payload));
    if (attacker)
        events->SendEvent(damageEvent, attacker, &payload, sizeof(payload));
    events->SendEvent(IGameEvents::MakeEventId("Notify_Message_ReceiveDamage"), victim, &request, sizeof(request));

    HealthComponent* victimHealth = HealthComponentManager::Get(victim);
    const bool killed = victimHealth && victimHealth->GetHitPoints() < 1;
    if (killer && game->GetLocalPlayerIndex(killer) >= 0)
        game->ExperienceOnHit(killer, victim, request.IsCriticalHit(), killed);
    if (host || INetManager::Get()->IsStandalone())
        game->RecordDamageMetric(responsible, victim, request);
    const int32 victimPlayer = game->GetLocalPlayerIndex(victim);
    if (IsPlayer(victim) && victimPlayer >= 0)
        game->ShowDamageIndicator(victimPlayer, responsible == victim ? nullptr : responsible, request.amount,
                                  request.damageType);
    if (killed)
    {
        victimHealth->OnKilled(killer, request);
        game->OnInstanceKilled(victim);
    }
}

void HealthComponent::OnKilled(Instance* killer, const DamageInfo& request)
{
    if (!HasAuthority() || !m_instance)
        return;
    ++m_deaths;
    IHealthGameServices* game = IHealthGameServices::Get();
    IGameEvents* events = IGameEvents::Get();
    Instance* responsible = request.GetResponsibleInstance();
    if (!killer)
        killer = game->FindKiller(responsible, m_instance, request);
    const bool player = IsPlayer(m_instance);
    const bool session = INetManager::Get()->IsComLayerActive();
    bool instant = false, counted = false;
    if (player && session)
    {
        instant = IsInstantDeathDamageType(request.damageType);
        counted = GetNetCounter() >= 1 && !instant;
    }
    if (killer)
    {
        bool execution = false;
        if (request.damageType == 40 || request.damageType == 42)
        {
            game->OnPlayerExecutes(killer, m_instance, request);
            execution = true;
        }
        const bool answer = player && game->PlayerKillQuestion(m_instance);
        game->OnPlayerKills(killer, m_instance, request, counted && !execution && !answer);
    }
    if (player && INetManager::Get()->IsStandalone())
    {
        const Instance* source = request.source.GetInstance();
        const Instance* by = source ? source : responsible;
        game->CountPlayerDeath(m_instance, !(by && (by->flags & Instance::kFlagNpc)));
    }
    else if (player && session)
    {
        game->OnPlayerDied(m_instance, killer, request.damageType, counted);
        game->SetPlayerDead(m_instance, instant);
    }
    else
        events->SendEvent(IGameEvents::MakeEventId("evActionDie"), m_instance, nullptr, 0);
    if (HealthOptions::FrameByFrameOnDeath())
        game->ToggleFrameStep();
    if (m_instance->m_scriptObject)
        game->ScriptDeath(m_instance);
    events->SendEvent(IGameEvents::MakeNumberedEventId("ObjTrans_%d", 16), m_instance, nullptr, 0);

    // The epic fumble: a shot from the kept object that fells an NPC in state 6 or 7 twice.
    Instance* source = request.source.GetInstance();
    if (!player && source && game->GetEpicFumbleObjectId() != 0 &&
        objdata::ObjectIdOf(source->object) == game->GetEpicFumbleObjectId())
    {
        const int32 state = game->GetNpcState(m_instance);
        Instance* local = game->GetLocalPlayerInstance(0);
        if ((state == 6 || state == 7) && local && game->HasProjectile(source))
        {
            NamedValue killCount;
            killCount.InitForInstance(source->GetHandle(), "KillCount");
            if (killCount.GetInt() == 1)
                game->GrantExperience(local, "Epic_Fumble");
            else
                killCount.SetInt(1);
        }
    }
    if (killer)
    {
        game->ExperienceOnKill(killer, m_instance, request.IsCriticalHit(), request, Read<int32>(m_data, kKillAward1),
                               Read<int32>(m_data, kKillAward2));
        const int32 index = game->GetLocalPlayerIndex(killer);
        if (index < 0)
            TraceLogPrintf(DamageLogIndex(), "%s was killed by player (Remote : %s)\n", m_instance->GetName(),
                           killer->GetName());
        else
            TraceLogPrintf(DamageLogIndex(), "%s was killed by player %d (Local : %s)\n", m_instance->GetName(),
                           int(index), killer->GetName());
    }
    else
    {
        TraceLogPrintf(DamageLogIndex(), "%s was killed by <unknown>\n", m_instance->GetName());
        KIV_ASSERTF(!HealthOptions::AssertOnUnclaimedKills(), "%s was killed by <unknown>", m_instance->GetName());
    }
}

void HealthComponent::ProcessPostDeathDamage(DamageInfo& request)
{
    ApplyModifier(request, nullptr, nullptr);
    if (HealthOptions::PrintDamageDebugInfoPostDeath())
    {
        const Instance* source = request.source.GetInstance();
        TraceLogPrintf(DamageLogIndex(),
                       "[DamageEx] {T%d}POSTDEATH %s: ++++ got damage request: hitpos[%.1f,%.1f,%.1f] hitAng[%.1f] "
                       "hitAngPrim[%.1f] DamType[%s] Dis[%s] Hprim[%d] attacker[%s] orig damage amount[%d]\n",
                       int(s_requestCounter), NameOf(m_instance, ""), double(request.hitPosition.x),
                       double(request.hitPosition.y), double(request.hitPosition.z),
                       double(request.hitAngleToInstance), double(request.hitAngleToPrim),
                       GetDamageTypeName(request.damageType), GetDisbursementName(request.disbursement),
                       int(request.hprimId), NameOf(source, "none"), int(request.amount));
    }
    if (request.disbursement == DamageDisbursement_Accumulated)
    {
        StoreLastDamage(request);
        return;
    }
    if (m_flags2 & kPostDeathHandled)
        return;
    m_flags2 |= kPostDeathHandled;
    LogDamage("Postdeath", request, m_instance);
    DrawDamageText(m_instance, request, 0, 1.5f);
    IGameEvents* events = IGameEvents::Get();
    if (request.flags & DamageInfo::kExplosion)
    {
        const ImpulsePayload impulse = MakeImpulse(request);
        events->SendEvent(IGameEvents::MakeEventId("evCollideForce"), m_instance, &impulse, sizeof(impulse));
    }
    // At most one hit-react event per millisecond of game time.
    const uint32 now = HealthComponentManager::GetNow();
    if (now != m_lastPostDeathEvent)
    {
        m_lastPostDeathEvent = now;
        events->SendEvent(IGameEvents::MakeEventId("NPCOnHitReact"), m_instance, nullptr, 0);
    }
}

bool HealthComponent::ProcessDamageMap()
{
    if (!m_damageMap.size())
        return false;
    bool applied = false;
    const uint32 now = HealthComponentManager::GetNow();
    for (uint32 i = 0; i < m_damageMap.size();)
    {
        // Applying may change the map (a kill clears it): work on a copy.
        DamageMapEntry e = m_damageMap[i];
        bool remove = e.m_expiry >= 0 && uint32(e.m_expiry) < now;
        bool touched = false;
        if (!remove && m_hitPoints > 0 && e.m_disbursement == DamageDisbursement_Continuous &&
            now - e.m_lastApplication > 200)
        {
            DamageInfo r;
            r.amount = int32(float(now - e.m_lastApplication) / 1000.0f * float(e.m_amount));
            r.damageType = e.m_damageType;
            r.source = e.m_source;
            r.duration = e.m_expiry < 0 ? -1 : r.duration;
            if (Extended())
                TraceLogPrintf(DamageLogIndex(),
                               "[DamageEx] {T%d} %d Preparing to apply Continuous damage applied from %s to HPrim:%d\n",
                               int(++s_requestCounter), int(r.amount), NameOf(e.m_source.GetInstance(), "none"),
                               int(r.hprimId));
            e.m_lastApplication = now;
            touched = true;
            applied |= InflictDamage(r);
        }
        else if (!remove && m_hitPoints > 0 && e.m_disbursement == DamageDisbursement_Accumulated)
        {
            DamageInfo r = m_lastDamage;
            r.amount = e.m_amount;
            r.damageType = e.m_damageType;
            r.source = e.m_source;
            r.hitPosition = e.m_hitPosition;
            r.hitPrimKey = e.m_hitPrimKey;
            r.flags = e.m_canNotKill ? uint16(r.flags | DamageInfo::kCanNotKill)
                                     : uint16(r.flags & ~DamageInfo::kCanNotKill);
            r.canNotKillRow = e.m_armorRow;
            r.canNotKillIndex = e.m_armorIndex;
            r.canNotKillDuration = float(e.m_canNotKillDuration);
            if (Extended())
                TraceLogPrintf(DamageLogIndex(),
                               "[DamageEx] {T%d} %s: Preparing to apply AccumulatedDamage %d applied from %s to "
                               "HPrim:%d\n",
                               int(++s_requestCounter), NameOf(m_instance, ""), int(r.amount),
                               NameOf(e.m_source.GetInstance(), "none"), int(r.hprimId));
            applied |= InflictDamage(r);
            remove = true;
        }
        if (e.m_disbursement == DamageDisbursement_NewAttacker || m_hitPoints < 1)
            remove = true;
        if (i >= m_damageMap.size())
            break;
        if (remove)
            m_damageMap.erase(m_damageMap.begin() + i, m_damageMap.begin() + i + 1);
        else
        {
            if (touched)
                m_damageMap[i].m_lastApplication = e.m_lastApplication;
            ++i;
        }
    }
    if (!m_damageMap.size() && HealthOptions::PrintDamageDebugInfo())
        TraceLogPrintf(DamageLogIndex(), "[Damage] {T%d} %s damage map erased\n", int(s_requestCounter),
                       NameOf(m_instance, ""));
    return applied;
}

Vector3 HealthComponent::GetHitVelocity(float mass) const
{
    Vector3 v = m_lastDamage.attackDirection;
    bool found = v.CanNormalize3();
    if (found)
        v.SafeNormalize3();
    else if (const Instance* source = m_lastDamage.source.GetInstance())
    {
        v = source->position - (m_instance ? m_instance->position : Vector3());
        found = v.CanNormalize3();
        if (found)
            v.SafeNormalize3();
    }
    if (!found && m_instance)
    {
        Matrix rotation;
        rotation.BuildRotationXYZ(Vector3(m_instance->rotation.x, m_instance->rotation.y, m_instance->rotation.z));
        v = rotation.GetRow(1);
    }
    const float scale = mass != 0.0f ? m_lastDamage.explosionForce / mass * 4.0f : 0.0f;
    const Vector3 out(v.x * scale, v.y * scale, v.z * scale, 0.0f);
    if (HealthOptions::ShowLastHitDirection())
    {
        DebugDraw* dd = DebugDraw::GetInstance();
        const Vector3 at = m_lastDamage.hitPosition + Vector3(0.0f, 0.0f, 30.0f);
        dd->DrawTextf(at, 0xFFFFFF00u, "vel: %.2f mass: %.2f", double(out.Length3()), double(mass));
        dd->DrawLine(m_lastDamage.hitPosition, m_lastDamage.hitPosition + out * 5.0f, 0xFFFFFF00u);
    }
    return out;
}
} // namespace kiv
