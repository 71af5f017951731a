#include "testsupport/ObjectsFixture.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/InstanceAnimation.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceMarkers.h"
#include "kivObjects/TransformBuild.h"

#include "ObjectAsserts.h"

#include "kivAnim/TransformComponent.h"
#include "kivCollide/CollideComponent.h"

namespace kiv
{
namespace
{
// A two-segment model: segment 1 stands 2 up from the root, marker 7 (index
// 0) one forward of segment 1, marker 8 (index 1) on the root.
content::ObjectModelDesc TwoSegments()
{
    content::ObjectModelDesc m;
    m.segments = 2;
    m.bones = 2;
    m.pivots = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f}};
    m.parents = {-1, 0};
    content::MarkerDesc a;
    a.position[0] = 1.0f;
    a.segment = 1;
    a.id = 7;
    content::MarkerDesc b;
    b.id = 8;
    m.markers = {a, b};
    return m;
}

class HierarchyLinkTest : public test::ObjectsFixture
{
protected:
    Instance* Make(const Vector3& at, bool twoSegments = false)
    {
        Instance* i = BirthObject([twoSegments](content::ObjectWriter& w) {
            w.AddModel(twoSegments ? TwoSegments() : content::ObjectModelDesc());
            w.AddComponent("DrawableComponent", content::DrawableData(0, true));
        });
        if (i)
        {
            i->position = at;
            Build();
        }
        return i;
    }
    // One frame's build, then the instances are settled (nothing moved).
    void Build()
    {
        TransformBuild::BuildTransformsForList(InstanceManager::Get().GetFirst());
        for (Instance* i = InstanceManager::Get().GetFirst(); i; i = InstanceManager::Get().GetNext(i))
        {
            i->oldPosition = i->position;
            i->oldRotation = i->rotation;
            i->flags &= uint16(~Instance::kFlagTransformsBuilt);
        }
    }
    static void ExpectAt(const Vector3& expected, const Vector3& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f);
        EXPECT_NEAR(expected.y, actual.y, 1e-4f);
        EXPECT_NEAR(expected.z, actual.z, 1e-4f);
    }
};

TEST_F(HierarchyLinkTest, MarkersAreFoundByIdAndByIndexOnTheirSegments)
{
    Instance* i = Make(Vector3(10.0f, 0.0f, 0.0f, 0.0f), true);
    ASSERT_TRUE(i);
    EXPECT_EQ(2u, InstanceMarkers::GetMarkerCount(i));
    Matrix m;
    ASSERT_TRUE(InstanceMarkers::FindMarker(i, 7, m, false));
    ExpectAt(Vector3(11.0f, 0.0f, 2.0f, 0.0f), m.GetTranslation());
    ASSERT_TRUE(InstanceMarkers::FindMarkerByIndex(i, 1, m));
    ExpectAt(Vector3(10.0f, 0.0f, 0.0f, 0.0f), m.GetTranslation());
    EXPECT_FALSE(InstanceMarkers::FindMarker(i, 99, m, false));
    EXPECT_FALSE(InstanceMarkers::FindMarkerByIndex(i, 2, m));

    // A marker added at run time is found by its id, from 1000 on.
    const int32 id = InstanceMarkers::AddMarker(i, 1, Vector3(0.0f, 3.0f, 0.0f, 0.0f), Vector3());
    EXPECT_EQ(int32(CollideComponent::kFirstAddedMarkerId), id);
    ASSERT_TRUE(InstanceMarkers::FindMarker(i, id, m, false));
    ExpectAt(Vector3(10.0f, 3.0f, 2.0f, 0.0f), m.GetTranslation());
}

TEST_F(HierarchyLinkTest, AChildOnAModelMarkerFollowsItsParent)
{
    Instance* parent = Make(Vector3(10.0f, 0.0f, 0.0f, 0.0f), true);
    Instance* child = Make(Vector3(0.0f, 50.0f, 0.0f, 0.0f));
    ASSERT_TRUE(parent && child);
    HierarchyComponent* hc = child->GetHierarchyComponent();
    ASSERT_TRUE(hc->AttachToParent(parent, HierarchyComponent::kLinkModelMarker, 0, HierarchyComponent::kLinkSegment,
                                   0));
    EXPECT_EQ(child, parent->GetHierarchyComponent()->FindChildByMarker(HierarchyComponent::kLinkModelMarker, 0));
    Build();
    ExpectAt(Vector3(11.0f, 0.0f, 2.0f, 0.0f), child->position);

    parent->position.x += 5.0f;
    Build();
    ExpectAt(Vector3(16.0f, 0.0f, 2.0f, 0.0f), child->position);
    EXPECT_TRUE(HierarchyComponent::IsInSameHierarchy(parent, child));

    // The pools agree again one build after the move; nothing moved since:
    // neither is rebuilt.
    Build();
    EXPECT_FALSE(TransformBuild::NeedsBuildTransforms(parent));
    EXPECT_FALSE(TransformBuild::NeedsBuildTransforms(child));
    // A deactivated instance never is, even when it moved.
    child->position.x += 1.0f;
    child->flags |= Instance::kFlagDeactivated;
    EXPECT_FALSE(TransformBuild::NeedsBuildTransforms(child));
    child->flags &= uint16(~Instance::kFlagDeactivated);
    EXPECT_TRUE(TransformBuild::NeedsBuildTransforms(child));
}

TEST_F(HierarchyLinkTest, ADynamicLinkKeepsTheOffsetTheChildHad)
{
    Instance* parent = Make(Vector3(10.0f, 0.0f, 0.0f, 0.0f));
    Instance* child = Make(Vector3(20.0f, 4.0f, 0.0f, 0.0f));
    ASSERT_TRUE(parent && child);
    ASSERT_TRUE(child->GetHierarchyComponent()->DynamicLinkToParent(parent, HierarchyComponent::kLinkSegment, 0,
                                                                    HierarchyComponent::kLinkSegment, 0));
    Build();
    ExpectAt(Vector3(20.0f, 4.0f, 0.0f, 0.0f), child->position);
    parent->position.y += 3.0f;
    Build();
    ExpectAt(Vector3(20.0f, 7.0f, 0.0f, 0.0f), child->position);

    // A turned parent carries the child round with it: the offset (10, 4)
    // turns half round about (10, 3).
    parent->rotation.z = 3.14159265f;
    Build();
    ExpectAt(Vector3(0.0f, -1.0f, 0.0f, 0.0f), child->position);
}

TEST_F(HierarchyLinkTest, LinkAttachMakesAMarkerWhereTheChildIs)
{
    Instance* parent = Make(Vector3(10.0f, 0.0f, 0.0f, 0.0f), true);
    Instance* child = Make(Vector3(13.0f, 1.0f, 2.0f, 0.0f));
    ASSERT_TRUE(parent && child);
    HierarchyComponent* hc = child->GetHierarchyComponent();
    ASSERT_TRUE(hc->LinkAttach(parent, 1, HierarchyComponent::kLinkSegment, 0));
    EXPECT_EQ(HierarchyComponent::kLinkMarker, hc->m_parentLinkKind);
    EXPECT_EQ(int16(CollideComponent::kFirstAddedMarkerId), hc->m_parentMarker);
    Build();
    ExpectAt(Vector3(13.0f, 1.0f, 2.0f, 0.0f), child->position);
    parent->position.z -= 1.0f;
    Build();
    ExpectAt(Vector3(13.0f, 1.0f, 1.0f, 0.0f), child->position);

    hc->UnlinkFromParent();
    EXPECT_EQ(nullptr, hc->GetParent());
    EXPECT_EQ(nullptr, parent->GetHierarchyComponent()->GetFirstChild());
    parent->position.z -= 1.0f;
    Build();
    ExpectAt(Vector3(13.0f, 1.0f, 1.0f, 0.0f), child->position);
}

TEST_F(HierarchyLinkTest, AMissingLinkPointIsReportedAndTheChildStays)
{
    Instance* parent = Make(Vector3(10.0f, 0.0f, 0.0f, 0.0f));
    Instance* child = Make(Vector3(0.0f, 5.0f, 0.0f, 0.0f));
    ASSERT_TRUE(parent && child);
    ASSERT_TRUE(child->GetHierarchyComponent()->AttachToParent(parent, HierarchyComponent::kLinkMarker, 42,
                                                               HierarchyComponent::kLinkSegment, 0));
    test::ScopedAssertRecorder asserts;
    Build();
    EXPECT_REPORTED(asserts, "cannot link to marker 42");
    ExpectAt(Vector3(0.0f, 5.0f, 0.0f, 0.0f), child->position);
}

TEST_F(HierarchyLinkTest, AStillTurnedInstanceKeepsItsRotationAndIsNotRebuilt)
{
    Instance* i = Make(Vector3(1.0f, 2.0f, 3.0f, 0.0f), true);
    ASSERT_TRUE(i);
    i->rotation = Vector3(0.3f, -0.5f, 1.1f, 0.0f);
    Build();
    EXPECT_NEAR(0.3f, i->rotation.x, 1e-5f);
    EXPECT_NEAR(-0.5f, i->rotation.y, 1e-5f);
    EXPECT_NEAR(1.1f, i->rotation.z, 1e-5f);
    Build();
    EXPECT_FALSE(TransformBuild::NeedsBuildTransforms(i));

    // A two-segment model keeps its root in the slot before the pool.
    const TransformComponent* tc = i->GetTransformComponent();
    ExpectAt(Vector3(1.0f, 2.0f, 3.0f, 0.0f), tc->GetRootSlot()->GetTranslation());
    EXPECT_EQ(tc->GetRootSlot(), tc->GetMatrixPool(0) == tc->GetRootSlot() ? tc->GetMatrixPool(0)
                                                                          : tc->GetMatrixPool(1));
}

TEST_F(HierarchyLinkTest, InHierarchyOrderTheRestOfEachBuildWaits)
{
    Instance* parent = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    Instance* child = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(parent && child);
    ASSERT_TRUE(child->GetHierarchyComponent()->AttachToParent(parent, 0, 0, 0, 0));
    Build();
    parent->position.x = 4.0f;
    TransformBuild::SetHierarchyOrder(true);
    TransformBuild::IG2BuildTransforms(parent, true);
    // The child follows its parent's built flag, and both wait.
    EXPECT_TRUE(child->flags & Instance::kFlagTransformsBuilt);
    EXPECT_EQ(2u, TransformBuild::GetDeferredCount());
    EXPECT_FLOAT_EQ(0.0f, child->position.x);
    TransformBuild::RunDeferred();
    TransformBuild::SetHierarchyOrder(false);
    EXPECT_EQ(0u, TransformBuild::GetDeferredCount());
    EXPECT_FLOAT_EQ(4.0f, child->position.x);
}

TEST_F(HierarchyLinkTest, TheFrozenWorldRebuildsNothing)
{
    Instance* i = Make(Vector3(0.0f, 0.0f, 0.0f, 0.0f));
    ASSERT_TRUE(i);
    i->position.x = 2.0f;
    TransformBuild::SetFrozen(true);
    EXPECT_FALSE(TransformBuild::NeedsBuildTransforms(i));
    TransformBuild::SetFrozen(false);
    EXPECT_TRUE(TransformBuild::NeedsBuildTransforms(i));
}
} // namespace
} // namespace kiv
