#pragma once
// kiv::HealthComponent: hit points, armor, health states (bands), hit
// reactions, regeneration and death of an instance, driven by its design data
// (read in place). Damage arrives as kiv::DamageInfo requests, directly or
// through the per-frame queue; armor and modifiers shape each hit; bands halt
// damage, limit healing and regenerate. Lives in "HealthComponentArray"
// (350) at position 9 of the component table. Game thread only.
//
// Times are the game clock in milliseconds (HealthComponentManager::GetNow);
// durations in the data are seconds. Values chosen per difficulty are read at
// use, except the hit points and maximum fixed at Init.

#include "kivObjects/DamageInfo.h"
#include "kivObjects/ISavableComponent.h"

#include "kivSys/Array.h"

class Instance;

namespace kiv
{
struct ArmorState
{
    uint8 m_present;
    uint8 m_canNotKillActive;
    uint8 m_canNotKillSpent;
    uint32 m_canNotKillEnd;
    int32 m_health;
};

struct DamagePreview
{
    int32 m_armorDamage;
    int32 m_hitPoints;
    uint8 m_armorDestroyed;
    uint8 m_armorApplied;
};

// An entry of the damage map (continuous and accumulated damage by source).
struct DamageMapEntry
{
    Instance* m_source;
    Instance* m_damager;
    int32 m_amount;
    Vector3 m_hitPosition;
    int32 m_damageType;
    int32 m_disbursement;
    const void* m_hitPrimKey;
    uint32 m_lastApplication;
    int32 m_expiry;
    const uint8* m_destroyedArmorEntry;
    uint8 m_canNotKill;
    int16 m_armorRow;
    int16 m_armorIndex;
    int32 m_canNotKillDuration;
};

// What DamageArmor fills when it destroys an armor.
struct DestroyedArmor
{
    const uint8* m_entry;
    const uint8* m_definition;
    const uint8* m_profile;
};

class HealthComponent : public ISavableComponent
{
public:
    enum Flag : uint32
    {
        kIgnoreDamage1 = 1u << 1,
        kIgnoreDamage2 = 1u << 2,
        kRegenSuspended = 1u << 3,
        kInjured = 1u << 4,
    };
    enum Flag2 : uint8
    {
        kInitialised = 1u << 0,
        kRegenReported = 1u << 1,
        kClampedByState = 1u << 2,
        kChangedThisUpdate = 1u << 3,
        kPostDeathHandled = 1u << 4,
    };

    typedef bool (*DamageFilter)(Instance* instance, DamageReport& report);
    typedef void (*DamageNotify)(Instance* instance, const DamageReport& report);
    typedef void (*UpdateCallback)(Instance* instance);

    HealthComponent();
    ~HealthComponent() override;

    // Binds to the instance and its design data: hit points and maximum by
    // difficulty, the armor state table, band 0.
    void Init(Instance* instance, const void* data);

    // Intake.
    void QueueDamageRequest(const DamageInfo& request);
    void DropQueuedDamageFrom(Instance* source);
    void FlushQueue();
    bool ProcessDamageRequest(DamageInfo& request);
    bool InflictDamage(DamageInfo& request);
    int32 AdjustHealth(int32 delta, bool ignoreStates, DamagePreview* preview, bool canNotKill);
    void SetHitPoints(int32 value);
    void PreviewDamage(DamageInfo& request, DamagePreview& preview);
    bool IgnoresDamage(bool ignoreInvulnerability);

    // Armor.
    bool ApplyModifier(DamageInfo& request, DestroyedArmor* destroyed, DamagePreview* preview);
    bool ForceArmor(bool on, uint32 row, uint32 index);
    bool SetArmorHealth(int32 health, uint32 row, uint32 index);
    const ArmorState* GetArmorState(uint32 row, uint32 index) const;
    int32 GetArmorHealth(uint32 row, uint32 index) const;
    bool IsArmorIntact(uint32 row, uint32 index) const;
    int32 GetArmorDamageOption(const uint8* definition, int32 damageType) const;

    // Bands.
    uint32 GetNumStates() const;
    const uint8* GetState(uint32 index) const;
    int32 GetStateFloor(int32 band) const;
    int32 GetCeiling() const;
    float LimitDamageByStates(float damage, DamagePreview* preview);
    float LimitHealingByStates(float healing);
    void SetHealthState(uint32 band);
    void UpdateHealthStateFromHitPoints();
    bool ForceHealthState(uint32 band);
    void SetHealthWithinState(float fraction);
    float GetStateHealthFraction() const;
    uint32 GetCurrentState() const { return m_currentState; }
    uint32 GetTargetState() const { return m_targetState; }

    // Regeneration.
    float GetRegenDelay(uint32 band) const;
    float GetRegenTime(uint32 band) const;
    void StartRegenDelay(uint32 band);
    float GetRegenAmount(uint32 elapsedMs) const;
    void UpdateRegen(int32 change);

    int32 ComputeHitReact(const DamageInfo& request) const;
    void SetInvulnerable(float seconds);
    bool IsInvulnerable() const;

    // Once per frame (HealthComponentManager::Update).
    void Update();
    bool ProcessDamageMap();

    int32 GetHitPoints() const { return m_hitPoints; }
    int32 GetMaxHitPoints() const { return m_maxHitPoints; }
    float GetHealthFraction() const;
    const DamageInfo& GetLastDamage() const { return m_lastDamage; }
    Instance* GetInstance() const { return m_instance; }
    const void* GetData() const { return m_data; }
    uint32 GetArrowHits() const { return m_arrowHits; }
    uint32 GetDamageMapSize() const { return m_damageMap.size(); }
    uint32 m_flags;
    uint8 m_flags2;
    DamageFilter m_damageFilter;
    DamageNotify m_damageNotify;
    UpdateCallback m_updateCallback;
    // How often this instance was killed (OnKilled ran).
    uint32 m_deaths;

private:
    void StoreLastDamage(const DamageInfo& request);
    void OnHitPointsChanged(int32 delta);
    void ApplyDamage(const DamageInfo& request);
    void OnKilled(const DamageInfo& request);
    void ProcessPostDeathDamage(DamageInfo& request);
    bool DamageArmor(uint32 row, uint32 index, const uint8* definition, ArmorState& state, const uint8* entry,
                     const uint8* profile, DamageInfo& request, DestroyedArmor* destroyed, DamagePreview* preview);
    bool ProfileCovers(const uint8* profile, const DamageInfo& request) const;
    void EnterDamageMap(const DamageInfo& request, const DestroyedArmor& destroyed);
    DamageMapEntry MakeEntry(const DamageInfo& request, const DestroyedArmor& destroyed) const;
    void FreeArmorTable();

    Instance* m_instance;
    const void* m_data;
    int32 m_hitPoints;
    int32 m_maxHitPoints;
    uint32 m_lastLossTime;
    DamageInfo m_lastDamage;
    ArmorState** m_armorRows;
    uint32* m_armorRowSizes;
    uint32 m_armorStateSizeCheck;
    int32 m_invulnerableEnd; // -1 forever, 0 none
    int32 m_invulnerableDuration;
    Array<DamageMapEntry> m_damageMap;
    Array<DamageInfo> m_queue;
    Array<Instance*> m_excluded;
    uint32 m_currentState;
    uint32 m_targetState;
    uint32 m_lastLossState;
    uint32 m_stateCooldownEnd;
    uint32 m_regenStart;
    uint32 m_regenLastTick;
    float m_regenCarry;
    uint32 m_arrowHits;
};
} // namespace kiv
