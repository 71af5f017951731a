// The health component with the game around it: traits, events, scripts,
// friendly fire, blame, the development switches, the network side, the
// hit-direction feedback, armor looks and the debug bars.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/HealthComponent.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/InstanceDrawable.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include "contentwriter/HealthDataWriter.h"
#include "kivCollide/CollideComponent.h"
#include "kivRender/debug/DebugRender.h"
#include "kivSys/String.h"

#include <cstring>

namespace kiv
{
namespace
{
using content::HealthDesc;

class HealthGameTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        HealthComponentManager::SetNow(100000);
    }

    // An instance of a component object with health `desc`, a drawable and
    // `prims` hit primitives.
    Instance* MakeInstance(const HealthDesc& desc, const std::vector<content::HitPrimDesc>& prims = {})
    {
        return BirthObject([&](content::ObjectWriter& w) {
            content::ObjectModelDesc model;
            model.prims = prims;
            w.AddModel(model);
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
            w.AddComponent("PhysicalComponent", content::Bytes(8, 0));
            w.AddComponent("HealthComponent", content::HealthData(desc));
        });
    }
    static DamageInfo Hit(int32 amount, Instance* source = nullptr, int32 type = DamageType_Bullet)
    {
        DamageInfo d;
        d.amount = amount;
        d.damageType = type;
        d.SetSourceInstance(source);
        return d;
    }
};

TEST_F(HealthGameTest, TraitsRaiseThePlayersMaximum)
{
    test::FakeHealthGame game;
    game.m_capabilities[7] = true;
    HealthDesc d;
    d.traits = {{7, 20}, {8, 1000}};
    struct Case
    {
        int32 hitPoints;
        int32 expectHitPoints;
    } kCases[] = {{100, 120}, {50, 50}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.hitPoints);
        d.hitPoints = c.hitPoints;
        Instance* i = MakeInstance(d);
        ASSERT_NE(nullptr, i);
        HealthComponent* h = HealthComponentManager::Get(i);
        EXPECT_EQ(100, h->GetMaxHitPoints()); // not a player: no traits
        i->flags |= Instance::kFlagPlayer;
        h->Init(i, h->GetData());
        EXPECT_EQ(120, h->GetMaxHitPoints());
        EXPECT_EQ(c.expectHitPoints, h->GetHitPoints());
    }

    // A capability gained later raises the maximum and the hit points alike.
    d.hitPoints = 100;
    Instance* p = MakeInstance(d);
    p->flags |= Instance::kFlagPlayer;
    game.m_capabilities.clear();
    HealthComponent* h = HealthComponentManager::Get(p);
    h->Init(p, h->GetData());
    DamageInfo hit = Hit(30);
    h->ProcessDamageRequest(hit);
    ASSERT_EQ(70, h->GetHitPoints());
    game.m_capabilities[7] = true;
    h->RefreshMaxHitPoints();
    EXPECT_EQ(120, h->GetMaxHitPoints());
    EXPECT_EQ(90, h->GetHitPoints());
}

TEST_F(HealthGameTest, AHitAndADeathSendTheirEventsAndScriptCalls)
{
    test::RecordingEvents events;
    test::FakeHealthGame game;
    Instance* i = MakeInstance(HealthDesc());
    i->m_scriptObject = i; // any non-null script object
    HealthComponent* h = HealthComponentManager::Get(i);
    DamageInfo hit = Hit(30);
    EXPECT_TRUE(h->ProcessDamageRequest(hit));

    const test::RecordingEvents::Sent* damage = events.Last("ObjTrans_17");
    ASSERT_NE(nullptr, damage);
    ASSERT_EQ(sizeof(DamageEventPayload), damage->payload.size());
    DamageEventPayload dp;
    std::memcpy(&dp, damage->payload.data(), sizeof(dp));
    EXPECT_EQ(30.0f, dp.m_amount);
    EXPECT_EQ(int32(DamageType_Bullet), dp.m_damageType);
    const test::RecordingEvents::Sent* change = events.Last("ObjTrans_18");
    ASSERT_NE(nullptr, change);
    HealthChangePayload cp;
    std::memcpy(&cp, change->payload.data(), sizeof(cp));
    EXPECT_EQ(70, cp.m_percent);
    EXPECT_EQ(-30, cp.m_delta);
    EXPECT_EQ(1u, events.Count("evObjectDamaged", i));
    EXPECT_EQ(1u, events.Count("Notify_Message_ReceiveDamage", i));
    EXPECT_EQ(0u, events.Count("ObjTrans_16"));
    ASSERT_EQ(1u, game.m_scriptDeltas.size());
    EXPECT_EQ(-30, game.m_scriptDeltas[0]);
    EXPECT_EQ(1, game.m_calls["scriptDamage"]);

    DamageInfo blast = Hit(100);
    blast.flags |= DamageInfo::kExplosion;
    blast.explosionForce = 250.0f;
    h->ProcessDamageRequest(blast);
    EXPECT_EQ(1u, events.Count("ObjTrans_16", i));
    EXPECT_EQ(1u, events.Count("evActionDie", i));
    EXPECT_EQ(1, game.m_calls["scriptDeath"]);
    const test::RecordingEvents::Sent* push = events.Last("evCollideForce");
    ASSERT_NE(nullptr, push);
    ASSERT_EQ(68u, push->payload.size());
    ImpulsePayload ip;
    std::memcpy(&ip, push->payload.data(), sizeof(ip));
    EXPECT_EQ(250.0f, ip.m_force);
    EXPECT_EQ(0.125f, ip.m_params[7]);

    // After death only the first request gets the post-death reactions.
    events.m_sent.clear();
    DamageInfo late = Hit(10);
    late.flags |= DamageInfo::kExplosion;
    EXPECT_FALSE(h->ProcessDamageRequest(late));
    DamageInfo later = Hit(10);
    later.flags |= DamageInfo::kExplosion;
    h->ProcessDamageRequest(later);
    EXPECT_EQ(1u, events.Count("evCollideForce"));
    EXPECT_EQ(1u, events.Count("NPCOnHitReact"));
    EXPECT_EQ(0u, events.Count("ObjTrans_17"));
}

TEST_F(HealthGameTest, BandsSendTheirEventsWhenEnteredAndLeft)
{
    test::RecordingEvents events;
    HealthDesc d;
    content::HealthStateDesc s0, s1;
    s0.threshold = 1.0f;
    s0.damageLeaveEvent = 11;
    s0.healEnterEvent = 12;
    s1.threshold = 0.5f;
    s1.damageEnterEvent = 13;
    s1.healLeaveEvent = 14;
    d.states = {s0, s1};
    Instance* i = MakeInstance(d);
    HealthComponent* h = HealthComponentManager::Get(i);
    h->AdjustHealth(-60, false, nullptr, false);
    ASSERT_EQ(1u, h->GetCurrentState());
    EXPECT_EQ(1u, events.CountId(11));
    EXPECT_EQ(1u, events.CountId(13));
    EXPECT_EQ(0u, events.CountId(12));
    h->AdjustHealth(60, true, nullptr, false);
    EXPECT_EQ(0u, h->GetCurrentState());
    EXPECT_EQ(1u, events.CountId(12));
    EXPECT_EQ(1u, events.CountId(14));
}

TEST_F(HealthGameTest, FriendlyFireScalesHitsBetweenTeamMates)
{
    test::FakeHealthGame game;
    HealthDesc d;
    d.friendlyFire = true;
    d.friendlyFireMult = 0.5f;
    d.friendlyFireExempt = {DamageType_Fire};
    Instance* victim = MakeInstance(d);
    Instance* mate = MakeInstance(HealthDesc());
    Instance* foe = MakeInstance(HealthDesc());
    game.m_teams[victim] = 1;
    game.m_teams[mate] = 1;
    game.m_teams[foe] = 2;
    struct Case
    {
        const char* what;
        Instance* source;
        int32 type;
        uint16 flags;
        int32 lost;
    } kCases[] = {{"team mate", mate, DamageType_Bullet, 0, 10},
                  {"exempt type", mate, DamageType_Fire, 0, 20},
                  {"detection skipped", mate, DamageType_Bullet, DamageInfo::kSkipFriendlyFire, 20},
                  {"foe", foe, DamageType_Bullet, 0, 20}};
    HealthComponent* h = HealthComponentManager::Get(victim);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const int32 before = h->GetHitPoints();
        DamageInfo hit = Hit(20, c.source, c.type);
        hit.flags |= c.flags;
        h->ProcessDamageRequest(hit);
        EXPECT_EQ(before - c.lost, h->GetHitPoints());
    }
}

TEST_F(HealthGameTest, DamageWithoutSomeoneToBlameBlamesTheLocalPlayer)
{
    test::FakeHealthGame game;
    Instance* player = MakeInstance(HealthDesc());
    player->flags |= Instance::kFlagPlayer;
    game.m_player = player;
    Instance* crate = MakeInstance(HealthDesc());
    Instance* victim = MakeInstance(HealthDesc());
    HealthComponent* h = HealthComponentManager::Get(victim);
    DamageInfo fromCrate = Hit(10, crate);
    h->ProcessDamageRequest(fromCrate);
    EXPECT_EQ(player, fromCrate.blamed.GetInstance());
    EXPECT_EQ(player, h->GetDefaultBlame());
    // A player responsible for the hit takes the blame himself.
    DamageInfo fromPlayer = Hit(10, player);
    h->ProcessDamageRequest(fromPlayer);
    EXPECT_TRUE(fromPlayer.blamed.IsNull());
}

TEST_F(HealthGameTest, DevelopmentSwitchesKeepHitPoints)
{
    test::RecordingEvents events;
    Instance* i = MakeInstance(HealthDesc());
    HealthComponent* h = HealthComponentManager::Get(i);
    {
        test::ScopedOption off("Health and Damage/Disable Health", "1");
        ASSERT_TRUE(off.Found());
        DamageInfo hit = Hit(30);
        h->ProcessDamageRequest(hit);
        EXPECT_EQ(100, h->GetHitPoints());
        EXPECT_EQ(1u, events.Count("evObjectDamaged", i)); // the hit still reacts
    }
    i->flags |= Instance::kFlagPlayer;
    test::ScopedOption noDeath("Health and Damage/Disable Player Death", "1");
    DamageInfo kill = Hit(500);
    h->ProcessDamageRequest(kill);
    EXPECT_EQ(1, h->GetHitPoints());
    EXPECT_EQ(0u, events.Count("ObjTrans_16"));
}

TEST_F(HealthGameTest, TheHostPublishesAndADuplicaFollows)
{
    test::RecordingEvents events;
    test::FakeNetManager net;
    HealthDesc d;
    content::ArmorDefDesc plate;
    plate.breakable = true;
    plate.armorHealth = 25;
    d.armorDefs = {plate};
    content::PrimProfileDesc p;
    content::ArmorEntryDesc e;
    e.definition = 0;
    p.entries = {e, e};
    d.profiles = {p};
    Instance* i = MakeInstance(d);
    HealthComponent* h = HealthComponentManager::Get(i);
    ASSERT_EQ(1u, net.m_queued.size()); // the host asks for the network object at Init
    EXPECT_EQ(h, net.m_queued[0]);
    i->netHandle = 7;
    h->CreateDM();
    const uint32 handle = h->GetNetHandle();
    ASSERT_NE(0u, handle);
    const test::FakeNetManager::Object& object = net.m_objects[handle];
    EXPECT_EQ(uint32(INetManager::kNetHealthComponent), object.componentClass);
    EXPECT_EQ(7u, object.owner);
    EXPECT_EQ(100, object.hitPoints);
    ASSERT_EQ(2u, object.armor.size());
    EXPECT_EQ(25, object.armor[1].second);
    h->SetHitPoints(80);
    EXPECT_EQ(80, net.m_objects[handle].hitPoints);

    // The same component as a duplica: only the master's value moves it.
    net.m_duplicas[handle] = true;
    EXPECT_FALSE(h->HasAuthority());
    h->SetHitPoints(10);
    EXPECT_EQ(80, h->GetHitPoints());
    events.m_sent.clear();
    h->SetHitPointsNet(60);
    EXPECT_EQ(60, h->GetHitPoints());
    EXPECT_EQ(1u, events.Count("ObjTrans_18", i));
    h->SetHitPointsNet(60);
    EXPECT_EQ(1u, events.Count("ObjTrans_18", i));

    // Networked invulnerability runs on the network clock.
    net.m_duplicas.clear();
    h->SetInvulnerable(2.0f);
    EXPECT_EQ(net.m_clock + 2000, net.m_objects[handle].invulnerableEnd);
    EXPECT_TRUE(h->IsInvulnerable());
    net.m_clock += 2000;
    EXPECT_FALSE(h->IsInvulnerable());
}

TEST_F(HealthGameTest, HitDirectionsOfTheLocalPlayer)
{
    test::FakeHealthGame game;
    Instance* player = MakeInstance(HealthDesc());
    player->flags |= Instance::kFlagPlayer;
    game.m_player = player;
    HealthComponent* h = HealthComponentManager::Get(player);
    std::vector<Instance*> attackers;
    for (int k = 0; k < 4; ++k)
    {
        // NPCs are blamed for their own hits.
        attackers.push_back(MakeInstance(HealthDesc()));
        attackers.back()->flags |= Instance::kFlagNpc;
    }
    DamageInfo first = Hit(1, attackers[0]);
    h->ProcessDamageRequest(first);
    EXPECT_EQ(1u, h->GetNumFeedback());
    DamageInfo again = Hit(1, attackers[0]);
    h->ProcessDamageRequest(again);
    EXPECT_EQ(1u, h->GetNumFeedback()); // its first curve is still below 0.25
    for (int k = 1; k < 4; ++k)
    {
        DamageInfo hit = Hit(1, attackers[k]);
        h->ProcessDamageRequest(hit);
    }
    EXPECT_EQ(3u, h->GetNumFeedback());
    for (int frame = 0; frame < 130; ++frame)
        h->UpdateHitDirectionFeedback();
    EXPECT_EQ(0u, h->GetNumFeedback());
    // Nobody else's instance gets feedback.
    HealthComponent* other = HealthComponentManager::Get(attackers[0]);
    DamageInfo hit = Hit(1, attackers[1]);
    other->ProcessDamageRequest(hit);
    EXPECT_EQ(0u, other->GetNumFeedback());
}

TEST_F(HealthGameTest, ArmorChangesTheLooksOfTheInstance)
{
    test::FakeHealthGame game;
    HealthDesc d;
    content::ArmorDefDesc plate;
    plate.breakable = true;
    plate.armorHealth = 10;
    d.armorDefs = {plate};
    content::PrimProfileDesc p;
    p.matchMode = 0;
    p.collisionList = {{1, 0}};
    content::ArmorEntryDesc e;
    e.definition = 0;
    e.intactGroups = {3};
    e.destroyedGroups = {5};
    e.material = 7;
    e.response = 3;
    p.entries = {e};
    d.profiles = {p};
    content::HitPrimDesc covered, other;
    covered.material = 2;
    covered.flags = 1 | 2 | 4;
    other.id = 1;
    other.material = 2;
    other.flags = 1 | 2 | 4;
    Instance* i = MakeInstance(d, {covered, other});
    ASSERT_NE(nullptr, i);
    uint32 n = 0;
    HitPrim* prims = i->GetCollideComponent()->GetHitPrimList(n);
    ASSERT_EQ(2u, n);
    EXPECT_EQ(7, prims[0].m_material);
    EXPECT_EQ(1, prims[0].m_flags); // response 3: both collision flags off
    EXPECT_EQ(2, prims[1].m_material);

    HealthComponent* h = HealthComponentManager::Get(i);
    i->m_scriptObject = i;
    DamageInfo hit = Hit(30);
    hit.hitPrimType = 1;
    hit.hitPrimId = 0;
    h->ProcessDamageRequest(hit);
    EXPECT_FALSE(h->IsArmorIntact(0, 0));
    InstanceDrawable* drawable = i->GetDrawableComponent();
    ASSERT_NE(nullptr, drawable);
    EXPECT_FALSE(drawable->IsDrawGroupVisible(3));
    EXPECT_TRUE(drawable->IsDrawGroupVisible(5));
    EXPECT_EQ(2, prims[0].m_material); // the base material is back
    EXPECT_EQ(1 | 2 | 4, prims[0].m_flags);
    EXPECT_EQ(1, game.m_calls["armorDestroyed"]);
}

TEST_F(HealthGameTest, HealthBarColoursFollowTheFraction)
{
    test::ScopedOption bars("Health and Damage/Display Health Bars", "1");
    struct Case
    {
        int32 hitPoints;
        uint32 colour;
    } kCases[] = {{100, 0xBE00FF00u}, {51, 0xBE00FFFFu}, {50, 0xBE0040FFu}, {10, 0xBE0000FFu}, {5, 0xBEFFFFFFu}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.hitPoints);
        HealthDesc d;
        d.hitPoints = c.hitPoints;
        Instance* i = MakeInstance(d);
        DebugRender::GetInstance()->Clear();
        HealthComponentManager::Get(i)->DrawDebug();
        ASSERT_EQ(1u, DebugRender::GetInstance()->CountOf(DebugScreenItem::kFilledRect));
        EXPECT_EQ(c.colour, DebugRender::GetInstance()->Get(0).m_colour);
    }
    DebugRender::GetInstance()->Clear();
}
} // namespace
} // namespace kiv
