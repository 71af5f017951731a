// Armor and modifiers of the health component: how a request passes the prim
// profiles, how an armor absorbs damage and passes the rest on.
#include "kivObjects/HealthComponent.h"

#include "kivObjects/GameEvents.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthData.h"
#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/NetManager.h"

#include "health/HealthOptions.h"

#include "kivCollide/CollideComponent.h"
#include "kivRender/debug/DebugDraw.h"
#include "kivSys/Assert.h"
#include "kivSys/NamedValue.h"
#include "kivSys/TraceLog.h"

#include <cmath>
#include <cstdio>

namespace kiv
{
using namespace health;

namespace
{
float AngleValue(int32 kind, const DamageInfo& request)
{
    return kind == 0 ? request.hitAngleToPrim : (kind == 1 ? request.hitAngleToInstance : 0.0f);
}

const char* OwnerName(const Instance* instance)
{
    return instance ? instance->GetName() : "";
}

bool InList(const uint8* record, uint32 countAt, uint32 pointerAt, int32 value)
{
    const uint32 n = Count(record, countAt, pointerAt);
    const uint8* list = ReadPtr(record, pointerAt);
    for (uint32 i = 0; i < n; ++i)
    {
        if (Read<int32>(list, 4 * i) == value)
            return true;
    }
    return false;
}

// The three multipliers of a definition for a request (1.0 where none
// matched) and what their combination gives; repeated matches are reported
// and the last one wins.
struct Multipliers
{
    float m[3];
    bool found[3];
    float combined;
};

Multipliers CombineMultipliers(const char* owner, const uint8* def, const DamageInfo& request, float distance)
{
    KIV_UNUSED(owner); // read by the reports only
    Multipliers r = {{1.0f, 1.0f, 1.0f}, {false, false, false}, 1.0f};
    bool exact = false;
    int32 exactAt = -1, anyAt = -1;
    const uint32 nType = Count(def, kDefTypeMultCount, kDefTypeMults);
    for (uint32 i = 0; i < nType; ++i)
    {
        const uint8* row = ReadPtr(def, kDefTypeMults) + 8 * i;
        const int32 type = Read<int32>(row, 0);
        if (type == request.damageType)
        {
            KIV_ASSERTF(exactAt < 0,
                        "%s Health Component, armor '%s': Multiple entries for damage type '%s' in slots %d & %d. "
                        "last one wins.",
                        owner, TextAt(def, kDefName), GetDamageTypeName(type), int(exactAt), int(i));
            exactAt = int32(i);
            r.m[0] = Read<float>(row, 4);
            r.found[0] = exact = true;
        }
        else if (type == DamageType_Any && !exact)
        {
            KIV_ASSERTF(anyAt < 0,
                        "%s Health Component, armor '%s': Multiple entries for damage type 'Any' in slots %d & %d. "
                        "last one wins.",
                        owner, TextAt(def, kDefName), int(anyAt), int(i));
            anyAt = int32(i);
            r.m[0] = Read<float>(row, 4);
            r.found[0] = true;
        }
    }
    int32 angleAt = -1;
    const uint32 nAngle = Count(def, kDefAngleMultCount, kDefAngleMults);
    for (uint32 i = 0; i < nAngle; ++i)
    {
        const uint8* row = ReadPtr(def, kDefAngleMults) + 16 * i;
        const float value = AngleValue(Read<int32>(row, 0), request);
        if (Read<float>(row, 8) < value && value <= Read<float>(row, 4))
        {
            KIV_ASSERTF(angleAt < 0,
                        "%s Health Component, armor '%s': location multipliers: Multiple entries %d & %d both "
                        "valid. last one wins.",
                        owner, TextAt(def, kDefName), int(angleAt), int(i));
            angleAt = int32(i);
            r.m[1] = Read<float>(row, 12);
            r.found[1] = true;
        }
    }
    int32 distAt = -1;
    const uint32 nDist = Count(def, kDefDistMultCount, kDefDistMults);
    for (uint32 i = 0; distance > 0.0f && i < nDist; ++i)
    {
        const uint8* row = ReadPtr(def, kDefDistMults) + 12 * i;
        if (Read<float>(row, 0) <= distance && distance < Read<float>(row, 4))
        {
            KIV_ASSERTF(distAt < 0,
                        "%s Health Component, armor '%s': distance multipliers: Multiple entries %d & %d both "
                        "valid. last one wins.",
                        owner, TextAt(def, kDefName), int(distAt), int(i));
            distAt = int32(i);
            r.m[2] = Read<float>(row, 8);
            r.found[2] = true;
        }
    }
    static const int kOrder[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
    const int32 mode = Read<int32>(def, kDefCombineMode);
    switch (mode)
    {
    case 0:
    case 1:
    case 2:
        r.combined = 1.0f;
        for (int k = 0; k < 3; ++k)
        {
            if (r.found[kOrder[mode][k]])
            {
                r.combined = r.m[kOrder[mode][k]];
                break;
            }
        }
        break;
    case 3:
        r.combined = (r.found[0] ? r.m[0] : 0.0f) + (r.found[1] ? r.m[1] : 0.0f) + (r.found[2] ? r.m[2] : 0.0f);
        break;
    case 4:
        r.combined = r.m[0] * r.m[1] * r.m[2];
        break;
    default:
        r.combined = 1.0f;
        break;
    }
    return r;
}
} // namespace

int32 HealthComponent::GetArmorDamageOption(const uint8* definition, int32 damageType) const
{
    KIV_ASSERT_MSG(definition, "destroyedArmorDefinitionVUV");
    if (!definition)
        return kAbsorbFull;
    if (damageType != DamageType_None)
    {
        const uint32 n = Count(definition, kDefTypeOptionCount, kDefTypeOptions);
        for (uint32 i = 0; i < n; ++i)
        {
            const uint8* row = ReadPtr(definition, kDefTypeOptions) + 8 * i;
            if (Read<int32>(row, 0) == damageType)
                return Read<int32>(row, 4);
        }
    }
    return Read<int32>(definition, kDefDamageOption);
}

bool HealthComponent::ProfileCovers(const uint8* profile, const DamageInfo& request) const
{
    switch (Read<int32>(profile, kProfMatchMode))
    {
    case 2:
        return true;
    case 1:
        return Read<int32>(profile, kProfCollisionList) == request.hprimId;
    case 0:
    {
        const uint32 n = Count(profile, kProfCollisionCount, kProfCollisionList);
        const uint8* list = ReadPtr(profile, kProfCollisionList);
        for (uint32 i = 0; i < n; ++i)
        {
            // Entries of {i16 prim type, i16 prim id}.
            const int16 type = Read<int16>(list, 4 * i), id = Read<int16>(list, 4 * i + 2);
            if (type == request.hitPrimType && id == request.hitPrimId)
                return true;
        }
        // A request without a hit prim id but with an hprim id names the prim
        // of the instance that carries that hprim id.
        if (request.hitPrimId < 0 && request.hprimId > 0 && m_instance)
        {
            const CollideComponent* cc = m_instance->GetCollideComponent();
            uint32 count = 0;
            const HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
            for (uint32 p = 0; prims && p < count; ++p)
            {
                if (prims[p].m_hprimId == request.hprimId && ProfileCoversPrim(profile, p))
                    return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

bool HealthComponent::ProfileCoversPrim(const uint8* profile, uint32 prim) const
{
    const CollideComponent* cc = m_instance ? m_instance->GetCollideComponent() : nullptr;
    uint32 count = 0;
    const HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    if (!profile || !prims || prim >= count)
        return false;
    const HitPrim& p = prims[prim];
    switch (Read<int32>(profile, kProfMatchMode))
    {
    case 2:
        return true;
    case 1:
        return Read<int32>(profile, kProfCollisionList) == p.m_hprimId;
    case 0:
    {
        const uint32 n = Count(profile, kProfCollisionCount, kProfCollisionList);
        const uint8* list = ReadPtr(profile, kProfCollisionList);
        for (uint32 i = 0; i < n; ++i)
        {
            if (Read<int16>(list, 4 * i) == p.m_kind && Read<int16>(list, 4 * i + 2) == p.m_id)
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void HealthComponent::SendArmorEvent(const char* name, const DamageInfo& request, uint32 row, uint32 index)
{
    ArmorEventPayload p;
    p.m_instance = InstanceHandle(m_instance);
    p.m_source = request.source;
    p.m_damageType = request.damageType;
    p.m_amount = request.amount;
    const Vector3& h = request.hitPosition;
    const Vector3& o = request.primOrientation;
    const float hit[4] = {h.x, h.y, h.z, h.w}, orientation[4] = {o.x, o.y, o.z, o.w};
    for (int k = 0; k < 4; ++k)
    {
        p.m_hitPosition[k] = hit[k];
        p.m_primOrientation[k] = orientation[k];
    }
    p.m_row = int32(row);
    p.m_index = int32(index);
    IGameEvents::Get()->SendEvent(IGameEvents::MakeEventId(name), m_instance, &p, sizeof(p));
}

bool HealthComponent::ApplyModifier(DamageInfo& request, DestroyedArmor* destroyed, DamagePreview* preview)
{
    if (!m_data)
        return false;
    float distance = -9999.0f;
    if (Instance* attacker = request.damager.GetInstance() ? request.damager.GetInstance() : request.source.GetInstance())
    {
        const Vector3 d = attacker->position - request.hitPosition;
        distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    const bool dead = m_hitPoints < 1;
    const bool logging = !preview && ((HealthOptions::PrintExtendedDamageDebugInfo() && !dead) ||
                                      (HealthOptions::PrintDamageDebugInfoPostDeath() && dead));
    char prefix[256] = "";
    bool result = false;
    for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
    {
        const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, r);
        bool anyPresent = false;
        for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
            anyPresent |= m_armorRows[r][i].m_present != 0;
        if (!anyPresent || !ProfileCovers(profile, request))
            continue;
        for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
        {
            ArmorState& state = m_armorRows[r][i];
            const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i);
            const uint8* def = DefinitionOf(entry);
            KIV_ASSERT_MSG(def || !state.m_present, "armorDef");
            if (!state.m_present || !def)
                continue;
            const bool breakable = Read<uint8>(def, kDefBreakable) != 0;
            if (logging)
                std::snprintf(prefix, sizeof(prefix), "[DamageEx] {T%d}%s %s: HealthPrim[%s] %s[%s]:", 0,
                              dead ? "POSTDEATH" : "", OwnerName(m_instance), TextAt(profile, kProfName),
                              breakable ? "Armor" : "Modifier", TextAt(entry, kEntName));
            const uint32 nCoverage = Count(entry, kEntCoverageCount, kEntCoverage);
            if (nCoverage)
            {
                bool covered = false;
                for (uint32 k = 0; k < nCoverage && !covered; ++k)
                {
                    const uint8* limit = ReadPtr(entry, kEntCoverage) + 12 * k;
                    const float value = AngleValue(Read<int32>(limit, 0), request);
                    covered = Read<float>(limit, 8) < value && value <= Read<float>(limit, 4);
                }
                if (!covered)
                {
                    if (logging)
                        TraceLogPrintf(DamageLogIndex(),
                                       "%s Skipping this %s because its hitAngleToPrim[%.1f] or "
                                       "hitAngleToInstance[%.1f] doesnt fall in specified Armor Coverage Limits "
                                       "List.\n",
                                       prefix, breakable ? "Armor" : "modifier", double(request.hitAngleToPrim),
                                       double(request.hitAngleToInstance));
                    continue;
                }
            }
            if (Read<uint8>(entry, kEntInclusion))
            {
                // The multiplier list is an inclusion list: the exact type must be in it.
                const uint32 n = Count(def, kDefTypeMultCount, kDefTypeMults);
                bool listed = false;
                for (uint32 k = 0; k < n; ++k)
                    listed |= Read<int32>(ReadPtr(def, kDefTypeMults) + 8 * k, 0) == request.damageType;
                if (n && !listed)
                {
                    if (logging)
                        TraceLogPrintf(DamageLogIndex(),
                                       "%s Skipping this %s because incoming DamageType(%s) is not in Armor Damage "
                                       "List. (instead of using Exclusion List)\n",
                                       prefix, breakable ? "Armor" : "modifier",
                                       GetDamageTypeName(request.damageType));
                    continue;
                }
            }
            else if (InList(entry, kEntExcludeCount, kEntExclude, request.damageType))
            {
                if (logging)
                    TraceLogPrintf(DamageLogIndex(),
                                   "%s Skipping this %s because incoming DamageType(%s) is in its DamageType "
                                   "Exclusion list\n",
                                   prefix, breakable ? "Armor" : "modifier", GetDamageTypeName(request.damageType));
                continue;
            }

            if ((request.armorOverride == kDamageArmorOverride_RemoveBreakableArmor ||
                 request.armorOverride == kDamageArmorOverride_RemoveBreakableArmorXorDamageBody) &&
                breakable)
            {
                if (state.m_health >= 1)
                {
                    const int32 saved = request.amount;
                    request.amount = state.m_health > 999999999 ? state.m_health : 999999999;
                    result |= DamageArmor(r, i, def, state, entry, profile, request, destroyed, preview);
                    request.amount = saved;
                    if (request.armorOverride == kDamageArmorOverride_RemoveBreakableArmorXorDamageBody)
                    {
                        KIV_ASSERT_MSG(state.m_health < 1 || preview,
                                       "HealthComponent::ApplyModifier() with option "
                                       "'vuv::kDamageArmorOverride_RemoveBreakableArmorXorDamageBody' there shouldnt' "
                                       "be a way to enter this block, That is you shouldn't be in here if you didn't "
                                       "destroy armor");
                        if (logging)
                            TraceLogPrintf(DamageLogIndex(),
                                           "%s: (input damage)%d to main body reduced to zero because of armor was "
                                           "destroyed with armorOverride(Remove Armor Only but damage Body if no "
                                           "Armor present)\n",
                                           prefix, int(request.amount));
                        request.amount = 0;
                        return result;
                    }
                }
                continue;
            }
            if (Read<uint8>(def, kDefUseMultipliers))
            {
                const Multipliers m = CombineMultipliers(OwnerName(m_instance), def, request, distance);
                const float product = float(request.amount) * m.combined;
                const int32 amount = product > 0.00001f && product < 1.0f ? 1 : int32(product);
                if (logging && (m.found[0] || m.found[1] || m.found[2]))
                    TraceLogPrintf(DamageLogIndex(), "%s (input damage)%d x {%.3f, %.3f, %.3f}%.3f = (output damage)%.3f\n",
                                   prefix, int(request.amount), double(m.m[0]), double(m.m[1]), double(m.m[2]),
                                   double(m.combined), double(product));
                if (amount < 1 && m.combined <= 0.0f)
                {
                    // A multiplier of 0 or less makes the hit harmless.
                    StoreLastDamage(request);
                    if (Read<uint8>(m_data, kArmorForcesHitReact))
                        m_lastDamage.hitReactType = Read<int32>(m_data, kArmorHitReact);
                    request.amount = 0;
                    if (preview)
                        return true;
                    SendArmorEvent("ArmorInvulnerableHit", request, r, i);
                    if (HealthOptions::AnyDamageDebug())
                        DebugDraw::GetInstance()->DrawOrientedMarker(request.hitPosition, 1.5f, 0xFFFFFFFFu, Matrix());
                    if (logging)
                        TraceLogPrintf(DamageLogIndex(), "%s: the damage input was reduced to zero.  HitReactType[%s]\n",
                                       prefix, GetHitReactTypeName(m_lastDamage.hitReactType));
                    return true;
                }
                request.amount = amount;
                if (Read<uint8>(def, kDefIgnoreStates) && (m.found[0] || m.found[1]))
                    request.flags |= DamageInfo::kIgnoreStates;
            }
            if (request.amount < 1)
                return result;
            if (!preview && !state.m_canNotKillSpent)
            {
                if (state.m_canNotKillActive)
                {
                    request.flags |= DamageInfo::kCanNotKill;
                    request.canNotKillRow = int16(r);
                    request.canNotKillIndex = int16(i);
                    return result;
                }
                if (Read<uint8>(def, kDefCanNotKill))
                {
                    request.flags |= DamageInfo::kCanNotKill;
                    if (logging)
                        TraceLogPrintf(DamageLogIndex(), "%s sets the Armor Flag 'Damage Can Not Kill'\n", prefix);
                    request.canNotKillRow = int16(r);
                    request.canNotKillIndex = int16(i);
                    request.canNotKillDuration = Read<float>(def, kDefCanNotKillDuration) * 1000.0f;
                }
            }
            const bool percentDealt =
                request.armorOverride == kDamageArmorOverride_InflictPercentDamage && request.dealtDamage > 0;
            if (breakable && !percentDealt)
            {
                KIV_ASSERT_MSG(r < m_armorStateSizeCheck, "healthPrimIndex < m_armorStateSizeCheck");
                KIV_ASSERT_MSG(i < m_armorRowSizes[r], "i < m_armorStateArraySize[healthPrimIndex]");
                result = DamageArmor(r, i, def, state, entry, profile, request, destroyed, preview);
            }
            if (!preview && HealthOptions::PrintDamageDebugInfo())
                TraceLogPrintf(DamageLogIndex(),
                               "[Damage] ========= Health Component Damage Armor/Modifier(s) changed damage to: %d\n",
                               int(request.amount));
            if (request.amount < 1 && request.armorOverride != kDamageArmorOverride_InflictPercentDamage)
                return result;
        }
    }
    return result;
}

bool HealthComponent::DamageArmor(uint32 row, uint32 index, const uint8* def, ArmorState& state, const uint8* entry,
                                  const uint8* profile, DamageInfo& request, DestroyedArmor* destroyed,
                                  DamagePreview* preview)
{
    const int32 h = state.m_health;
    if (h < 1)
        return false;
    const int32 option = Read<int32>(def, kDefDamageOption);
    const float share = option == kAbsorbPercentNoLeftover || option == kAbsorbPercentInflictLeftover
                            ? Read<float>(def, kDefAbsorbPercent) / 100.0f
                            : 1.0f;
    const int32 input = request.amount;
    const int32 armorDamage = int32(share * float(request.amount));
    int32 newHealth = h - armorDamage;
    if (newHealth < 0)
        newHealth = 0;
    if (preview)
    {
        if (newHealth < 1)
            preview->m_armorDestroyed |= 1;
        request.dealtDamage += h - newHealth;
        preview->m_armorDamage += h - newHealth;
    }
    else
    {
        StoreLastDamage(request);
        if (Read<uint8>(m_data, kArmorForcesHitReact))
            m_lastDamage.hitReactType = Read<int32>(m_data, kArmorHitReact);
        state.m_health = newHealth;
        IHealthGameServices* game = IHealthGameServices::Get();
        if (newHealth >= 1)
        {
            if (m_instance && m_instance->m_scriptObject)
                game->ScriptArmorHit(m_instance, row, index, false);
            request.dealtDamage += h - newHealth;
            if (m_instance)
            {
                NamedValue v;
                v.InitForInstance(m_instance->GetHandle(), "_armor_damage_this_frame");
                v.SetInt(v.GetInt() + request.dealtDamage);
            }
            SendArmorEvent("ArmorHitButNotDestroyed", request, row, index);
        }
        else
        {
            state.m_present = 0;
            if (HealthOptions::AnyDrawArmor())
            {
                const Instance* responsible = request.GetResponsibleInstance();
                const Instance* source = request.source.GetInstance();
                TraceLogPrintf(DamageLogIndex(),
                               "[Armor] (%s) '%s'-'%s': ****DESTROYED**** attacker[%s] attackerowner[%s]\n",
                               OwnerName(m_instance), TextAt(entry, kEntLabel), TextAt(entry, kEntName),
                               responsible ? responsible->GetName() : "null", source ? source->GetName() : "null");
            }
            ShowArmorDrawGroups(entry, true);
            if (m_instance && m_instance->m_scriptObject)
                game->ScriptArmorHit(m_instance, row, index, true);
            SendArmorEvent("ArmorDestroy", request, row, index);
            RestoreArmorMaterial(profile, row, index);
            if (destroyed)
            {
                destroyed->m_entry = entry;
                destroyed->m_definition = def;
                destroyed->m_profile = profile;
            }
            request.dealtDamage += h - newHealth;
        }
    }
    if (request.armorOverride != kDamageArmorOverride_InflictPercentDamage)
    {
        switch (GetArmorDamageOption(def, request.damageType))
        {
        case kAbsorbFull:
            request.amount = 0;
            // The source is known to the damage map from now on.
            if (!preview)
            {
                bool known = false;
                for (uint32 k = 0; k < m_damageMap.size() && !known; ++k)
                    known = m_damageMap[k].m_source == request.source;
                if (!known)
                {
                    const DestroyedArmor none = {nullptr, nullptr, nullptr};
                    m_damageMap.push_back(MakeEntry(request, none));
                }
            }
            break;
        case kAbsorbPercentNoLeftover:
            request.amount -= int32(float(request.amount) * share);
            break;
        case kAbsorbPercentInflictLeftover:
            request.amount -= h - newHealth;
            break;
        default:
            break;
        }
    }
    else
    {
        KIV_ASSERTF(request.percentage > 0.0f,
                    "%s is receiving a damage with the armor override option 'InflictPercentDamage', but the "
                    "percentage has not been set.  Right now, only damage component sets this number.  Add it to "
                    "your use-case",
                    OwnerName(m_instance));
        request.amount = int32(float(request.amount) * request.percentage * 0.01f);
    }
    if (request.amount < 0)
        request.amount = 0;
    if (!preview && (HealthOptions::PrintExtendedDamageDebugInfo() || HealthOptions::PrintDamageDebugInfoPostDeath()))
        TraceLogPrintf(DamageLogIndex(),
                       "[DamageEx] %s: HealthPrim[%s] Armor[%s]: Apply damage to Armor: (Armor HP)%d - (Armor "
                       "damage)%.1f = (Armor new HP)%d. %s %s\n",
                       OwnerName(m_instance), TextAt(profile, kProfName), TextAt(entry, kEntName), int(h),
                       double(armorDamage), int(newHealth),
                       request.armorOverride == kDamageArmorOverride_RemoveBreakableArmor
                           ? "by armorOverride(RemoveBreakableArmor)***"
                           : "",
                       newHealth < 1 ? "***ARMOR DESTROYED***" : "");
    if (!preview && (HealthOptions::AnyDamageDebug() || HealthOptions::AnyDrawArmor()))
    {
        char text[64];
        if (Read<uint8>(m_data, kUseHitReactTable))
            std::snprintf(text, sizeof(text), "Ar'%d-%s' %d [%s] <%s>", int(index), TextAt(entry, kEntName),
                          int(h - newHealth), GetDamageTypeName(request.damageType),
                          GetHitReactTypeName(m_lastDamage.hitReactType));
        else
            std::snprintf(text, sizeof(text), "Ar'%d-%s' %d [%s]", int(index), TextAt(entry, kEntName),
                          int(h - newHealth), GetDamageTypeName(request.damageType));
        DebugDraw::GetInstance()->DrawText(request.hitPosition + Vector3(0.0f, 0.0f, 50.0f), 0xFFFFFF00u, text);
        if (HealthOptions::PrintDamageDebugInfo())
            TraceLogPrintf(DamageLogIndex(), "[Damage] -------- || armor %s %s\n",
                           newHealth < 1 ? "destroyed" : "hurt", text);
    }
    KIV_UNUSED(input);
    return true;
}

bool HealthComponent::ForceArmor(bool on, uint32 row, uint32 index, bool fromNetwork)
{
    KIV_ASSERT_MSG(row < m_armorStateSizeCheck, "groupID < m_armorStateSizeCheck");
    KIV_ASSERT_MSG(row >= m_armorStateSizeCheck || index < m_armorRowSizes[row],
                   "modifierID < m_armorStateArraySize[groupID]");
    if (row >= m_armorStateSizeCheck || index >= m_armorRowSizes[row])
        return false;
    INetManager* net = INetManager::Get();
    if (net->IsComLayerActive() && !fromNetwork)
    {
        if (!net->IsHost())
            return true;
        if (m_netHandle)
            net->SetHealthArmorPresent(m_netHandle, GetFlatArmorIndex(row, index), on);
    }
    const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, row);
    if (!profile || !Read<uint8>(profile, kProfEnabled))
        return false;
    const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, index);
    const uint8* def = DefinitionOf(entry);
    ArmorState& state = m_armorRows[row][index];
    const bool breakable = def && Read<uint8>(def, kDefBreakable);
    if (breakable)
    {
        if (on && state.m_health < 1)
            ShowArmorDrawGroups(entry, false);
        else if (!on && state.m_health >= 1)
            ShowArmorDrawGroups(entry, true);
    }
    // Only the last present armor of the row decides the prims' looks.
    uint32 lastPresent = 0;
    bool anyPresent = false;
    for (uint32 i = 0; i < m_armorRowSizes[row]; ++i)
    {
        if (m_armorRows[row][i].m_present)
        {
            lastPresent = i;
            anyPresent = true;
        }
    }
    if (!anyPresent || index >= lastPresent)
    {
        if (on)
            ApplyArmorMaterial(profile, index, Read<int32>(entry, kEntMaterial), Read<int32>(entry, kEntResponse));
        else
            RestoreArmorMaterial(profile, row, index);
    }
    state.m_present = on ? 1 : 0;
    if (HealthOptions::AnyDrawArmor())
        TraceLogPrintf(DamageLogIndex(),
                       "[Armor] (%s) AG or Script is forcing Armor %s: '%s'-'%s' groupID[%d] modifierID[%d], %s%d%s\n",
                       OwnerName(m_instance), on ? "ON" : "OFF", TextAt(entry, kEntLabel), TextAt(entry, kEntName),
                       int(row), int(index), breakable ? "breakable armor w/ health[" : " nonbreakble armor",
                       breakable ? int(state.m_health) : 0, breakable ? "]" : "");
    return true;
}

bool HealthComponent::SetArmorHealth(int32 health, uint32 row, uint32 index, bool fromNetwork)
{
    KIV_ASSERT_MSG(row < m_armorStateSizeCheck, "groupID < m_armorStateSizeCheck");
    KIV_ASSERT_MSG(row >= m_armorStateSizeCheck || index < m_armorRowSizes[row],
                   "modifierID < m_armorStateArraySize[groupID]");
    if (row >= m_armorStateSizeCheck || index >= m_armorRowSizes[row])
        return false;
    INetManager* net = INetManager::Get();
    if (net->IsComLayerActive() && !fromNetwork)
    {
        if (!net->IsHost())
            return true;
        if (m_netHandle)
            net->SetHealthArmorHealth(m_netHandle, GetFlatArmorIndex(row, index), health);
    }
    const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, row);
    const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, index);
    const uint8* def = DefinitionOf(entry);
    ArmorState& state = m_armorRows[row][index];
    if (profile && Read<uint8>(profile, kProfEnabled) && def && Read<uint8>(def, kDefBreakable))
    {
        if (state.m_health < 1 && health > 0)
            ShowArmorDrawGroups(entry, false);
        else if (health <= 0)
            ShowArmorDrawGroups(entry, true);
    }
    state.m_health = health;
    return true;
}

bool HealthComponent::RestoreArmorHealth(uint32 row, uint32 index)
{
    if (row >= m_armorStateSizeCheck || index >= m_armorRowSizes[row])
        return false;
    const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, row);
    const uint8* def = DefinitionOf(RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, index));
    return def && SetArmorHealth(Read<int32>(def, kDefArmorHealth), row, index, false);
}

const ArmorState* HealthComponent::GetArmorState(uint32 row, uint32 index) const
{
    KIV_ASSERT_MSG(row < m_armorStateSizeCheck, "groupID < m_armorStateSizeCheck");
    if (row >= m_armorStateSizeCheck || index >= m_armorRowSizes[row])
        return nullptr;
    return &m_armorRows[row][index];
}

int32 HealthComponent::GetArmorHealth(uint32 row, uint32 index) const
{
    const ArmorState* s = GetArmorState(row, index);
    return s ? s->m_health : 0;
}

bool HealthComponent::IsArmorBreakable(uint32 row, uint32 index) const
{
    if (!GetArmorState(row, index))
        return false;
    const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, row);
    const uint8* def = DefinitionOf(RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, index));
    return def && Read<uint8>(def, kDefBreakable);
}

bool HealthComponent::IsArmorIntact(uint32 row, uint32 index) const
{
    const ArmorState* s = GetArmorState(row, index);
    return s && IsArmorBreakable(row, index) && s->m_present && s->m_health > 0;
}

uint32 HealthComponent::GetFlatArmorIndex(uint32 row, uint32 index) const
{
    uint32 flat = 0;
    for (uint32 r = 0; r < row && r < m_armorStateSizeCheck; ++r)
        flat += m_armorRowSizes[r];
    return flat + index;
}

bool HealthComponent::SplitFlatArmorIndex(uint32 flat, uint32& row, uint32& index) const
{
    for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
    {
        if (flat < m_armorRowSizes[r])
        {
            row = r;
            index = flat;
            return true;
        }
        flat -= m_armorRowSizes[r];
    }
    return false;
}

bool HealthComponent::IsPrimCovered(int32 hprimId, const void* prim, uint32 kind) const
{
    if (!m_data || !m_instance || (objdata::Flags1Of(m_instance->object) & 0x8u))
        return false;
    const CollideComponent* cc = m_instance->GetCollideComponent();
    uint32 count = 0;
    const HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    int32 primIndex = -1;
    for (uint32 p = 0; prims && p < count && primIndex < 0; ++p)
    {
        if ((prim && &prims[p] == prim) || (!prim && prims[p].m_hprimId == hprimId))
            primIndex = int32(p);
    }
    if (primIndex < 0)
        return false;
    for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
    {
        const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, r);
        if (!ProfileCoversPrim(profile, uint32(primIndex)))
            continue;
        for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
        {
            if (!m_armorRows[r][i].m_present)
                continue;
            const uint8* def = DefinitionOf(RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i));
            const bool breakable = def && Read<uint8>(def, kDefBreakable);
            if (kind == 0 || (kind == 1 && breakable) || (kind == 2 && !breakable))
                return true;
        }
    }
    return false;
}

bool HealthComponent::IsPrimImmune(int32 hitPrimType, int32 hitPrimId, int32 hprimId) const
{
    if (!m_data)
        return false;
    DamageInfo probe;
    probe.hitPrimType = int16(hitPrimType);
    probe.hitPrimId = int16(hitPrimId);
    probe.hprimId = int16(hprimId);
    const uint32 profiles = Count(m_data, kProfileCount, kProfiles);
    for (uint32 r = 0; r < profiles; ++r)
    {
        const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, r);
        if (!ProfileCovers(profile, probe))
            continue;
        const uint32 n = Count(profile, kProfEntryCount, kProfEntries);
        for (uint32 i = 0; i < n; ++i)
        {
            const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i);
            const uint8* def = DefinitionOf(entry);
            if (!def || !Read<uint8>(entry, kEntPresentAtSpawn))
                continue;
            const uint32 rows = Count(def, kDefTypeMultCount, kDefTypeMults);
            for (uint32 k = 0; k < rows; ++k)
            {
                const uint8* row = ReadPtr(def, kDefTypeMults) + 8 * k;
                if (Read<int32>(row, 0) == DamageType_Any && Read<float>(row, 4) == 0.0f)
                    return true;
            }
        }
    }
    return false;
}

void HealthComponent::ShowArmorDrawGroups(const uint8* entry, bool destroyed)
{
    InstanceDrawable* drawable = m_instance ? m_instance->GetDrawableComponent() : nullptr;
    if (!entry || !drawable)
        return;
    const bool log = HealthOptions::AnyDrawArmor();
    const uint32 intact = Read<uint32>(entry, 16) <= kMaxRecords ? Read<uint32>(entry, 16) : 0;
    const uint8* intactList = ReadPtr(entry, 20);
    for (uint32 i = 0; intactList && i < intact; ++i)
    {
        const int32 group = Read<int32>(intactList, 4 * i);
        drawable->SetDrawGroupVisible(group, !destroyed);
        if (log)
            TraceLogPrintf(DamageLogIndex(), destroyed ? "[Armor] (%s) '%s'-'%s': hiding drawgroup %d\n"
                                                       : "[Armor] (%s) '%s'-'%s': Unhiding drawgroup %d\n",
                           OwnerName(m_instance), TextAt(entry, kEntLabel), TextAt(entry, kEntName), int(group));
    }
    const uint32 broken = Read<uint32>(entry, 24) <= kMaxRecords ? Read<uint32>(entry, 24) : 0;
    const uint8* brokenList = ReadPtr(entry, 28);
    for (uint32 i = broken; brokenList && i-- > 0;)
    {
        const int32 group = Read<int32>(brokenList, 4 * i);
        drawable->SetDrawGroupVisible(group, destroyed);
        if (log)
            TraceLogPrintf(DamageLogIndex(), destroyed ? "[Armor] (%s) '%s'-'%s': Unhiding drawgroup %d\n"
                                                       : "[Armor] (%s) '%s'-'%s': hiding drawgroup %d\n",
                           OwnerName(m_instance), TextAt(entry, kEntLabel), TextAt(entry, kEntName), int(group));
    }
}

namespace
{
uint8 WithResponse(uint8 flags, int32 response)
{
    const uint8 both = HitPrim::kCollisionFlagA | HitPrim::kCollisionFlagB;
    switch (response)
    {
    case 1:
        return uint8((flags | HitPrim::kCollisionFlagA) & ~HitPrim::kCollisionFlagB);
    case 2:
        return uint8(flags | both);
    case 3:
        return uint8(flags & ~both);
    default:
        return flags;
    }
}
} // namespace

void HealthComponent::ApplyArmorMaterial(const uint8* profile, uint32 index, int32 material, int32 response)
{
    if (material == 0 || !m_instance)
        return;
    CollideComponent* cc = m_instance->GetCollideComponent();
    uint32 count = 0;
    HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, index);
    for (uint32 p = 0; p < m_numPrims; ++p)
    {
        const uint32 at = m_prims[p].m_prim;
        if (!prims || at >= count || !(prims[at].m_flags & HitPrim::kEnabled) || !ProfileCoversPrim(profile, at))
            continue;
        if (HealthOptions::AnyDrawArmor() && prims[at].m_material != uint8(material))
            TraceLogPrintf(DamageLogIndex(),
                           "[Armor] (%s) '%s'-'%s' Hprim[%x] hprimID[%d]: %s material: from[%d'%s'] to[%d'%s'] \n",
                           OwnerName(m_instance), TextAt(entry, kEntLabel), TextAt(entry, kEntName), at,
                           int(prims[at].m_hprimId), "init", int(prims[at].m_material), "", int(material), "");
        prims[at].m_material = uint8(material);
        prims[at].m_flags = WithResponse(prims[at].m_flags, response);
    }
}

void HealthComponent::RestoreArmorMaterial(const uint8* profile, uint32 row, uint32 index)
{
    if (!m_instance || !profile)
        return;
    CollideComponent* cc = m_instance->GetCollideComponent();
    uint32 count = 0;
    HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    const uint8* removed = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, index);
    const bool hadMaterial = removed && Read<int32>(removed, kEntMaterial) != 0;
    for (uint32 p = 0; p < m_numPrims; ++p)
    {
        const uint32 at = m_prims[p].m_prim;
        if (!prims || at >= count || !(prims[at].m_flags & HitPrim::kEnabled) || !ProfileCoversPrim(profile, at))
            continue;
        // The last present armor before this one that covers the prim wears it now.
        int32 material = 0, response = 0;
        if (hadMaterial)
        {
            bool stop = false;
            for (uint32 r = 0; r < m_armorStateSizeCheck && !stop; ++r)
            {
                const uint8* prof = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, r);
                for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
                {
                    if (r == row && i == index)
                    {
                        stop = true;
                        break;
                    }
                    const uint8* e = RecordAt(prof, kProfEntryCount, kProfEntries, kArmorEntryBytes, i);
                    if (m_armorRows[r][i].m_present && Read<int32>(e, kEntMaterial) != 0 && ProfileCoversPrim(prof, at))
                    {
                        material = Read<int32>(e, kEntMaterial);
                        response = Read<int32>(e, kEntResponse);
                    }
                }
            }
        }
        if (HealthOptions::AnyDrawArmor())
            TraceLogPrintf(DamageLogIndex(),
                           "[Armor] (%s) '%s'-'%s' Hprim[%x] hprimID[%d]: %s material: from[%d'%s'] to[%d'%s'] \n",
                           OwnerName(m_instance), TextAt(removed, kEntLabel), TextAt(removed, kEntName), at,
                           int(prims[at].m_hprimId), "Restore", int(prims[at].m_material), "",
                           int(material ? material : m_prims[p].m_material), "");
        prims[at].m_material = material ? uint8(material) : m_prims[p].m_material;
        if (response == 0)
        {
            const uint8 both = HitPrim::kCollisionFlagA | HitPrim::kCollisionFlagB;
            prims[at].m_flags = uint8((prims[at].m_flags & ~both) | (m_prims[p].m_collisionFlags & both));
        }
        else
            prims[at].m_flags = WithResponse(prims[at].m_flags, response);
    }
}
} // namespace kiv
