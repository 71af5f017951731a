#include "GCTestSupport.h"

#include "testsupport/AssertRecorder.h"

#include <stdlib.h>
#include <string>

namespace kiv
{
namespace
{
using test::CollectorTest;
using test::NewTestObject;
using test::TestGCObject;

typedef CollectorTest GarbageCollectorTest;

TEST_F(GarbageCollectorTest, LowestFreeNodeIsTakenFirst)
{
    int deaths = 0;
    TestGCObject* first = NewTestObject(&deaths);
    EXPECT_EQ(1u, first->GetNode());
    GC()->Collect();
    EXPECT_EQ(1, deaths);
    TestGCObject* again = NewTestObject();
    EXPECT_EQ(1u, again->GetNode());
}

TEST_F(GarbageCollectorTest, TableGrowsByOneThousandTwentyFourNodes)
{
    std::vector<GCRoot<TestGCObject>> roots(7168);
    for (uint32 i = 0; i < 7167; ++i)
        roots[i].Set(NewTestObject());
    EXPECT_EQ(7167u, roots[7166].Get()->GetNode());
    EXPECT_EQ(uint32(GarbageCollector::kInitialNodeCount), GC()->GetNodeCount());
    roots[7167].Set(NewTestObject());
    EXPECT_EQ(7168u, roots[7167].Get()->GetNode());
    EXPECT_EQ(8192u, GC()->GetNodeCount());
    EXPECT_TRUE(GC()->CheckFreeList());
}

TEST_F(GarbageCollectorTest, FrameWorkFollowsTheObjectCount)
{
    EXPECT_EQ(100u, GarbageCollector::GetFrameUnits(0));
    EXPECT_EQ(100u, GarbageCollector::GetFrameUnits(1600));
    EXPECT_EQ(200u, GarbageCollector::GetFrameUnits(3200));
}

TEST_F(GarbageCollectorTest, UnreachableObjectsAreReclaimedIncrementally)
{
    int deaths = 0;
    GCRoot<TestGCObject> root(NewTestObject());
    for (int i = 0; i < 450; ++i)
        NewTestObject(&deaths);
    // Mark (1 unit) and the finalisation scan (450 units) come first: the
    // first frames delete nothing.
    GC()->UpdateFrame(false);
    EXPECT_EQ(GarbageCollector::MARK, GarbageCollector::s_phase);
    EXPECT_EQ(0, deaths);
    int frames = 1;
    int previous = 0;
    while (GarbageCollector::s_phase != GarbageCollector::IDLE)
    {
        GC()->UpdateFrame(false);
        ++frames;
        EXPECT_LE(deaths - previous, 100); // never more than one frame's units
        previous = deaths;
        ASSERT_LT(frames, 100);
    }
    EXPECT_EQ(450, deaths);
    EXPECT_GE(frames, 9);
    EXPECT_EQ(1u, GC()->NumObjects());
    EXPECT_FALSE(root.Get()->IsMarked());
}

TEST_F(GarbageCollectorTest, RootsKeepTheirObjectsAndChildren)
{
    int deaths = 0;
    GCRoot<TestGCObject> root(NewTestObject(&deaths));
    TestGCObject* child = NewTestObject(&deaths);
    TestGCObject* grandChild = NewTestObject(&deaths);
    root->m_children.push_back(child);
    child->m_children.push_back(grandChild);
    NewTestObject(&deaths); // unreachable
    GC()->Collect();
    EXPECT_EQ(1, deaths);
    root.Set(nullptr);
    GC()->Collect();
    EXPECT_EQ(4, deaths);
}

TEST_F(GarbageCollectorTest, WriteBarrierKeepsObjectsStoredBehindTheScan)
{
    struct Case
    {
        const char* name;
        bool barrier;
        int deaths;
    } const kCases[] = {{"with barrier", true, 0}, {"without barrier", false, 1}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        GCRoot<TestGCObject> scanned(NewTestObject());
        GCRoot<TestGCObject> later(NewTestObject());
        TestGCObject* moved = NewTestObject(&deaths);
        later->m_children.push_back(moved);
        GC()->StartCollection();
        GC()->Step(1); // only the first root is scanned
        // Move the object from the unscanned root into the scanned one.
        later->m_children.clear();
        if (c.barrier)
            GCObject::WriteBarrier(moved);
        scanned->m_children.push_back(moved);
        Finish();
        EXPECT_EQ(c.deaths, deaths);
        scanned->m_children.clear();
        GC()->Collect();
    }
}

TEST_F(GarbageCollectorTest, ObjectsMadeDuringMarkingTakeTheirColour)
{
    int deaths = 0;
    GCRoot<TestGCObject> root(NewTestObject());
    TestGCObject* unmarkedHost = NewTestObject(&deaths);
    GC()->StartCollection();
    GC()->Step(1); // the root is marked; unmarkedHost is not reachable
    TestGCObject* plain = NewTestObject(&deaths);
    TestGCObject* byMarkedHost = KIV_NEW(TestGCObject, kMemTagMisc, root.Get(), &deaths);
    TestGCObject* byUnmarkedHost = KIV_NEW(TestGCObject, kMemTagMisc, unmarkedHost, &deaths);
    EXPECT_TRUE(plain->IsMarked());
    EXPECT_TRUE(byMarkedHost->IsMarked());
    EXPECT_FALSE(byUnmarkedHost->IsMarked());
    Finish();
    EXPECT_EQ(2, deaths); // unmarkedHost and the object it made
    GC()->Collect();
    EXPECT_EQ(4, deaths); // the other two were kept only for that collection
}

TEST_F(GarbageCollectorTest, ObjectsMadeDuringTheSweepSurvive)
{
    GCRoot<TestGCObject> root;
    for (int i = 0; i < 10; ++i)
        NewTestObject(); // garbage
    root.Set(NewTestObject());
    GC()->StartCollection();
    while (GarbageCollector::s_phase == GarbageCollector::MARK)
        GC()->Step(1);
    GC()->Step(2);
    // Nodes freed behind the cursor are handed out unmarked; the first node
    // ahead of it is marked (the sweep will unmark it).
    std::vector<GCObject*> made;
    do
        made.push_back(NewTestObject());
    while (!made.back()->IsMarked() && made.size() < 20);
    ASSERT_GE(made.size(), 2u);
    ASSERT_TRUE(made.back()->IsMarked());
    for (size_t i = 0; i + 1 < made.size(); ++i)
        EXPECT_LT(made[i]->GetNode(), made.back()->GetNode());
    root->m_children = made;
    Finish();
    EXPECT_FALSE(made.back()->IsMarked());
    EXPECT_EQ(1u + made.size(), GC()->NumObjects());
    root->m_children.clear();
}

TEST_F(GarbageCollectorTest, MarkStackOverflowRemarksEveryReachableObject)
{
    int deaths = 0;
    GCRoot<TestGCObject> root(NewTestObject());
    for (int i = 0; i < 600; ++i)
    {
        TestGCObject* child = NewTestObject(&deaths);
        child->m_children.push_back(NewTestObject(&deaths));
        root->m_children.push_back(child);
    }
    GC()->StartCollection();
    GC()->Step(1);
    EXPECT_TRUE(GarbageCollector::s_markStackOverflowed);
    Finish();
    EXPECT_FALSE(GarbageCollector::s_markStackOverflowed);
    EXPECT_EQ(0, deaths);
    root->m_children.clear();
    GC()->Collect();
    EXPECT_EQ(1200, deaths);
}

TEST_F(GarbageCollectorTest, HandlesKeepTheNodeNotTheObject)
{
    int deaths = 0;
    TestGCObject* object = NewTestObject(&deaths);
    const uint32 node = object->GetNode();
    GCHandle handle(object);
    EXPECT_EQ(object, handle.Get());
    GC()->Collect();
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(nullptr, handle.Get());
    const GarbageCollector::Node& n = GarbageCollector::s_nodes[node];
    EXPECT_TRUE(n.IsAllocated());
    EXPECT_EQ(nullptr, n.m_object);
    EXPECT_NE(0u, n.m_flags & GarbageCollector::Node::kGarbage);
    EXPECT_EQ(1u, GC()->NumObjects());
    handle.Release();
    GC()->Collect();
    EXPECT_EQ(0u, GC()->NumObjects());
}

TEST_F(GarbageCollectorTest, RootRemovedDuringCollectionRestartsIt)
{
    int deaths = 0;
    GCRoot<TestGCObject> root(NewTestObject(&deaths));
    GC()->StartCollection();
    GC()->Step(1); // marked through its root
    root.Set(nullptr);
    EXPECT_TRUE(GarbageCollector::s_rootRemoved);
    while (GarbageCollector::s_phase != GarbageCollector::SWEEP)
        GC()->Step(1);
    while (GarbageCollector::s_phase == GarbageCollector::SWEEP)
        GC()->Step(1);
    EXPECT_EQ(0, deaths); // survived the first collection
    EXPECT_EQ(GarbageCollector::MARK, GarbageCollector::s_phase); // the sweep started another
    Finish();
    EXPECT_EQ(1, deaths);
}

TEST_F(GarbageCollectorTest, FinalizeRunsOnceBeforeDeletion)
{
    int deaths = 0;
    int finalized = 0;
    NewTestObject(&deaths, &finalized, true);
    NewTestObject(&deaths, &finalized, false);
    TestGCObject* destroyed = NewTestObject(&deaths, &finalized, true);
    GC()->DestroyObject(destroyed);
    EXPECT_EQ(1, finalized);
    EXPECT_EQ(1, deaths);
    GC()->Collect();
    EXPECT_EQ(2, finalized);
    EXPECT_EQ(3, deaths);
    EXPECT_TRUE(GC()->CheckFreeList());
}

TEST_F(GarbageCollectorTest, CloseRefusesWhileObjectsAreRooted)
{
    GCRoot<TestGCObject> root(NewTestObject());
    {
        test::ScopedTraceCapture trace;
        EXPECT_FALSE(GC()->Close());
        EXPECT_NE(std::string::npos, trace.Text().find("GCObjects are still referenced"));
        EXPECT_NE(std::string::npos, trace.Text().find("Active:  Roots=1, Handles=0, Name=TestGCObject"));
    }
    root.Set(nullptr);
}

TEST_F(GarbageCollectorTest, FreeListStaysSortedUnderMixedWork)
{
    // A deterministic mix of allocations, explicit deletions, roots, handles
    // and partial collections (deletions also land mid-sweep, behind and ahead
    // of the cursor); the free list and its runs are checked after each round.
    srand(12345);
    std::vector<GCRoot<TestGCObject>> roots(64);
    std::vector<GCHandle> loose;
    for (int round = 0; round < 2000; ++round)
    {
        const int action = rand() % 6;
        if (action == 0)
        {
            for (int i = rand() % 40; i > 0; --i)
                loose.push_back(GCHandle(NewTestObject()));
        }
        else if (action == 1 && !loose.empty())
        {
            const size_t index = size_t(rand()) % loose.size();
            GCObject* object = loose[index].Get();
            loose.erase(loose.begin() + long(index));
            if (object)
                GC()->DestroyObject(object);
        }
        else if (action == 2)
        {
            roots[size_t(rand()) % roots.size()].Set(rand() % 2 ? NewTestObject() : nullptr);
        }
        else if (action == 3 && !loose.empty())
        {
            loose.erase(loose.begin() + long(size_t(rand()) % loose.size()));
        }
        else
        {
            GC()->StartCollection();
            GC()->Step(uint32(rand() % 60));
        }
        ASSERT_TRUE(GC()->CheckFreeList()) << "round " << round;
    }
    loose.clear();
    for (auto& root : roots)
        root.Set(nullptr);
}
} // namespace
} // namespace kiv
