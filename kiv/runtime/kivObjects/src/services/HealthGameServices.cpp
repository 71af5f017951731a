#include "kivObjects/HealthGameServices.h"

#include "kivObjects/DamageInfo.h"
#include "kivObjects/Instance.h"

namespace kiv
{
namespace
{
IHealthGameServices s_defaultHealthServices;
IHealthGameServices* s_healthServices = &s_defaultHealthServices;
} // namespace

Instance* IHealthGameServices::GetLocalPlayerInstance(uint32 index) const
{
    KIV_UNUSED(index);
    return nullptr;
}

int32 IHealthGameServices::GetLocalPlayerIndex(const Instance* instance) const
{
    KIV_UNUSED(instance);
    return -1;
}

Instance* IHealthGameServices::FindKiller(Instance* responsible, Instance* victim, const DamageInfo& request) const
{
    KIV_UNUSED(victim);
    KIV_UNUSED(request);
    return responsible && (responsible->flags & Instance::kFlagPlayer) ? responsible : nullptr;
}

bool IHealthGameServices::HasCapability(const Instance* instance, uint32 capability) const
{
    KIV_UNUSED(instance);
    KIV_UNUSED(capability);
    return false;
}

void IHealthGameServices::SetPlayerDead(Instance* player, bool instant)
{
    KIV_UNUSED(player);
    KIV_UNUSED(instant);
}

bool IHealthGameServices::HasNetPlayer(const Instance* player) const
{
    KIV_UNUSED(player);
    return false;
}

bool IHealthGameServices::IsInstantDeathExcluded(const Instance* player) const
{
    KIV_UNUSED(player);
    return false;
}

int32 IHealthGameServices::GetInstanceTeam(const Instance* instance) const
{
    KIV_UNUSED(instance);
    return -1;
}

bool IHealthGameServices::AreTeamsFriendly(int32 a, int32 b) const
{
    KIV_UNUSED(a);
    KIV_UNUSED(b);
    return false;
}

void IHealthGameServices::OnPlayerInjures(Instance* killer, Instance* victim, const DamageInfo& request)
{
    KIV_UNUSED(killer);
    KIV_UNUSED(victim);
    KIV_UNUSED(request);
}

void IHealthGameServices::OnPlayerKills(Instance* killer, Instance* victim, const DamageInfo& request, bool counted)
{
    KIV_UNUSED(killer);
    KIV_UNUSED(victim);
    KIV_UNUSED(request);
    KIV_UNUSED(counted);
}

void IHealthGameServices::OnPlayerExecutes(Instance* killer, Instance* victim, const DamageInfo& request)
{
    KIV_UNUSED(killer);
    KIV_UNUSED(victim);
    KIV_UNUSED(request);
}

void IHealthGameServices::OnPlayerSurvived(Instance* player, const DamageInfo& lastDamage)
{
    KIV_UNUSED(player);
    KIV_UNUSED(lastDamage);
}

void IHealthGameServices::OnPlayerDied(Instance* player, Instance* killer, int32 damageType, bool counted)
{
    KIV_UNUSED(player);
    KIV_UNUSED(killer);
    KIV_UNUSED(damageType);
    KIV_UNUSED(counted);
}

void IHealthGameServices::GrantExperience(Instance* player, const char* award)
{
    KIV_UNUSED(player);
    KIV_UNUSED(award);
}

void IHealthGameServices::ExperienceOnHit(Instance* player, Instance* victim, bool critical, bool killed)
{
    KIV_UNUSED(player);
    KIV_UNUSED(victim);
    KIV_UNUSED(critical);
    KIV_UNUSED(killed);
}

void IHealthGameServices::ExperienceOnKill(Instance* player, Instance* victim, bool critical, const DamageInfo& request,
                                           int32 award1, int32 award2)
{
    KIV_UNUSED(player);
    KIV_UNUSED(victim);
    KIV_UNUSED(critical);
    KIV_UNUSED(request);
    KIV_UNUSED(award1);
    KIV_UNUSED(award2);
}

void IHealthGameServices::CountPlayerDeath(Instance* player, bool byNonNpc)
{
    KIV_UNUSED(player);
    KIV_UNUSED(byNonNpc);
}

void IHealthGameServices::RecordDamageMetric(Instance* responsible, Instance* victim, const DamageInfo& request)
{
    KIV_UNUSED(responsible);
    KIV_UNUSED(victim);
    KIV_UNUSED(request);
}

void IHealthGameServices::OnInstanceKilled(Instance* victim)
{
    KIV_UNUSED(victim);
}

void IHealthGameServices::ShowDamageIndicator(int32 playerIndex, Instance* responsible, int32 amount, int32 damageType)
{
    KIV_UNUSED(playerIndex);
    KIV_UNUSED(responsible);
    KIV_UNUSED(amount);
    KIV_UNUSED(damageType);
}

void IHealthGameServices::ShowInvulnerability(int32 playerIndex, bool on)
{
    KIV_UNUSED(playerIndex);
    KIV_UNUSED(on);
}

void IHealthGameServices::OnBattleDamage(Instance* responsible, Instance* victim, int32 amount)
{
    KIV_UNUSED(responsible);
    KIV_UNUSED(victim);
    KIV_UNUSED(amount);
}

void IHealthGameServices::OnNpcDamage(Instance* victim, const DamageReport& report)
{
    KIV_UNUSED(victim);
    KIV_UNUSED(report);
}

bool IHealthGameServices::NpcAnswers690(const Instance* npc) const
{
    KIV_UNUSED(npc);
    return false;
}

int32 IHealthGameServices::GetNpcState(const Instance* npc) const
{
    KIV_UNUSED(npc);
    return -1;
}

bool IHealthGameServices::PlayerKillQuestion(const Instance* player) const
{
    KIV_UNUSED(player);
    return false;
}

bool IHealthGameServices::HasProjectile(const Instance* instance) const
{
    KIV_UNUSED(instance);
    return false;
}

InstanceHandle IHealthGameServices::GetProjectileShooter(const Instance* instance) const
{
    KIV_UNUSED(instance);
    return InstanceHandle();
}

void IHealthGameServices::ScriptHealthChanged(Instance* instance, int32 delta)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(delta);
}

void IHealthGameServices::ScriptDamage(Instance* instance, float amount, int32 damageType)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(amount);
    KIV_UNUSED(damageType);
}

void IHealthGameServices::ScriptDeath(Instance* instance)
{
    KIV_UNUSED(instance);
}

void IHealthGameServices::ScriptArmorHit(Instance* instance, uint32 row, uint32 index, bool destroyed)
{
    KIV_UNUSED(instance);
    KIV_UNUSED(row);
    KIV_UNUSED(index);
    KIV_UNUSED(destroyed);
}

bool IHealthGameServices::GetCameraMatrix(Matrix& out) const
{
    KIV_UNUSED(out);
    return false;
}

IHealthGameServices* IHealthGameServices::Get()
{
    return s_healthServices;
}

void IHealthGameServices::Set(IHealthGameServices* services)
{
    s_healthServices = services ? services : &s_defaultHealthServices;
}
} // namespace kiv
