#include "kivObjects/DamageComponent.h"

#include "kivObjects/SparseComponentStore.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"

#include "kivMath/MathUtil.h"
#include "kivSys/Alloc.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
// DamageComponentData
enum : uint32
{
    kDmgType = 0,
    kDmgArmorOverride = 4,
    kDmgArmorPercent = 8,
    kDmgNeedsTrait = 12,
    kDmgOption = 16,
    kDmgParams = 20,
    kDmgStartTimer = 48,
    kDmgHitReact = 60,
    kDmgRowCount = 64,
    kDmgRows = 68,
    kRowBytes = 16,
    kEntryBytes = 56,
    kMaxRows = 1024,
};

using objdata::Read;
using objdata::ReadPtr;

SparseComponentStore<DamageComponent, DamageComponentManager::kCapacity, Instance::kPosDamage> s_damage;

uint32 DamageTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/DamageComponentManager.h");
    return s_tag;
}

uint32 RowCountOf(const void* data)
{
    const uint32 n = data ? Read<uint32>(data, kDmgRowCount) : 0;
    return n <= kMaxRows && data && ReadPtr(data, kDmgRows) ? n : 0;
}

const uint8* RowAt(const void* data, int32 row)
{
    return row >= 0 && uint32(row) < RowCountOf(data) ? ReadPtr(data, kDmgRows) + kRowBytes * uint32(row) : nullptr;
}

uint32 EntryCountOf(const uint8* row)
{
    const uint32 n = Read<uint32>(row, 8);
    return n <= kMaxRows && ReadPtr(row, 12) ? n : 0;
}
} // namespace

DamageComponent::DamageComponent()
    : m_instance(nullptr), m_data(nullptr), m_rowFlags(nullptr), m_manualAmounts(nullptr), m_rowCount(0),
      m_timerStart(0), m_timerEnd(0)
{
}

DamageComponent::~DamageComponent()
{
    if (m_rowFlags)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_rowFlags);
    if (m_manualAmounts)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_manualAmounts);
}

void DamageComponent::Init(Instance* instance, const void* data)
{
    m_instance = instance;
    m_data = data;
    m_rowCount = RowCountOf(data);
    if (m_rowCount)
    {
        m_rowFlags = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), m_rowCount, DamageTag()));
        m_manualAmounts =
            static_cast<int32*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), m_rowCount * 4, DamageTag()));
        if (!m_rowFlags || !m_manualAmounts)
        {
            m_rowCount = 0;
            return;
        }
        std::memset(m_rowFlags, 0, m_rowCount);
        std::memset(m_manualAmounts, 0, m_rowCount * 4);
    }
    m_startPosition = instance ? instance->position : Vector3();
    const bool timer = data && Read<int32>(data, kDmgOption) == TimeDamage && Read<uint8>(data, kDmgStartTimer);
    m_timerStart = timer ? HealthComponentManager::GetNow() : 0;
    m_timerEnd = 0;
}

void DamageComponent::StartTimer()
{
    m_timerStart = HealthComponentManager::GetNow();
    m_timerEnd = 0;
}

void DamageComponent::StopTimer()
{
    m_timerEnd = HealthComponentManager::GetNow();
}

bool DamageComponent::SetRowEnabled(int32 row, bool enabled)
{
    if (row < 0 || uint32(row) >= m_rowCount)
        return false;
    m_rowFlags[row] = enabled ? uint8(m_rowFlags[row] & ~kRowDisabled) : uint8(m_rowFlags[row] | kRowDisabled);
    return true;
}

bool DamageComponent::SetManualAmount(int32 row, int32 amount)
{
    if (row < 0 || uint32(row) >= m_rowCount)
        return false;
    m_rowFlags[row] |= kRowManual;
    m_manualAmounts[row] = amount;
    return true;
}

int32 DamageComponent::FindRow(const DamageHit* hit) const
{
    if (!hit || (!hit->m_hasPrimitive && !hit->m_hasOtherGeometry))
        return -1;
    for (uint32 i = 0; i < m_rowCount; ++i)
    {
        const uint8* row = RowAt(m_data, int32(i));
        const int32 kind = Read<int32>(row, 0);
        const int32 id = Read<int32>(row, 4);
        if (hit->m_hasPrimitive)
        {
            if ((kind == 1 || kind == 5 || kind == 10 || kind == 13) && kind == hit->m_primKind && id == hit->m_primId)
                return int32(int16(i));
        }
        else if (id == -1)
            return int32(int16(i));
    }
    return -1;
}

int32 DamageComponent::FindEntry(int32 row, uint32 key) const
{
    const uint8* r = RowAt(m_data, row);
    if (!r)
        return -1;
    const uint32 n = EntryCountOf(r);
    int32 fallback = -1;
    for (uint32 i = 0; i < n; ++i)
    {
        const uint32 k = Read<uint32>(ReadPtr(r, 12) + kEntryBytes * i, 0);
        if (k == key)
            return int32(i);
        if (k == 0)
            fallback = int32(i);
    }
    return fallback;
}

int32 DamageComponent::GetDamageForHit(uint32 key, const DamageHit* hit, float velocity, int32* damageType,
                                       int32* hitReact, bool passThrough) const
{
    return GetDamageForRow(key, FindRow(hit), velocity, damageType, hitReact, passThrough);
}

int32 DamageComponent::GetDamageForRow(uint32 key, int32 row, float velocity, int32* damageType, int32* hitReact,
                                       bool passThrough) const
{
    if (row < 0 || !m_data || uint32(row) >= m_rowCount || (m_rowFlags[row] & kRowDisabled))
        return 0;
    const int32 e = FindEntry(row, key);
    if (e < 0)
        return 0;
    const uint8* entry = ReadPtr(RowAt(m_data, row), 12) + kEntryBytes * uint32(e);
    int32 kind, type, react;
    const void* params;
    if (Read<uint8>(entry, 4))
    {
        type = Read<int32>(entry, 8);
        react = Read<uint8>(entry, 5);
        kind = Read<int32>(entry, 12);
        params = entry + 16;
    }
    else
    {
        type = Read<int32>(m_data, kDmgType);
        react = Read<uint8>(m_data, kDmgHitReact);
        kind = Read<int32>(m_data, kDmgOption);
        params = static_cast<const uint8*>(m_data) + kDmgParams;
    }
    if (Read<int32>(m_data, kDmgOption) == ShootThroughDamage && passThrough)
        type = Read<int32>(m_data, kDmgParams + 8);
    if (damageType)
        *damageType = type;
    if (hitReact)
        *hitReact = react;
    if (type == -1)
        return 0;
    return ApplyOption(kind, params, velocity, row, 0, passThrough);
}

int32 DamageComponent::ApplyOption(int32 kind, const void* params, float velocity, int32 row, uint32 time,
                                   bool passThrough) const
{
    switch (kind)
    {
    case SimpleDamage:
        return Read<int32>(params, 0);
    case ShootThroughDamage:
    {
        float amount = float(Read<int32>(params, 0));
        if (passThrough)
            amount *= Read<float>(params, 4) * 0.01f;
        return int32(amount);
    }
    case ManualDamage:
        return row >= 0 && uint32(row) < m_rowCount && (m_rowFlags[row] & kRowManual) ? m_manualAmounts[row] : 0;
    case VelocityDamage:
    case DistanceDamage:
    case TimeDamage:
    {
        float minDamage = float(Read<int32>(params, 0));
        float maxDamage = float(Read<int32>(params, 4));
        const int32 difficulty = HealthComponentManager::GetDifficulty();
        const float offset = difficulty == HealthComponentManager::kEasy
                                 ? Read<float>(params, 8)
                                 : (difficulty == HealthComponentManager::kHard ? Read<float>(params, 12) : 0.0f);
        minDamage += offset;
        maxDamage += offset;
        float input = velocity;
        if (kind == DistanceDamage)
        {
            const Vector3 d = m_instance ? m_instance->position - m_startPosition : Vector3();
            const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
            input = std::isfinite(sq) && sq > 1.17549435e-38f ? std::sqrt(sq) : 0.0f;
        }
        else if (kind == TimeDamage)
        {
            const uint32 end = m_timerEnd ? m_timerEnd : (time ? time : HealthComponentManager::GetNow());
            input = float(end - m_timerStart) * 0.001f;
        }
        const uint8* curve = ReadPtr(params, 24);
        if (!curve)
            return 0;
        const int32 count = int32(Read<uint32>(curve, 0));
        const MathUtil::DATCurvePoint* points = reinterpret_cast<const MathUtil::DATCurvePoint*>(ReadPtr(curve, 4));
        if (count < 2 || count > 4096 || !points)
            return 0;
        return int32(MathUtil::EvaluateDATCurve(input, Read<float>(params, 16), Read<float>(params, 20), minDamage, maxDamage,
                                      points, count));
    }
    default:
        return 0;
    }
}

int32 DamageComponent::GetArmorOverride() const
{
    if (!m_data || !m_instance)
        return 0;
    // An override that needs a trait needs a shooter holding it; the
    // projectile and trait services decide that, and without them no shooter
    // holds a trait.
    if (Read<uint8>(m_data, kDmgNeedsTrait))
        return 0;
    return Read<int32>(m_data, kDmgArmorOverride);
}

float DamageComponent::GetArmorOverridePercentage() const
{
    return m_data ? Read<float>(m_data, kDmgArmorPercent) : 0.0f;
}

void DamageComponentManager::Build()
{
    s_damage.Build("kivObjects/DamageComponentManager.h", "DamageComponentArray");
}

void DamageComponentManager::Shutdown()
{
    s_damage.Shutdown();
}

DamageComponent* DamageComponentManager::Create(Instance* instance, const void* data)
{
    DamageComponent* c = s_damage.Create(instance);
    if (c)
        c->Init(instance, data);
    return c;
}

void* DamageComponentManager::CreateFromData(Instance* instance, const void* data)
{
    return Create(instance, data);
}

void DamageComponentManager::Destroy(Instance* instance)
{
    s_damage.Destroy(instance);
}

DamageComponent* DamageComponentManager::Get(const Instance* instance)
{
    return s_damage.Get(instance);
}
} // namespace kiv
