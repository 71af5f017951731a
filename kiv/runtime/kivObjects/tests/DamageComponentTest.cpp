#include "testsupport/ObjectsFixture.h"

#include "kivObjects/DamageComponent.h"
#include "kivObjects/DamageInfo.h"
#include "kivObjects/HealthComponentManager.h"

#include "ObjectTestServices.h"

#include "contentwriter/DamageDataWriter.h"

namespace kiv
{
namespace
{
using content::DamageDesc;

class DamageComponentTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        HealthComponentManager::SetNow(50000);
        HealthComponentManager::SetDifficulty(HealthComponentManager::kNormal);
    }
    void TearDown() override
    {
        HealthComponentManager::SetDifficulty(HealthComponentManager::kNormal);
        ObjectsFixture::TearDown();
    }
    DamageComponent* Make(const DamageDesc& desc)
    {
        Instance* i = BirthObject(
            [&desc](content::ObjectWriter& w) { w.AddComponent("DamageComponent", content::DamageData(desc)); });
        m_lastBorn = i;
        return i ? DamageComponentManager::Get(i) : nullptr;
    }
    Instance* m_lastBorn = nullptr;
    static DamageDesc WithRow(int32_t option, const std::vector<uint32_t>& keys)
    {
        DamageDesc d;
        d.option = option;
        d.params.amountOrMin = 40;
        content::DamageRowDesc row;
        row.primKind = 1;
        row.primId = 3;
        for (uint32_t k : keys)
        {
            content::DamageEntryDesc e;
            e.key = k;
            row.entries.push_back(e);
        }
        d.rows = {row};
        return d;
    }
};

TEST_F(DamageComponentTest, RowsAndKeysChooseTheEntry)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> keys;
        uint32 key;
        int32 amount;
    } kCases[] = {
        {"key-0 entry serves other keys", {0, 3}, 7, 40},
        {"no key-0 entry", {3, 5}, 7, 0},
        {"exact key", {0, 7}, 7, 40},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        DamageComponent* d = Make(WithRow(SimpleDamage, c.keys));
        ASSERT_NE(nullptr, d);
        const DamageHit hit = {true, 1, 3, false};
        int32 type = 0, react = 0;
        EXPECT_EQ(c.amount, d->GetDamageForHit(c.key, &hit, 0.0f, &type, &react, false));
    }
    DamageComponent* d = Make(WithRow(SimpleDamage, {0}));
    const DamageHit other = {true, 1, 4, false};
    EXPECT_EQ(0, d->GetDamageForHit(0, &other, 0.0f, nullptr, nullptr, false));
    const DamageHit hit = {true, 1, 3, false};
    EXPECT_TRUE(d->SetRowEnabled(0, false));
    EXPECT_EQ(0, d->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));
    EXPECT_FALSE(d->SetRowEnabled(1, false));
}

TEST_F(DamageComponentTest, CurvesFollowDifficultyAndTime)
{
    DamageDesc v = WithRow(VelocityDamage, {0});
    v.params.amountOrMin = 10;
    v.params.max = 20;
    v.params.easyOffset = 5.0f;
    v.params.inputMin = 0.0f;
    v.params.inputMax = 10.0f;
    v.params.curve = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    HealthComponentManager::SetDifficulty(HealthComponentManager::kEasy);
    DamageComponent* d = Make(v);
    const DamageHit hit = {true, 1, 3, false};
    EXPECT_EQ(15, d->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));
    EXPECT_EQ(25, d->GetDamageForHit(0, &hit, 10.0f, nullptr, nullptr, false));
    HealthComponentManager::SetDifficulty(HealthComponentManager::kNormal);

    DamageDesc t = v;
    t.option = TimeDamage;
    t.params.inputMax = 5.0f;
    t.params.easyOffset = 0.0f;
    DamageComponent* timed = Make(t);
    timed->StartTimer();
    HealthComponentManager::SetNow(HealthComponentManager::GetNow() + 2500);
    timed->StopTimer();
    HealthComponentManager::SetNow(HealthComponentManager::GetNow() + 90000);
    EXPECT_EQ(15, timed->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));
}

TEST_F(DamageComponentTest, ShootThroughScalesAndManualRowsUseTheirAmount)
{
    DamageDesc s = WithRow(ShootThroughDamage, {0});
    s.params.passPercent = 25.0f;
    s.params.passType = DamageType_Arrow;
    DamageComponent* d = Make(s);
    const DamageHit hit = {true, 1, 3, false};
    int32 type = 0;
    EXPECT_EQ(40, d->GetDamageForHit(0, &hit, 0.0f, &type, nullptr, false));
    EXPECT_EQ(int32(DamageType_Bullet), type);
    EXPECT_EQ(10, d->GetDamageForHit(0, &hit, 0.0f, &type, nullptr, true));
    EXPECT_EQ(int32(DamageType_Arrow), type);

    DamageComponent* m = Make(WithRow(ManualDamage, {0}));
    EXPECT_EQ(0, m->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));
    EXPECT_TRUE(m->SetManualAmount(0, 33));
    EXPECT_EQ(33, m->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));

    DamageDesc none = WithRow(SimpleDamage, {0});
    none.damageType = -1;
    EXPECT_EQ(0, Make(none)->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));
    DamageDesc trait = WithRow(SimpleDamage, {0});
    trait.armorOverride = 1;
    trait.needsTrait = true;
    EXPECT_EQ(0, Make(trait)->GetArmorOverride());
    trait.needsTrait = false;
    EXPECT_EQ(1, Make(trait)->GetArmorOverride());
}

// A game that fires projectiles from one shooter holding trait 9.
class ShooterGame : public test::FakeHealthGame
{
public:
    InstanceHandle GetProjectileShooter(const Instance* instance) const override
    {
        return instance == m_projectile ? InstanceHandle(m_shooter) : InstanceHandle();
    }
    Instance* m_projectile = nullptr;
    Instance* m_shooter = nullptr;
};

TEST_F(DamageComponentTest, ATraitOverrideNeedsAShooterHoldingTheTrait)
{
    ShooterGame game;
    game.m_capabilities[9] = true;
    DamageDesc trait = WithRow(SimpleDamage, {0});
    trait.armorOverride = 1;
    trait.needsTrait = true;
    trait.trait = 9;
    DamageComponent* d = Make(trait);
    Instance* shooter = BirthObject([](content::ObjectWriter&) {});
    game.m_projectile = m_lastBorn;
    game.m_shooter = shooter;
    EXPECT_EQ(0, d->GetArmorOverride()); // the shooter is no player
    shooter->flags |= Instance::kFlagPlayer;
    EXPECT_EQ(shooter, d->GetShooter());
    EXPECT_EQ(1, d->GetArmorOverride());
    game.m_capabilities.clear();
    EXPECT_EQ(0, d->GetArmorOverride());
    Instance::QueueForRemoval(shooter);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(nullptr, d->GetShooter());
}

TEST_F(DamageComponentTest, TimeEventsStartAndStopTheTimer)
{
    test::RecordingEvents events;
    DamageDesc t = WithRow(TimeDamage, {0});
    t.params.amountOrMin = 0;
    t.params.max = 100;
    t.params.inputMax = 10.0f;
    t.params.curve = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    t.timeStartEvent = 0x1111;
    t.timeEndEvent = 0x2222;
    DamageComponent* d = Make(t);
    ASSERT_EQ(2u, events.LiveListeners());
    const DamageHit hit = {true, 1, 3, false};
    const uint32 start = HealthComponentManager::GetNow();
    events.SendEvent(0x1111, m_lastBorn, nullptr, 0);
    HealthComponentManager::SetNow(start + 2500);
    events.SendEvent(0x2222, m_lastBorn, nullptr, 0);
    HealthComponentManager::SetNow(start + 9000);
    EXPECT_EQ(25, d->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));
    // A later start restarts the timer and clears the end.
    events.SendEvent(0x1111, m_lastBorn, nullptr, 0);
    HealthComponentManager::SetNow(start + 10000);
    EXPECT_EQ(10, d->GetDamageForHit(0, &hit, 0.0f, nullptr, nullptr, false));
    DamageComponentManager::Destroy(m_lastBorn);
    EXPECT_EQ(0u, events.LiveListeners());
}
} // namespace
} // namespace kiv
