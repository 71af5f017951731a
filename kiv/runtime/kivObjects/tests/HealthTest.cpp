#include "testsupport/ObjectsFixture.h"

#include "kivObjects/HealthComponent.h"
#include "kivObjects/HealthComponentManager.h"

#include "ObjectAsserts.h"

#include "contentwriter/HealthDataWriter.h"

namespace kiv
{
namespace
{
using content::HealthDesc;

class HealthTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        HealthComponentManager::SetNow(100000);
        HealthComponentManager::SetDifficulty(HealthComponentManager::kNormal);
    }
    void TearDown() override
    {
        HealthComponentManager::SetDifficulty(HealthComponentManager::kNormal);
        ObjectsFixture::TearDown();
    }

    // An instance of a component object whose health data are `desc`.
    HealthComponent* Make(const HealthDesc& desc)
    {
        Instance* i = BirthObject(
            [&desc](content::ObjectWriter& w) { w.AddComponent("HealthComponent", content::HealthData(desc)); });
        EXPECT_NE(nullptr, i);
        return i ? HealthComponentManager::Get(i) : nullptr;
    }

    static DamageInfo Hit(int32 amount, int32 type = DamageType_Bullet)
    {
        DamageInfo d;
        d.amount = amount;
        d.damageType = type;
        return d;
    }

    static HealthDesc Banded(bool middleHalts, float regenTime = 10.0f)
    {
        HealthDesc d;
        content::HealthStateDesc s0, s1, s2;
        s0.threshold = 1.0f;
        s1.threshold = 0.6f;
        s1.halt = middleHalts;
        s2.threshold = 0.3f;
        s2.regenDelay = 0.0f;
        s2.regenTime = regenTime;
        s0.name = "healthy";
        s1.name = "hurt";
        s2.name = "critical";
        d.states = {s0, s1, s2};
        return d;
    }
};

TEST_F(HealthTest, HitPointsFollowTheDifficulty)
{
    struct Case
    {
        int32 difficulty;
        int32 hitPoints;
    } kCases[] = {{HealthComponentManager::kEasy, 55}, {HealthComponentManager::kNormal, 100},
                  {HealthComponentManager::kHard, 150}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.difficulty);
        HealthComponentManager::SetDifficulty(c.difficulty);
        HealthDesc d;
        d.easy = 0.55f;
        d.hard = 1.5f;
        d.maxEasy = 0.55f;
        d.maxHard = 1.5f;
        HealthComponent* h = Make(d);
        ASSERT_NE(nullptr, h);
        EXPECT_EQ(c.hitPoints, h->GetHitPoints());
        EXPECT_EQ(c.hitPoints, h->GetMaxHitPoints());
    }
    HealthDesc zero;
    zero.hitPoints = 0;
    zero.maxHitPoints = 0;
    EXPECT_EQ(0.0f, Make(zero)->GetHealthFraction());
}

TEST_F(HealthTest, ArmorPresenceAtSpawn)
{
    HealthDesc d;
    content::ArmorDefDesc plate;
    plate.breakable = true;
    plate.armorHealth = 10;
    content::ArmorDefDesc broken = plate;
    broken.armorHealth = 0;
    d.armorDefs = {plate, broken};
    content::PrimProfileDesc p;
    content::ArmorEntryDesc always, never, dead, none;
    always.definition = 0;
    never.definition = 0;
    never.spawnChance = 0.0f;
    dead.definition = 1;
    none.definition = -1;
    p.entries = {always, never, dead, none};
    d.profiles = {p};
    test::ScopedAssertRecorder asserts; // the entry without definition is reported
    HealthComponent* h = Make(d);
    ASSERT_NE(nullptr, h);
    EXPECT_REPORTED(asserts, "has no modifier selected");
    EXPECT_TRUE(h->IsArmorIntact(0, 0));
    EXPECT_FALSE(h->GetArmorState(0, 1)->m_present);
    EXPECT_FALSE(h->GetArmorState(0, 2)->m_present);
    EXPECT_FALSE(h->GetArmorState(0, 3)->m_present);
    EXPECT_EQ(nullptr, h->GetArmorState(0, 4));
}

TEST_F(HealthTest, ModifiersScaleDamageByType)
{
    HealthDesc d;
    content::ArmorDefDesc mod;
    mod.useMultipliers = true;
    mod.typeMultipliers = {{DamageType_Bullet, 0.5f}, {DamageType_Any, 2.0f}};
    content::ArmorDefDesc wall;
    wall.useMultipliers = true;
    wall.combineMode = 3;
    wall.typeMultipliers = {{DamageType_Fire, 1.0f}};
    d.armorDefs = {mod, wall};
    content::PrimProfileDesc p;
    content::ArmorEntryDesc e;
    e.definition = 0;
    p.entries = {e};
    d.profiles = {p};
    d.hitPoints = d.maxHitPoints = 1000;
    HealthComponent* h = Make(d);
    ASSERT_NE(nullptr, h);
    struct Case
    {
        int32 amount;
        int32 type;
        int32 after;
    } kCases[] = {{30, DamageType_Bullet, 15}, {30, DamageType_Arrow, 60}, {1, DamageType_Bullet, 1}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.type);
        DamageInfo hit = Hit(c.amount, c.type);
        h->ApplyModifier(hit, nullptr, nullptr);
        EXPECT_EQ(c.after, hit.amount);
    }

    // Mode 3 with no matching row sums to 0: the hit is harmless.
    HealthDesc d2 = d;
    d2.profiles[0].entries[0].definition = 1;
    HealthComponent* h2 = Make(d2);
    DamageInfo hit = Hit(30, DamageType_Bullet);
    EXPECT_TRUE(h2->ApplyModifier(hit, nullptr, nullptr));
    EXPECT_EQ(0, hit.amount);
    DamageInfo full = Hit(30, DamageType_Bullet);
    h2->ProcessDamageRequest(full);
    EXPECT_EQ(1000, h2->GetHitPoints());
}

TEST_F(HealthTest, ArmorAbsorbsByItsOption)
{
    struct Case
    {
        const char* what;
        int32 option;
        int32 bodyDamage;
        int32 armorLeft;
    } kCases[] = {
        {"inflict leftover", 2, 20, 0},
        {"no leftover", 1, 12, 0},
        {"absorb full", 0, 0, 0},
        {"same amount", 3, 30, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        HealthDesc d;
        content::ArmorDefDesc plate;
        plate.breakable = true;
        plate.armorHealth = 10;
        plate.damageOption = c.option;
        plate.absorbPercent = 60.0f;
        d.armorDefs = {plate};
        content::PrimProfileDesc p;
        content::ArmorEntryDesc e;
        e.definition = 0;
        p.entries = {e};
        d.profiles = {p};
        HealthComponent* h = Make(d);
        ASSERT_NE(nullptr, h);
        DamageInfo hit = Hit(30);
        EXPECT_TRUE(h->ProcessDamageRequest(hit));
        EXPECT_EQ(100 - c.bodyDamage, h->GetHitPoints());
        EXPECT_EQ(c.armorLeft, h->GetArmorHealth(0, 0));
        EXPECT_FALSE(h->IsArmorIntact(0, 0));
    }
}

TEST_F(HealthTest, RemoveBreakableArmorOverrides)
{
    HealthDesc d;
    content::ArmorDefDesc plate;
    plate.breakable = true;
    plate.armorHealth = 500;
    plate.damageOption = 3;
    d.armorDefs = {plate};
    content::PrimProfileDesc p;
    content::ArmorEntryDesc e;
    e.definition = 0;
    p.entries = {e};
    d.profiles = {p};
    HealthComponent* h = Make(d);
    DamageInfo remove = Hit(10);
    remove.armorOverride = kDamageArmorOverride_RemoveBreakableArmor;
    h->ProcessDamageRequest(remove);
    EXPECT_FALSE(h->IsArmorIntact(0, 0));
    EXPECT_EQ(90, h->GetHitPoints());

    HealthComponent* x = Make(d);
    DamageInfo xorHit = Hit(10);
    xorHit.armorOverride = kDamageArmorOverride_RemoveBreakableArmorXorDamageBody;
    x->ProcessDamageRequest(xorHit);
    EXPECT_FALSE(x->IsArmorIntact(0, 0));
    EXPECT_EQ(100, x->GetHitPoints());
    DamageInfo again = Hit(10);
    again.armorOverride = kDamageArmorOverride_RemoveBreakableArmorXorDamageBody;
    x->ProcessDamageRequest(again);
    EXPECT_EQ(90, x->GetHitPoints());
}

TEST_F(HealthTest, HaltingBandStopsABlowAtItsFloor)
{
    HealthComponent* h = Make(Banded(true));
    ASSERT_NE(nullptr, h);
    DamageInfo big = Hit(70);
    h->ProcessDamageRequest(big);
    EXPECT_EQ(60, h->GetHitPoints());
    h->Update();
    EXPECT_EQ(1u, h->GetCurrentState());
    DamageInfo next = Hit(20);
    h->ProcessDamageRequest(next);
    EXPECT_EQ(40, h->GetHitPoints());
}

TEST_F(HealthTest, HealingIsLimitedByBands)
{
    struct Case
    {
        const char* what;
        int32 healing;
        bool cooling;
        int32 result;
    } kCases[] = {{"full heal", 100, false, 100}, {"heal in cooldown", 100, true, 59}, {"partial", 30, false, 80}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        HealthDesc d = Banded(false);
        d.states[2].damageCooldown = c.cooling ? 5.0f : 0.0f;
        HealthComponent* h = Make(d);
        ASSERT_NE(nullptr, h);
        h->AdjustHealth(-50, false, nullptr, false);
        h->Update();
        ASSERT_EQ(50, h->GetHitPoints());
        ASSERT_EQ(2u, h->GetCurrentState());
        h->AdjustHealth(c.healing, false, nullptr, false);
        EXPECT_EQ(c.result, h->GetHitPoints());
    }
}

TEST_F(HealthTest, ForceHealthStateRefusesBandsBeyondTheList)
{
    HealthComponent* h = Make(Banded(false));
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(h->ForceHealthState(3));
    EXPECT_TRUE(h->ForceHealthState(1));
    EXPECT_EQ(1u, h->GetCurrentState());
    HealthDesc plain;
    HealthComponent* p = Make(plain);
    p->AdjustHealth(-50, false, nullptr, false);
    EXPECT_FLOAT_EQ(0.5f, p->GetStateHealthFraction());
}

TEST_F(HealthTest, RegenerationCarriesFractionsBetweenFrames)
{
    HealthComponent* h = Make(Banded(false, 10.0f));
    h->AdjustHealth(-70, false, nullptr, false);
    h->Update();
    ASSERT_EQ(30, h->GetHitPoints());
    ASSERT_EQ(59, h->GetCeiling());
    EXPECT_FLOAT_EQ(2.9f, h->GetRegenAmount(1000));
    uint32 now = HealthComponentManager::GetNow();
    for (int frame = 0; frame <= 320; ++frame)
    {
        HealthComponentManager::SetNow(now);
        h->Update();
        now += 33;
    }
    EXPECT_EQ(59, h->GetHitPoints());
}

// A regeneration time under one millisecond truncated to 0 ms and was divided by.
TEST_F(HealthTest, SubMillisecondRegenerationTimeRegeneratesAtOnce)
{
    HealthComponent* h = Make(Banded(false, 0.0004f));
    h->AdjustHealth(-70, false, nullptr, false);
    h->Update();
    const float amount = h->GetRegenAmount(16);
    EXPECT_TRUE(amount == amount);
    EXPECT_FLOAT_EQ(29.0f, amount);
}

TEST_F(HealthTest, CanNotKillLeavesOneHitPoint)
{
    HealthDesc d;
    HealthComponent* h = Make(d);
    DamageInfo hit = Hit(100);
    hit.flags |= DamageInfo::kCanNotKill;
    h->ProcessDamageRequest(hit);
    EXPECT_EQ(1, h->GetHitPoints());
    EXPECT_TRUE(h->GetLastDamage().flags & DamageInfo::kSavedByCanNotKill);
    DamageInfo kill = Hit(5);
    h->ProcessDamageRequest(kill);
    EXPECT_EQ(-4, h->GetHitPoints());
    EXPECT_EQ(1u, h->m_deaths);
    DamageInfo after = Hit(5);
    EXPECT_FALSE(h->ProcessDamageRequest(after));
    EXPECT_EQ(-4, h->GetHitPoints());
}

TEST_F(HealthTest, ContinuousDamageTicksUntilItExpires)
{
    HealthDesc d;
    HealthComponent* h = Make(d);
    DamageInfo burn = Hit(10, DamageType_Fire);
    burn.disbursement = DamageDisbursement_Continuous;
    burn.duration = 1000;
    const uint32 start = HealthComponentManager::GetNow();
    h->ProcessDamageRequest(burn);
    EXPECT_EQ(100, h->GetHitPoints());
    EXPECT_EQ(1u, h->GetDamageMapSize());
    DamageInfo again = burn;
    h->ProcessDamageRequest(again); // only extends the expiry
    EXPECT_EQ(1u, h->GetDamageMapSize());
    HealthComponentManager::SetNow(start + 100);
    h->Update();
    EXPECT_EQ(97, h->GetHitPoints()); // 300 ms since the entry's start: 3
    HealthComponentManager::SetNow(start + 250);
    h->Update();
    EXPECT_EQ(97, h->GetHitPoints()); // 150 ms: not yet
    HealthComponentManager::SetNow(start + 2000);
    h->Update();
    EXPECT_EQ(0u, h->GetDamageMapSize());
    EXPECT_EQ(97, h->GetHitPoints());
}

TEST_F(HealthTest, QueuedDamageIsAppliedAtTheFlush)
{
    HealthDesc d;
    d.useHitReacts = true;
    d.defaultHitReact = HitReactType_Light;
    d.hitReacts = {{HitReactType_Heavy, DamageType_Any, 20.0f, 100.0f},
                   {HitReactType_Medium, DamageType_Bullet, 20.0f, 100.0f}};
    HealthComponent* h = Make(d);
    h->QueueDamageRequest(Hit(25, DamageType_Arrow));
    h->QueueDamageRequest(Hit(30, DamageType_Bullet));
    EXPECT_EQ(100, h->GetHitPoints());
    HealthComponentManager::FlushQueuedDamage();
    EXPECT_EQ(45, h->GetHitPoints());
    EXPECT_EQ(int32(HitReactType_Medium), h->GetLastDamage().hitReactType);
    EXPECT_EQ(int32(HitReactType_Heavy), h->ComputeHitReact(Hit(50, DamageType_Arrow)));
    EXPECT_EQ(int32(HitReactType_Light), h->ComputeHitReact(Hit(5, DamageType_Arrow)));
    EXPECT_EQ(1u, h->GetArrowHits());
}

TEST_F(HealthTest, InvulnerabilityIgnoresDamageUntilItEnds)
{
    HealthComponent* h = Make(HealthDesc());
    h->SetInvulnerable(1.0f);
    DamageInfo hit = Hit(10);
    EXPECT_FALSE(h->ProcessDamageRequest(hit));
    HealthComponentManager::SetNow(HealthComponentManager::GetNow() + 1000);
    DamageInfo later = Hit(10);
    EXPECT_TRUE(h->ProcessDamageRequest(later));
    EXPECT_EQ(90, h->GetHitPoints());
}
} // namespace
} // namespace kiv
