// Births of objects that are not component-built, the tool's instance
// selection, and the small components of the component object system
// (markup, material swap, portable, game flag).
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/CoreComponents.h"
#include "kivObjects/GameFlagComponent.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceToolLink.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/MarkupComponent.h"
#include "kivObjects/MaterialSwapComponent.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/PortableComponent.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/UserDataComponent.h"

#include "ObjectAsserts.h"
#include "ObjectTestServices.h"

#include "contentwriter/IntroWriter.h"
#include "kivAnim/SplineComponent.h"
#include "kivRender/RenderModelInstance.h"
#include "kivSys/GUIComm.h"

#include <cstring>

namespace kiv
{
namespace
{
class PlainBirthTest : public test::ObjectsFixture
{
protected:
    // Writes and loads an object that `fill` describes (no family record: a plain object).
    Object* MakeObject(const std::function<void(content::ObjectWriter&)>& fill)
    {
        const uint32 id = uint32(m_objects.size()) + 1;
        const std::string name = "plain" + std::to_string(id);
        m_objects.push_back({int32_t(id), name});
        WriteList(m_objects);
        content::ObjectWriter w(name);
        fill(w);
        WriteObject(w, id);
        return Load(id);
    }
    Intro MakeIntro(uint32 uniqueId, uint16 objectId, uint8 flagsA = 0)
    {
        content::IntroDesc d;
        d.uniqueId = uniqueId;
        d.objectId = objectId;
        d.position[0] = 5.0f;
        d.flagsA = flagsA;
        const content::Bytes b = content::IntroRecord(d);
        Intro intro;
        std::memcpy(static_cast<void*>(&intro), b.data(), sizeof(Intro));
        return intro;
    }
};

TEST_F(PlainBirthTest, APlainObjectGetsItsCoreComponents)
{
    Object* crate = MakeObject([](content::ObjectWriter& w) {
        content::ObjectModelDesc m;
        m.bones = 2;
        m.segments = 2;
        w.AddModel(m);
    });
    ASSERT_NE(nullptr, crate);
    const Vector3 at(1.0f, 2.0f, 3.0f);
    Instance* a = Instance::BirthObject(nullptr, crate, 0, false, 4, &at, nullptr, nullptr, true, nullptr);
    Instance* b = Instance::BirthObject(nullptr, crate, 0, false, 4, &at, nullptr, nullptr, true, nullptr);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a->introUniqueID + 1, b->introUniqueID);
    EXPECT_NE(nullptr, a->m_ballisticComponent);
    EXPECT_NE(nullptr, RigidbodyComponentManager::GetComponent(a));
    EXPECT_NE(nullptr, a->GetDrawableComponent());
    EXPECT_NE(nullptr, a->GetMeshComponent());
    EXPECT_TRUE(a->GetObjectComponent()->QueryInitFunctionCalled());
    EXPECT_EQ(4, a->GetStreamComponent()->m_currentUnit);
    EXPECT_EQ(at.x, a->position.x);
    EXPECT_EQ(nullptr, a->m_gameFlagComponent); // only the component system's births carry one
    // A birth from a source takes its place, not the given one.
    const Vector3 elsewhere(9.0f, 9.0f, 9.0f);
    Instance* c = Instance::BirthObject(a, crate, 0, false, 77, &elsewhere, nullptr, nullptr, false, nullptr);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(at.z, c->position.z);
    EXPECT_EQ(4, c->GetStreamComponent()->m_currentUnit);
    EXPECT_EQ(a, c->source);
}

TEST_F(PlainBirthTest, IntroductionsOfPlainObjects)
{
    Object* crate = MakeObject([](content::ObjectWriter& w) { w.AddModel({}); });
    ASSERT_NE(nullptr, crate);
    const uint16 id = uint16(objdata::ObjectIdOf(crate));
    Intro intro = MakeIntro(500, id);
    Instance* i = Instance::BirthFromIntro(&intro, 3, false, nullptr);
    ASSERT_NE(nullptr, i);
    EXPECT_TRUE(intro.IsIntroduced());
    EXPECT_EQ(500u, i->introUniqueID);
    EXPECT_EQ(5.0f, i->position.x);
    EXPECT_EQ(&intro, i->GetIntroComponent()->m_intro);
    EXPECT_NE(nullptr, i->m_userDataComponent);
    ASSERT_NE(nullptr, i->m_splineComponent);
    // An object without a path still gets an active spline component.
    EXPECT_TRUE(static_cast<SplineComponent*>(i->m_splineComponent)->IsActive());

    // The same intro again: settled, unless forced.
    EXPECT_EQ(nullptr, Instance::BirthFromIntro(&intro, 3, false, nullptr));
    Instance* forced = Instance::BirthFromIntro(&intro, 3, true, nullptr);
    EXPECT_NE(nullptr, forced);

    // A saved position wins over the intro's.
    Intro moved = MakeIntro(501, id, Intro::kA_SavedPosition);
    moved.savedPosition[0] = 42.0f;
    Instance* m = Instance::BirthFromIntro(&moved, 3, false, nullptr);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(42.0f, m->position.x);

    test::ScopedOption onlyOne("Instance/Only One", "1");
    Intro another = MakeIntro(502, id);
    EXPECT_EQ(nullptr, Instance::BirthFromIntro(&another, 3, false, nullptr));
}

TEST_F(PlainBirthTest, ObjectsNotYetLoadedOrFaultyAreNotIntroduced)
{
    Intro unknown = MakeIntro(600, 99);
    EXPECT_EQ(nullptr, Instance::BirthFromIntro(&unknown, 1, false, nullptr));
    EXPECT_FALSE(unknown.IsIntroduced()); // retried later
    Object* faulty = MakeObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.SetFlags(0, objdata::kF2Faulty);
    });
    Intro bad = MakeIntro(601, uint16(objdata::ObjectIdOf(faulty)));
    EXPECT_EQ(nullptr, Instance::BirthFromIntro(&bad, 1, false, nullptr));
    EXPECT_TRUE(bad.IsIntroduced()); // not retried
}

TEST_F(PlainBirthTest, SavedInstancesComeBackAtTheirPlace)
{
    Object* crate = MakeObject([](content::ObjectWriter& w) { w.AddModel({}); });
    const Vector3 at(7.0f, 0.0f, 0.0f), rot(0.0f, 0.0f, 1.0f);
    Instance* i = Instance::BirthSaved(crate, nullptr, 900, 2, at, rot);
    ASSERT_NE(nullptr, i);
    EXPECT_EQ(900u, i->introUniqueID);
    EXPECT_EQ(i, InstanceManager::Get().FindByIntroUniqueID(900));
    EXPECT_EQ(7.0f, i->position.x);
    EXPECT_EQ(1.0f, i->rotation.z);
    EXPECT_EQ(2, i->GetStreamComponent()->m_introUnit);
}

TEST_F(PlainBirthTest, TheToolSelectsInstancesByHandle)
{
    static Instance* s_display;
    static int s_animOn;
    InstanceToolLink::Hooks hooks = {};
    hooks.m_setDisplayInstance = [](Instance* i) { s_display = i; };
    hooks.m_setAnimationDebug = [](Instance*, bool on) { s_animOn += on ? 1 : -1; };
    InstanceToolLink::SetHooks(hooks);
    s_display = nullptr;
    s_animOn = 0;
    Instance* i = BirthObject([](content::ObjectWriter& w) { w.AddModel({}); });
    ASSERT_NE(nullptr, i);
    struct Case
    {
        uint32 type;
        uint32 index;
        uint32 uniqueId;
        bool displayed;
    } kCases[] = {{4, i->handle.m_index, i->handle.m_uniqueId + 1, false}, // stale
                  {4, 3000, 1, false},                                      // out of range
                  {4, i->handle.m_index, i->handle.m_uniqueId, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.index);
        const uint32 handle[2] = {c.index, c.uniqueId};
        const SkarnGuiMsg msg = {InstanceToolLink::kMsgInstance, 8, c.type};
        EXPECT_TRUE(InstanceToolLink::HandleMessage(&msg, handle));
        EXPECT_EQ(c.displayed ? i : nullptr, s_display);
    }
    EXPECT_EQ(int64(objdata::ObjectIdOf(i->object)), InstanceToolLink::GetSelectedObject(InstanceToolLink::kSelectDebug));
    const uint32 handle[2] = {i->handle.m_index, i->handle.m_uniqueId};
    const SkarnGuiMsg anim = {InstanceToolLink::kMsgInstance, 8, 2};
    InstanceToolLink::HandleMessage(&anim, handle);
    EXPECT_EQ(1, s_animOn);
    const SkarnGuiMsg other = {54, 0, 0};
    EXPECT_FALSE(InstanceToolLink::HandleMessage(&other, nullptr));
    InstanceToolLink::SetHooks(InstanceToolLink::Hooks());
    InstanceToolLink::ClearSelections();
}

TEST_F(PlainBirthTest, MarkupComponents)
{
    Instance* i = BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
    });
    MarkupComponent* m = MarkupComponentManager::CreateComponent(i, 0);
    ASSERT_NE(nullptr, m);
    EXPECT_FALSE(m->OwnsEntries()); // zero entries: the shared empty array
    EXPECT_TRUE(m->Reserve(4));
    EXPECT_EQ(4u, m->GetCapacity());
    // Taking the mesh component away first is reported; the markup still goes.
    Instance* j = BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
    });
    ASSERT_NE(nullptr, MarkupComponentManager::CreateComponent(j, 2));
    ASSERT_NE(nullptr, j->GetMeshComponent());
    CoreComponents::Meshes().Destroy(j->GetMeshComponent());
    j->SetTableEntry(Instance::kPosMesh, nullptr);
    test::ScopedAssertRecorder asserts;
    MarkupComponentManager::DestroyComponent(j);
    EXPECT_REPORTED(asserts, "Remove Markup before Mesh Component!");
    EXPECT_EQ(nullptr, MarkupComponentManager::Get(j));
}

TEST_F(PlainBirthTest, MaterialSwapsOverrideModelNodes)
{
    // Swap data: two entries, one on node 1, one on node 40 (beyond the model).
    content::DataBlock swap(8);
    const uint32 entries = swap.Append(32);
    const uint32 pairs = swap.Append(8);
    swap.Put<int32_t>(pairs, 7);
    swap.Put<uint32_t>(pairs + 4, 2);
    swap.Point(entries, pairs);
    swap.Put<uint32_t>(entries + 4, 1);
    swap.Put<uint32_t>(entries + 8, 1);
    swap.Point(entries + 16, pairs);
    swap.Put<uint32_t>(entries + 20, 1);
    swap.Put<uint32_t>(entries + 24, 40);
    swap.Point(0, entries);
    swap.Put<uint32_t>(4, 2);
    Instance* i = BirthObject([&](content::ObjectWriter& w) {
        content::ObjectModelDesc m;
        m.bones = 4;
        m.segments = 4;
        w.AddModel(m);
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        w.AddComponent("MaterialSwapComponent", swap);
    });
    MaterialSwapComponent* c = MaterialSwapComponentManager::Get(i);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2u, c->GetNumEntries());
    RenderModelInstance* model = i->GetDrawableComponent()->GetCurrentModel();
    ASSERT_NE(nullptr, model);
    c->ApplySwap(0);
    EXPECT_EQ(7, model->GetMaterialOverride(1));
    c->ApplySwap(1); // node 40: skipped
    c->ApplySwap(2); // no such entry
    c->RestoreMaterials();
    EXPECT_EQ(int32(RenderModelInstance::kNoOverride), model->GetMaterialOverride(1));
}

TEST_F(PlainBirthTest, GameFlagsAndPortables)
{
    Instance* i = BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.SetFlags(objdata::kF1GameFlagBit3, 0);
        content::Bytes physical(8, 0);
        physical[0] = 2; // rigid body
        w.AddComponent("PhysicalComponent", physical);
        w.AddComponent("PortableComponent", content::Bytes(16, 0));
    });
    ASSERT_NE(nullptr, i);
    GameFlagComponent* gf = static_cast<GameFlagComponent*>(i->m_gameFlagComponent);
    ASSERT_NE(nullptr, gf);
    EXPECT_TRUE(gf->m_flags & GameFlagComponent::kFromObjectData);
    EXPECT_EQ(-1, gf->m_value);
    uint8 buffer[4];
    SaveWriter w(buffer, sizeof(buffer));
    gf->m_flags = 0x1234;
    EXPECT_TRUE(gf->Save(w));
    gf->m_flags = 0;
    SaveReader r(buffer, sizeof(buffer));
    EXPECT_TRUE(gf->Restore(r));
    EXPECT_EQ(0x1234u, gf->m_flags);
    PortableComponent* p = PortableComponentManager::Get(i);
    ASSERT_NE(nullptr, p);
    EXPECT_NE(nullptr, p->m_geometry);
    // Without a rigid body there is no portable.
    Instance* still = BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.AddComponent("PhysicalComponent", content::Bytes(8, 0));
        w.AddComponent("PortableComponent", content::Bytes(16, 0));
    });
    EXPECT_EQ(nullptr, PortableComponentManager::Get(still));
}
} // namespace
} // namespace kiv
