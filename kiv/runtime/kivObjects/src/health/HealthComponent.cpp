#include "kivObjects/HealthComponent.h"

#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthData.h"
#include "kivObjects/Instance.h"
#include "kivObjects/UberObjectComposite.h"

#include "kivAnim/FastRandom.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

#include <cstring>

namespace kiv
{
namespace
{
TraceLog s_healthLog("Health", &g_defaultLog, TraceLog::kOff);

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
} // namespace

HealthComponent::HealthComponent()
    : m_flags(0), m_flags2(0), m_damageFilter(nullptr), m_damageNotify(nullptr), m_updateCallback(nullptr),
      m_deaths(0), m_instance(nullptr), m_data(nullptr), m_hitPoints(0), m_maxHitPoints(0), m_lastLossTime(0),
      m_armorRows(nullptr), m_armorRowSizes(nullptr), m_armorStateSizeCheck(0), m_invulnerableEnd(0),
      m_invulnerableDuration(0), m_damageMap(HealthTag()), m_queue(HealthTag()), m_excluded(HealthTag()),
      m_currentState(0), m_targetState(0), m_lastLossState(0), m_stateCooldownEnd(0), m_regenStart(0),
      m_regenLastTick(0), m_regenCarry(0.0f), m_arrowHits(0)
{
}

HealthComponent::~HealthComponent()
{
    FreeArmorTable();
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
    m_armorRows = nullptr;
    m_armorRowSizes = nullptr;
    m_armorStateSizeCheck = 0;
}

void HealthComponent::Init(Instance* instance, const void* data)
{
    KIV_ASSERT_MSG(instance, "pInstance");
    m_instance = instance;
    m_flags2 = uint8((m_flags2 | kInitialised) & ~kPostDeathHandled);
    m_data = data;
    if (!data)
        return;
    using namespace health;
    m_hitPoints = ScaleByDifficulty(Read<int32>(data, kHitPoints), Read<float>(data, kHitPointsEasy),
                                    Read<float>(data, kHitPointsHard));
    const int32 scaledMax =
        ScaleByDifficulty(Read<int32>(data, kMaxHitPoints), Read<float>(data, kMaxEasy), Read<float>(data, kMaxHard));
    const bool full = m_hitPoints >= scaledMax;
    // Trait bonuses apply to players only; without a capability service no
    // trait is held, so the maximum is the scaled one.
    m_maxHitPoints = scaledMax;
    if (full && m_hitPoints < m_maxHitPoints)
        m_hitPoints = m_maxHitPoints;

    FreeArmorTable();
    const uint32 profiles = Count(data, kProfileCount, kProfiles);
    const uint32 defs = Count(data, kArmorDefCount, kArmorDefs);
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
        m_armorStateSizeCheck = profiles;
        for (uint32 r = 0; r < profiles; ++r)
        {
            const uint8* profile = RecordAt(data, kProfileCount, kProfiles, kProfileBytes, r);
            const uint32 n = Count(profile, kProfEntryCount, kProfEntries);
            m_armorRowSizes[r] = n;
            m_armorRows[r] = n ? static_cast<ArmorState*>(KIV_ALLOC(Alloc::GetDefaultAllocator(),
                                                                    n * uint32(sizeof(ArmorState)), HealthTag()))
                               : nullptr;
            if (!m_armorRows[r])
            {
                m_armorRowSizes[r] = 0;
                continue;
            }
            const bool enabled = Read<uint8>(profile, kProfEnabled) != 0;
            for (uint32 i = n; i-- > 0;)
            {
                const uint8* entry = RecordAt(profile, kProfEntryCount, kProfEntries, kArmorEntryBytes, i);
                const int32 defIndex = Read<int32>(entry, kEntDefinition);
                const uint8* def = defIndex >= 0 && uint32(defIndex) < defs
                                       ? RecordAt(data, kArmorDefCount, kArmorDefs, kArmorDefBytes, uint32(defIndex))
                                       : nullptr;
                ArmorState& s = m_armorRows[r][i];
                std::memset(&s, 0, sizeof(s));
                const float chance = Read<float>(entry, kEntSpawnChance);
                bool present = Read<uint8>(entry, kEntPresentAtSpawn) != 0;
                if (present && chance < 100.0f)
                    present = DrawChance() < chance;
                s.m_health = def ? Read<int32>(def, kDefArmorHealth) : 0;
                const bool breakable = def && Read<uint8>(def, kDefBreakable) != 0;
                if ((breakable && s.m_health < 1) || !def || !enabled)
                    present = false;
                s.m_present = present ? 1 : 0;
            }
        }
    }
    m_lastDamage.Reset();
    m_flags2 &= uint8(~kClampedByState);
    m_currentState = m_targetState = m_lastLossState = 0;
    m_stateCooldownEnd = 0;
    m_regenStart = 0;
    m_arrowHits = 0;

    // Bands listed out of order or above the maximum are reported and used.
    const uint32 states = GetNumStates();
    for (uint32 i = 0; i < states; ++i)
    {
        const float f = Read<float>(GetState(i), kStThreshold);
        KIV_ASSERTF(GetStateFloor(int32(i)) >= 0 && GetStateFloor(int32(i)) <= m_maxHitPoints,
                    "%s healthComponent: Health state %d:'%s' has a health of[%.1f], which is greater than "
                    "maxhealth[%d]",
                    instance->GetName(), int(i), TextAt(GetState(i), kStName), double(f), int(m_maxHitPoints));
        KIV_ASSERTF(i == 0 || f <= Read<float>(GetState(i - 1), kStThreshold),
                    "%s healthComponent: Health state %d:'%s' has a health of[%.1f], which is greater than the "
                    "previous entry.  List items must decrease in order.",
                    instance->GetName(), int(i), TextAt(GetState(i), kStName), double(f));
        KIV_UNUSED(f);
    }
}

float HealthComponent::GetHealthFraction() const
{
    if (m_hitPoints <= 0 || m_maxHitPoints <= 0)
        return 0.0f;
    return float(m_hitPoints) / float(m_maxHitPoints);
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

bool HealthComponent::IgnoresDamage(bool ignoreInvulnerability)
{
    bool ignore = (m_flags & (kIgnoreDamage1 | kIgnoreDamage2)) != 0;
    if (!ignore && !ignoreInvulnerability && IsInvulnerable())
        ignore = true;
    if (ignore && m_damageMap.size())
        m_damageMap.clear();
    return ignore;
}

void HealthComponent::StoreLastDamage(const DamageInfo& request)
{
    m_lastDamage = request;
    m_lastDamage.hitReactType = ComputeHitReact(request);
}

DamageMapEntry HealthComponent::MakeEntry(const DamageInfo& request, const DestroyedArmor& destroyed) const
{
    DamageMapEntry e{};
    const uint32 now = HealthComponentManager::GetNow();
    e.m_source = request.source.GetInstance();
    e.m_damager = request.damager.GetInstance();
    e.m_amount = request.amount;
    e.m_hitPosition = request.hitPosition;
    e.m_damageType = request.damageType;
    e.m_disbursement = request.disbursement;
    e.m_hitPrimKey = request.hitPrimKey;
    e.m_lastApplication = now - 200;
    e.m_expiry = request.duration < 0 ? -1 : int32(now + uint32(request.duration));
    e.m_destroyedArmorEntry = destroyed.m_entry;
    e.m_canNotKill = (request.flags & DamageInfo::kCanNotKill) ? 1 : 0;
    e.m_armorRow = request.canNotKillRow;
    e.m_armorIndex = request.canNotKillIndex;
    e.m_canNotKillDuration = int32(request.canNotKillDuration);
    return e;
}

void HealthComponent::EnterDamageMap(const DamageInfo& request, const DestroyedArmor& destroyed)
{
    Instance* source = request.source.GetInstance();
    const bool accumulated = request.disbursement == DamageDisbursement_Accumulated;
    for (uint32 i = 0; i < m_damageMap.size(); ++i)
    {
        DamageMapEntry& e = m_damageMap[i];
        if (e.m_source != source || e.m_hitPrimKey != request.hitPrimKey)
            continue;
        if (!accumulated)
            return; // one entry per source and hit prim
        const bool absorbFull =
            destroyed.m_definition && GetArmorDamageOption(destroyed.m_definition, request.damageType) == health::kAbsorbFull;
        e.m_amount = absorbFull ? 0 : e.m_amount + request.amount;
        return;
    }
    DamageMapEntry e = MakeEntry(request, destroyed);
    if (accumulated && destroyed.m_definition &&
        GetArmorDamageOption(destroyed.m_definition, request.damageType) == health::kAbsorbFull)
        e.m_amount = 0;
    m_damageMap.push_back(e);
}

bool HealthComponent::ProcessDamageRequest(DamageInfo& request)
{
    if (!m_data || IgnoresDamage((request.flags & DamageInfo::kIgnoreInvulnerability) != 0))
        return false;
    if (m_hitPoints < 1)
    {
        if (request.armorOverride != kDamageArmorOverride_IgnoreArmor)
            ProcessPostDeathDamage(request);
        return false;
    }
    StoreLastDamage(request);
    m_lastDamage.dealtDamage = 0;
    request.dealtDamage = 0;

    Instance* source = request.source.GetInstance();
    if (request.disbursement != DamageDisbursement_Simple && request.disbursement != DamageDisbursement_Instant)
    {
        bool sourceKnown = false;
        for (uint32 i = 0; i < m_damageMap.size(); ++i)
        {
            DamageMapEntry& e = m_damageMap[i];
            if (e.m_source != source)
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
            request.armorOverride = kDamageArmorOverride_DamageArmorOnly;
        }
    }

    bool armorResult = false;
    DestroyedArmor destroyed = {nullptr, nullptr, nullptr};
    if (request.armorOverride != kDamageArmorOverride_IgnoreArmor)
        armorResult = ApplyModifier(request, &destroyed, nullptr);

    using namespace health;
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
                    section ? section->GetName() : "");
        bool forwarded = false;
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
        return armorResult;
    if (request.armorOverride == kDamageArmorOverride_InflictSameDamage && request.dealtDamage >= 1)
        request.amount = request.dealtDamage;

    bool applied;
    if (request.disbursement == DamageDisbursement_Continuous || request.disbursement == DamageDisbursement_Accumulated)
        applied = true;
    else
        applied = InflictDamage(request);
    if (applied && request.duration != 0 && request.disbursement != DamageDisbursement_Simple &&
        request.disbursement != DamageDisbursement_Instant)
        EnterDamageMap(request, destroyed);
    if (!applied && armorResult && m_damageNotify)
    {
        DamageReport report = {};
        report.amount = m_lastDamage.amount;
        report.damageType = m_lastDamage.damageType;
        m_damageNotify(m_instance, report);
    }
    return applied || armorResult;
}

bool HealthComponent::InflictDamage(DamageInfo& request)
{
    DamageReport report = {};
    report.source = request.source.GetInstance();
    report.damager = request.damager.GetInstance();
    report.hitPrimType = request.hitPrimType;
    report.hprimId = request.hprimId;
    report.amount = request.amount;
    report.flag7 = (request.flags & DamageInfo::kReportFlag) != 0;
    report.damageType = request.damageType;
    report.hitPosition = request.hitPosition;
    report.attackDirection = request.attackDirection;
    const bool invulnerable = IsInvulnerable() && !(request.flags & DamageInfo::kIgnoreInvulnerability);
    if (request.amount < 1 || invulnerable)
    {
        report.amount = 0;
        if (m_damageFilter)
            m_damageFilter(m_instance, report);
        return false;
    }
    // Friendly fire needs the game's teams; no team service means no friends.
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
                    s.m_canNotKillEnd = HealthComponentManager::GetNow() + uint32(m_lastDamage.canNotKillDuration);
                }
            }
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
    if (change < 0)
    {
        m_lastLossTime = HealthComponentManager::GetNow();
        StartRegenDelay(m_currentState);
        m_lastLossState = m_targetState;
    }
    if (GetNumStates())
    {
        const uint8* target = GetState(m_targetState);
        if (ignoreStates || (change < 0 && target && health::Read<float>(target, health::kStDamageCooldown) <= 0.0f))
            UpdateHealthStateFromHitPoints();
    }
    if (change < 0)
        m_lastDamage.dealtDamage += old - (m_hitPoints < 1 ? 0 : m_hitPoints);
    OnHitPointsChanged(change);
    return delta;
}

void HealthComponent::SetHitPoints(int32 value)
{
    m_hitPoints = value;
}

void HealthComponent::OnHitPointsChanged(int32 delta)
{
    m_flags2 |= kChangedThisUpdate;
    if (HealthComponentManager::IsHealthDisabled() && delta < 0)
    {
        SetHitPoints(m_hitPoints - delta);
        return;
    }
    if (delta < 0)
    {
        m_flags2 &= uint8(~kRegenReported);
        ApplyDamage(m_lastDamage);
    }
}

void HealthComponent::ApplyDamage(const DamageInfo& request)
{
    if (request.amount < 1)
        return;
    if (request.damageType >= DamageType_Arrow && request.damageType <= DamageType_ChargedFireArrow)
        ++m_arrowHits;
    if (m_hitPoints < 1)
        OnKilled(request);
}

void HealthComponent::OnKilled(const DamageInfo& request)
{
    ++m_deaths;
    Instance* responsible = request.GetResponsibleInstance();
    TraceLogPrintf(s_healthLog.GetIndex(), "%s was killed by %s\n", m_instance ? m_instance->GetName() : "",
                   responsible ? responsible->GetName() : "<unknown>");
}

void HealthComponent::ProcessPostDeathDamage(DamageInfo& request)
{
    ApplyModifier(request, nullptr, nullptr);
    if (request.disbursement == DamageDisbursement_Accumulated)
    {
        StoreLastDamage(request);
        return;
    }
    if (!(m_flags2 & kPostDeathHandled))
        m_flags2 |= kPostDeathHandled;
}

void HealthComponent::PreviewDamage(DamageInfo& request, DamagePreview& preview)
{
    std::memset(&preview, 0, sizeof(preview));
    preview.m_hitPoints = m_hitPoints;
    if (m_hitPoints < 1 || !m_data)
        return;
    if (request.armorOverride != kDamageArmorOverride_IgnoreArmor)
        preview.m_armorApplied = ApplyModifier(request, nullptr, &preview) ? 1 : 0;
    if (health::Read<uint8>(m_data, health::kForwardToSection) && !health::Read<uint8>(m_data, health::kForwardAlsoSelf))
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

bool HealthComponent::ProcessDamageMap()
{
    bool applied = false;
    const uint32 now = HealthComponentManager::GetNow();
    for (uint32 i = 0; i < m_damageMap.size();)
    {
        DamageMapEntry& e = m_damageMap[i];
        bool remove = e.m_expiry >= 0 && uint32(e.m_expiry) < now;
        if (!remove && m_hitPoints > 0 && e.m_disbursement == DamageDisbursement_Continuous &&
            now - e.m_lastApplication > 200)
        {
            DamageInfo r;
            r.amount = int32(float(now - e.m_lastApplication) / 1000.0f * float(e.m_amount));
            r.damageType = e.m_damageType;
            r.source = InstanceHandle(e.m_source);
            r.duration = e.m_expiry < 0 ? -1 : r.duration;
            e.m_lastApplication = now;
            applied |= InflictDamage(r);
        }
        else if (!remove && m_hitPoints > 0 && e.m_disbursement == DamageDisbursement_Accumulated)
        {
            DamageInfo r = m_lastDamage;
            r.amount = e.m_amount;
            r.damageType = e.m_damageType;
            r.source = InstanceHandle(e.m_source);
            r.hitPosition = e.m_hitPosition;
            r.hitPrimKey = e.m_hitPrimKey;
            applied |= InflictDamage(r);
            remove = true;
        }
        if (e.m_disbursement == DamageDisbursement_NewAttacker || m_hitPoints < 1)
            remove = true;
        if (remove)
            m_damageMap.erase(m_damageMap.begin() + i, m_damageMap.begin() + i + 1);
        else
            ++i;
    }
    return applied;
}

void HealthComponent::Update()
{
    if (m_hitPoints <= 0 || !m_data)
        return;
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

void DamageInfo::Reset()
{
    amount = 0;
    damageType = DamageType_None;
    disbursement = DamageDisbursement_Instant;
    hitReactType = 0;
    armorOverride = kDamageArmorOverride_None;
    percentage = -1.0f;
    hitPosition = origin = primOrientation = attackDirection = Vector3();
    source = damager = blamed = InstanceHandle();
    hitPrim = nullptr;
    hitPrimKey = nullptr;
    duration = 300;
    explosionForce = 0.0f;
    hitAngleToInstance = hitAngleToPrim = 0.0f;
    dealtDamage = 0;
    hitPrimType = hitPrimId = canNotKillRow = canNotKillIndex = -1;
    canNotKillDuration = 0.0f;
    hprimId = -1;
    flags = uint16((flags & 0xFA00u) | kCriticalB);
}

Instance* DamageInfo::GetResponsibleInstance() const
{
    if (Instance* b = blamed.GetInstance())
        return b;
    if (Instance* d = damager.GetInstance())
        return d;
    return source.GetInstance();
}
} // namespace kiv
