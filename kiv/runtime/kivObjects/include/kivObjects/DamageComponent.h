#pragma once
// kiv::DamageComponent: how much damage an instance deals when it hits
// something (an arrow, a blade, a falling crate). Its design data choose one
// of six option kinds (fixed, curves over velocity, distance travelled or
// time since a timer started, per-row manual amounts, pass-through scaling),
// refined per hit primitive (rows) and per target kind (entry keys). It hurts
// nobody itself: hit code asks it for the amount and fills the DamageInfo.
// Lives in "DamageComponentArray" (200) at position 28 of the component table.

#include "kivObjects/ISavableComponent.h"

#include "kivMath/Vector3.h"

class Instance;

namespace kiv
{
enum DamageOption : int32
{
    SimpleDamage = 0,
    VelocityDamage = 1,
    DistanceDamage = 2,
    TimeDamage = 3,
    ManualDamage = 4,
    ShootThroughDamage = 5,
};

// The hit as the damage component sees it: the hit primitive's kind and id
// byte, or only a reference to other geometry.
struct DamageHit
{
    bool m_hasPrimitive;
    int32 m_primKind;
    int32 m_primId;
    bool m_hasOtherGeometry;
};

class DamageComponent : public ISavableComponent
{
public:
    enum RowFlag : uint8
    {
        kRowDisabled = 0x01,
        kRowManual = 0x02,
    };

    DamageComponent();
    ~DamageComponent() override;

    void Init(Instance* instance, const void* data);
    // The row of a hit (-1 for none).
    int32 FindRow(const DamageHit* hit) const;
    // The entry of a row for a target key: exact key, else the last key-0 entry.
    int32 FindEntry(int32 row, uint32 key) const;
    int32 GetDamageForHit(uint32 key, const DamageHit* hit, float velocity, int32* damageType, int32* hitReact,
                          bool passThrough) const;
    int32 GetDamageForRow(uint32 key, int32 row, float velocity, int32* damageType, int32* hitReact,
                          bool passThrough) const;
    int32 ApplyOption(int32 kind, const void* params, float velocity, int32 row, uint32 time, bool passThrough) const;
    int32 GetArmorOverride() const;
    float GetArmorOverridePercentage() const;
    // The player instance that fired the projectile owning this component, or null.
    Instance* GetShooter() const;

    // Row switches of script natives (false for a row out of range).
    bool SetRowEnabled(int32 row, bool enabled);
    bool SetManualAmount(int32 row, int32 amount);
    // The timer of TimeDamage (the time-start and time-end events call these).
    void StartTimer();
    void StopTimer();

private:
    Instance* m_instance;
    const void* m_data;
    uint8* m_rowFlags;
    int32* m_manualAmounts;
    uint32 m_rowCount;
    Vector3 m_startPosition;
    uint32 m_timerStart;
    uint32 m_timerEnd;
    // Listeners of the data's time-start and time-end events (TimeDamage).
    void* m_timeStartListener;
    void* m_timeEndListener;

    void CreateTimeListeners();
    static void OnTimeStart(uint64 userData, const void* payload, uint32 size);
    static void OnTimeEnd(uint64 userData, const void* payload, uint32 size);
};

class DamageComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 200
    };
    static void Build();
    static void Shutdown();
    static DamageComponent* Create(Instance* instance, const void* data);
    static void* CreateFromData(Instance* instance, const void* data);
    static void Destroy(Instance* instance);
    static DamageComponent* Get(const Instance* instance);
};
} // namespace kiv
