// Armor and modifiers of the health component: how a request passes the prim
// profiles, how an armor absorbs damage and passes the rest on.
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
float AngleValue(int32 kind, const DamageInfo& request)
{
    return kind == 0 ? request.hitAngleToPrim : (kind == 1 ? request.hitAngleToInstance : 0.0f);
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

// The multiplier of a definition for the request (1.0 when nothing matched
// in modes 0 to 2; the modes of the design data).
float CombinedMultiplier(const uint8* def, const DamageInfo& request, float distance, bool& typeOrAngleMatched)
{
    bool m1Found = false, m2Found = false, m3Found = false;
    float m1 = 1.0f, m2 = 1.0f, m3 = 1.0f;
    bool exact = false;
    const uint32 nType = Count(def, kDefTypeMultCount, kDefTypeMults);
    for (uint32 i = 0; i < nType; ++i)
    {
        const uint8* row = ReadPtr(def, kDefTypeMults) + 8 * i;
        const int32 type = Read<int32>(row, 0);
        if (type == request.damageType)
        {
            m1 = Read<float>(row, 4);
            m1Found = exact = true;
        }
        else if (type == DamageType_Any && !exact)
        {
            m1 = Read<float>(row, 4);
            m1Found = true;
        }
    }
    const uint32 nAngle = Count(def, kDefAngleMultCount, kDefAngleMults);
    for (uint32 i = 0; i < nAngle; ++i)
    {
        const uint8* row = ReadPtr(def, kDefAngleMults) + 16 * i;
        const float value = AngleValue(Read<int32>(row, 0), request);
        if (Read<float>(row, 8) < value && value <= Read<float>(row, 4))
        {
            m2 = Read<float>(row, 12);
            m2Found = true;
        }
    }
    const uint32 nDist = Count(def, kDefDistMultCount, kDefDistMults);
    for (uint32 i = 0; distance > 0.0f && i < nDist; ++i)
    {
        const uint8* row = ReadPtr(def, kDefDistMults) + 12 * i;
        if (Read<float>(row, 0) <= distance && distance < Read<float>(row, 4))
        {
            m3 = Read<float>(row, 8);
            m3Found = true;
        }
    }
    typeOrAngleMatched = m1Found || m2Found;
    const float order[3][3] = {{m1, m2, m3}, {m2, m1, m3}, {m3, m1, m2}};
    const bool found[3][3] = {{m1Found, m2Found, m3Found}, {m2Found, m1Found, m3Found}, {m3Found, m1Found, m2Found}};
    const int32 mode = Read<int32>(def, kDefCombineMode);
    switch (mode)
    {
    case 0:
    case 1:
    case 2:
        for (int k = 0; k < 3; ++k)
        {
            if (found[mode][k])
                return order[mode][k];
        }
        return 1.0f;
    case 3:
        return (m1Found ? m1 : 0.0f) + (m2Found ? m2 : 0.0f) + (m3Found ? m3 : 0.0f);
    case 4:
        return m1 * m2 * m3;
    default:
        return 1.0f;
    }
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
            if (Read<int16>(list, 4 * i) == request.hitPrimType && Read<int16>(list, 4 * i + 2) == request.hitPrimId)
                return true;
        }
        return false;
    }
    default:
        return false;
    }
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
    const uint32 defs = Count(m_data, kArmorDefCount, kArmorDefs);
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
            const int32 defIndex = Read<int32>(entry, kEntDefinition);
            const uint8* def = defIndex >= 0 && uint32(defIndex) < defs
                                   ? RecordAt(m_data, kArmorDefCount, kArmorDefs, kArmorDefBytes, uint32(defIndex))
                                   : nullptr;
            KIV_ASSERT_MSG(def || !state.m_present, "armorDef");
            if (!state.m_present || !def)
                continue;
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
                    continue;
            }
            if (Read<uint8>(entry, kEntInclusion))
            {
                // The multiplier list is an inclusion list: the exact type must be in it.
                const uint32 n = Count(def, kDefTypeMultCount, kDefTypeMults);
                bool listed = false;
                for (uint32 k = 0; k < n; ++k)
                    listed |= Read<int32>(ReadPtr(def, kDefTypeMults) + 8 * k, 0) == request.damageType;
                if (n && !listed)
                    continue;
            }
            else if (InList(entry, kEntExcludeCount, kEntExclude, request.damageType))
                continue;

            const bool breakable = Read<uint8>(def, kDefBreakable) != 0;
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
                        request.amount = 0;
                        return result;
                    }
                }
                continue;
            }
            if (Read<uint8>(def, kDefUseMultipliers))
            {
                bool typeOrAngle = false;
                const float mult = CombinedMultiplier(def, request, distance, typeOrAngle);
                const float product = float(request.amount) * mult;
                const int32 amount = product > 0.00001f && product < 1.0f ? 1 : int32(product);
                if (amount < 1 && mult <= 0.0f)
                {
                    StoreLastDamage(request);
                    if (Read<uint8>(m_data, kArmorForcesHitReact))
                        m_lastDamage.hitReactType = Read<int32>(m_data, kArmorHitReact);
                    request.amount = 0;
                    return true;
                }
                request.amount = amount;
                if (Read<uint8>(def, kDefIgnoreStates) && typeOrAngle)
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
                    request.canNotKillRow = int16(r);
                    request.canNotKillIndex = int16(i);
                    request.canNotKillDuration = Read<float>(def, kDefCanNotKillDuration) * 1000.0f;
                }
            }
            const bool percentDealt =
                request.armorOverride == kDamageArmorOverride_InflictPercentDamage && request.dealtDamage > 0;
            if (breakable && !percentDealt)
                result = DamageArmor(r, i, def, state, entry, profile, request, destroyed, preview);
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
    KIV_UNUSED(row);
    KIV_UNUSED(index);
    const int32 h = state.m_health;
    if (h < 1)
        return false;
    const int32 option = Read<int32>(def, kDefDamageOption);
    const float share =
        option == kAbsorbPercentNoLeftover || option == kAbsorbPercentInflictLeftover
            ? Read<float>(def, kDefAbsorbPercent) / 100.0f
            : 1.0f;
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
        if (newHealth < 1)
        {
            state.m_present = 0;
            if (destroyed)
            {
                destroyed->m_entry = entry;
                destroyed->m_definition = def;
                destroyed->m_profile = profile;
            }
        }
        request.dealtDamage += h - newHealth;
    }
    if (request.armorOverride != kDamageArmorOverride_InflictPercentDamage)
    {
        switch (GetArmorDamageOption(def, request.damageType))
        {
        case kAbsorbFull:
            request.amount = 0;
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
                    m_instance ? m_instance->GetName() : "");
        request.amount = int32(float(request.amount) * request.percentage * 0.01f);
    }
    if (request.amount < 0)
        request.amount = 0;
    return true;
}

bool HealthComponent::ForceArmor(bool on, uint32 row, uint32 index)
{
    KIV_ASSERT_MSG(row < m_armorStateSizeCheck, "groupID < m_armorStateSizeCheck");
    if (row >= m_armorStateSizeCheck || index >= m_armorRowSizes[row])
        return false;
    const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, row);
    if (!Read<uint8>(profile, kProfEnabled))
        return false;
    m_armorRows[row][index].m_present = on ? 1 : 0;
    return true;
}

bool HealthComponent::SetArmorHealth(int32 health, uint32 row, uint32 index)
{
    KIV_ASSERT_MSG(row < m_armorStateSizeCheck, "groupID < m_armorStateSizeCheck");
    if (row >= m_armorStateSizeCheck || index >= m_armorRowSizes[row])
        return false;
    m_armorRows[row][index].m_health = health;
    return true;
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

bool HealthComponent::IsArmorIntact(uint32 row, uint32 index) const
{
    const ArmorState* s = GetArmorState(row, index);
    return s && s->m_present && s->m_health > 0;
}
} // namespace kiv
