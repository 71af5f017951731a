#include "testsupport/ObjectsFixture.h"

#include "kivObjects/Object.h"
#include "kivObjects/SpawnComponent.h"

#include "kivSys/NamedValueComponent.h"

#include "kivResource/ResolveObject.h"
#include "ObjectAsserts.h"

namespace kiv
{
namespace
{
using test::ObjectsFixture;

class ObjectListTest : public ObjectsFixture
{
};

TEST_F(ObjectListTest, IdsSizeTheTableAndGapsHaveNoName)
{
    ASSERT_TRUE(WriteList({{3, "crate"}, {7, "door"}, {5, "Lamp, with extras"}}));
    EXPECT_EQ(7u, ObjectManager::GetNumObjects());
    for (uint32 id : {1u, 2u, 4u, 6u})
        EXPECT_EQ(nullptr, ObjectManager::GetObjectNameById(id)) << id;
    EXPECT_STREQ("crate", ObjectManager::GetObjectNameById(3));
    EXPECT_STREQ("Lamp", ObjectManager::GetObjectNameById(5));
    EXPECT_EQ(7u, ObjectManager::FindObjectIDByName("DOOR"));
    EXPECT_EQ(0u, ObjectManager::FindObjectIDByName("missing"));
}

// Damaged lists used to size the table from any id (overflow), take negative
// ids, run past the file on a large line count, and re-read the file when a
// name beyond the list was asked for.
TEST_F(ObjectListTest, BadLinesAreSkippedAndNothingRunsPastTheFile)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, std::string>> entries;
        int32_t declared;
        uint32 numObjects;
    } kCases[] = {
        {"huge id", {{2, "a"}, {0x7FFFFFFF, "b"}}, -1, 2},
        {"negative id", {{-4, "a"}, {3, "b"}}, -1, 3},
        {"zero id", {{0, "a"}, {1, "b"}}, -1, 1},
        {"more lines declared than present", {{1, "a"}, {2, "b"}}, 50, 2},
        {"fewer declared", {{1, "a"}, {2, "b"}, {9, "c"}}, 2, 2},
        {"id beyond sixteen bits", {{70000, "a"}, {4, "b"}}, -1, 4},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        WriteList(c.entries, c.declared);
        EXPECT_EQ(c.numObjects, ObjectManager::GetNumObjects());
    }
    // A name beyond the list is null, without reading the file again.
    WriteList({{1, "a"}});
    Write("objectlist.txt", content::Bytes{'1', '\r', '\n', '2', ',', 'z'});
    EXPECT_EQ(nullptr, ObjectManager::GetObjectNameById(2));
    EXPECT_EQ(1u, ObjectManager::GetNumObjects());
}

TEST_F(ObjectListTest, MissingListFailsCleanly)
{
    EXPECT_FALSE(ObjectManager::Init());
    EXPECT_EQ(0u, ObjectManager::GetNumObjects());
}

class ObjectLoadTest : public ObjectsFixture
{
};

TEST_F(ObjectLoadTest, ObjectsLoadAndReleaseByReference)
{
    ASSERT_TRUE(WriteList({{17, "crate"}}));
    content::ObjectWriter w("crate");
    w.SetFamily(3);
    w.AddModel({});
    w.AddComponent("DrawableComponent", content::DrawableData(0, true));
    WriteObject(w, 17);

    Object* object = Load(17);
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("crate", objdata::NameOf(object));
    EXPECT_EQ(3u, objdata::FamilyOfRecord(objdata::FamilyRecordOf(object)));
    EXPECT_EQ(1, ObjectManager::GetReferenceCount(object));
    EXPECT_TRUE(ObjectManager::LoadObject(17));
    EXPECT_EQ(2, ObjectManager::GetReferenceCount(object));
    ObjectManager::RemoveReference(object);
    EXPECT_EQ(1, ObjectManager::GetReferenceCount(object));
    ObjectManager::ReleaseObject(17);
    Drain();
    EXPECT_EQ(nullptr, ObjectManager::GetLoadedObject(17));
    EXPECT_EQ(nullptr, ObjectTrackerRegistry::Get()->TryGetObjectTracker(17));
}

TEST_F(ObjectLoadTest, NoDumpObjectsStayUntilEverythingIsReleased)
{
    ASSERT_TRUE(WriteList({{4, "keeper"}}));
    content::ObjectWriter w("keeper");
    w.SetFlags(1u << 13, 0);
    WriteObject(w, 4);
    ASSERT_NE(nullptr, Load(4));
    ObjectManager::ReleaseObject(4);
    Drain();
    EXPECT_NE(nullptr, ObjectManager::GetLoadedObject(4));
    ObjectManager::ReleaseAllObjects();
    Drain();
    EXPECT_EQ(nullptr, ObjectManager::GetLoadedObject(4));
}

TEST_F(ObjectLoadTest, LoadingAnUnnamedIdRequestsNothing)
{
    ASSERT_TRUE(WriteList({{1, "a"}}));
    EXPECT_FALSE(ObjectManager::LoadObject(5));
    EXPECT_FALSE(Resolve::IsAnyLoading());
}

class BirthTest : public ObjectsFixture
{
protected:
    static std::vector<uint32> s_steps;
    static void Observe(Instance*, uint32 slotOrStep, void*) { s_steps.push_back(slotOrStep); }

    Object* LoadCrate(uint32 id = 17)
    {
        EXPECT_TRUE(WriteList({{17, "crate"}, {18, "lamp"}}));
        content::ObjectWriter w(id == 17 ? "crate" : "lamp");
        w.SetFamily(3);
        w.AddModel({});
        w.AddComponent("physicalcomponent", content::Bytes(8, 0));
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        w.AddComponent("ProjectileResponseComponent", content::Bytes(4, 0));
        WriteObject(w, id);
        return Load(id);
    }
};
std::vector<uint32> BirthTest::s_steps;

TEST_F(BirthTest, ComponentsAreCreatedInTheFixedOrder)
{
    Object* crate = LoadCrate();
    ASSERT_NE(nullptr, crate);
    s_steps.clear();
    ComponentObjectSys::SetCreationObserver(&Observe);
    Instance* a = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ComponentObjectSys::SetCreationObserver(nullptr);
    ASSERT_NE(nullptr, a);
    uint32 count = 0;
    const ComponentObjectSys::CreationStep* order = ComponentObjectSys::GetCreationOrder(count);
    std::vector<uint32> expected;
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 s = order[i].m_slotOrStep;
        if (s == ComponentObjectSys::kDrawable || s == ComponentObjectSys::kPhysical ||
            s == ComponentObjectSys::kProjectileResponse)
            expected.push_back(s);
    }
    EXPECT_EQ(expected, s_steps);
    EXPECT_NE(nullptr, a->GetDrawableComponent());
    EXPECT_NE(nullptr, a->GetCollideComponent());
    EXPECT_EQ(2, ObjectManager::GetReferenceCount(crate));
    EXPECT_STREQ("crate:1", a->GetName());
}

TEST_F(BirthTest, UniqueIdsComeFromTheCounterAndNamesDiffer)
{
    Object* crate = LoadCrate();
    ASSERT_NE(nullptr, crate);
    Instance* a = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    Instance* b = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->introUniqueID + 1, b->introUniqueID);
    EXPECT_STRNE(a->GetName(), b->GetName());
    EXPECT_EQ(a, InstanceManager::Get().FindByIntroUniqueID(a->introUniqueID));
}

TEST_F(BirthTest, AStaleHandleResolvesToNullAfterItsSlotIsReused)
{
    Object* crate = LoadCrate();
    ASSERT_NE(nullptr, crate);
    Instance* a = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, a);
    const InstanceHandle old = a->GetHandle();
    EXPECT_EQ(a, old.GetInstance());
    Instance::QueueForRemoval(a);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(nullptr, old.GetInstance());
    Instance* b = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(old.m_index, b->GetHandle().m_index);
    EXPECT_EQ(nullptr, old.GetInstance());
    EXPECT_EQ(nullptr, InstanceHandle().GetInstance());
    EXPECT_EQ(nullptr, InstanceHandle(3000, b->GetHandle().m_uniqueId).GetInstance());
}

TEST_F(BirthTest, ADoubleRemovalReleasesOnce)
{
    Object* crate = LoadCrate();
    ASSERT_NE(nullptr, crate);
    Instance* a = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(2, ObjectManager::GetReferenceCount(crate));
    EXPECT_TRUE(Instance::QueueForRemoval(a));
    EXPECT_FALSE(Instance::QueueForRemoval(a));
    EXPECT_EQ(1u, InstanceManager::Get().GetRemovalCount());
    EXPECT_EQ(0xFFFFu, Instance::Post(a, 1234, 0));
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(0u, InstanceManager::Get().GetCount());
    EXPECT_EQ(1, ObjectManager::GetReferenceCount(crate));
}

// Removing a handle that names no live record used to free whatever record
// held the slot, removing an unrelated instance.
TEST_F(BirthTest, RemovingAStaleHandleLeavesTheSlotsNewOccupant)
{
    Object* crate = LoadCrate();
    ASSERT_NE(nullptr, crate);
    Instance* a = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    const InstanceHandle old = a->GetHandle();
    Instance::QueueForRemoval(a);
    InstanceManager::Get().RemoveQueuedInstances();
    Instance* b = ComponentObjectSys::BirthInstance(nullptr, crate, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, b);
    test::ScopedAssertRecorder asserts;
    InstanceManager::Get().RemoveInstance(old);
    EXPECT_REPORTED(asserts, "doesn't exist");
    EXPECT_EQ(b, b->GetHandle().GetInstance());
    EXPECT_EQ(1u, InstanceManager::Get().GetCount());
}

TEST_F(BirthTest, FaultyAndModelViewOnlyObjectsAreNotBorn)
{
    ASSERT_TRUE(WriteList({{1, "faulty"}, {2, "viewonly"}}));
    content::ObjectWriter f("faulty");
    f.SetFamily(3);
    f.SetFlags(0, 1u << 13);
    WriteObject(f, 1);
    content::ObjectWriter v("viewonly");
    v.SetFamily(3);
    v.SetFlags(0, 1u << 15);
    WriteObject(v, 2);
    EXPECT_EQ(nullptr, ComponentObjectSys::BirthInstance(nullptr, Load(1), 0, nullptr, nullptr, 0, nullptr, false,
                                                         nullptr));
    EXPECT_EQ(nullptr, ComponentObjectSys::BirthInstance(nullptr, Load(2), 0, nullptr, nullptr, 0, nullptr, false,
                                                         nullptr));
    EXPECT_EQ(nullptr, ComponentObjectSys::BirthInstance(nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, false,
                                                         nullptr));
    EXPECT_EQ(0u, InstanceManager::Get().GetCount());
}

// A damaged component count was read as is: the list walk ran past the object's data.
TEST_F(BirthTest, AComponentListRunningPastItsObjectMakesItFaulty)
{
    ASSERT_TRUE(WriteList({{1, "long"}, {2, "stray"}, {3, "sound"}}));
    for (uint32 id = 1; id <= 3; ++id)
    {
        content::ObjectWriter w(id == 1 ? "long" : id == 2 ? "stray" : "sound");
        w.SetFamily(3);
        w.AddModel({});
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        WriteObject(w, id);
    }
    Object* longList = Load(1);
    Object* stray = Load(2);
    Object* sound = Load(3);
    ASSERT_TRUE(longList && stray && sound);
    uint8* d = const_cast<uint8*>(objdata::DesignData(longList));
    objdata::Write<uint32>(d, objdata::kComponentCount, 100000);
    ObjectManager::CheckComponentList(longList, "long");
    uint8* e = const_cast<uint8*>(objdata::DesignData(stray));
    uint8* list = objdata::ReadPtr(e, objdata::kComponentList);
    ASSERT_TRUE(list);
    objdata::Write<uint32>(list, 8, 0x10u); // the entry's data far outside the object
    ObjectManager::CheckComponentList(stray, "stray");
    ObjectManager::CheckComponentList(sound, "sound");
    EXPECT_TRUE(objdata::Flags2Of(longList) & objdata::kF2Faulty);
    EXPECT_TRUE(objdata::Flags2Of(stray) & objdata::kF2Faulty);
    EXPECT_FALSE(objdata::Flags2Of(sound) & objdata::kF2Faulty);
    EXPECT_EQ(0u, objdata::Read<uint32>(d, objdata::kComponentCount));
    EXPECT_EQ(nullptr, ComponentObjectSys::BirthInstance(nullptr, longList, 0, nullptr, nullptr, 0, nullptr, false, nullptr));
    EXPECT_EQ(nullptr, ComponentObjectSys::BirthInstance(nullptr, stray, 0, nullptr, nullptr, 0, nullptr, false, nullptr));
    EXPECT_NE(nullptr, ComponentObjectSys::BirthInstance(nullptr, sound, 0, nullptr, nullptr, 0, nullptr, false, nullptr));
}

TEST(ComponentTypeTest, HashesMatchTheToolsAndUnknownTypesAreIgnored)
{
    EXPECT_EQ(content::ComponentTypeHash("HealthComponent"), ComponentObjectSys::HashComponentName("HealthComponent"));
    EXPECT_EQ(int32(ComponentObjectSys::kDrawable),
              ComponentObjectSys::FindSlot(content::ComponentTypeHash("drawablecomponent")));
    ComponentDataTable table = {};
    static const uint8 a[4] = {1}, b[4] = {2};
    const ComponentListEntry entries[] = {
        {content::ComponentTypeHash("HealthComponent"), "HealthComponent", a},
        {0x12345678u, "NoSuchComponent", b},
        {content::ComponentTypeHash("HEALTHCOMPONENT"), "HEALTHCOMPONENT", b},
    };
    ComponentObjectSys::ResolveComponentData(table, 3, entries, "thing");
    EXPECT_EQ(b, table.m_data[ComponentObjectSys::kHealth]);
    EXPECT_EQ(3u, table.m_count);
    int filled = 0;
    for (const void* p : table.m_data)
        filled += p != nullptr;
    EXPECT_EQ(1, filled);
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
class SmallComponentTest : public test::ObjectsFixture
{
};

TEST_F(SmallComponentTest, SpawnDataWithAValueMakesASpawnComponent)
{
    content::Bytes one(4, 0), zero(4, 0);
    one[0] = 7;
    Instance* spawner = BirthObject([&one](content::ObjectWriter& w) { w.AddComponent("SpawnComponent", one); });
    Instance* idle = BirthObject([&zero](content::ObjectWriter& w) { w.AddComponent("SpawnComponent", zero); });
    ASSERT_TRUE(spawner && idle);
    ASSERT_NE(nullptr, SpawnComponentManager::Get(spawner));
    EXPECT_EQ(7u, SpawnComponentManager::Get(spawner)->m_value);
    EXPECT_EQ(SpawnComponentManager::Get(spawner), spawner->GetTableEntry(Instance::kPosSpawn));
    EXPECT_EQ(nullptr, SpawnComponentManager::Get(idle));
}

TEST_F(SmallComponentTest, NamedValuesKnowTheirInstanceAndGoWithIt)
{
    Instance* i = BirthObject([](content::ObjectWriter&) {});
    ASSERT_NE(nullptr, i);
    NamedValueComponent* c = NamedValueComponentManager::CreateComponent(i->GetHandle());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(c, i->GetTableEntry(Instance::kPosNamedValue));
    EXPECT_STREQ(i->GetName(), INamedValueWorld::Get()->GetInstanceName(i->GetHandle()));
    const InstanceHandle h = i->GetHandle();
    Instance::QueueForRemoval(i);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(nullptr, NamedValueComponentManager::GetComponent(h));
    EXPECT_EQ(nullptr, INamedValueWorld::Get()->GetInstanceName(h));
}
} // namespace
} // namespace kiv
