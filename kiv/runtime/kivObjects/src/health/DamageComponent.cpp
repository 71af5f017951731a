#include "kivObjects/DamageComponent.h"

#include "kivObjects/GameEvents.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/SparseComponentStore.h"

#include "health/HealthOptions.h"

#include "kivMath/MathUtil.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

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
    kDmgTrait = 14,
    kDmgOption = 16,
    kDmgParams = 20,
    kDmgStartTimer = 48,
    kDmgTimeStartEvent = 52,
    kDmgTimeEndEvent = 56,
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

const char* InstanceNameOf(const Instance* instance)
{
    return instance ? instance->GetName() : "";
}

bool ExtendedLog()
{
    return HealthOptions::PrintExtendedDamageDebugInfo();
}

uint32 EntryCountOf(const uint8* row)
{
    const uint32 n = Read<uint32>(row, 8);
    return n <= kMaxRows && ReadPtr(row, 12) ? n : 0;
}
} // namespace

DamageComponent::DamageComponent()
    : m_instance(nullptr), m_data(nullptr), m_rowFlags(nullptr), m_manualAmounts(nullptr), m_rowCount(0),
      m_timerStart(0), m_timerEnd(0), m_timeStartListener(nullptr), m_timeEndListener(nullptr)
{
}

DamageComponent::~DamageComponent()
{
    if (m_timeStartListener)
        IGameEvents::Get()->DestroyListener(m_timeStartListener);
    if (m_timeEndListener)
        IGameEvents::Get()->DestroyListener(m_timeEndListener);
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
    CreateTimeListeners();
    const bool timer = data && Read<int32>(data, kDmgOption) == TimeDamage && Read<uint8>(data, kDmgStartTimer);
    m_timerStart = timer ? HealthComponentManager::GetNow() : 0;
    m_timerEnd = 0;
}

void DamageComponent::CreateTimeListeners()
{
    if (!m_data || Read<int32>(m_data, kDmgOption) != TimeDamage)
        return;
    KIV_ASSERT_MSG(!m_timeStartListener, "DamageComponent: m_timeStartListener Message listener already created");
    KIV_ASSERT_MSG(!m_timeEndListener, "DamageComponent: m_timeEndListener Message listener already created");
    IGameEvents* events = IGameEvents::Get();
    const uint8 flags = IGameEvents::kListenerRegistered | IGameEvents::kListenerImmediate;
    if (const uint32 start = Read<uint32>(m_data, kDmgTimeStartEvent))
    {
        if (m_timeStartListener)
            events->DestroyListener(m_timeStartListener);
        m_timeStartListener = events->CreateListener(start, m_instance, &OnTimeStart, uint64(uintptr_t(this)), flags);
    }
    if (const uint32 end = Read<uint32>(m_data, kDmgTimeEndEvent))
    {
        if (m_timeEndListener)
            events->DestroyListener(m_timeEndListener);
        m_timeEndListener = events->CreateListener(end, m_instance, &OnTimeEnd, uint64(uintptr_t(this)), flags);
    }
}

void DamageComponent::OnTimeStart(uint64 userData, const void* payload, uint32 size)
{
    KIV_UNUSED(payload);
    KIV_UNUSED(size);
    DamageComponent* c = reinterpret_cast<DamageComponent*>(uintptr_t(userData));
    c->StartTimer();
    if (ExtendedLog())
        TraceLogPrintf(DamageLogIndex(), "[Damage Component] %s Damage TimeStart message received. starting damage timer.\n",
                       InstanceNameOf(c->m_instance));
}

void DamageComponent::OnTimeEnd(uint64 userData, const void* payload, uint32 size)
{
    KIV_UNUSED(payload);
    KIV_UNUSED(size);
    DamageComponent* c = reinterpret_cast<DamageComponent*>(uintptr_t(userData));
    c->StopTimer();
    if (ExtendedLog())
        TraceLogPrintf(DamageLogIndex(), "[Damage Component] %s Damage TimeEnd message received. stopping damage timer.\n",
                       InstanceNameOf(c->m_instance));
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
    {
        const int32 amount = Read<int32>(params, 0);
        if (ExtendedLog())
            TraceLogPrintf(DamageLogIndex(), "[DamageEx] damageComponent[%s] ApplyOption[SimpleDamage] = (Damage Amount)%d\n",
                           InstanceNameOf(m_instance), int(amount));
        return amount;
    }
    case ShootThroughDamage:
    {
        float amount = float(Read<int32>(params, 0));
        if (passThrough)
            amount *= Read<float>(params, 4) * 0.01f;
        if (ExtendedLog())
            TraceLogPrintf(DamageLogIndex(),
                           "[DamageEx] damageComponent[%s] ApplyOption[ShootThroughDamage] = (Damage Amount)%d\n",
                           InstanceNameOf(m_instance), int(amount));
        return int32(amount);
    }
    case ManualDamage:
    {
        const bool manual = row >= 0 && uint32(row) < m_rowCount && (m_rowFlags[row] & kRowManual);
        if (ExtendedLog())
        {
            if (manual)
                TraceLogPrintf(DamageLogIndex(),
                               "[DamageEx] damageComponent[%s] ApplyOption[ManualDamage] (HPrim)%d = (Damage Amount)%d\n",
                               InstanceNameOf(m_instance), int(row), int(m_manualAmounts[row]));
            else
                TraceLogPrintf(DamageLogIndex(),
                               "[DamageEx] damageComponent[%s] ApplyOption[ManualDamage] (HPrim)%d Damage Amountt)0. No "
                               "Matching Prims in list.\n",
                               InstanceNameOf(m_instance), int(row));
        }
        return manual ? m_manualAmounts[row] : 0;
    }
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
            // The body's position when the instance has one, else the instance's.
            Vector3 at = m_instance ? m_instance->position : Vector3();
            if (RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(m_instance))
                at = rb->GetBody()->m_position;
            const Vector3 d = at - m_startPosition;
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
        const int32 amount = int32(MathUtil::EvaluateDATCurve(input, Read<float>(params, 16), Read<float>(params, 20),
                                                              minDamage, maxDamage, points, count));
        if (ExtendedLog())
        {
            static const char* const kFormats[3] = {
                "[DamageEx] damageComponent[%s] ApplyOption[VelocityDamage] Curve[Velocity(%.1f to %.1f) damage(%.1f "
                "to %.1f)]: (Velocity)%.2f = (Damage Amount)%d\n",
                "[DamageEx] damageComponent[%s] ApplyOption[DistanceDamage] Curve[distance(%.1f to %.1f) damage(%.1f "
                "to %.1f)]: (Distance)%.2f = (Damage Amount)%d\n",
                "[DamageEx] damageComponent[%s] ApplyOption[TimeDamage] Curve[Time(%.1f to %.1f) damage(%.1f to "
                "%.1f)]: (Time)%.2f = (Damage Amount)%d\n"};
            TraceLogPrintf(DamageLogIndex(), kFormats[kind - VelocityDamage], InstanceNameOf(m_instance),
                           double(Read<float>(params, 16)), double(Read<float>(params, 20)), double(minDamage),
                           double(maxDamage), double(input), int(amount));
        }
        return amount;
    }
    default:
        return 0;
    }
}

int32 DamageComponent::GetArmorOverride() const
{
    if (!m_data || !m_instance)
        return 0;
    if (!Read<uint8>(m_data, kDmgNeedsTrait))
        return Read<int32>(m_data, kDmgArmorOverride);
    // The override needs a shooter that holds the trait.
    Instance* shooter = GetShooter();
    if (shooter && IHealthGameServices::Get()->HasCapability(shooter, Read<uint16>(m_data, kDmgTrait)))
        return Read<int32>(m_data, kDmgArmorOverride);
    return 0;
}

Instance* DamageComponent::GetShooter() const
{
    if (!m_instance)
        return nullptr;
    const InstanceHandle h = IHealthGameServices::Get()->GetProjectileShooter(m_instance);
    if (h.IsNull() || h.m_index >= kMaxInstances)
        return nullptr;
    Instance* shooter = h.GetInstance();
    return shooter && (shooter->flags & Instance::kFlagPlayer) ? shooter : nullptr;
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
