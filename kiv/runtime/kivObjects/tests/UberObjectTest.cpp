#include "testsupport/ObjectsFixture.h"

#include "kivObjects/HealthComponent.h"
#include "kivObjects/HealthComponentManager.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/InstanceState.h"
#include "kivObjects/Object.h"
#include "kivObjects/UberObjectComposite.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/TransformBuild.h"
#include "kivSys/Alloc.h"

#include "ObjectAsserts.h"

#include "contentwriter/HealthDataWriter.h"
#include "contentwriter/UberObjectWriter.h"
#include "kivCollide/CollideComponent.h"
#include "kivPhysics/PhysicsJoint.h"
#include "kivSave/SaveInfo.h"

namespace kiv
{
namespace
{
struct JointEvent
{
    Instance* instance;
    uint32 event;
    uint32 joint;
};
std::vector<JointEvent> s_events;
void RecordJointEvent(Instance* instance, uint32 event, uint32 joint)
{
    s_events.push_back({instance, event, joint});
}

content::UberSectionDesc Section(const char* name, bool health = false, uint32 hitPrims = 0)
{
    KIV_UNUSED(hitPrims);
    content::UberSectionDesc s;
    s.name = name;
    s.components.push_back({"DrawableComponent", content::DataBlock(content::DrawableData(0, true))});
    s.components.push_back({"PhysicalComponent", content::PhysicalData(true)});
    if (health)
        s.components.push_back({"HealthComponent", content::HealthData(content::HealthDesc())});
    return s;
}

class UberObjectTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        s_events.clear();
        UberObjectComposite::SetJointEventObserver(&RecordJointEvent);
    }
    void TearDown() override
    {
        UberObjectComposite::SetJointEventObserver(nullptr);
        ObjectsFixture::TearDown();
    }
    // A three-section gate: sections 0 and 1 hinged to the world, 2 hinged to
    // 1, a link tying the first and third joints. Section 1 has 300 hit primitives.
    Instance* BirthGate(content::UberDesc* out = nullptr)
    {
        content::UberDesc d;
        d.sections = {Section("post"), Section("leaf", true), Section("latch")};
        d.creationOrder = {2};
        d.joints = {{0, -1, 0}, {0, -1, 1}, {0, 1, 2}, {11, -1, 0, 0, 2, 2.0f}};
        d.limits = 2;
        d.ranges = 2;
        if (out)
            *out = d;
        Instance* main = BirthObjectOfFamily(2, [&d](content::ObjectWriter& w) {
            content::ObjectModelDesc m;
            m.hitPrims = 300;
            m.markers.resize(3); // the joints' frames (marker 0) and the pulley's markers
            m.markers[1].position[2] = 4.0f;
            m.markers[2].position[0] = 2.0f;
            m.markers[2].position[2] = 4.0f;
            w.AddModel(m);
            w.SetUberProp(content::UberObjectData(d));
        });
        return main;
    }
    Instance* BirthObjectOfFamily(uint16 family, const std::function<void(content::ObjectWriter&)>& fill)
    {
        const uint32 id = uint32(m_objects.size()) + 1;
        const std::string name = "uber" + std::to_string(id);
        m_objects.push_back({int32_t(id), name});
        WriteList(m_objects);
        content::ObjectWriter w(name);
        w.SetFamily(family);
        fill(w);
        WriteObject(w, id);
        Object* object = Load(id);
        return object ? ComponentObjectSys::BirthInstance(nullptr, object, 0, nullptr, nullptr, 0, nullptr, false,
                                                          nullptr)
                      : nullptr;
    }
    std::vector<uint8> Save(UberObjectComposite* c)
    {
        SaveWriter counter;
        EXPECT_TRUE(c->SaveState(counter));
        std::vector<uint8> bytes(counter.GetPosition());
        SaveWriter writer(bytes.data(), uint32(bytes.size()));
        EXPECT_TRUE(c->SaveState(writer));
        EXPECT_EQ(bytes.size(), writer.GetPosition());
        return bytes;
    }
    // The restore message as the world's rebirth posts it: the saved bytes
    // copied into the save area's scratch record.
    static uint32 PostRestore(Instance* main, const std::vector<uint8>& saved)
    {
        SaveInfo::ScratchRecord* record = SaveInfo::ReserveScratch(uint32(saved.size()), saved.data());
        const uint32 result = record ? Instance::Post(main, UberObjectComposite::kMsgRestore, uint32(uintptr_t(record)))
                                     : 0;
        SaveInfo::FreeScratch();
        return result;
    }
};

TEST_F(UberObjectTest, AThreeSectionObjectIsBuiltJoinedBrokenSavedAndRestored)
{
    Instance* main = BirthGate();
    ASSERT_NE(nullptr, main);
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(main->flags & Instance::kFlagUberMain);
    ASSERT_EQ(3, c->GetNumSections());
    for (int32 i = 0; i < 3; ++i)
    {
        Instance* s = c->GetPart(i);
        ASSERT_NE(nullptr, s);
        EXPECT_TRUE(s->flags & Instance::kFlagUberSection);
        EXPECT_EQ(main, s->parent);
        EXPECT_EQ(uint32(c->m_firstSectionId + i), s->introUniqueID);
        EXPECT_NE(nullptr, s->GetDrawableComponent());
        EXPECT_EQ(i, c->GetSectionIndex(s));
    }
    // The creation order makes section 2 first.
    EXPECT_LT(c->GetPart(2)->birthSerial, c->GetPart(0)->birthSerial);
    EXPECT_EQ(nullptr, c->GetPart(3));
    EXPECT_EQ(1u, Instance::Query(main, UberObjectComposite::kQueryIsUber));

    for (uint32 j = 0; j < 4; ++j)
        EXPECT_TRUE(c->CreateJoint(c->GetJointRecord(j))) << j;
    EXPECT_FALSE(c->CreateJoint(c->GetJointRecord(0)));
    EXPECT_EQ(4u, c->GetNumLiveJoints());
    EXPECT_TRUE(c->EngageJoint(c->GetJointRecord(3), true));
    EXPECT_TRUE(c->SetJointLimits(c->GetJointRecord(2), objdata::ReadPtr(objdata::ReadPtr(objdata::DesignData(main->object), objdata::kUberProp), uberprop::kLimits) + uberprop::kLimitBytes));
    const uint8* range = objdata::ReadPtr(objdata::ReadPtr(objdata::DesignData(main->object), objdata::kUberProp), uberprop::kRanges);
    EXPECT_TRUE(c->WatchJointRange(1, 2, c->GetJointRecord(2), range + uberprop::kRangeBytes, true));

    // Breaking the leaf's hinge sends event 3 to the main instance and the leaf.
    s_events.clear();
    c->BreakJoint(c->GetJointRecord(1));
    EXPECT_EQ(3u, c->GetNumLiveJoints());
    ASSERT_EQ(2u, s_events.size());
    EXPECT_EQ(main, s_events[0].instance);
    EXPECT_EQ(3u, s_events[0].event);
    EXPECT_EQ(1u, s_events[0].joint);
    EXPECT_EQ(c->GetPart(1), s_events[1].instance);
    c->BreakJoint(c->GetJointRecord(1));
    EXPECT_EQ(2u, s_events.size());

    // Damage the leaf, mark a hit primitive off, then save.
    HealthComponent* leafHealth = HealthComponentManager::Get(c->GetPart(1));
    ASSERT_NE(nullptr, leafHealth);
    DamageInfo hit;
    hit.amount = 30;
    hit.damageType = DamageType_Bullet;
    leafHealth->ProcessDamageRequest(hit);
    uint32 prims = 0;
    HitPrim* list = c->GetPart(1)->GetCollideComponent()->GetHitPrimList(prims);
    ASSERT_EQ(300u, prims);
    list[5].m_flags &= uint8(~1u);
    c->m_stateWord = 0x1234;
    test::ScopedAssertRecorder asserts; // 300 primitives pass the 256 the save keeps
    const std::vector<uint8> saved = Save(c);
    EXPECT_REPORTED(asserts, "never have more than 256 hprims");

    // Remove everything and build it again from the same object, then restore.
    const int32 savedFirst = c->m_firstSectionId;
    Object* object = main->object;
    Instance::QueueForRemoval(main);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(0u, InstanceManager::Get().GetCount());
    EXPECT_EQ(0u, MultibodySystem::GetLiveJointCount());
    Instance* again = ComponentObjectSys::BirthInstance(nullptr, object, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, again);
    UberObjectComposite* c2 = UberObjectComposite::GetComposite(again);
    ASSERT_NE(nullptr, c2);
    EXPECT_EQ(1u, PostRestore(again, saved));
    EXPECT_EQ(0x1234u, c2->m_stateWord);
    EXPECT_EQ(3u, c2->GetNumLiveJoints());
    EXPECT_EQ(nullptr, c2->FindLiveJoint(c2->GetJointRecord(1)));
    ASSERT_NE(nullptr, c2->FindLiveJoint(c2->GetJointRecord(3)));
    EXPECT_TRUE(c2->FindLiveJoint(c2->GetJointRecord(3))->m_joint->m_flags & PhysicsJoint::kFlagEngaged);
    EXPECT_EQ(1u, c2->FindLiveJoint(c2->GetJointRecord(2))->m_numWatches);
    // Each instance has its own copy of its hit primitives: the restored section's.
    HitPrim* restored = c2->GetPart(1)->GetCollideComponent()->GetHitPrimList(prims);
    ASSERT_EQ(300u, prims);
    EXPECT_FALSE(restored[5].m_flags & 1);
    EXPECT_TRUE(restored[6].m_flags & 1);
    // The sections existed before the restore: they keep their ids, and the
    // id counter never falls back below any section id handed out.
    EXPECT_GE(InstanceManager::Get().GetUniqueIdCounter(), uint32(savedFirst + 3));
}

// Regression: the save query answered the bare bytes and the restore message
// read {buffer, length}, while the instance save reads and the rebirth posts
// the scratch record {size, data}: a restored door came back whole.
TEST_F(UberObjectTest, TheSaveQueryAnswersTheScratchRecordTheRestoreMessageReads)
{
    Instance* main = BirthGate();
    ASSERT_NE(nullptr, main);
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    ASSERT_NE(nullptr, c);
    c->m_stateWord = 0x5A5A;
    Instance::Kill(c->GetPart(2));
    InstanceManager::Get().RemoveQueuedInstances();
    ASSERT_EQ(nullptr, c->GetPart(2));
    std::vector<uint8> expected;
    {
        test::ScopedAssertRecorder asserts; // the leaf's 300 hit primitives pass the 256 a save keeps
        expected = Save(c);
    }

    std::vector<uint8> saved;
    {
        test::ScopedAssertRecorder asserts;
        const SaveInfo::ScratchRecord* answer = reinterpret_cast<const SaveInfo::ScratchRecord*>(
            uintptr_t(Instance::Query(main, UberObjectComposite::kQuerySave)));
        ASSERT_NE(nullptr, answer);
        ASSERT_NE(nullptr, answer->data);
        const uint8* bytes = static_cast<const uint8*>(answer->data);
        saved.assign(bytes, bytes + answer->size);
    }
    SaveInfo::FreeScratch();
    EXPECT_EQ(expected, saved);

    Object* object = main->object;
    Instance::QueueForRemoval(main);
    InstanceManager::Get().RemoveQueuedInstances();
    Instance* again = ComponentObjectSys::BirthInstance(nullptr, object, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, again);
    UberObjectComposite* c2 = UberObjectComposite::GetComposite(again);
    ASSERT_NE(nullptr, c2);
    ASSERT_NE(nullptr, c2->GetPart(2));
    EXPECT_EQ(1u, PostRestore(again, saved));
    EXPECT_EQ(0x5A5Au, c2->m_stateWord);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(nullptr, c2->GetPart(2)) << "the section lost before the save is gone again";
    EXPECT_NE(nullptr, c2->GetPart(1));
}

// Regression: a restore only made the saved joints, so a joint made again
// since the birth (the object's script joins its sections when it starts)
// that was broken when the save was made came back whole.
TEST_F(UberObjectTest, ARestoreBreaksTheJointsTheSaveDoesNotHold)
{
    Instance* main = BirthGate();
    ASSERT_NE(nullptr, main);
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    ASSERT_NE(nullptr, c);
    for (uint32 j = 0; j < 3; ++j)
        ASSERT_TRUE(c->CreateJoint(c->GetJointRecord(j))) << j;
    c->BreakJoint(c->GetJointRecord(2));
    std::vector<uint8> saved;
    {
        test::ScopedAssertRecorder asserts; // the leaf's 300 hit primitives pass the 256 a save keeps
        saved = Save(c);
    }
    Object* object = main->object;
    Instance::QueueForRemoval(main);
    InstanceManager::Get().RemoveQueuedInstances();

    Instance* again = ComponentObjectSys::BirthInstance(nullptr, object, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, again);
    UberObjectComposite* c2 = UberObjectComposite::GetComposite(again);
    ASSERT_NE(nullptr, c2);
    for (uint32 j = 0; j < 3; ++j)
        ASSERT_TRUE(c2->CreateJoint(c2->GetJointRecord(j))) << j;
    EXPECT_EQ(1u, PostRestore(again, saved));
    EXPECT_NE(nullptr, c2->FindLiveJoint(c2->GetJointRecord(0)));
    EXPECT_NE(nullptr, c2->FindLiveJoint(c2->GetJointRecord(1)));
    EXPECT_EQ(nullptr, c2->FindLiveJoint(c2->GetJointRecord(2))) << "the joint broken in the save stays broken";
    EXPECT_EQ(2u, c2->GetNumLiveJoints());
}

// A section's component data pointing outside the object were read as design data.
TEST_F(UberObjectTest, ASectionWhoseComponentDataLieOutsideTheObjectIsNotBuilt)
{
    content::UberDesc d;
    d.sections = {Section("post"), Section("leaf")};
    const uint32 id = uint32(m_objects.size()) + 1;
    m_objects.push_back({int32_t(id), "strayuber"});
    WriteList(m_objects);
    content::ObjectWriter w("strayuber");
    w.SetFamily(2);
    w.AddModel({});
    w.SetUberProp(content::UberObjectData(d));
    WriteObject(w, id);
    Object* object = Load(id);
    ASSERT_NE(nullptr, object);
    const uint8* prop = objdata::ReadPtr(objdata::DesignData(object), objdata::kUberProp);
    ASSERT_NE(nullptr, prop);
    uint8* leaf = objdata::ReadPtr(prop, uberprop::kSections) + uberprop::kSectionBytes;
    uint8* entries = objdata::ReadPtr(leaf, uberprop::kSecComponents);
    ASSERT_NE(nullptr, entries);
    objdata::Write<uint32>(entries, 8, 0x10u); // the first component's data far outside
    test::ScopedAssertRecorder asserts;
    Instance* main = ComponentObjectSys::BirthInstance(nullptr, object, 0, nullptr, nullptr, 0, nullptr, false, nullptr);
    ASSERT_NE(nullptr, main);
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(nullptr, c->GetPart(0));
    EXPECT_EQ(nullptr, c->GetPart(1));
    EXPECT_REPORTED(asserts, "UO Section with no components");
}

TEST_F(UberObjectTest, RemovingTheLastSectionTakesTheMainInstanceAlong)
{
    Instance* main = BirthGate();
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    ASSERT_NE(nullptr, c);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_TRUE(Instance::QueueForRemoval(c->GetPart(i)));
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(0u, InstanceManager::Get().GetCount());
}

// Restore read as many mask words as the stream named into an 8-word buffer.
TEST_F(UberObjectTest, AnOversizedHitPrimitiveMaskIsReadPastNotIntoTheBuffer)
{
    Instance* main = BirthGate();
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    UberObjectSection* leaf = c->GetSectionObject(1);
    test::ScopedAssertRecorder saveAsserts; // 300 primitives pass the 256 a save keeps
    SaveWriter counter;
    leaf->SaveState(counter);
    std::vector<uint8> bytes(counter.GetPosition() + 4 * 12);
    SaveWriter w(bytes.data(), uint32(bytes.size()));
    ASSERT_TRUE(leaf->SaveState(w));
    // Rewrite the mask as 20 words, all bits set.
    const uint32 maskAt = w.GetPosition() - 4 * 9;
    const uint32 twenty = 20;
    std::memcpy(&bytes[maskAt], &twenty, 4);
    for (uint32 i = 0; i < 20; ++i)
        std::memset(&bytes[maskAt + 4 + 4 * i], 0xFF, 4);
    SaveReader r(bytes.data(), maskAt + 4 + 4 * 20);
    EXPECT_TRUE(leaf->RestoreState(r));
    EXPECT_EQ(r.GetPosition(), maskAt + 4 + 4 * 20);
    uint32 prims = 0;
    HitPrim* list = c->GetPart(1)->GetCollideComponent()->GetHitPrimList(prims);
    EXPECT_FALSE(list[255].m_flags & 1);
    EXPECT_TRUE(list[256].m_flags & 1);
}

// Saved joint, set and watch indices were used unchecked.
TEST_F(UberObjectTest, OutOfRangeJointIndicesInASaveAreSkipped)
{
    Instance* main = BirthGate();
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    std::vector<uint8> bytes;
    {
        test::ScopedAssertRecorder asserts;
        bytes = Save(c);
    }
    // Append one joint entry naming joint 77, limit 9, watch section 40.
    const uint8 entry[] = {1, 0, 77, 0, 9, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 1, 40, 0, 0, 0};
    const size_t countAt = bytes.size() - 2;
    bytes[countAt] = 1;
    bytes.insert(bytes.end(), entry + 2, entry + sizeof(entry));
    bytes[countAt + 2] = 77;
    test::ScopedAssertRecorder asserts;
    SaveReader r(bytes.data(), uint32(bytes.size()));
    EXPECT_TRUE(c->RestoreState(r));
    EXPECT_EQ(0u, c->GetNumLiveJoints());
}

// Restoring an instance's state wrote the stored flags back as they were,
// injecting a removal request or a section role.
TEST_F(UberObjectTest, RestoredInstanceFlagsKeepTheRecordsOwnBits)
{
    Instance* main = BirthGate();
    Instance* leaf = UberObjectComposite::GetComposite(main)->GetPart(1);
    const uint16 before = leaf->flags;
    leaf->flags |= Instance::kFlagAlwaysProcess;
    std::vector<uint8> bytes(256);
    SaveWriter w(bytes.data(), 256);
    ASSERT_TRUE(InstanceState::Save(leaf, w));
    // Stored flags claim a removal request and the main-instance role.
    const uint16 forged = uint16(Instance::kFlagRemovalRequested | Instance::kFlagUberMain);
    std::memcpy(&bytes[1 + 16 + 1], &forged, 2);
    SaveReader r(bytes.data(), w.GetPosition());
    EXPECT_TRUE(InstanceState::Restore(leaf, r));
    EXPECT_EQ(before & (Instance::kFlagUberSection | Instance::kFlagRemovalRequested | Instance::kFlagUberMain),
              leaf->flags & (Instance::kFlagUberSection | Instance::kFlagRemovalRequested | Instance::kFlagUberMain));
    EXPECT_FALSE(InstanceManager::Get().IsQueuedForRemoval(leaf));
}

// A state naming a drawable the instance lacks went on reading the drawable's
// bytes as the next fields.
TEST_F(UberObjectTest, AStateForAMissingDrawableStopsTheRead)
{
    Instance* bare = BirthObject([](content::ObjectWriter& w) {
        w.AddComponent("PhysicalComponent", content::PhysicalData(false));
    });
    Instance* drawn = BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.AddComponent("PhysicalComponent", content::PhysicalData(false));
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
    });
    ASSERT_TRUE(bare && drawn);
    std::vector<uint8> bytes(256);
    SaveWriter w(bytes.data(), 256);
    ASSERT_TRUE(InstanceState::Save(drawn, w));
    test::ScopedAssertRecorder asserts;
    SaveReader r(bytes.data(), w.GetPosition());
    EXPECT_FALSE(InstanceState::Restore(bare, r));
    EXPECT_REPORTED(asserts, "Drawable component is missing");
}

TEST_F(UberObjectTest, AVersionOtherThanOneBuildsNoComposite)
{
    content::UberDesc d;
    d.version = 2;
    d.sections = {Section("a")};
    test::ScopedAssertRecorder asserts;
    Instance* main = BirthObjectOfFamily(2, [&d](content::ObjectWriter& w) { w.SetUberProp(content::UberObjectData(d)); });
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(nullptr, UberObjectComposite::GetComposite(main));
    EXPECT_EQ(1u, InstanceManager::Get().GetCount());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
class UberAnchorTest : public UberObjectTest
{
};

TEST_F(UberAnchorTest, AModelMarkerAnchorFollowsItsSectionAndOnlyWarpAttaches)
{
    Instance* main = BirthGate();
    UberObjectComposite* c = UberObjectComposite::GetComposite(main);
    ASSERT_NE(nullptr, c);
    Instance* leaf = c->GetPart(1);
    ASSERT_NE(nullptr, leaf);
    leaf->position = Vector3(3.0f, 0.0f, 0.0f, 0.0f);
    TransformBuild::BuildTransforms(leaf);
    const int32 marker = InstanceMarkers::AddMarker(leaf, 0, Vector3(0.0f, 2.0f, 0.0f, 0.0f), Vector3());
    ASSERT_NE(0, marker);

    UberObjectSection::ModelMarkerAnchor anchor(main->introUniqueID, 1, marker);
    EXPECT_EQ(leaf, anchor.ResolveSection());
    Vector3 p;
    anchor.GetPosition(p);
    EXPECT_FLOAT_EQ(3.0f, p.x);
    EXPECT_FLOAT_EQ(2.0f, p.y);
    IAnchor* clone = anchor.Clone();
    clone->GetPosition(p);
    EXPECT_FLOAT_EQ(2.0f, p.y);
    KIV_DELETE(clone);
    // A section index equal to the count resolves to nothing.
    UberObjectSection::ModelMarkerAnchor past(main->introUniqueID, c->GetNumSections(), marker);
    EXPECT_EQ(nullptr, past.ResolveSection());
    EXPECT_EQ(0, past.GetUnitID());

    Instance* rider = BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.AddComponent("DrawableComponent", content::DrawableData(0, true));
    });
    ASSERT_NE(nullptr, rider);
    EXPECT_FALSE(anchor.LinkAttach(rider));
    EXPECT_EQ(nullptr, rider->GetHierarchyComponent()->GetParent());
    EXPECT_TRUE(anchor.WarpAttach(rider));
    EXPECT_EQ(leaf, rider->GetHierarchyComponent()->GetParent());
    EXPECT_EQ(int16(marker), rider->GetHierarchyComponent()->m_parentMarker);
}
} // namespace
} // namespace kiv
