#include "WorldFixture.h"

#include "kivScene/CameraViewParams.h"

#include "kivWorld/SaveGame.h"
#include "kivWorld/scene/CellGroupUserData.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/SceneLight.h"
#include "kivWorld/light/DynamicLight.h"
#include "kivWorld/light/WorldLightManager.h"
#include "kivWorld/unit/LevelData.h"
#include "kivWorld/unit/UnitData.h"
#include "kivWorld/unit/WorldData.h"

#include "kivObjects/ObjectManager.h"
#include "kivSave/SaveInfo.h"
#include "kivSave/SavedBlock.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using test::WorldFixture;

LightInstance PlainLight(uint32 type = LightInstance::kTypePoint)
{
    LightInstance l;
    std::memset(&l, 0, sizeof(l));
    l.id = -1;
    l.type = type;
    l.range = 10.0f;
    l.intensity = l.defaultIntensity = 1.0f;
    l.rangeScale = l.defaultRangeScale = 1.0f;
    l.visibility = LightInstance::kShownInGameplay;
    l.world[0] = l.world[5] = l.world[10] = l.world[15] = 1.0f;
    return l;
}

struct OrderNotifier : ILightNotifier
{
    OrderNotifier(std::string* log, char tag, int32 skip) : m_log(log), m_tag(tag), m_skip(skip) {}
    int32 ShouldSkipLight(LightInstance*) override
    {
        *m_log += m_tag;
        return m_skip;
    }
    std::string* m_log;
    char m_tag;
    int32 m_skip;
};

class LightTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        SAVE_Init();
    }
    void TearDown() override
    {
        Light3d::KillAll();
        STREAM_Shutdown();
        SAVE_Shutdown();
        WorldFixture::TearDown();
    }
    WorldLightManager& Lights() { return *WorldLightManager::Get(); }

    // Units "a" (id 0) and "b" (id 1); b holds a sun in global group 3, a
    // lamp of its light group 0 and a lamp of a group whose lights layer 2 adds.
    void LitLevel()
    {
        WriteUnitList({"a", "b"});
        content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
        content::UnitDesc b = ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}});
        content::UnitLightDesc sun;
        sun.name = "sun";
        sun.type = LightInstance::kTypeDirectional;
        sun.globalGroup = 3;
        content::UnitLightDesc lamp;
        lamp.name = "lamp";
        lamp.position.x = 5.0f;
        lamp.intensity = 0.8f;
        lamp.unitGroupUnit = 1;
        lamp.unitGroupIndex = 0;
        content::UnitLightDesc layered = lamp;
        layered.name = "layered";
        layered.unitGroupIndex = 1;
        b.lights = {sun, lamp, layered};
        content::UnitLightGroupDesc g0;
        g0.name = "hall";
        content::UnitLightGroupDesc g1;
        g1.name = "cellar";
        g1.flags = UnitLightGroup::kLightsByLayer;
        g1.lightsLayer = 2;
        b.lightGroups = {g0, g1};
        WriteUnit(a);
        WriteUnit(b);
        STREAM_Init(true);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(WaitLoaded("b"));
    }
    LightInstance& UnitLight(const char* unit, uint32 index)
    {
        return StreamUnit::FindByName(unit)->level->worldData->lights[index];
    }
};

TEST_F(LightTest, IdsAreReusedLastFreedFirstAndCopiesAreOwned)
{
    LightInstance lights[8];
    for (LightInstance& l : lights)
    {
        l = PlainLight();
        EXPECT_EQ(int32(&l - lights), Lights().AddLight(&l, false));
        EXPECT_NE(nullptr, l.sceneLight);
    }
    Lights().RemoveLight(3);
    Lights().RemoveLight(7);
    LightInstance again = PlainLight(LightInstance::kTypeBox);
    again.box[0] = 1.0f;
    again.box[1] = 2.0f; // x 3
    again.box[3] = 4.0f; // y 4
    EXPECT_EQ(7, Lights().AddLight(&again, true));
    EXPECT_FLOAT_EQ(5.0f, again.range); // a box light's range comes from its box
    EXPECT_EQ(7, again.id);
    EXPECT_NE(&again, Lights().GetLight(7));
    EXPECT_EQ(again.sceneLight, Lights().GetLight(7)->sceneLight);
    EXPECT_EQ(3, Lights().AddLight(&lights[3], false));

    Lights().RemoveLight(-1);
    Lights().RemoveLight(2);
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    Lights().RemoveLight(2);
    EXPECT_ASSERTED(asserts, "m_lights[lightId].m_pInstance");
    EXPECT_NE(std::string::npos, trace.Text().find("LightManager::RemoveLight asked to remove non-existent light id 2"));
    EXPECT_EQ(2, Lights().AddLight(&lights[2], false)); // the free list is intact
    for (int32 id = 0; id < 8; ++id)
        Lights().RemoveLight(id);
    EXPECT_EQ(0u, Lights().GetNumRegistered());
}

TEST_F(LightTest, NotifiersAreAskedNewestFirstAndAVetoStopsTheWalk)
{
    std::string log;
    OrderNotifier a(&log, 'A', 0), b(&log, 'B', 1);
    Lights().AddNotifier(&a);
    Lights().AddNotifier(&b);
    LightInstance l = PlainLight();
    Lights().AddLight(&l, false);
    EXPECT_EQ("B", log); // B vetoed: A was not asked
    EXPECT_EQ(nullptr, l.sceneLight);
    Lights().RemoveNotifier(&a);
    EXPECT_EQ(&b, Lights().GetFirstNotifier());
    EXPECT_EQ(nullptr, b.m_pNext);
    EXPECT_EQ(nullptr, b.m_pPrev);
    Lights().RemoveNotifier(&b);
    Lights().RemoveLight(l.id);
}

// The lights were never set for the views drawn: the distance fade and the
// on/off state stayed as they were added.
TEST_F(LightTest, EachViewPreparesTheLightsForItsCamera)
{
    LightInstance l = PlainLight();
    l.range = 0.0f;
    l.distanceFade = 1;
    l.fadeStart = 100.0f;
    l.fadeLength = 20.0f;
    Lights().AddLight(&l, false);
    CameraViewParams view;
    view.m_camera.SetTranslation(Vector3(111.0f, 0.0f, 0.0f, 1.0f));
    SceneLayer::PrepareViewLights(view);
    EXPECT_FALSE(l.sceneLight->IsEnabled());
    view.m_camera.SetTranslation(Vector3(100.0f, 0.0f, 0.0f, 1.0f));
    SceneLayer::PrepareViewLights(view);
    EXPECT_TRUE(l.sceneLight->IsEnabled());
    EXPECT_FLOAT_EQ(0.5f, l.sceneLight->GetRenderLight()->m_intensity);
    Lights().RemoveLight(l.id);
}

TEST_F(LightTest, ARangeScaleOfZeroIsReportedAndClamped)
{
    LightInstance l = PlainLight();
    l.rangeScale = 0.0f;
    Lights().AddLight(&l, false);
    test::ScopedAssertRecorder asserts;
    Lights().UpdateLights(Vector3());
    EXPECT_ASSERTED(asserts, "CONTENT ISSUE with LightId");
    EXPECT_FLOAT_EQ(1e-05f, l.effectiveRangeScale);
    Lights().RemoveLight(l.id);
}

TEST_F(LightTest, DistanceFadeDimsBetweenNearAndFar)
{
    LightInstance l = PlainLight();
    l.range = 0.0f; // the distance is to the light's centre
    l.distanceFade = 1;
    l.fadeStart = 100.0f;
    l.fadeLength = 20.0f;
    Lights().AddLight(&l, false);
    // m = min(30, 10) = 10: far = 110, near = 90.
    Lights().UpdateLights(Vector3(100.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(l.sceneLight->IsEnabled());
    EXPECT_FLOAT_EQ(0.5f, l.sceneLight->GetRenderLight()->m_intensity);
    Lights().UpdateLights(Vector3(111.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(l.sceneLight->IsEnabled());
    l.distanceFadeInverted = 1;
    Lights().UpdateLights(Vector3(111.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(l.sceneLight->IsEnabled());
    Lights().RemoveLight(l.id);
}

TEST_F(LightTest, GlobalGroupsFadeAndIgnoreIndicesOutsideTheirRange)
{
    WorldLightManager& m = Lights();
    m.SetGlobalLightGroupEnabled(3, false, 2.0f);
    for (int i = 0; i < 3; ++i)
    {
        m.Update(0.5f);
        EXPECT_TRUE(m.IsGlobalLightGroupEnabled(3));
        EXPECT_TRUE(m.IsGlobalLightGroupFadingOut(3));
    }
    m.Update(0.5f);
    EXPECT_FALSE(m.IsGlobalLightGroupEnabled(3));
    EXPECT_FALSE(m.IsGlobalLightGroupFadingOut(3));
    m.SetGlobalLightGroupIntensity(0, 0.5f, 0.0f);
    m.SetGlobalLightGroupIntensity(18, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, m.GetGlobalLightGroupIntensity(0));
    EXPECT_FLOAT_EQ(1.0f, m.GetGlobalLightGroupIntensity(18));
    m.ResetLightGroups();
    EXPECT_TRUE(m.IsGlobalLightGroupEnabled(3));
    EXPECT_FLOAT_EQ(1.0f, m.GetGlobalLightGroupFade(3));
}

TEST_F(LightTest, AUnitsSunFadesOutWithItsGroupAndIsDropped)
{
    LitLevel();
    StreamUnit* b = StreamUnit::FindByName("b");
    WorldLightManager& m = Lights();
    LightInstance& sun = UnitLight("b", 0);
    ASSERT_NE(-1, sun.id);
    m.Update(0.1f);
    m.UpdateLights(Vector3());
    ASSERT_EQ(sun.sceneLight, b->pCellGroupUserData->m_sunLightProps.sceneLight);
    m.SelectSunLight(1);
    EXPECT_EQ(sun.sceneLight, m.GetCurrentSun());
    EXPECT_TRUE(sun.sceneLight->IsEnabled());

    m.SetGlobalLightGroupEnabled(3, false, 1.0f);
    m.Update(0.25f);
    EXPECT_EQ(nullptr, b->pCellGroupUserData->m_sunLightProps.sceneLight);
    EXPECT_EQ(sun.sceneLight, b->pCellGroupUserData->m_sunLightPropsOutgoing.sceneLight);
    m.UpdateLights(Vector3());
    EXPECT_FLOAT_EQ(0.75f, b->pCellGroupUserData->m_sunLightPropsOutgoing.fade);
    m.Update(1.0f);
    EXPECT_EQ(nullptr, b->pCellGroupUserData->m_sunLightPropsOutgoing.sceneLight);
    m.SelectSunLight(1);
    EXPECT_EQ(nullptr, m.GetCurrentSun());
    EXPECT_FALSE(sun.sceneLight->IsEnabled());
}

TEST_F(LightTest, UnitGroupsAndTheLightsALayerAdds)
{
    LitLevel();
    StreamUnit* b = StreamUnit::FindByName("b");
    WorldLightManager& m = Lights();
    EXPECT_EQ(2u, m.GetNumUnitGroupStates());
    EXPECT_EQ(-1, UnitLight("b", 2).id); // its layer is off
    const UnitLightGroupRef hall = {1, 0};
    m.SetLightGroupIntensity(hall, 0.5f, 0.0f);
    m.Update(0.1f);
    m.UpdateLights(Vector3());
    LightInstance& lamp = UnitLight("b", 1);
    EXPECT_FLOAT_EQ(0.4f, lamp.sceneLight->GetRenderLight()->m_intensity);
    m.EnableUnitLightGroup(hall, false, 0.0f);
    m.Update(0.1f);
    m.UpdateLights(Vector3());
    EXPECT_FALSE(lamp.sceneLight->IsEnabled());

    m.OnStreamLayerLights(b, 2, true);
    EXPECT_NE(-1, UnitLight("b", 2).id);
    m.OnStreamLayerLights(b, 2, false);
    EXPECT_EQ(-1, UnitLight("b", 2).id);

    // A group driven by a layer's state refuses scripted switching.
    UnitLightGroup& g = b->level->unitData->lightGroups[0];
    g.flags |= UnitLightGroup::kLayerDriven;
    test::ScopedTraceCapture trace;
    m.EnableUnitLightGroup(hall, true, 0.0f);
    EXPECT_NE(std::string::npos, trace.Text().find("Trying to enable/disable UnitLightGroup 'hall'"));
    EXPECT_FALSE(m.IsUnitLightGroupActive(hall)); // layer off, mode 0
    g.flags |= UnitLightGroup::kLayerOn;
    EXPECT_TRUE(m.IsUnitLightGroupActive(hall));
}

TEST_F(LightTest, LightStateSurvivesAUnitsDumpAndASavedGame)
{
    LitLevel();
    WorldLightManager& m = Lights();
    StreamUnit* b = StreamUnit::FindByName("b");
    // A unit at its defaults writes an empty block.
    EXPECT_EQ(16u, m.GetUnitLightDataSaveSize(0));
    LightInstance& lamp = UnitLight("b", 1);
    lamp.disabled = 1;
    lamp.intensity = 0.5f;
    m.SetLightGroupRange({1, 0}, 0.25f, 0.0f);
    m.SetGlobalLightGroupIntensity(5, 0.5f, 0.0f);
    // b is not the level's unit: its block holds the lamp and the group only.
    EXPECT_EQ(48u, m.GetUnitLightDataSaveSize(1));
    EXPECT_EQ(32u, m.GetUnitLightDataSaveSize(0));
    SAVE_SaveGame(false, false);
    SaveInfo* saved = SAVE_GetSavedSaveInfo();
    uint32 blocks = 0;
    for (SavedBlock* s = saved->First(); s; s = saved->Next(s))
        blocks += s->GetKind() == SAVED_ID_LIGHTDATA ? 1u : 0u;
    EXPECT_EQ(2u, blocks);

    // Everything back to defaults, then the saved game returns.
    STREAM_DumpAllUnits(-1, false);
    STREAM_FreeDumpedUnits();
    m.ResetAllGlobalLightGroups(0.0f);
    EXPECT_EQ(0u, m.GetNumUnitGroupStates());
    ASSERT_TRUE(SAVE_RestoreGame(false, false));
    STREAM_ClearLastLevelName();
    ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", true));
    ASSERT_TRUE(WaitLoaded("b"));
    b = StreamUnit::FindByName("b");
    LightInstance& back = UnitLight("b", 1);
    EXPECT_EQ(1, back.disabled);
    EXPECT_FLOAT_EQ(0.5f, back.intensity);
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(0.25f, m.GetUnitLightGroupRange({1, 0}));
    EXPECT_FLOAT_EQ(0.5f, m.GetGlobalLightGroupIntensity(5));
    EXPECT_NE(nullptr, b);
}

TEST_F(LightTest, GlobalEntriesOfAnotherUnitsBlockAreIgnored)
{
    LitLevel();
    WorldLightManager& m = Lights();
    struct
    {
        uint32 header, word4, unitId;
        int32 count;
        LightSaveEntry e[2];
    } block;
    std::memset(&block, 0, sizeof(block));
    reinterpret_cast<SavedBlock*>(&block)->SetHeader(SAVED_ID_LIGHTDATA, sizeof(block));
    block.unitId = 1; // b, not the level's unit
    block.count = 1000; // more than the block holds: bounded by it
    block.e[0] = {LightSaveEntry::kGlobalLightGroup, 4, 0, 0, 0.5f, 0.5f};
    block.e[1] = {LightSaveEntry::kUnitLight, 2, 0, 0, 0.25f, 1.0f};
    m.RestoreSavedUnitLightData(reinterpret_cast<SavedBlock*>(&block));
    EXPECT_TRUE(m.IsGlobalLightGroupEnabled(4));
    EXPECT_FLOAT_EQ(1.0f, m.GetGlobalLightGroupIntensity(4));
    EXPECT_EQ(1, UnitLight("b", 2).disabled);
    EXPECT_FLOAT_EQ(0.25f, UnitLight("b", 2).intensity);
}

class DynamicLightTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        TwoUnitLevel(0, 0);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        m_crate = ObjectManager::GetLoadedObject(test::kCrateObject);
        if (!m_crate)
        {
            ObjectManager::LoadObject(test::kCrateObject);
            PumpUntil([] { return ObjectManager::GetLoadedObject(test::kCrateObject) != nullptr; });
            m_crate = ObjectManager::GetLoadedObject(test::kCrateObject);
        }
        ASSERT_NE(nullptr, m_crate);
    }
    Instance* Owner()
    {
        return InstanceMaster::BirthObject(nullptr, m_crate, 0, Vector3(1.0f, 2.0f, 3.0f, 0.0f), Vector3(), nullptr);
    }
    Object* m_crate = nullptr;
};

TEST_F(DynamicLightTest, AFullPoolGivesTheLowestPriorityToAHigherOne)
{
    std::vector<Instance*> owners;
    for (uint32 i = 0; i < Light3d::kPoolSize + 1; ++i)
        owners.push_back(Owner());
    for (uint32 i = 0; i < Light3d::kPoolSize; ++i)
        ASSERT_NE(nullptr, Light3d::Create(owners[i], Light3d::kAttachOwnerPosition, 5, -1, false, nullptr));
    EXPECT_EQ(Light3d::kPoolSize, Light3d::GetNumLive());
    EXPECT_EQ(nullptr, Light3d::Create(owners.back(), Light3d::kAttachOwnerPosition, 5, -1, false, nullptr));
    Light3d* high = Light3d::Create(owners.back(), Light3d::kAttachOwnerPosition, 6, -1, false, nullptr);
    ASSERT_NE(nullptr, high);
    EXPECT_EQ(nullptr, Light3d::FindByOwner(owners[0], -1)); // the first priority-5 light went
    EXPECT_EQ(Light3d::kPoolSize, Light3d::GetNumLive());
    EXPECT_EQ(high, Light3d::FindByOwner(owners.back(), -1));
    EXPECT_EQ(Light3d::kPoolSize, Lights().GetNumRegistered());
    Light3d::KillAll();
    EXPECT_EQ(0u, Lights().GetNumRegistered());
}

TEST_F(DynamicLightTest, FadesLifetimesAndOneLightPerOwner)
{
    Instance* owner = Owner();
    Light3d* first = Light3d::Create(owner, Light3d::kAttachOwnerPosition, 1, -1, false, nullptr);
    ASSERT_NE(nullptr, first);
    test::ScopedTraceCapture trace;
    Light3d* light = Light3d::Create(owner, Light3d::kAttachOwnerPosition, 1, -1, false, nullptr);
    EXPECT_NE(std::string::npos, trace.Text().find("Attempting to create a second light for instance"));
    EXPECT_EQ(1u, Light3d::GetNumLive());
    light->fadeIn = 100;
    EXPECT_TRUE(Light3d::Update(light, 50));
    EXPECT_TRUE(Light3d::Update(light, 1));
    const LightInstance* record = Lights().GetLight(light->lightId);
    EXPECT_FLOAT_EQ(0.5f, record->intensity);
    EXPECT_FLOAT_EQ(1.0f, record->world[12]);
    EXPECT_FLOAT_EQ(-1.0f, record->world[9]); // pointing down
    EXPECT_EQ(255, record->attenuation[0]);
    EXPECT_EQ(0, record->attenuation[255]);
    EXPECT_STREQ("Dynamic Light", record->name);

    Instance* other = Owner();
    Light3d* brief = Light3d::Create(other, Light3d::kAttachOwnerPosition, 1, 0, false, nullptr);
    ASSERT_NE(nullptr, brief);
    EXPECT_EQ(2u, Light3d::GetNumLive());
    Light3d::UpdateAll(1);
    EXPECT_EQ(1u, Light3d::GetNumLive());
    EXPECT_EQ(nullptr, Light3d::FindByOwner(other, -1));
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST_F(DynamicLightTest, LookupsBySerialAndOwnerNumberAndThePoolReset)
{
    Instance* a = Owner();
    Instance* b = Owner();
    Light3d* la = Light3d::Create(a, Light3d::kAttachOwnerPosition, 5, -1, false, nullptr);
    Light3d* lb = Light3d::Create(b, Light3d::kAttachOwnerPosition, 5, -1, false, nullptr);
    ASSERT_TRUE(la && lb);
    la->effectLightNumber = 3;
    EXPECT_EQ(la, Light3d::FindBySerial(la->serial));
    EXPECT_EQ(lb, Light3d::FindBySerial(lb->serial));
    EXPECT_EQ(nullptr, Light3d::FindBySerial(lb->serial + 100));
    EXPECT_EQ(la, Light3d::FindByOwner(a, -1));
    EXPECT_EQ(la, Light3d::FindByOwner(a, 3));
    EXPECT_EQ(nullptr, Light3d::FindByOwner(a, 4));
    EXPECT_EQ(nullptr, Light3d::FindByOwner(nullptr, -1));
    const uint32 registered = Lights().GetNumRegistered();
    Light3d::ResetPool();
    EXPECT_EQ(0u, Light3d::GetNumLive());
    EXPECT_EQ(nullptr, Light3d::FindBySerial(la->serial));
    // The registered lights stay as they are.
    EXPECT_EQ(registered, Lights().GetNumRegistered());
}
} // namespace
} // namespace kiv
