#pragma once
// kiv::IHealthGameServices: what the health components ask of the game above
// them when a hit lands or an instance dies: the players (who is local, who
// is credited with a hit), teams, game rules, experience, the HUD, the AI's
// damage reports, the player action listeners, metrics, the instance's script
// calls and the camera. The game installs its implementation at start-up;
// until then the default answers as a game without players, teams or scripts:
// nobody is credited, nothing is friendly, nothing is told. Main thread only.

#include "kivSys/InstanceHandle.h"

class Instance;

namespace kiv
{
class Matrix;
struct DamageInfo;
struct DamageReport;

class IHealthGameServices
{
public:
    virtual ~IHealthGameServices() {}

    // Players (the player core).
    // The instance of local player `index` (0 first), or null.
    virtual Instance* GetLocalPlayerInstance(uint32 index) const;
    // The local player index of an instance, -1 for none.
    virtual int32 GetLocalPlayerIndex(const Instance* instance) const;
    // The instance of the player credited with a hit, or null. Standalone:
    // the responsible instance when it is a player.
    virtual Instance* FindKiller(Instance* responsible, Instance* victim, const DamageInfo& request) const;
    // Whether a player instance holds a capability (trait); false for others.
    virtual bool HasCapability(const Instance* instance, uint32 capability) const;
    // The player's death state (host only) and whether it has a network player.
    virtual void SetPlayerDead(Instance* player, bool instant);
    virtual bool HasNetPlayer(const Instance* player) const;
    // A player victim that the network player states exclude from instant death.
    virtual bool IsInstantDeathExcluded(const Instance* player) const;

    // Teams and rules.
    virtual int32 GetInstanceTeam(const Instance* instance) const;
    virtual bool AreTeamsFriendly(int32 a, int32 b) const;
    virtual bool RulesHaveAuthority() const { return true; }
    virtual bool RulesAllowInstantDeath() const { return true; }
    virtual int32 GetNetCounterLimit() const { return 0; }

    // Reports of hits and deaths.
    virtual void OnPlayerInjures(Instance* killer, Instance* victim, const DamageInfo& request);
    virtual void OnPlayerKills(Instance* killer, Instance* victim, const DamageInfo& request, bool counted);
    virtual void OnPlayerExecutes(Instance* killer, Instance* victim, const DamageInfo& request);
    virtual void OnPlayerSurvived(Instance* player, const DamageInfo& lastDamage);
    virtual void OnPlayerDied(Instance* player, Instance* killer, int32 damageType, bool counted);
    virtual void GrantExperience(Instance* player, const char* award);
    virtual void ExperienceOnHit(Instance* player, Instance* victim, bool critical, bool killed);
    virtual void ExperienceOnKill(Instance* player, Instance* victim, bool critical, const DamageInfo& request,
                                  int32 award1, int32 award2);
    // A standalone player death: the profile's two death counters.
    virtual void CountPlayerDeath(Instance* player, bool byNonNpc);
    virtual void RecordDamageMetric(Instance* responsible, Instance* victim, const DamageInfo& request);
    virtual void OnInstanceKilled(Instance* victim);
    virtual void ShowDamageIndicator(int32 playerIndex, Instance* responsible, int32 amount, int32 damageType);
    virtual void ShowInvulnerability(int32 playerIndex, bool on);
    virtual void OnBattleDamage(Instance* responsible, Instance* victim, int32 amount);
    // The NPC component's damage report and its state-control question 690.
    virtual void OnNpcDamage(Instance* victim, const DamageReport& report);
    virtual bool NpcAnswers690(const Instance* npc) const;
    // The NPC state value (6 and 7 take part in the epic fumble rule), -1 for none.
    virtual int32 GetNpcState(const Instance* npc) const;
    // The victim player's yes/no question at a kill.
    virtual bool PlayerKillQuestion(const Instance* player) const;
    // The object id the game keeps for the epic fumble rule (0: none).
    virtual uint32 GetEpicFumbleObjectId() const { return 0; }
    // Whether the instance has a projectile component (a shot).
    virtual bool HasProjectile(const Instance* instance) const;
    // The handle of the instance that fired the projectile `instance` (null
    // handle when it is no projectile).
    virtual InstanceHandle GetProjectileShooter(const Instance* instance) const;
    // The game's default-blame switch (on until the game turns it off).
    virtual bool DefaultBlameEnabled() const { return true; }
    // "Go to frame-by-frame mode on death".
    virtual void ToggleFrameStep() {}

    // Script calls of the instance's script object.
    virtual void ScriptHealthChanged(Instance* instance, int32 delta);
    virtual void ScriptDamage(Instance* instance, float amount, int32 damageType);
    virtual void ScriptDeath(Instance* instance);
    virtual void ScriptArmorHit(Instance* instance, uint32 row, uint32 index, bool destroyed);

    // The current camera's matrix; false without a camera.
    virtual bool GetCameraMatrix(Matrix& out) const;
    // The frame time in seconds (the scheduler's).
    virtual float GetFrameSeconds() const { return 1.0f / 30.0f; }

    // The services in use (never null); Set(null) installs the default.
    static IHealthGameServices* Get();
    static void Set(IHealthGameServices* services);
};
} // namespace kiv
