// Anchors: points of the world that follow an instance, an atom of an
// owner, a bone or an atom's centre of mass.
#include "testsupport/ObjectsFixture.h"

#include "kivObjects/Anchor.h"
#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/RigidbodyComponentManager.h"
#include "kivObjects/StreamComponent.h"
#include "kivObjects/TransformBuild.h"

#include "ObjectAsserts.h"

#include "kivAnim/TransformComponent.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivSave/SaveInfo.h"
#include "kivSys/Alloc.h"

#include <memory>

namespace kiv
{
namespace
{
// The owner whose atoms the query hook answers.
Instance* s_atomOwner = nullptr;
Instance* s_atoms[2] = {nullptr, nullptr};

uint64 AnswerAtoms(Instance* instance, uint32 queryId)
{
    if (instance != s_atomOwner)
        return 0;
    if (queryId == AtomAnchor::kQueryAtomCount)
        return 2;
    if (queryId == AtomAnchor::kQueryAtoms)
        return uint64(uintptr_t(s_atoms));
    return 0;
}

struct AnchorDeleter
{
    void operator()(IAnchor* a) const { KIV_DELETE(a); }
};
typedef std::unique_ptr<IAnchor, AnchorDeleter> AnchorPtr;

class AnchorTest : public test::ObjectsFixture
{
protected:
    void TearDown() override
    {
        ComponentObjectSys::SetQueryHook(ComponentObjectSys::kQueryProxy, nullptr);
        s_atomOwner = s_atoms[0] = s_atoms[1] = nullptr;
        ObjectsFixture::TearDown();
    }
    Instance* Make(const Vector3& at, uint32 segments = 1)
    {
        Instance* i = BirthObject([segments](content::ObjectWriter& w) {
            content::ObjectModelDesc m;
            m.segments = segments;
            m.bones = segments;
            if (segments > 1)
                m.pivots = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.5f}};
            w.AddModel(m);
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        });
        if (i)
        {
            i->position = at;
            TransformBuild::BuildTransforms(i);
            i->oldPosition = i->position;
        }
        return i;
    }
};

TEST_F(AnchorTest, ABaseInstanceAnchorFindsTheInstanceBornAgainUnderItsId)
{
    Instance* i = Make(Vector3(1.0f, 2.0f, 3.0f, 0.0f));
    ASSERT_TRUE(i);
    i->GetStreamComponent()->m_currentUnit = 9;
    const uint32 id = i->introUniqueID;
    BaseInstanceAnchor anchor(id);
    EXPECT_EQ(i, anchor.Resolve());
    Vector3 p;
    anchor.GetPosition(p);
    EXPECT_FLOAT_EQ(2.0f, p.y);
    EXPECT_EQ(9, anchor.GetUnitID());

    Instance::QueueForRemoval(i);
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(nullptr, anchor.Resolve());
    anchor.GetPosition(p);
    EXPECT_FLOAT_EQ(0.0f, p.y);
    EXPECT_EQ(0, anchor.GetUnitID());
    EXPECT_FALSE(IsInstanceKnown(id));

    Instance* again = Make(Vector3(0.0f, 7.0f, 0.0f, 0.0f));
    ASSERT_TRUE(again);
    InstanceManager::Get().EraseUniqueId(again->introUniqueID);
    again->introUniqueID = id;
    InstanceManager::Get().EnterUniqueId(again);
    EXPECT_EQ(again, anchor.Resolve());
    AnchorPtr clone(anchor.Clone());
    clone->GetPosition(p);
    EXPECT_FLOAT_EQ(7.0f, p.y);
    EXPECT_TRUE(IsInstanceKnown(id));
}

TEST_F(AnchorTest, DeadOrSavedIdsAreKnown)
{
    SaveInfo* info = SaveInfo::Create();
    ASSERT_TRUE(info);
    SaveInfo* old = SaveInfo::GetWorking();
    SaveInfo::SetWorking(info);
    EXPECT_FALSE(IsInstanceKnown(4242));
    info->SetDead(4242, true);
    EXPECT_TRUE(IsInstanceKnown(4242));
    SaveInfo::SetWorking(old);
    SaveInfo::Destroy(info);
}

TEST_F(AnchorTest, WarpAttachSnapsOntoTheInstanceAndLinkAttachKeepsThePlace)
{
    Instance* parent = Make(Vector3(10.0f, 0.0f, 0.0f, 0.0f), 2);
    Instance* a = Make(Vector3(0.0f, 5.0f, 0.0f, 0.0f));
    Instance* b = Make(Vector3(12.0f, 1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(parent && a && b);
    EXPECT_TRUE(BaseInstanceAnchor(parent->introUniqueID).WarpAttach(a));
    EXPECT_EQ(parent, a->GetHierarchyComponent()->GetParent());
    EXPECT_TRUE(BaseInstanceBoneAnchor(parent->introUniqueID, 1).LinkAttach(b));
    EXPECT_EQ(HierarchyComponent::kLinkMarker, b->GetHierarchyComponent()->m_parentLinkKind);
    TransformBuild::BuildTransformsForList(InstanceManager::Get().GetFirst());
    EXPECT_FLOAT_EQ(10.0f, a->position.x);
    EXPECT_FLOAT_EQ(0.0f, a->position.y);
    EXPECT_FLOAT_EQ(12.0f, b->position.x);
    EXPECT_FLOAT_EQ(1.0f, b->position.y);

    // The bone anchor's point is the bone's matrix.
    Vector3 p;
    BaseInstanceBoneAnchor(parent->introUniqueID, 1).GetPosition(p);
    EXPECT_FLOAT_EQ(1.5f, p.z);
    BaseInstanceBoneAnchor(parent->introUniqueID, 2).GetPosition(p);
    EXPECT_FLOAT_EQ(0.0f, p.z);
}

TEST_F(AnchorTest, MiniInstancesAndMissingMatricesAreNotAttached)
{
    Instance* parent = Make(Vector3());
    Instance* child = Make(Vector3());
    ASSERT_TRUE(parent && child);
    child->GetObjectComponent()->m_flags |= ObjectComponent::kMiniInstance;
    EXPECT_FALSE(BaseInstanceAnchor(parent->introUniqueID).WarpAttach(child));
    child->GetObjectComponent()->m_flags &= ~uint32(ObjectComponent::kMiniInstance);
    EXPECT_FALSE(BaseInstanceAnchor(123456).LinkAttach(child));
    EXPECT_EQ(nullptr, child->GetHierarchyComponent()->GetParent());
}

TEST_F(AnchorTest, AtomsAreTheOwnersQueriedAtomsAndNeverLinkAttach)
{
    Instance* owner = Make(Vector3());
    Instance* atom0 = Make(Vector3(1.0f, 0.0f, 0.0f, 0.0f));
    Instance* atom1 = Make(Vector3(2.0f, 0.0f, 0.0f, 0.0f));
    Instance* rider = Make(Vector3(9.0f, 9.0f, 0.0f, 0.0f));
    ASSERT_TRUE(owner && atom0 && atom1 && rider);
    atom1->parent = owner;
    owner->GetStreamComponent()->m_currentUnit = 3;
    s_atomOwner = owner;
    s_atoms[0] = atom0;
    s_atoms[1] = atom1;
    ComponentObjectSys::SetQueryHook(ComponentObjectSys::kQueryProxy, &AnswerAtoms);

    Vector3 p;
    AtomAnchor(owner, 1).GetPosition(p);
    EXPECT_FLOAT_EQ(2.0f, p.x);
    EXPECT_EQ(3, AtomAnchor(owner, 1).GetUnitID());
    // An index equal to the count resolves to nothing.
    AtomAnchor(owner, 2).GetPosition(p);
    EXPECT_FLOAT_EQ(0.0f, p.x);
    // At a marker of the atom.
    const int32 marker = InstanceMarkers::AddMarker(atom1, 0, Vector3(0.0f, 4.0f, 0.0f, 0.0f), Vector3());
    AtomAnchor(owner, 1, marker).GetPosition(p);
    EXPECT_FLOAT_EQ(4.0f, p.y);

    EXPECT_FALSE(AtomAnchor(owner, 1).LinkAttach(rider));
    EXPECT_FALSE(CenterOfMassAnchor(owner, 1).LinkAttach(rider));
    EXPECT_FALSE(CenterOfMassAnchor(owner, 1).WarpAttach(rider));
    EXPECT_EQ(nullptr, rider->GetHierarchyComponent()->GetParent());
    EXPECT_TRUE(AtomAnchor(owner, 0).WarpAttach(rider));
    EXPECT_EQ(atom0, rider->GetHierarchyComponent()->GetParent());

    // The centre of mass is the atom's body's; a clone finds the same atom.
    CenterOfMassAnchor com(owner, 1);
    AnchorPtr clone(com.Clone());
    clone->GetPosition(p);
    EXPECT_FLOAT_EQ(0.0f, p.x);
    EXPECT_EQ(3, clone->GetUnitID());
}

TEST_F(AnchorTest, TheSightPointIsThePositionWithoutAnAnswer)
{
    Instance* i = Make(Vector3(4.0f, 5.0f, 6.0f, 0.0f));
    ASSERT_TRUE(i);
    EXPECT_FLOAT_EQ(5.0f, GetInstanceSightPoint(i).y);
}
} // namespace
} // namespace kiv
