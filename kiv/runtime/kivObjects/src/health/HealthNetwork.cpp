// The health component's side of a network game: the duplicated object the
// host creates for it, the hit points a duplica receives, and authority.
#include "kivObjects/HealthComponent.h"

#include "kivObjects/HealthGameServices.h"
#include "kivObjects/Instance.h"
#include "kivObjects/NetManager.h"

#include "kivSys/Assert.h"

namespace kiv
{
bool HealthComponent::HasAuthority() const
{
    if (m_netHandle == 0)
        return true;
    INetManager* net = INetManager::Get();
    return !net->IsValid(m_netHandle) || !net->IsDuplica(m_netHandle);
}

void HealthComponent::CreateDM()
{
    INetManager* net = INetManager::Get();
    if (!net->IsHost() || !m_instance)
        return;
    const uint32 owner = m_instance->netHandle;
    KIV_ASSERT_MSG(owner != 0 && net->IsValid(owner), "ref.IsValid()");
    const uint32 handle = net->CreateComponentObject(INetManager::kNetHealthComponent, owner);
    KIV_ASSERT_MSG(handle != 0, "pNHC");
    if (handle == 0)
        return;
    net->SetHealthHitPoints(handle, m_hitPoints);
    net->SetHealthInvulnerability(handle, m_netInvulnerableEnd, m_netInvulnerableDuration);
    for (uint32 r = 0; r < m_armorStateSizeCheck; ++r)
    {
        for (uint32 i = 0; i < m_armorRowSizes[r]; ++i)
            net->AddHealthArmorState(handle, m_armorRows[r][i].m_present != 0, m_armorRows[r][i].m_health);
    }
    m_netHandle = handle;
    INetManager::Log("kiv::HealthComponent::CreateDM", __LINE__,
                     "HealthComponent::CreateDM: NetHandle: %d Owner: %s OwnerHandle: %d", int(handle),
                     m_instance->GetName(), int(owner));
}

void HealthComponent::SetHitPointsNet(int32 value)
{
    if (value == m_hitPoints || m_netHandle == 0 || HasAuthority())
        return;
    const int32 old = m_hitPoints;
    m_hitPoints = value;
    UpdateHealthStateFromHitPoints();
    INetManager::Log("kiv::HealthComponent::SetHitPointsNet", __LINE__, "SetHitPontsNet on %s from %d to %d",
                     m_instance ? m_instance->GetName() : "", int(old), int(value));
    // Duplicas send the same health events, script calls and named values.
    OnHitPointsChanged(value - old);
}

int32 HealthComponent::GetNetCounter() const
{
    return m_netHandle ? INetManager::Get()->GetHealthCounter(m_netHandle) : 0;
}

float HealthComponent::GetNetCounterFraction() const
{
    const int32 limit = IHealthGameServices::Get()->GetNetCounterLimit();
    if (limit == 0)
        return 0.0f;
    const float f = float(GetNetCounter()) / float(limit);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
} // namespace kiv
