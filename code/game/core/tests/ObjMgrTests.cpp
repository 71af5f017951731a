#include "core/object/ObjMgr.h"
#include "core/object/SystemObjMgr.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

namespace
{
// A record that counts its hooks and remembers that it was freed.
int s_objTestAllocs = 0;
int s_objTestFrees = 0;

class CountedObj : public ObjBase
{
public:
    void OnAlloc() override { ++s_objTestAllocs; }
    void OnFree() override { ++s_objTestFrees; }
    int m_payload = 7;
};

// Takes ObjBase's empty hooks; derived from a type that has its own.
class PlainObj : public ObjBase
{
};
class DerivedCountedObj : public CountedObj
{
};

const ObjTypeRow kTestTypes[] = {
    OBJ_TYPE_ROW(0, CountedObj),
    OBJ_TYPE_ROW(1, CountedObj),
    OBJ_TYPE_END(),
};

class ObjMgrTest : public ::testing::Test
{
protected:
    void SetUp() override { s_objTestAllocs = s_objTestFrees = 0; }
};

TEST_F(ObjMgrTest, DestructionWaitsForTheDelayedUpdate)
{
    struct Case
    {
        int m_delay;
        int m_updatesStillReadable; // pool updates after which the record is still alive
    } kCases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_delay);
        SystemObjMgr mgr(kTestTypes);
        ObjMgr* pool = mgr.GetPool(0);
        pool->SetDestroyDelay(c.m_delay);
        ObjBase* obj = mgr.Create(0, "test");
        ASSERT_NE(nullptr, obj);
        EXPECT_EQ(1, obj->m_isUsed);
        mgr.DestroyObj(obj);
        // Still readable in the frame of the request.
        EXPECT_EQ(7, static_cast<CountedObj*>(obj)->m_payload);
        for (int i = 0; i < c.m_updatesStillReadable; ++i)
        {
            mgr.Update();
            EXPECT_EQ(0, s_objTestFrees) << "after update " << i + 1;
        }
        mgr.Update();
        EXPECT_EQ(1, s_objTestFrees);
        s_objTestFrees = 0;
    }
}

TEST_F(ObjMgrTest, SecondDestroyRequestIsIgnoredAndReleasesOnce)
{
    SystemObjMgr mgr(kTestTypes);
    ObjBase* obj = mgr.Create(1, "test");
    mgr.DestroyObj(obj);
    {
        kiv::test::ScopedAssertRecorder asserts;
        mgr.DestroyObj(obj);
#if KIV_DEVELOPMENT
        EXPECT_EQ(1u, asserts.Count());
#endif
    }
    EXPECT_EQ(1u, mgr.GetPool(1)->GetDestroyListSize());
    mgr.Update();
    EXPECT_EQ(1, s_objTestFrees);
    EXPECT_EQ(0, mgr.GetPool(1)->GetCount());
}

TEST_F(ObjMgrTest, CountdownRemovalExaminesTheMovedLastEntry)
{
    SystemObjMgr mgr(kTestTypes);
    ObjMgr* pool = mgr.GetPool(0);
    pool->SetDestroyDelay(2);
    ObjBase* a = mgr.Create(0, "a");
    ObjBase* b = mgr.Create(0, "b");
    mgr.DestroyObj(a);
    mgr.Update(); // a: 1 left
    mgr.DestroyObj(b);
    ObjBase* c = mgr.Create(0, "c");
    pool->SetDestroyDelay(1);
    mgr.DestroyObj(c); // c: 1 left, last entry
    // a and c are due now: a's slot takes c, which is examined in the same pass.
    mgr.Update();
    EXPECT_EQ(2, s_objTestFrees);
    EXPECT_EQ(1u, pool->GetDestroyListSize());
    mgr.Update();
    EXPECT_EQ(3, s_objTestFrees);
}

TEST_F(ObjMgrTest, IterationInCreationOrderAndDestroyAll)
{
    SystemObjMgr mgr(kTestTypes);
    ObjMgr* pool = mgr.GetPool(0);
    pool->SetDestroyDelay(2);
    ObjBase* objs[4];
    for (ObjBase*& o : objs)
        o = mgr.Create(0, "o");
    int n = 0;
    for (ObjBase* o = mgr.GetFirst(0); o; o = mgr.GetNext(0))
        EXPECT_EQ(objs[n++], o);
    EXPECT_EQ(4, n);
    mgr.DestroyObj(objs[1]);
    // Waiting records are destroyed with the rest, once.
    mgr.DestroyAll(0);
    EXPECT_EQ(4, s_objTestFrees);
    EXPECT_EQ(0u, pool->GetDestroyListSize());
    mgr.Update();
    mgr.Update();
    EXPECT_EQ(4, s_objTestFrees);
    EXPECT_EQ(0, pool->GetCount());
}

TEST_F(ObjMgrTest, RequestDestroyAllResetsAtTheNextUpdate)
{
    SystemObjMgr mgr(kTestTypes);
    mgr.Create(1, "a");
    mgr.Create(1, "b");
    mgr.RequestDestroyAll(1);
    EXPECT_EQ(0, s_objTestFrees);
    mgr.Update();
    EXPECT_EQ(2, s_objTestFrees);
    EXPECT_EQ(nullptr, mgr.GetFirst(1));
}

// Regression: past 2048 waiting records the destroy list's storage was cut
// back and grown again on every update.
TEST_F(ObjMgrTest, DestroyListStorageIsCutBackAfterTheBurst)
{
    SystemObjMgr mgr(kTestTypes);
    ObjMgr* pool = mgr.GetPool(0);
    // Sustained load: the storage stays while frames keep needing it.
    for (int frame = 0; frame < 5; ++frame)
    {
        SCOPED_TRACE(frame);
        for (int i = 0; i < 3000; ++i)
            mgr.DestroyObj(mgr.Create(0, "o"));
        EXPECT_GT(pool->GetDestroyListCapacity(), 2048u);
        mgr.Update();
        EXPECT_EQ(3000 * (frame + 1), s_objTestFrees);
        EXPECT_GT(pool->GetDestroyListCapacity(), 2048u);
    }
    // Quiet passes: cut back to the cap once enough of them ran in a row.
    for (int i = 1; i < ObjMgr::kDestroyListQuietPasses; ++i)
        mgr.Update();
    EXPECT_GT(pool->GetDestroyListCapacity(), 2048u);
    mgr.Update();
    EXPECT_EQ(2048u, pool->GetDestroyListCapacity());
    // Reset cuts back at once.
    for (int i = 0; i < 3000; ++i)
        mgr.DestroyObj(mgr.Create(0, "o"));
    mgr.RequestDestroyAll(0);
    mgr.Update();
    EXPECT_EQ(2048u, pool->GetDestroyListCapacity());
    EXPECT_EQ(0, pool->GetCount());
}
} // namespace

// The pools skip only hooks a type does not have: records whose own OnAlloc
// or OnFree (or a base's between them and ObjBase) must still see both calls.
TEST_F(ObjMgrTest, OnlyTypesWithoutHooksOfTheirOwnSkipThem)
{
    const ObjTypeRow rows[] = {OBJ_TYPE_ROW(0, PlainObj), OBJ_TYPE_ROW(1, CountedObj), OBJ_TYPE_ROW(2, DerivedCountedObj)};
    EXPECT_FALSE(rows[0].m_hasAllocHook || rows[0].m_hasFreeHook);
    EXPECT_TRUE(rows[1].m_hasAllocHook && rows[1].m_hasFreeHook);
    EXPECT_TRUE(rows[2].m_hasAllocHook && rows[2].m_hasFreeHook);
    ObjMgr pool(rows[2]);
    ObjBase* obj = pool.CreateObj();
    CountedObj* typed = pool.CreateObjOf<DerivedCountedObj>();
    ASSERT_TRUE(obj && typed);
    EXPECT_EQ(2, s_objTestAllocs);
    pool.DestroyObj(obj);
    pool.DestroyObj(typed);
    pool.ProcessDestroyList();
    EXPECT_EQ(2, s_objTestFrees);
    EXPECT_EQ(0, pool.GetCount());
}
