// Placed models of a unit: model instances drawn as entities of their own
// while their layer is active, mesh instances of the others, streamed IMFs
// loaded and released around the focus, IMF trees while they are switched on,
// and the render-model-instance drawable underneath.

#include "WorldFixture.h"

#include "kivWorld/drawable/IMFObjectDrawable.h"
#include "kivWorld/drawable/IMFRef.h"
#include "kivWorld/scene/ImfStreamingManager.h"
#include "kivWorld/StreamUnitSOA.h"
#include "kivWorld/unit/WorldData.h"

#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/RenderModel.h"
#include "kivScene/SceneEntity.h"
#include "kivSys/OptionManager.h"
#include "testsupport/AssertRecorder.h"

#include <cfloat>
#include <filesystem>

namespace kiv
{
namespace
{
using test::WorldFixture;

RenderModel s_model;

const RenderModel* LookupModel(uint32 id)
{
    return id == 5 ? &s_model : nullptr;
}

class ImfStreamingTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        s_model = RenderModel();
        s_model.m_hasBox = true;
        s_model.m_boxMin = Vector3(-1, -1, -1, 0);
        s_model.m_boxMax = Vector3(1, 1, 1, 0);
        ImfStreamingManager::SetModelLookup(&LookupModel);
    }
    void TearDown() override
    {
        ImfStreamingManager::SetModelLookup(nullptr);
        WorldFixture::TearDown();
    }
    static content::UnitImfDesc Imf(const char* name, uint32 model, float x, int32 layer = -1)
    {
        content::UnitImfDesc m;
        m.name = name;
        m.modelId = model;
        m.position.x = x;
        m.streamLayer = layer;
        return m;
    }
    void Level()
    {
        WriteUnitList({"a", "b"});
        content::UnitDesc a = ChainUnit("a", 0, {{1, "b", 10, 20, 100.0f}});
        a.layers = {{"l0", false, false, 0}};
        a.imfs.push_back(Imf("statue", 5, 10.0f));
        a.imfs.push_back(Imf("rock", 0, 20.0f));
        content::UnitImfDesc far = Imf("tower", 5, 400.0f);
        far.imfFile = "towerimf";
        far.streamRadius = 50.0f;
        a.imfs.push_back(far);
        a.imfs.push_back(Imf("banner", 5, 30.0f, 0));
        a.imfs.push_back(Imf("missing", 9, 40.0f, 0));
        WriteUnit(a);
        WriteUnit(ChainUnit("b", 1, {{0, "a", 20, 10, 0.0f}}));
        Write("towerimf.drm", content::ZoneDrm(400, 7));
        std::filesystem::create_directories(m_dir + "/StreamLayers");
        Write("StreamLayers/a_l0", content::StreamLayerDrm(300, 1));
        STREAM_Init(true);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(WaitLoaded("b"));
        m_a = StreamUnit::FindByName("a");
    }
    ImfRef* Ref(uint32 i) { return m_a->level->worldData->imfRefs[i]; }
    StreamUnit* m_a = nullptr;
};

TEST_F(ImfStreamingTest, ModelInstancesOfActiveLayersGetDrawablesAndOthersMeshInstances)
{
    Level();
    IMFObjectDrawable* statue = IMFObjectDrawable::FromRuntime(Ref(0)->runtime);
    ASSERT_NE(nullptr, statue);
    ASSERT_NE(nullptr, statue->GetEntity());
    EXPECT_FLOAT_EQ(10.0f, statue->GetMatrix().GetRow(3).x);
    EXPECT_EQ(nullptr, Ref(1)->runtime);
    EXPECT_NE(nullptr, Ref(1)->meshInstances);
    EXPECT_NE(nullptr, Ref(2)->resolveObject) << "a streamed IMF of an active layer is requested";
    EXPECT_EQ(nullptr, Ref(3)->runtime) << "its layer is off";
    ASSERT_TRUE(Frames([this] { return Ref(2)->runtime != nullptr; }));
    EXPECT_EQ(2u, ImfStreamingManager::GetNumModelInstances());

    StreamLayerManager* slm = StreamLayerManager::GetInstance();
    slm->SetStreamLayerState(0, 0, StreamLayerManager::kActivate, true);
    IMFObjectDrawable* banner = IMFObjectDrawable::FromRuntime(Ref(3)->runtime);
    ASSERT_NE(nullptr, banner);
    EXPECT_TRUE(banner->IsEnabled());
    EXPECT_EQ(nullptr, Ref(4)->runtime) << "a model-instance IMF without its model keeps no runtime instance";
    slm->SetStreamLayerState(0, 0, StreamLayerManager::kHide, true);
    EXPECT_FALSE(IMFObjectDrawable::FromRuntime(Ref(3)->runtime)->IsEnabled());
    slm->SetStreamLayerState(0, 0, StreamLayerManager::kUnload, true);
    EXPECT_EQ(nullptr, Ref(3)->runtime);

    // A relocation of the unit moves its drawables.
    const Vector3 offset(5.0f, 0.0f, 0.0f, 0.0f);
    STREAM_RelocateUnit(m_a, offset);
    EXPECT_FLOAT_EQ(15.0f, statue->GetMatrix().GetRow(3).x);

    StreamFocus::GetInstance().Reset();
    STREAM_DumpUnit(m_a, false);
    EXPECT_EQ(nullptr, Ref(0)->runtime);
    EXPECT_EQ(nullptr, Ref(1)->meshInstances);
    EXPECT_EQ(nullptr, Ref(2)->runtime);
    EXPECT_EQ(0u, ImfStreamingManager::GetNumModelInstances());
    STREAM_FreeDumpedUnits();
}

TEST_F(ImfStreamingTest, StreamedImfsComeWithinTheirRadiusAndGoBeyondItPlusTheDifference)
{
    Level();
    ImfStreamingManager* m = ImfStreamingManager::Get();
    ASSERT_EQ(int32(ImfStreamingManager::kModeRadial), m->GetMode());
    const Vector3 near(360.0f, 0, 0, 0), edge(400.0f - 350.0f, 0, 0, 0), inside(400.0f - 349.0f, 0, 0, 0);
    ASSERT_TRUE(Frames([this] { return Ref(2)->runtime != nullptr; })); // requested with its layer
    m->StreamOutRadialImfs(m_a, &inside, 1);
    EXPECT_NE(nullptr, Ref(2)->runtime) << "within the radius plus the difference it stays";
    m->StreamOutRadialImfs(m_a, nullptr, 0);
    EXPECT_EQ(nullptr, Ref(2)->resolveObject) << "with no streaming position it goes";
    m->StreamInRadialImfs(m_a, &near, 1);
    ASSERT_NE(nullptr, Ref(2)->resolveObject);
    ASSERT_TRUE(Frames([this] { return Ref(2)->runtime != nullptr; }));
    EXPECT_NE(nullptr, Ref(2)->meshInstances);
    EXPECT_FALSE(m->IsPending(Ref(2)));
    // Exactly at the radius plus 300 it goes.
    m->StreamOutRadialImfs(m_a, &edge, 1);
    EXPECT_EQ(nullptr, Ref(2)->resolveObject);
    EXPECT_EQ(nullptr, Ref(2)->runtime);
    // With no streaming positions nothing comes in.
    m->StreamInRadialImfs(m_a, nullptr, 0);
    EXPECT_EQ(nullptr, Ref(2)->resolveObject);
    EXPECT_EQ(0u, m->GetNumPendingLoads());
}

TEST_F(ImfStreamingTest, TreesBatchTheModelInstancesOfALayerPerCell)
{
    auto* generation = static_cast<Option<bool>*>(
        OptionManager::Get()->FindOptionByName("kivScene/IMF Tree/Enable Terrain Generation"));
    ASSERT_NE(nullptr, generation);
    generation->Set(true);
    Level();
    EXPECT_EQ(1u, ImfStreamingManager::GetNumImfTrees());
    EXPECT_EQ(1u, ImfStreamingManager::CountImfsInTrees(m_a, -1));
    EXPECT_EQ(int32(IMFType_HierarchyTreeInstance), static_cast<IMFRefRuntimeInstanceBase*>(Ref(0)->runtime)->m_type);
    EXPECT_TRUE(ImfStreamingManager::IsImfTreeActive(m_a, -1));
    StreamLayerManager::GetInstance()->SetStreamLayerState(0, 0, StreamLayerManager::kActivate, true);
    EXPECT_EQ(2u, ImfStreamingManager::GetNumImfTrees());
    ImfStreamingManager::SetImfTreesActive(m_a, 0, false);
    EXPECT_FALSE(ImfStreamingManager::IsImfTreeActive(m_a, 0));
    ImfStreamingManager::RemoveAllImfs(m_a);
    EXPECT_EQ(0u, ImfStreamingManager::GetNumImfTrees());
    EXPECT_EQ(nullptr, Ref(0)->runtime);
    generation->Set(false);
}

TEST_F(ImfStreamingTest, AnObjectDrawableDrawsWithItsFadeAndFollowsItsReference)
{
    Level();
    IMFObjectDrawable* statue = IMFObjectDrawable::FromRuntime(Ref(0)->runtime);
    ASSERT_NE(nullptr, statue);
    // Without a camera there is no distance: drawn at full fade.
    RenderModelInstance::ResetDrawCount();
    statue->Draw(statue->GetMatrix(), DrawParams{1, 0.0f});
    EXPECT_EQ(1u, RenderModelInstance::GetDrawCount());
    EXPECT_EQ(1.0f, statue->GetLastFade());
    // An edit outside the transforms leaves it in place; one of the transform moves it.
    Ref(0)->matrix[12] = 12.0f;
    statue->OnReferenceChanged(140, 4);
    EXPECT_FLOAT_EQ(10.0f, statue->GetMatrix().GetRow(3).x);
    statue->OnReferenceChanged(48, 16);
    EXPECT_FLOAT_EQ(12.0f, statue->GetMatrix().GetRow(3).x);
}

TEST_F(ImfStreamingTest, RuntimeInstancesAreMadeByKindAndFollowEdits)
{
    Level();
    ASSERT_NE(nullptr, IMFObjectDrawable::FromRuntime(Ref(0)->runtime));
    const uint32 models = ImfStreamingManager::GetNumModelInstances();
    IMFRef::DestroyRuntimeInstance(Ref(0), m_a);
    EXPECT_EQ(nullptr, Ref(0)->runtime);
    EXPECT_EQ(models - 1, ImfStreamingManager::GetNumModelInstances());
    EXPECT_NE(nullptr, IMFRef::CreateRuntimeInstance(Ref(0), m_a));
    IMFObjectDrawable* statue = IMFObjectDrawable::FromRuntime(Ref(0)->runtime);
    ASSERT_NE(nullptr, statue);
    // A transform edit moves the drawable.
    Ref(0)->matrix[12] = 14.0f;
    IMFRef::ApplyEdit(Ref(0), 48, 16, m_a);
    EXPECT_FLOAT_EQ(14.0f, statue->GetMatrix().GetRow(3).x);
    // The collision flag takes the rock's mesh instances away and gives them back.
    ASSERT_NE(nullptr, Ref(1)->meshInstances);
    Ref(1)->flags |= IMFInstanceHelper::kNoCollision;
    IMFRef::ApplyEdit(Ref(1), 86, 1, m_a);
    EXPECT_EQ(nullptr, Ref(1)->meshInstances);
    Ref(1)->flags &= uint8(~IMFInstanceHelper::kNoCollision);
    IMFRef::ApplyEdit(Ref(1), 86, 1, m_a);
    EXPECT_NE(nullptr, Ref(1)->meshInstances);
    // A reference without IMF data gets nothing.
    EXPECT_EQ(nullptr, IMFRef::CreateRuntimeInstance(nullptr, m_a));
    Ref(4)->flags |= IMFInstanceHelper::kNoImfData;
    EXPECT_EQ(nullptr, IMFRef::CreateRuntimeInstance(Ref(4), m_a));
    Ref(4)->flags &= uint8(~IMFInstanceHelper::kNoImfData);
    IMFRef::RelinkRuntimeInstances(m_a);
    EXPECT_EQ(Ref(0), statue->GetImfRef());
}

TEST(RMIDrawable, LightingFlagsDrawDistancesAndOnePreparationPerFrame)
{
    SceneLayer::CreateScene(1);
    RenderModel model;
    model.m_numBones = 1;
    GenericModelDrawable* d = KIV_NEW(GenericModelDrawable, 0, &model);
    ASSERT_NE(nullptr, d->GetRenderModelInstance());
    struct Case
    {
        uint32 renderFlags;
        uint32 lighting;
    } const kCases[] = {{0u, 0u}, {1u << 30, 0x01u}, {1u << 31, 0x40u}, {1u, 0x80u}, {0xC0000001u, 0xC1u}};
    for (const Case& c : kCases)
    {
        d->GetRenderModelInstance()->SetRenderFlags(c.renderFlags);
        EXPECT_EQ(c.lighting, d->GetLightingFlags());
    }
    float lo = -1, hi = -1;
    bool toBounds = true;
    EXPECT_FALSE(d->GetLodRange(&lo, &hi, &toBounds));
    EXPECT_EQ(FLT_MAX, hi);
    model.m_nearDistance = 2.0f;
    EXPECT_TRUE(d->GetLodRange(&lo, &hi, &toBounds));
    Vector3 centre, half;
    EXPECT_FALSE(d->GetBoundingBox(&centre, &half));

    Matrix first, second;
    first.Row(3) = Vector3(1, 2, 3, 1);
    second.Row(3) = Vector3(9, 9, 9, 1);
    DrawParams params = {1, 0.0f};
    d->Draw(first, params);
    d->Draw(second, params);
    EXPECT_FLOAT_EQ(1.0f, d->GetMatrixState()->m_current[0].GetRow(3).x) << "prepared once";
    d->InvalidateMatrixState();
    d->Draw(second, params);
    EXPECT_FLOAT_EQ(9.0f, d->GetMatrixState()->m_current[0].GetRow(3).x);

    static const uint32 s_texture = 77;
    RMIDrawableBase::SetTextureLookup([](uint32 id) -> const void* { return id == 3 ? &s_texture : nullptr; });
    const uint32 none[4] = {0, 0, 0, 0};
    d->SetInstanceTexturesById(none); // all zero: nothing changes
    EXPECT_EQ(nullptr, d->GetInstanceTexture(0));
    const uint32 some[4] = {0, 3, 0, 0};
    d->SetInstanceTexturesById(some);
    EXPECT_EQ(&s_texture, d->GetInstanceTexture(1));
    RMIDrawableBase::SetTextureLookup(nullptr);
    d->OnRemovedFromScene(); // deletes it
    SceneLayer::DestroyScene();
}
} // namespace
} // namespace kiv
