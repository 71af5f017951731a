#include "kivSys/HashMap.h"
#include "kivSys/HashSet.h"
#include "kivSys/String.h"

#include "ContainerTestUtil.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <map>

namespace kiv
{
namespace
{
using test::Tracked;

TEST(HashTable, ClosestPrime)
{
    struct Case
    {
        uint32 n, prime;
    } cases[] = {{0, 1}, {1, 1}, {2, 7}, {17, 17}, {18, 37}, {38, 67}, {1000, 1543}, {0xFFFFFFFFu, 4294967291u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(c.prime, ClosestPrime(c.n));
    }
}

TEST(HashMap, GrowableTableRebucketsAtEachPrime)
{
    HashMap<uint32, int> m;
    EXPECT_EQ(17u, m.GetCapacity());
    EXPECT_EQ(17u, m.GetTableSize());
    struct Step
    {
        uint32 count, tableSize;
    } steps[] = {{17, 17}, {18, 37}, {37, 37}, {38, 67}, {68, 97}};
    uint32 inserted = 0;
    for (const Step& s : steps)
    {
        while (inserted < s.count)
        {
            m.insert(inserted, int(inserted * 10));
            ++inserted;
        }
        SCOPED_TRACE(s.count);
        EXPECT_EQ(s.tableSize, m.GetTableSize());
        EXPECT_EQ(s.tableSize, m.GetCapacity());
    }
    for (uint32 k = 0; k < inserted; ++k)
    {
        HashMap<uint32, int>::iterator it = m.find(k);
        ASSERT_NE(m.end(), it) << k;
        EXPECT_EQ(int(k * 10), it.value());
    }
    EXPECT_EQ(m.end(), m.find(1000));
}

TEST(HashMap, EmptiedTableShrinksToOneBucketInsideItsArray)
{
    HashMap<uint32, int> m;
    for (uint32 k = 0; k < 20; ++k)
        m.insert(k, 0);
    ASSERT_EQ(37u, m.GetCapacity());
    for (HashMap<uint32, int>::iterator it = m.begin(); it != m.end();)
        it = m.erase(it);
    EXPECT_EQ(0u, m.size());
    EXPECT_EQ(1u, m.GetTableSize());
    EXPECT_EQ(37u, m.GetCapacity()) << "the bucket array stays";

    m.insert(5, 50);
    EXPECT_EQ(1u, m.GetTableSize()) << "the first element goes to bucket 0";
    m.insert(6, 60);
    EXPECT_EQ(7u, m.GetTableSize()) << "the second re-buckets inside the existing array";
    EXPECT_EQ(37u, m.GetCapacity());
    EXPECT_EQ(50, m.find(5).value());
    EXPECT_EQ(60, m.find(6).value());
}

TEST(HashMap, FixedTableNeverGrowsAndWarnsPastFourPerBucket)
{
    HashMap<uint32, int> m(kMemTagContainerHashMap, false, 97);
    test::ScopedAssertRecorder asserts;
    for (uint32 k = 0; k < 1000; ++k)
    {
        m.insert(k, int(k));
        if (k + 1 == 388)
        {
            EXPECT_EQ(0u, asserts.Count()) << "no warning up to 4 x capacity";
        }
    }
    EXPECT_EQ(97u, m.GetCapacity());
    EXPECT_EQ(97u, m.GetTableSize());
    EXPECT_EQ(1000u, m.size());
    EXPECT_EQ(999, m.find(999).value());
#if KIV_DEVELOPMENT
    EXPECT_EQ(1000u - 388u, asserts.Count());
    EXPECT_TRUE(asserts.Contains("perf warning: fixed hash table bucket count is inadequate. performance will suffer. "
                                 "bucket count: 97, element count: 389"));
#endif
}

TEST(HashMap, CollidingKeysShareABucketNewestFirst)
{
    HashMap<uint32, int> m;
    // 3, 20, 37 and 54 all land in bucket 3 of 17.
    for (uint32 k : {3u, 20u, 37u, 54u})
        m.insert(k, int(k));
    EXPECT_EQ(17u, m.GetTableSize());
    std::vector<uint32> order;
    for (HashMap<uint32, int>::iterator it = m.begin(); it != m.end(); ++it)
        order.push_back(it.key());
    EXPECT_EQ((std::vector<uint32>{54, 37, 20, 3}), order);

    // Erase from the middle of the chain; the rest stay reachable.
    HashMap<uint32, int>::iterator next = m.erase(m.find(37));
    ASSERT_NE(m.end(), next);
    EXPECT_EQ(20u, next.key());
    EXPECT_EQ(m.end(), m.find(37));
    for (uint32 k : {3u, 20u, 54u})
        EXPECT_EQ(int(k), m.find(k).value());

    // Duplicates are not merged: find returns the newest.
    m.insert(20, 2000);
    EXPECT_EQ(4u, m.size());
    EXPECT_EQ(2000, m.find(20).value());
}

TEST(HashMap, EraseOfAForeignIteratorChangesNothing)
{
    HashMap<uint32, int> a;
    HashMap<uint32, int> b;
    a.insert(1, 1);
    b.insert(1, 1);
    EXPECT_EQ(a.end(), a.erase(b.find(1)));
    EXPECT_EQ(1u, a.size());
    EXPECT_EQ(1u, b.size());

    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(a.end(), a.erase(a.end()));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("node"));
#endif
}

TEST(HashMap, RandomisedAgainstAReferenceMap)
{
    HashMap<uint32, Tracked> m;
    std::map<uint32, int> ref;
    uint32 seed = 12345;
    for (int i = 0; i < 3000; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const uint32 key = (seed >> 8) % 500;
        HashMap<uint32, Tracked>::iterator it = m.find(key);
        if (it != m.end())
        {
            m.erase(it);
            ref.erase(key);
        }
        else
        {
            m.insert(key, Tracked(int(seed)));
            ref[key] = int(seed);
        }
    }
    ASSERT_EQ(ref.size(), m.size());
    uint32 visited = 0;
    for (HashMap<uint32, Tracked>::iterator it = m.begin(); it != m.end(); ++it, ++visited)
        EXPECT_EQ(ref[it.key()], it.value().m_value);
    EXPECT_EQ(ref.size(), visited);
    EXPECT_EQ(int(ref.size()), Tracked::s_live);

    HashMap<uint32, Tracked> copy(m);
    EXPECT_EQ(m.size(), copy.size());
    EXPECT_EQ(m.GetTableSize(), copy.GetTableSize());
    for (const auto& kv : ref)
        EXPECT_EQ(kv.second, copy.find(kv.first).value().m_value);
    m.clear();
    EXPECT_EQ(0u, m.size());
    EXPECT_EQ(int(ref.size()), Tracked::s_live);
    copy = m;
    EXPECT_EQ(0u, copy.size());
    EXPECT_EQ(0, Tracked::s_live);
}

TEST(HashMap, StringKeysUseTheStringHash)
{
    HashMap<DebugString, int> m;
    m.insert(DebugString("alpha"), 1);
    m.insert(DebugString("beta"), 2);
    EXPECT_EQ(2, m.find(DebugString("beta")).value());
    EXPECT_EQ(m.end(), m.find(DebugString("gamma")));
    EXPECT_EQ(1, *m.FindValue(DebugString("alpha")));
    EXPECT_EQ(nullptr, m.FindValue(DebugString("gamma")));
}

TEST(HashMap, LazyTableAllocatesOnFirstInsert)
{
    HashMap<uint32, int> m(kMemTagContainerHash, true, 0);
    EXPECT_EQ(0u, m.GetCapacity());
    EXPECT_EQ(uint32(kMemTagContainerHash), m.GetMemTag());
    EXPECT_EQ(m.end(), m.find(3));
    m.insert(3, 30);
    m.insert(4, 40);
    EXPECT_EQ(7u, m.GetTableSize());
    EXPECT_EQ(30, m.find(3).value());
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerHash), m.GetMemTag());
    }
    EXPECT_TRUE(m.Init(97, 97));
    EXPECT_EQ(97u, m.GetCapacity());
    EXPECT_EQ(40, m.find(4).value()) << "re-initialising keeps the elements";
}

TEST(HashSet, InsertFindErase)
{
    HashSet<int> s;
    for (int k : {5, 22, -1, 7})
        s.insert(k);
    EXPECT_TRUE(s.contains(22));
    EXPECT_TRUE(s.contains(-1));
    EXPECT_FALSE(s.contains(6));
    EXPECT_EQ(22, *s.find(22));
    s.erase(s.find(22));
    EXPECT_FALSE(s.contains(22));
    EXPECT_EQ(3u, s.size());
    int sum = 0;
    for (int k : s)
        sum += k;
    EXPECT_EQ(11, sum);
    HashSet<int> t(s);
    EXPECT_TRUE(t.contains(7));
}
} // namespace
} // namespace kiv
