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
//
// What the game answers (players, teams, experience, the HUD, scripts) comes
// through kiv::IHealthGameServices; events go through kiv::IGameEvents; a
// networked copy publishes or receives its state through kiv::INetManager:
// hit points only change on the copy with authority (no network object, or
// its master), duplicas follow through SetHitPointsNet.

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
    InstanceHandle m_source;
    InstanceHandle m_damager;
    int32 m_amount;
    Vector3 m_hitPosition;
    int32 m_damageType;
    int32 m_disbursement;
    const void* m_hitPrimKey;
    uint32 m_lastApplication;
    int32 m_expiry;
    const uint8* m_destroyedArmorEntry;
    const uint8* m_destroyedArmorDefinition;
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

// One hit-direction feedback slot of a local player (the HUD reads them).
struct HitDirectionFeedback
{
    InstanceHandle m_attacker;
    Vector3 m_attackerPosition;
    float m_fade[2];      // the two fade curves' values
    float m_fadeTime;     // seconds since the slot started
    float m_screenOffset[2];
    float m_angle;        // degrees
};

// The payloads of the health events.
struct HealthChangePayload
{
    int32 m_percent;
    int32 m_delta;
    uint32 m_reserved[4];
};
static_assert(sizeof(HealthChangePayload) == 24, "health-change payloads are 24 bytes");
struct DamageEventPayload
{
    float m_amount;
    int32 m_damageType;
    uint32 m_victimNetHandle;
    uint32 m_attackerNetHandle;
    uint32 m_reserved[2];
};
static_assert(sizeof(DamageEventPayload) == 24, "damage payloads are 24 bytes");
struct ArmorEventPayload
{
    InstanceHandle m_instance;
    InstanceHandle m_source;
    int32 m_damageType;
    int32 m_amount;
    float m_hitPosition[4];
    float m_primOrientation[4];
    int32 m_row;
    int32 m_index;
};
static_assert(sizeof(ArmorEventPayload) == 64, "armor event payloads are 64 bytes");
// "evCollideForce": the push of an explosion.
struct ImpulsePayload
{
    InstanceHandle m_source;
    float m_force;
    float m_params[14];
};
static_assert(sizeof(ImpulsePayload) == 68, "impulse records are 68 bytes");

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
    enum
    {
        kMaxFeedback = 3,
    };

    typedef bool (*DamageFilter)(Instance* instance, DamageReport& report);
    typedef void (*DamageNotify)(Instance* instance, const DamageReport& report);
    typedef void (*UpdateCallback)(Instance* instance);

    HealthComponent();
    ~HealthComponent() override;

    // Binds to the instance and its design data: hit points and maximum by
    // difficulty and traits, the armor state table and its looks, band 0;
    // checks the data; on a network host, asks for its network object.
    void Init(Instance* instance, const void* data);
    // The development check of the design data (reports, changes nothing).
    void ValidateData() const;
    // The maximum: the data's, scaled by difficulty, plus the trait bonuses
    // a player holds.
    static int32 GetHitPointsFromTraits(const Instance* instance, const void* data);
    // Re-applies the traits (the player gained a capability).
    void RefreshMaxHitPoints();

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
    bool IsHealthDisabled() const;
    bool IsPlayerDeathDisabled() const;
    bool IsInstantDeathDamageType(int32 damageType) const;
    void ComputeHitAngles(DamageInfo& request) const;
    // The push the last damage gives a body of `mass`.
    Vector3 GetHitVelocity(float mass) const;
    void SetDefaultBlame(Instance* instance) { m_defaultBlame = InstanceHandle(instance); }
    Instance* GetDefaultBlame() const { return m_defaultBlame.GetInstance(); }
    // Damage-map entries of a source / of a damage type go.
    void RemoveDamageFrom(const Instance* source);
    void RemoveDamageOfType(int32 damageType);

    // Armor.
    bool ApplyModifier(DamageInfo& request, DestroyedArmor* destroyed, DamagePreview* preview);
    bool ForceArmor(bool on, uint32 row, uint32 index, bool fromNetwork = false);
    bool SetArmorHealth(int32 health, uint32 row, uint32 index, bool fromNetwork = false);
    bool RestoreArmorHealth(uint32 row, uint32 index);
    const ArmorState* GetArmorState(uint32 row, uint32 index) const;
    int32 GetArmorHealth(uint32 row, uint32 index) const;
    bool IsArmorBreakable(uint32 row, uint32 index) const;
    bool IsArmorIntact(uint32 row, uint32 index) const;
    int32 GetArmorDamageOption(const uint8* definition, int32 damageType) const;
    // Armor states numbered row after row (the network object's order).
    uint32 GetFlatArmorIndex(uint32 row, uint32 index) const;
    bool SplitFlatArmorIndex(uint32 flat, uint32& row, uint32& index) const;
    uint32 GetNumArmorRows() const { return m_armorStateSizeCheck; }
    uint32 GetNumArmorEntries(uint32 row) const { return row < m_armorStateSizeCheck ? m_armorRowSizes[row] : 0; }
    // Whether a present armor (kind 1 breakable, 2 modifier, 0 either) covers
    // the hit prim (or the prim with that hprim id).
    bool IsPrimCovered(int32 hprimId, const void* prim, uint32 kind) const;
    bool IsPrimImmune(int32 hitPrimType, int32 hitPrimId, int32 hprimId) const;
    // Armor looks: draw groups, material and collision response of the prims.
    void ShowArmorDrawGroups(const uint8* entry, bool destroyed);
    void ApplyArmorMaterial(const uint8* profile, uint32 index, int32 material, int32 response);
    void RestoreArmorMaterial(const uint8* profile, uint32 row, uint32 index);

    // Bands.
    uint32 GetNumStates() const;
    const uint8* GetState(uint32 index) const;
    // The band record of the default / injured list (reported and clamped).
    const uint8* GetHealthState(int32 index) const;
    const uint8* GetInjuredHealthState(int32 index) const;
    const char* GetStateName(uint32 index) const;
    int32 GetStateFloor(int32 band) const;
    int32 GetCeiling() const;
    float LimitDamageByStates(float damage, DamagePreview* preview);
    float LimitHealingByStates(float healing);
    void SetHealthState(uint32 band);
    void UpdateHealthStateFromHitPoints();
    bool ForceHealthState(uint32 band);
    void SetHealthWithinState(float fraction);
    void SetInjured(bool injured, bool sendEvent);
    float GetStateHealthFraction() const;
    uint32 GetStateFlags() const;
    uint32 GetCurrentState() const { return m_currentState; }
    uint32 GetTargetState() const { return m_targetState; }
    uint32 GetStateCooldownEnd() const { return m_stateCooldownEnd; }

    // Regeneration.
    float GetRegenDelay(uint32 band) const;
    float GetRegenTime(uint32 band) const;
    int32 GetRegenCap() const { return GetCeiling(); }
    void StartRegenDelay(uint32 band);
    float GetRegenAmount(uint32 elapsedMs) const;
    void UpdateRegen(int32 change);

    int32 ComputeHitReact(const DamageInfo& request) const;
    void SetInvulnerable(float seconds);
    bool IsInvulnerable() const;
    float GetInvulnerableFraction() const;
    void SetNetValues(uint64 end, uint32 duration);

    // Hit-direction feedback of a local player's instance.
    void AddHitDirectionFeedback(Instance* responsible);
    void UpdateHitDirectionFeedback();
    uint32 GetNumFeedback() const { return m_numFeedback; }
    const HitDirectionFeedback& GetFeedback(uint32 i) const { return m_feedback[i]; }

    // Network side.
    void CreateDM() override;
    void SetHitPointsNet(int32 value);
    // True without a network object or when this copy is its master.
    bool HasAuthority() const;
    int32 GetNetCounter() const;
    float GetNetCounterFraction() const;

    // Once per frame (HealthComponentManager::Update).
    void Update();
    bool ProcessDamageMap();

    // Development displays.
    void DrawDebug();
    void DrawArmorDebug();
    static void DrawDamageText(Instance* instance, const DamageInfo& request, uint32 colour, float size);
    // The debug bars' colour for a fraction in [0, 1]: green when full, through
    // yellow, orange and red, to white when nearly empty.
    static uint32 DebugBarColour(float fraction);

    int32 GetHitPoints() const { return m_hitPoints; }
    int32 GetMaxHitPoints() const { return m_maxHitPoints; }
    float GetHealthFraction() const;
    const DamageInfo& GetLastDamage() const { return m_lastDamage; }
    Instance* GetInstance() const { return m_instance; }
    const void* GetData() const { return m_data; }
    uint32 GetArrowHits() const { return m_arrowHits; }
    uint32 GetDamageMapSize() const { return m_damageMap.size(); }
    uint32 GetQueueSize() const { return m_queue.size(); }
    uint32 m_flags;
    uint8 m_flags2;
    DamageFilter m_damageFilter;
    DamageNotify m_damageNotify;
    UpdateCallback m_updateCallback;
    // How often this instance was killed (OnKilled ran).
    uint32 m_deaths;

private:
    // A collision prim of the instance's model that armor can cover, with its
    // base material and collision flags.
    struct PrimEntry
    {
        uint32 m_prim;
        uint8 m_material;
        uint8 m_collisionFlags;
    };

    void StoreLastDamage(const DamageInfo& request);
    void OnHitPointsChanged(int32 delta);
    void ApplyDamage(Instance* attacker, Instance* victim, const DamageInfo& request);
    void OnKilled(Instance* killer, const DamageInfo& request);
    void ProcessPostDeathDamage(DamageInfo& request);
    bool ProcessDeadRequest(DamageInfo& request);
    void ApplyFriendlyFire(DamageInfo& request);
    bool DamageArmor(uint32 row, uint32 index, const uint8* definition, ArmorState& state, const uint8* entry,
                     const uint8* profile, DamageInfo& request, DestroyedArmor* destroyed, DamagePreview* preview);
    bool ProfileCovers(const uint8* profile, const DamageInfo& request) const;
    bool ProfileCoversPrim(const uint8* profile, uint32 prim) const;
    void EnterDamageMap(const DamageInfo& request, const DestroyedArmor& destroyed);
    void Accumulate(const DamageInfo& request, const DestroyedArmor& destroyed, const void* primKey);
    DamageMapEntry MakeEntry(const DamageInfo& request, const DestroyedArmor& destroyed) const;
    void FreeArmorTable();
    void BuildPrimTable();
    void SendArmorEvent(const char* name, const DamageInfo& request, uint32 row, uint32 index);
    void SetNamedInt(const char* name, int32 value);
    void SetNamedFloat(const char* name, float value);
    const uint8* DefinitionOf(const uint8* entry) const;
    void DrawArmorPrims(const uint8* profile, uint32 colour);

    Instance* m_instance;
    const void* m_data;
    int32 m_hitPoints;
    int32 m_maxHitPoints;
    uint32 m_lastLossTime;
    DamageInfo m_lastDamage;
    uint8 m_lastHitAttachment[96];
    ArmorState** m_armorRows;
    uint32* m_armorRowSizes;
    uint32 m_armorStateSizeCheck;
    PrimEntry* m_prims;
    uint32 m_numPrims;
    int32 m_invulnerableEnd; // -1 forever, 0 none
    int32 m_invulnerableDuration;
    uint64 m_netInvulnerableEnd;
    uint32 m_netInvulnerableDuration;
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
    HitDirectionFeedback m_feedback[kMaxFeedback];
    uint32 m_numFeedback;
    InstanceHandle m_defaultBlame;
    uint32 m_lastPostDeathEvent;
};

// With "Health and Damage/Print Damage Debug Info" on, the "[Damage]" line of
// a hit: label, source (when live), victim and amount.
void LogDamage(const char* label, const DamageInfo& request, const Instance* victim);
} // namespace kiv
