#include "kivObjects/HealthComponent.h"

#include "kivObjects/GameEvents.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthData.h"
#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/NetManager.h"

#include "health/HealthOptions.h"

#include "kivAnim/FastRandom.h"
#include "kivCollide/CollideComponent.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/NamedValue.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
using namespace health;

namespace
{
uint32 HealthTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/HealthComponentManager.h");
    return s_tag;
}

int32 ScaleByDifficulty(int32 value, float easy, float hard)
{
    switch (HealthComponentManager::GetDifficulty())
    {
    case HealthComponentManager::kEasy:
        return int32(float(value) * easy);
    case HealthComponentManager::kHard:
        return int32(float(value) * hard);
    default:
        return value;
    }
}

// The spawn-chance draw: 100 for the top value, else 100 x [0, 1).
float DrawChance()
{
    const uint32 r = FastRandom::NextHigh() % 8388609u;
    if (r == 8388608u)
        return 100.0f;
    uint32 bits = 0x3F800000u | r;
    float f;
    std::memcpy(&f, &bits, 4);
    return 100.0f * (f - 1.0f);
}

// Collision prims of these types can carry armor; prims of shape kinds 7 and 9 never do.
bool CanCarryArmor(const HitPrim& prim)
{
    return (prim.m_kind == 1 || prim.m_kind == 5 || prim.m_kind == 10 || prim.m_kind == 13) &&
           prim.m_shapeKind != 7 && prim.m_shapeKind != 9;
}
} // namespace

HealthComponent::HealthComponent()
    : m_flags(0), m_flags2(0), m_damageFilter(nullptr), m_damageNotify(nullptr), m_updateCallback(nullptr),
      m_deaths(0), m_instance(nullptr), m_data(nullptr), m_hitPoints(0), m_maxHitPoints(0), m_lastLossTime(0),
      m_armorRows(nullptr), m_armorRowSizes(nullptr), m_armorStateSizeCheck(0), m_prims(nullptr), m_numPrims(0),
      m_invulnerableEnd(0), m_invulnerableDuration(0), m_netInvulnerableEnd(0), m_netInvulnerableDuration(0),
      m_damageMap(HealthTag()), m_queue(HealthTag()), m_excluded(HealthTag()), m_currentState(0), m_targetState(0),
      m_lastLossState(0), m_stateCooldownEnd(0), m_regenStart(0), m_regenLastTick(0), m_regenCarry(0.0f),
      m_arrowHits(0), m_numFeedback(0), m_defaultBlame(), m_lastPostDeathEvent(0)
{
    std::memset(m_lastHitAttachment, 0, sizeof(m_lastHitAttachment));
    for (HitDirectionFeedback& f : m_feedback)
        f = HitDirectionFeedback();
    m_lastDamage.Reset();
}

HealthComponent::~HealthComponent()
{
    FreeArmorTable();
    m_damageMap.clear();
}

void HealthComponent::FreeArmorTable()
{
    for (uint32 r = 0; m_armorRows && r < m_armorStateSizeCheck; ++r)
    {
        if (m_armorRows[r])
            KIV_FREE(Alloc::GetDefaultAllocator(), m_armorRows[r]);
    }
    if (m_armorRows)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_armorRows);
    if (m_armorRowSizes)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_armorRowSizes);
    if (m_prims)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_prims);
    m_armorRows = nullptr;
    m_armorRowSizes = nullptr;
    m_armorStateSizeCheck = 0;
    m_prims = nullptr;
    m_numPrims = 0;
}

void HealthComponent::BuildPrimTable()
{
    CollideComponent* cc = m_instance->GetCollideComponent();
    uint32 count = 0;
    const HitPrim* prims = cc ? cc->GetHitPrimList(count) : nullptr;
    uint32 n = 0;
    for (uint32 i = 0; prims && i < count; ++i)
        n += CanCarryArmor(prims[i]) ? 1 : 0;
    if (n == 0)
        return;
    m_prims = static_cast<PrimEntry*>(
        KIV_ALLOC(Alloc::GetDefaultAllocator(), n * uint32(sizeof(PrimEntry)), HealthTag()));
    if (!m_prims)
        return;
    for (uint32 i = 0; i < count; ++i)
    {
        if (CanCarryArmor(prims[i]))
            m_prims[m_numPrims++] = PrimEntry{i, prims[i].m_material, prims[i].m_flags};
    }
}

const uint8* HealthComponent::DefinitionOf(const uint8* entry) const
{
    if (!entry || !m_data)
        return nullptr;
    const int32 index = Read<int32>(entry, kEntDefinition);
    return index >= 0 ? RecordAt(m_data, kArmorDefCount, kArmorDefs, kArmorDefBytes, uint32(index)) : nullptr;
}

int32 HealthComponent::GetHitPointsFromTraits(const Instance* instance, const void* data)
{
    if (!data)
        return 0;
    int32 maximum =
        ScaleByDifficulty(Read<int32>(data, kMaxHitPoints), Read<float>(data, kMaxEasy), Read<float>(data, kMaxHard));
    if (!instance || !(instance->flags & Instance::kFlagPlayer))
        return maximum;
    const uint32 traits = Read<uint32>(data, kTraitCount);
    const uint8* list = ReadPtr(data, kTraits);
    for (uint32 i = 0; i < traits && i < kMaxRecords; ++i)
    {
        if (!list)
        {
            KIV_ASSERTF(false, "GetHitPointsFromTraits finds invalid health up #%d", int(i));
            continue;
        }
        const uint8* trait = list + 16 * i;
        if (!IHealthGameServices::Get()->HasCapability(instance, Read<uint16>(trait, 0)))
            continue;
        maximum += ScaleByDifficulty(Read<int32>(trait, 4), Read<float>(trait, 8), Read<float>(trait, 12));
    }
    return maximum;
}

void HealthComponent::RefreshMaxHitPoints()
{
    const int32 maximum = GetHitPointsFromTraits(m_instance, m_data);
    const int32 old = m_maxHitPoints;
    m_maxHitPoints = maximum;
    if (m_hitPoints < 1)
        return;
    if (maximum > old)
        SetHitPoints(m_hitPoints + (maximum - old));
    else if (maximum < m_hitPoints)
        SetHitPoints(maximum);
}

void HealthComponent::Init(Instance* instance, const void* data)
{
    KIV_ASSERT_MSG(instance, "pInstance");
    if (!instance)
        return;
    m_instance = instance;
    m_lastPostDeathEvent = 0;
    m_flags2 = uint8((m_flags2 | kInitialised) & ~kPostDeathHandled);
    m_data = data;
    if (!data)
        return;
    m_hitPoints = ScaleByDifficulty(Read<int32>(data, kHitPoints), Read<float>(data, kHitPointsEasy),
                                    Read<float>(data, kHitPointsHard));
    const int32 scaledMax =
        ScaleByDifficulty(Read<int32>(data, kMaxHitPoints), Read<float>(data, kMaxEasy), Read<float>(data, kMaxHard));
    const bool full = m_hitPoints >= scaledMax;
    // An instance that starts full stays full after its trait bonuses.
    m_maxHitPoints = GetHitPointsFromTraits(instance, data);
    if (full && m_hitPoints < m_maxHitPoints)
        m_hitPoints = m_maxHitPoints;

    FreeArmorTable();
    const uint32 profiles = Count(data, kProfileCount, kProfiles);
    if (profiles)
    {
        m_armorRows = static_cast<ArmorState**>(
            KIV_ALLOC(Alloc::GetDefaultAllocator(), profiles * uint32(sizeof(ArmorState*)), HealthTag()));
        m_armorRowSizes =
            static_cast<uint32*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), profiles * uint32(sizeof(uint32)), HealthTag()));
        if (!m_armorRows || !m_armorRowSizes)
        {
            FreeArmorTable();
            return;
        }
        std::memset(m_armorRows, 0, profiles * sizeof(ArmorState*));
        std::memset(m_armorRowSizes, 0, profiles * sizeof(uint32));
        m_armorStateSizeCheck = profiles;
        BuildPrimTable();
        for (uint32 r = 0; r < profiles; ++r)
        {
            KIV_ASSERT_MSG(r < m_armorStateSizeCheck, "i < m_armorStateSizeCheck");
            const uint8* profile = RecordAt(data, kProfileCount, kProfiles, kProfileBytes, r);
            const uint32 n = Count(profile, kProfEntryCount, kProfEntries);
            m_armorRows[r] = n ? static_cast<ArmorState*>(KIV_ALLOC(Alloc::GetDefaultAllocator(),
                                                                    n * uint32(sizeof(ArmorState)), HealthTag()))
                               : nullptr;
            if (!m_armorRows[r])
                continue;
            m_armorRowSizes[r] = n;
            const bool enabled = Read<uint8>(profile, kProfEnabled) != 0;
            for (uint32 i = n; i-- > 0;)
            {
                const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i);
                const uint8* def = DefinitionOf(entry);
                ArmorState& s = m_armorRows[r][i];
                std::memset(&s, 0, sizeof(s));
                const float chance = Read<float>(entry, kEntSpawnChance);
                const bool atSpawn = Read<uint8>(entry, kEntPresentAtSpawn) != 0;
                bool present = atSpawn;
                if (present && chance < 100.0f)
                    present = DrawChance() < chance;
                s.m_health = def ? Read<int32>(def, kDefArmorHealth) : 0;
                const bool breakable = def && Read<uint8>(def, kDefBreakable) != 0;
                if ((breakable && s.m_health < 1) || !def || !enabled)
                    present = false;
                s.m_present = present ? 1 : 0;
                // The looks follow the data's present-at-spawn flag, not the draw.
                if (!def || !enabled)
                    continue;
                if (atSpawn && !(breakable && s.m_health < 1))
                    ApplyArmorMaterial(profile, i, Read<int32>(entry, kEntMaterial), Read<int32>(entry, kEntResponse));
                else if (breakable)
                    ShowArmorDrawGroups(entry, true);
            }
        }
    }
    m_lastDamage.Reset();
    m_flags2 &= uint8(~kClampedByState);
    m_currentState = m_targetState = m_lastLossState = 0;
    m_stateCooldownEnd = 0;
    m_regenStart = 0;
    m_arrowHits = 0;
    SetNamedInt("health_state", int32(m_currentState));
    SetNamedFloat("health_percent", GetHealthFraction());
    ValidateData();
    if (INetManager::Get()->IsHost())
        INetManager::Get()->QueueCreateComponentDM(instance, this);
    if (HealthOptions::DebugHealth())
        TraceLogPrintf(DamageLogIndex(), "Damage Data size %d\n", int(sizeof(DamageInfo)));
}

void HealthComponent::ValidateData() const
{
#if KIV_DEVELOPMENT
    if (!m_data || !m_instance)
        return;
    const char* name = m_instance->GetName();
    const uint32 profiles = Count(m_data, kProfileCount, kProfiles);
    const uint32 defs = Count(m_data, kArmorDefCount, kArmorDefs);
    for (uint32 p = 0; p < profiles; ++p)
    {
        const uint8* profile = RecordAt(m_data, kProfileCount, kProfiles, kProfileBytes, p);
        const char* pname = TextAt(profile, kProfName);
        KIV_ASSERTF(Read<int32>(profile, kProfMatchMode) != 0 || Count(profile, kProfCollisionCount, kProfCollisionList),
                    "%s Healthcomponent PrimProfile #%d%s has empty collision list. You cant define armor without "
                    "assigning collision.",
                    name, int(p), pname);
        const uint32 n = Count(profile, kProfEntryCount, kProfEntries);
        for (uint32 i = 0; i < n; ++i)
        {
            const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i);
            const char* ename = TextAt(entry, kEntName);
            const uint32 limits = Count(entry, kEntCoverageCount, kEntCoverage);
            for (uint32 k = 0; k < limits; ++k)
            {
                const uint8* limit = ReadPtr(entry, kEntCoverage) + 12 * k;
                const float upper = Read<float>(limit, 4), lower = Read<float>(limit, 8);
                KIV_ASSERTF(upper > lower,
                            "%s Armor '%d%s-%s': coverage angles, upper & lower damage values max(%.1f), min(%.1f) "
                            "are reversed.  Fix them.",
                            name, int(p), pname, ename, double(upper), double(lower));
            }
            const int32 d = Read<int32>(entry, kEntDefinition);
            if (d < 0 || uint32(d) >= defs)
            {
                KIV_ASSERTF(false, "%s Armor '%d%s-%s': has no modifier selected.", name, int(p), pname, ename);
                continue;
            }
            const uint8* def = RecordAt(m_data, kArmorDefCount, kArmorDefs, kArmorDefBytes, uint32(d));
            const uint32 angles = Count(def, kDefAngleMultCount, kDefAngleMults);
            for (uint32 k = 0; k < angles; ++k)
            {
                const uint8* row = ReadPtr(def, kDefAngleMults) + 16 * k;
                const float upper = Read<float>(row, 4), lower = Read<float>(row, 8);
                KIV_ASSERTF(upper > lower,
                            "%s Armor '%d%s-%s': hit position multiplier, upper & lower damage values max(%.1f), "
                            "min(%.1f) are reversed.  Fix them.",
                            name, int(p), pname, ename, double(upper), double(lower));
            }
        }
    }
    const uint32 reacts = Count(m_data, kHitReactCount, kHitReacts);
    for (uint32 i = 0; i < reacts; ++i)
    {
        const uint8* row = ReadPtr(m_data, kHitReacts) + 16 * i;
        const float lower = Read<float>(row, 8), upper = Read<float>(row, 12);
        KIV_ASSERTF(upper >= lower,
                    "%s Health Component, hit reacts translation: upper & lower damage values max(%.1f), min(%.1f) "
                    "are reversed.  Fix them.",
                    name, double(upper), double(lower));
    }
    const uint32 states = GetNumStates();
    for (uint32 i = 0; i < states; ++i)
    {
        const float f = Read<float>(GetState(i), kStThreshold);
        const int32 floorI = GetStateFloor(int32(i));
        KIV_ASSERTF(floorI >= 0 && floorI <= m_maxHitPoints,
                    "%s healthComponent: Health state %d:'%s' has a health of[%.1f], which is greater than "
                    "maxhealth[%d]",
                    name, int(i), GetStateName(i), double(f), int(m_maxHitPoints));
        KIV_ASSERTF(i == 0 || f <= Read<float>(GetState(i - 1), kStThreshold),
                    "%s healthComponent: Health state %d:'%s' has a health of[%.1f], which is greater than the "
                    "previous entry.  List items must decrease in order.",
                    name, int(i), GetStateName(i), double(f));
        KIV_UNUSED(f);
        KIV_UNUSED(floorI);
    }
    for (uint32 d = 0; d < defs; ++d)
    {
        const uint8* def = RecordAt(m_data, kArmorDefCount, kArmorDefs, kArmorDefBytes, d);
        if (!Read<uint8>(def, kDefUseMultipliers))
            continue;
        const uint32 n = Count(def, kDefTypeMultCount, kDefTypeMults);
        const uint8* rows = ReadPtr(def, kDefTypeMults);
        for (uint32 a = 0; a < n; ++a)
        {
            const int32 type = Read<int32>(rows, 8 * a);
            for (uint32 b = a + 1; b < n; ++b)
            {
                if (Read<int32>(rows, 8 * b) != type)
                    continue;
                if (type == DamageType_Any)
                    KIV_ASSERTF(false,
                                "%s Health Component, armor '%s': Damage type 'Any' appears multiple times in slots "
                                "%d & %d. Fix by removing extra entry.",
                                name, TextAt(def, kDefName), int(a), int(b));
                else if (type >= 0 && type <= 62)
                    KIV_ASSERTF(false,
                                "%s Health Component, armor '%s': Damage type '%s' appears multiple times in slots "
                                "%d & %d. Fix by removing extra entry.",
                                name, TextAt(def, kDefName), GetDamageTypeName(type), int(a), int(b));
                break;
            }
        }
    }
#endif
}

float HealthComponent::GetHealthFraction() const
{
    if (m_hitPoints <= 0 || m_maxHitPoints <= 0)
        return 0.0f;
    return float(m_hitPoints) / float(m_maxHitPoints);
}

void HealthComponent::SetNamedInt(const char* name, int32 value)
{
    if (!m_instance)
        return;
    NamedValue v;
    v.InitForInstance(m_instance->GetHandle(), name);
    v.SetInt(value);
}

void HealthComponent::SetNamedFloat(const char* name, float value)
{
    if (!m_instance)
        return;
    NamedValue v;
    v.InitForInstance(m_instance->GetHandle(), name);
    v.SetFloat(value);
}

bool HealthComponent::IsHealthDisabled() const
{
    const bool player = m_instance && (m_instance->flags & Instance::kFlagPlayer);
    const bool npc = m_instance && m_instance->GetTableEntry(Instance::kPosNpc);
    return (HealthOptions::DisablePlayersHealth() && player) || (HealthOptions::DisableNpcHealth() && npc) ||
           HealthOptions::DisableHealth();
}

bool HealthComponent::IsPlayerDeathDisabled() const
{
    return HealthOptions::DisablePlayerDeath() && m_instance && (m_instance->flags & Instance::kFlagPlayer);
}

bool HealthComponent::IsInstantDeathDamageType(int32 damageType) const
{
    if (!m_data || !Read<uint8>(m_data, kUseInstantDeath))
        return false;
    const uint32 n = Count(m_data, kInstantDeathCount, kInstantDeath);
    const uint8* list = ReadPtr(m_data, kInstantDeath);
    for (uint32 i = 0; i < n; ++i)
    {
        const int32 t = Read<int32>(list, 4 * i);
        if (t == damageType || t == DamageType_Any)
            return true;
    }
    return false;
}

void HealthComponent::QueueDamageRequest(const DamageInfo& request)
{
    Instance* source = request.source.GetInstance();
    for (uint32 i = 0; i < m_excluded.size(); ++i)
    {
        if (source && m_excluded[i] == source)
            return;
    }
    m_queue.push_back(request);
}

void HealthComponent::DropQueuedDamageFrom(Instance* source)
{
    m_excluded.push_back(source);
    for (uint32 i = m_queue.size(); i-- > 0;)
    {
        if (m_queue[i].source.GetInstance() == source)
            m_queue.erase(m_queue.begin() + i, m_queue.begin() + i + 1);
    }
}

void HealthComponent::FlushQueue()
{
    // Processing may queue more requests; they wait for the next flush.
    const uint32 n = m_queue.size();
    for (uint32 i = 0; i < n && i < m_queue.size(); ++i)
    {
        DamageInfo request = m_queue[i];
        ProcessDamageRequest(request);
    }
    m_queue.erase(m_queue.begin(), m_queue.begin() + (n < m_queue.size() ? n : m_queue.size()));
    m_excluded.clear();
}
} // namespace kiv
