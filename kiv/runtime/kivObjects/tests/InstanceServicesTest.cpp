// The small services of an instance: default query answers, type tests,
// broadcasts, the hide message, animation halting, user data, network object
// release, kills of attached instances and the removal of children.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/TransformBuild.h"
#include "kivObjects/UserDataComponent.h"

#include "ObjectTestServices.h"

#include "kivCollide/CollideComponent.h"
#include "kivSave/SaveInfo.h"

#include <vector>

namespace kiv
{
namespace
{
std::vector<std::pair<Instance*, uint32>> s_posts;
uint32 s_argSeen = 0;

uint32 RecordPost(Instance* instance, uint32 messageId, uint32 data)
{
    KIV_UNUSED(data);
    s_posts.push_back({instance, messageId});
    return 0;
}

uint64 ClassTwoQuery(Instance* instance, uint32 queryId)
{
    s_argSeen = Instance::GetQueryArg();
    return queryId == Instance::kQueryClassMask ? 2u : Instance::DefaultQuery(instance, queryId);
}

alignas(16) uint8 s_answers[256];
void* TestAllocator(uint32 size)
{
    return size <= sizeof(s_answers) ? s_answers : nullptr;
}

bool ScriptTypeSeven(const void* scriptObject, int32 type)
{
    return scriptObject && type == 7;
}

class InstanceServicesTest : public test::ObjectsFixture
{
protected:
    void SetUp() override
    {
        ObjectsFixture::SetUp();
        s_posts.clear();
    }
    void TearDown() override
    {
        Instance::SetMessageDataAllocator(nullptr);
        Instance::SetScriptTypeTest(nullptr);
        ObjectsFixture::TearDown();
    }
    Instance* Make(uint32 flags1 = 0)
    {
        Instance* i = BirthObject([flags1](content::ObjectWriter& w) {
            content::ObjectModelDesc m;
            m.segments = 2;
            m.bones = 2;
            m.pivots = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}};
            m.parents = {-1, 0};
            content::MarkerDesc marker;
            marker.position[0] = 1.0f;
            marker.segment = 1;
            marker.id = 9;
            m.markers = {marker};
            w.AddModel(m);
            w.SetFlags(flags1, 0);
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
            w.AddComponent("PhysicalComponent", content::Bytes(8, 0));
        });
        if (i)
            i->GetObjectComponent()->m_family.m_message = &RecordPost;
        return i;
    }
    void Build() { TransformBuild::BuildTransformsForList(InstanceManager::Get().GetFirst()); }
};

TEST_F(InstanceServicesTest, DefaultQueriesAnswerTheirTable)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    i->position = Vector3(1.0f, 2.0f, 3.0f, 0.0f);
    EXPECT_EQ(0x80000000u, Instance::Query(i, Instance::kQueryClassMask));
    EXPECT_EQ(0xFFFFFFFFu, Instance::Query(i, 120));
    EXPECT_EQ(0xFFFFFFFFu, Instance::Query(i, 383));
    EXPECT_EQ(0u, Instance::Query(i, 4711));
    // Bit 8 of the object component clear: nothing to save.
    EXPECT_EQ(0u, Instance::Query(i, Instance::kQuerySave));
    // Without the world's message data there is no record to answer with.
    EXPECT_EQ(0u, Instance::Query(i, Instance::kQueryPosition));

    Instance::SetMessageDataAllocator(&TestAllocator);
    const float* p = reinterpret_cast<const float*>(uintptr_t(Instance::Query(i, Instance::kQueryPosition)));
    ASSERT_EQ(static_cast<const void*>(s_answers), p);
    EXPECT_EQ(1.0f, p[0]);
    EXPECT_EQ(3.0f, p[2]);
    std::memset(s_answers, 0xFF, sizeof(s_answers));
    const float* zero = reinterpret_cast<const float*>(uintptr_t(Instance::Query(i, Instance::kQueryZeroVector)));
    ASSERT_TRUE(zero);
    EXPECT_EQ(0.0f, zero[0]);
    EXPECT_EQ(0.0f, zero[3]);

    // A small-saving object answers an 8-byte scratch record.
    i->GetObjectComponent()->m_flags |= ObjectComponent::kFlag8;
    const SaveInfo::ScratchRecord* r =
        reinterpret_cast<const SaveInfo::ScratchRecord*>(uintptr_t(Instance::Query(i, Instance::kQuerySave)));
    ASSERT_TRUE(r);
    EXPECT_EQ(8u, r->size);
    EXPECT_TRUE(r->data);
    SaveInfo::FreeScratch();
}

TEST_F(InstanceServicesTest, QueryWithArgSetsTheArgumentForTheCallOnly)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    i->GetObjectComponent()->m_family.m_query = &ClassTwoQuery;
    EXPECT_EQ(2u, Instance::QueryWithArg(i, Instance::kQueryClassMask, 77));
    EXPECT_EQ(77u, s_argSeen);
    EXPECT_EQ(0u, Instance::GetQueryArg());
}

TEST_F(InstanceServicesTest, TypeTestsByObjectIdAndScriptType)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    const uint16 id = uint16(objdata::ObjectIdOf(i->object));
    EXPECT_TRUE(Instance::IsOfType(i, id, 0, false));
    EXPECT_FALSE(Instance::IsOfType(i, id + 1, 7, true)); // no script object
    int scriptObject = 0;
    i->m_scriptObject = &scriptObject;
    EXPECT_FALSE(Instance::IsOfType(i, id + 1, 7, true)); // no script system installed
    Instance::SetScriptTypeTest(&ScriptTypeSeven);
    EXPECT_TRUE(Instance::IsOfType(i, id + 1, 7, true));
    EXPECT_FALSE(Instance::IsOfType(i, id + 1, 7, false));

    const Instance::TypeFilter none[] = {{uint16(id + 1), 3, true}, {uint16(id + 2), 0, false}};
    const Instance::TypeFilter second[] = {{uint16(id + 1), 3, true}, {id, 0, false}};
    const Instance::TypeFilter anyId[] = {{5, 0, false}, {0, 0, false}};
    EXPECT_FALSE(Instance::IsOfAnyType(i, none, 2));
    EXPECT_TRUE(Instance::IsOfAnyType(i, second, 2));
    EXPECT_FALSE(Instance::IsOfAnyType(nullptr, none, 2));
    EXPECT_TRUE(Instance::IsOfAnyType(nullptr, anyId, 2));
    i->m_scriptObject = nullptr;
}

TEST_F(InstanceServicesTest, BroadcastsReachTheMatchingInstancesOnly)
{
    Instance* a = Make();
    Instance* b = Make();
    Instance* c = Make(1u << 22);
    ASSERT_TRUE(a && b && c);
    b->GetObjectComponent()->m_family.m_query = &ClassTwoQuery;
    // Class bit 31 (the default answer): a and c; b answers class 2.
    Instance::Broadcast(a, 0x80000000u, 0x20CE66B8u, 0);
    ASSERT_EQ(1u, s_posts.size());
    EXPECT_EQ(c, s_posts[0].first);
    s_posts.clear();
    Instance::Broadcast(nullptr, 2u, 0x20CE66B8u, 0);
    ASSERT_EQ(1u, s_posts.size());
    EXPECT_EQ(b, s_posts[0].first);

    s_posts.clear();
    Instance::BroadcastSpecial(0x20CE66B8u, 0); // only the puppet-mode message goes out
    EXPECT_TRUE(s_posts.empty());
    Instance::BroadcastSpecial(Instance::kMsgActionPuppetMode, 0);
    ASSERT_EQ(1u, s_posts.size());
    EXPECT_EQ(c, s_posts[0].first);
}

TEST_F(InstanceServicesTest, TheHideMessageHidesAndShows)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    InstanceDrawable* d = i->GetDrawableComponent();
    CollideComponent* cc = i->GetCollideComponent();
    ASSERT_TRUE(d && cc);
    d->ClearDirty();
    EXPECT_FALSE(Instance::IsHidden(i));
    EXPECT_EQ(0u, Instance::HandleVisibilityMessage(i, Instance::kMsgActionHide, 1));
    EXPECT_TRUE(d->GetFlags() & InstanceDrawable::kHidden);
    EXPECT_TRUE(d->GetDirtyReasons() & InstanceDrawable::kDirtyAppearance);
    EXPECT_TRUE(Instance::IsHidden(i));
    // A second hide marks nothing dirty.
    d->ClearDirty();
    Instance::HandleVisibilityMessage(i, Instance::kMsgActionHide, 1);
    EXPECT_FALSE(d->GetDirtyReasons() & InstanceDrawable::kDirtyAppearance);
    // Another message is not this handler's.
    EXPECT_NE(0u, Instance::HandleVisibilityMessage(i, 0x1234u, 0));
    EXPECT_TRUE(Instance::IsHidden(i));
    Instance::HandleVisibilityMessage(i, Instance::kMsgActionHide, 0);
    EXPECT_FALSE(d->GetFlags() & InstanceDrawable::kHidden);
    EXPECT_FALSE(cc->m_flags & (CollideComponent::kDirtyHidden | CollideComponent::kSuppressed));
    EXPECT_FALSE(Instance::IsHidden(i));
}

// Activation and deactivation only posted their messages: the game's listeners never heard them.
TEST_F(InstanceServicesTest, DeactivationAndActivationSendTheirEvents)
{
    test::RecordingEvents events;
    Instance* i = Make();
    ASSERT_TRUE(i);
    Instance::Deactivate(i, true);
    EXPECT_TRUE(i->flags & Instance::kFlagDeactivated);
    EXPECT_EQ(1u, events.CountId(Instance::kMsgDeactivate));
    Instance::Deactivate(i, true); // already deactivated: nothing
    EXPECT_EQ(1u, events.CountId(Instance::kMsgDeactivate));
    Instance::Activate(i, true);
    EXPECT_FALSE(i->flags & Instance::kFlagDeactivated);
    EXPECT_EQ(1u, events.CountId(Instance::kMsgReactivate));
    ASSERT_EQ(2u, s_posts.size());
    EXPECT_EQ(Instance::kMsgDeactivate, s_posts[0].second);
    EXPECT_EQ(Instance::kMsgReactivate, s_posts[1].second);
    Instance::Deactivate(i, false);
    Instance::Activate(i, false);
    EXPECT_EQ(2u, s_posts.size());
}

std::vector<bool> s_positionUpdates;
void RecordPositionSet(Instance* instance, const Vector3& position, bool update)
{
    instance->position = position;
    s_positionUpdates.push_back(update);
}

TEST_F(InstanceServicesTest, PositionsAreSetThroughTheWorldsSetter)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    Instance::PositionSetter saved = nullptr;
    Instance::SetPositionSetter(nullptr);
    Instance::SetPosition(i, Vector3(1.0f, 2.0f, 3.0f, 0.0f));
    EXPECT_EQ(2.0f, i->position.y);
    s_positionUpdates.clear();
    Instance::SetPositionSetter(&RecordPositionSet);
    Instance::SetPosition(i, Vector3(4.0f, 5.0f, 6.0f, 0.0f));
    Instance::SetPositionNoUpdate(i, Vector3(7.0f, 8.0f, 9.0f, 0.0f));
    EXPECT_EQ(8.0f, i->position.y);
    EXPECT_EQ((std::vector<bool>{true, false}), s_positionUpdates);
    Instance::SetPositionSetter(saved);
}

TEST_F(InstanceServicesTest, AnimationHaltsOnceAndResumes)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    Instance::HaltAnimation(i, 0);
    EXPECT_TRUE(i->flags & Instance::kFlagAnimationHalted);
    Instance::HaltAnimation(i, 0);
    EXPECT_TRUE(i->flags & Instance::kFlagAnimationHalted);
    Instance::ResumeAnimation(i, 0);
    EXPECT_FALSE(i->flags & Instance::kFlagAnimationHalted);
}

TEST_F(InstanceServicesTest, UserDataIsMadeOnceAndReplacedExtraDataLeavesNoTrace)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    UserDataComponent* u = Instance::GetOrCreateUserDataComponent(i);
    ASSERT_TRUE(u);
    EXPECT_EQ(u, Instance::GetOrCreateUserDataComponent(i));
    InstanceUserData first, second;
    u->SetExtraData(&first);
    u->SetExtraData(&second);
    EXPECT_EQ(&second, u->GetExtraData());
    u->SetExtraData(nullptr);
}

TEST_F(InstanceServicesTest, SegmentsAndMarkersAreFoundInTheCurrentPool)
{
    Instance* i = Make();
    ASSERT_TRUE(i);
    i->position = Vector3(10.0f, 0.0f, 0.0f, 0.0f);
    Build();
    EXPECT_EQ(1, Instance::FindNearestSegment(i, Vector3(10.0f, 0.0f, 1.9f, 0.0f), false));
    EXPECT_EQ(0, Instance::FindNearestSegment(i, Vector3(10.0f, 0.0f, 0.2f, 0.0f), true));
    Vector3 at;
    ASSERT_TRUE(Instance::GetMarkerPosition(i, at, 9));
    EXPECT_NEAR(11.0f, at.x, 1e-4f);
    EXPECT_NEAR(2.0f, at.z, 1e-4f);
    EXPECT_FALSE(Instance::GetMarkerPosition(i, at, 10));
    Matrix m;
    Instance::ComputeMatrix(i, m);
    EXPECT_EQ(10.0f, m.GetTranslation().x);
}

TEST_F(InstanceServicesTest, PhysicsSwitchesTheRigidBodyAsThePhysicalDataAsk)
{
    Instance* body = BirthObject([](content::ObjectWriter& w) {
        w.AddModel({});
        w.AddComponent("PhysicalComponent", content::Bytes{2, 0, 0, 0, 0, 0, 0, 0});
    });
    Instance* fixed = Make(); // physical data without the rigid-body bit
    ASSERT_TRUE(body && fixed);
    EXPECT_TRUE(RigidbodyComponentManager::GetComponent(body));
    EXPECT_FALSE(RigidbodyComponentManager::GetComponent(fixed));
    ComponentObjectSys::DisablePhysicalComponent(body);
    EXPECT_FALSE(RigidbodyComponentManager::GetComponent(body));
    ComponentObjectSys::EnablePhysicalComponent(body, false);
    EXPECT_FALSE(RigidbodyComponentManager::GetComponent(body));
    ComponentObjectSys::RefreshPhysicalComponent(body);
    EXPECT_TRUE(RigidbodyComponentManager::GetComponent(body));
    ComponentObjectSys::EnablePhysicalComponent(fixed, true);
    EXPECT_FALSE(RigidbodyComponentManager::GetComponent(fixed));
    EXPECT_TRUE(Instance::IsBodyAwake(body, 0));
    EXPECT_FALSE(Instance::IsBodyAwake(fixed, 0));
}

// A released instance's network object was never destroyed: the session kept it.
TEST_F(InstanceServicesTest, ReleaseDestroysTheNetworkObject)
{
    test::FakeNetManager net;
    Instance* i = Make();
    ASSERT_TRUE(i);
    i->netHandle = 42; // valid in the fake session (below 100)
    EXPECT_EQ(42u, Instance::GetNetObject(i));
    Instance::QueueForRemoval(i);
    InstanceManager::Get().RemoveQueuedInstances();
    ASSERT_EQ(1u, net.m_destroyedObjects.size());
    EXPECT_EQ(42u, net.m_destroyedObjects[0]);
}

TEST_F(InstanceServicesTest, KillingAnAttachedInstanceLetsItsParentGoInactive)
{
    struct Case
    {
        uint32 parentFlags1;
        bool linkKept;
    } const kCases[] = {{0u, false}, {objdata::kF1KeepLinkFlag, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.parentFlags1);
        Instance* parent = Make(c.parentFlags1);
        Instance* child = Make();
        ASSERT_TRUE(parent && child);
        parent->introUniqueID = 5000 + parent->handle.m_index;
        InstanceManager::Get().EnterUniqueId(parent);
        ASSERT_TRUE(child->GetHierarchyComponent()->AttachToParent(parent, 0, 0, 0, 0));
        parent->GetObjectComponent()->m_flags |= ObjectComponent::kLinkFlag;
        Instance::Kill(child);
        EXPECT_EQ(c.linkKept, (parent->GetObjectComponent()->m_flags & ObjectComponent::kLinkFlag) != 0);
        EXPECT_TRUE(child->GetObjectComponent()->m_flags & ObjectComponent::kKilled);
        Instance::QueueForRemoval(parent);
        InstanceManager::Get().RemoveQueuedInstances();
    }
}

TEST_F(InstanceServicesTest, RemoveChildrenDetachesAndQueuesEachChild)
{
    Instance* parent = Make();
    Instance* a = Make();
    Instance* b = Make();
    ASSERT_TRUE(parent && a && b);
    ASSERT_TRUE(a->GetHierarchyComponent()->AttachToParent(parent, 0, 0, 0, 0));
    ASSERT_TRUE(b->GetHierarchyComponent()->AttachToParent(parent, 0, 0, 0, 0));
    a->GetObjectComponent()->m_flags |= ObjectComponent::kKilledClear;
    Instance::RemoveChildren(parent, true);
    EXPECT_EQ(nullptr, parent->GetHierarchyComponent()->GetFirstChild());
    EXPECT_TRUE(a->flags & Instance::kFlagRemovalRequested);
    EXPECT_TRUE(b->flags & Instance::kFlagRemovalRequested);
    EXPECT_FALSE(a->GetObjectComponent()->m_flags & ObjectComponent::kKilledClear);
    EXPECT_FALSE(parent->flags & Instance::kFlagRemovalRequested);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(1u, InstanceManager::Get().GetCount());
}
} // namespace
} // namespace kiv
