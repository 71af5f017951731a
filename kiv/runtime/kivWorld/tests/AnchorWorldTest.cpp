// Anchors on the world: placed intros of loaded units and markers on
// instances named by their intro unique ids.
#include "WorldFixture.h"

#include "kivWorld/MarkerAnchor.h"
#include "kivWorld/ModelMarkerAnchor.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::WorldFixture;

class AnchorWorldTest : public WorldFixture
{
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        TwoUnitLevel(2, 1);
        ASSERT_NE(nullptr, STREAM_LevelLoadAndInit("a", false));
        ASSERT_TRUE(WaitLoaded("b"));
        ASSERT_TRUE(Frames([this] { return CountInstancesInUnit(0) == 2 && CountInstancesInUnit(1) == 1; }));
    }
    static Instance* Find(uint32 id) { return InstanceManager::Get().FindByIntroUniqueID(id); }
};

TEST_F(AnchorWorldTest, AMarkerAnswersItsIntroWhileItsUnitIsLoaded)
{
    struct Case
    {
        uint32 id;
        float x, y;
        uint16 unit;
    } kCases[] = {{1001, 10.0f, 5.0f, 0}, {2000, 100.0f, -5.0f, 1} /* b joins 100 along x */, {4242, 0.0f, 0.0f, 0}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.id);
        MarkerAnchor anchor(c.id);
        IAnchor* copy = anchor.Clone();
        Vector3 p, r;
        copy->GetPosition(p);
        copy->GetRotation(r);
        EXPECT_FLOAT_EQ(c.x, p.x);
        EXPECT_FLOAT_EQ(c.y, p.y);
        EXPECT_EQ(0.0f, r.y);
        EXPECT_EQ(c.unit, copy->GetUnitID());
        EXPECT_FALSE(copy->WarpAttach(Find(1000)));
        KIV_DELETE(copy);
    }
    // Unit b goes: its marker answers zero vectors.
    MarkerAnchor inB(2000);
    StreamUnit* b = StreamUnit::FindByName("b");
    ASSERT_NE(nullptr, b);
    STREAM_DumpUnit(b, false);
    STREAM_FreeDumpedUnits();
    Vector3 p(1, 1, 1, 1), r(1, 1, 1, 1);
    inB.GetPosition(p);
    inB.GetRotation(r);
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(0.0f, p.y);
    EXPECT_EQ(0.0f, r.x);
}

TEST_F(AnchorWorldTest, AModelMarkerFollowsItsInstanceByUniqueId)
{
    ModelMarkerAnchor anchor(2000, 100);
    ASSERT_EQ(Find(2000), anchor.m_instance);
    EXPECT_EQ(1, anchor.GetUnitID());
    // The cached record now holds another instance: the look-up finds 2000 again.
    anchor.m_instance = Find(1000);
    EXPECT_EQ(Find(2000), anchor.Resolve());
    EXPECT_EQ(1, anchor.GetUnitID());
    // Without the marker on its model the frame is the identity.
    Vector3 p;
    anchor.GetPosition(p);
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(1.0f, p.w);
    Instance::Kill(Find(2000));
    InstanceManager::Get().RemoveQueuedInstances();
    EXPECT_EQ(nullptr, anchor.Resolve());
    EXPECT_EQ(0, anchor.GetUnitID());
    anchor.GetPosition(p);
    EXPECT_EQ(0.0f, p.x);
    EXPECT_EQ(1.0f, p.w);
}

TEST_F(AnchorWorldTest, AModelMarkerIsNeverLinkAttached)
{
    ModelMarkerAnchor anchor(1000, 100);
    Instance* child = Find(1001);
    const Vector3 before = child->position;
    test::ScopedTraceCapture trace;
    EXPECT_FALSE(anchor.LinkAttach(child));
    EXPECT_NE(std::string::npos, trace.Text().find("LinkAttach failed - cannot link attach to a model marker"));
    EXPECT_EQ(before.x, child->position.x);
    EXPECT_EQ(before.y, child->position.y);
    // A gone instance cannot take a child either.
    ModelMarkerAnchor gone(4242, 100);
    EXPECT_FALSE(gone.WarpAttach(child));
    EXPECT_NE(std::string::npos, trace.Text().find("WarpAttach failed - one or both matrices of the two instances are NULL"));
}
} // namespace
} // namespace kiv
