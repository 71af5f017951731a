#include "kivObjects/ComponentSparseArray.h"

#include "ObjectAsserts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv
{
namespace
{
struct Counted
{
    static int s_live;
    uint32 m_value;
    Counted() : m_value(7) { ++s_live; }
    ~Counted() { --s_live; }
};
int Counted::s_live = 0;

using SmallData = DataArray<Counted, 5>;
using Dense = ComponentArray<Counted>;
using Sparse = ComponentSparseArray<Counted, 4>;

// The state that makes FastRandom's next high word `high`: state * M = high << 32.
uint64 StateForHigh(uint32 high)
{
    const uint64 m = 0x27BB2EE687B0B0FDull;
    uint64 inv = m; // Newton: inv = inv * (2 - m * inv), doubling correct bits
    for (int i = 0; i < 6; ++i)
        inv *= 2 - m * inv;
    return (uint64(high) << 32) * inv;
}

std::vector<uint32> Slots(const SmallData& a)
{
    std::vector<uint32> out;
    for (Counted* c = a.GetFirst(); c; c = a.GetNext(c))
        out.push_back(a.SlotOf(c));
    return out;
}

TEST(DataArrayTest, SlotsAreTakenInOrderAndReusedLastFreedFirst)
{
    static SmallData a;
    a.Init(0, "Small");
    Counted* e[5];
    for (int i = 0; i < 5; ++i)
        e[i] = a.Create();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(uint32(i), a.GetID(e[i]).m_index);
    EXPECT_EQ((std::vector<uint32>{4, 3, 2, 1, 0}), Slots(a));

    const DataArrayId old3 = a.GetID(e[3]);
    a.Destroy(e[1]);
    a.Destroy(e[3]);
    EXPECT_EQ(3u, a.GetCount());
    EXPECT_EQ(5u, a.GetHighWater());
    Counted* r3 = a.Create();
    Counted* r1 = a.Create();
    EXPECT_EQ(3u, a.GetID(r3).m_index);
    EXPECT_EQ(1u, a.GetID(r1).m_index);
    EXPECT_GT(a.GetID(r3).m_key, old3.m_key);
    EXPECT_EQ(nullptr, a.TryToGet(old3));
    EXPECT_EQ(r3, a.TryToGet(a.GetID(r3)));
    a.Shutdown();
    EXPECT_EQ(0, Counted::s_live);
    EXPECT_STREQ("-Empty-\n", a.GetName());
}

TEST(DataArrayTest, FullArrayRefusesAndChangesNothing)
{
    static SmallData a;
    a.Init(0, "Full");
    for (int i = 0; i < 5; ++i)
        a.Create();
    const std::vector<uint32> before = Slots(a);
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, a.Create());
    EXPECT_REPORTED(asserts, "Data Array Full: I'm full");
    EXPECT_EQ(5u, a.GetCount());
    EXPECT_EQ(5u, a.GetHighWater());
    EXPECT_EQ(5u, a.GetFreeHead());
    EXPECT_EQ(before, Slots(a));
    a.Shutdown();
}

TEST(DataArrayTest, ClearRestartsSlotsButNotKeys)
{
    static SmallData a;
    a.Init(0, "Clear");
    const DataArrayId first = a.GetID(a.Create());
    a.Create();
    a.Clear();
    EXPECT_EQ(0, Counted::s_live);
    Counted* again = a.Create();
    EXPECT_EQ(0u, a.GetID(again).m_index);
    EXPECT_EQ(nullptr, a.TryToGet(first));
    a.Shutdown();
}

// A key tag of 0xFFFFFFFF used to hand out that key and then 0.
TEST(DataArrayTest, KeysAreNeverZeroNorAllOnes)
{
    struct Case
    {
        uint32 high;
    } kCases[] = {{0x0FFFFFFFu}, {0x0FFFFFFEu}, {0x0FFFFFFDu}, {0x12345678u}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.high);
        static SmallData a;
        FastRandom::SetState(StateForHigh(c.high));
        a.Init(0, "Keys");
        for (int i = 0; i < 12; ++i)
        {
            Counted* e = a.Create();
            ASSERT_NE(nullptr, e);
            const uint32 key = a.GetID(e).m_key;
            EXPECT_NE(0u, key);
            EXPECT_NE(0xFFFFFFFFu, key);
            a.Destroy(e);
        }
        a.Shutdown();
    }
}

TEST(DataArrayTest, ForeignOrStalePointersAreReportedAndIgnored)
{
    static SmallData a;
    a.Init(0, "Foreign");
    Counted* e = a.Create();
    a.Destroy(e);
    static SmallData other;
    other.Init(0, "Other");
    Counted* foreign = other.Create();
    test::ScopedAssertRecorder asserts;
    a.Destroy(e);
    a.Destroy(foreign);
    EXPECT_REPORT_COUNT(asserts, 2);
    EXPECT_REPORTED(asserts, "ID doesn't match");
    EXPECT_EQ(0u, a.GetCount());
    EXPECT_EQ(1u, other.GetCount());
    other.Shutdown();
    a.Shutdown();
}

TEST(DataArrayTest, NeverInitialisedRefusesCreation)
{
    static SmallData a;
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, a.Create());
    EXPECT_REPORTED(asserts, "was never Init()");
}

TEST(DataArrayTest, WalkSurvivesDestroyingTheCurrentElement)
{
    static SmallData a;
    a.Init(0, "Walk");
    for (int i = 0; i < 5; ++i)
        a.Create();
    int visited = 0;
    for (Counted* c = a.GetFirst(); c;)
    {
        Counted* next = a.GetNext(c);
        if (a.SlotOf(c) % 2 == 0)
            a.Destroy(c);
        c = next;
        ++visited;
    }
    EXPECT_EQ(5, visited);
    EXPECT_EQ(2u, a.GetCount());
    a.Shutdown();
}

TEST(ComponentArrayTest, CreateGetAndStaleHandles)
{
    static Dense d;
    d.Init(0, "Dense");
    Counted* c = d.Create(InstanceHandle(12, 0xD0000001u));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(7u, c->m_value);
    EXPECT_EQ(c, d.TryToGet(12, 0xD0000001u));
    EXPECT_EQ(nullptr, d.TryToGet(12, 0xD0000002u));
    // Get does not compare keys: a stale handle reaches the slot's occupant.
    EXPECT_EQ(c, d.Get(InstanceHandle(12, 0xD0000002u)));
    EXPECT_EQ(InstanceHandle(12, 0xD0000001u), d.GetID(c));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, d.Create(InstanceHandle(12, 0xD0000003u)));
        EXPECT_REPORTED(asserts, "an index already used");
        EXPECT_EQ(nullptr, d.Create(InstanceHandle()));
        EXPECT_EQ(nullptr, d.Get(InstanceHandle(3000, 1)));
    }
    EXPECT_EQ(c, d.TryToGet(12, 0xD0000001u));
    d.Create(InstanceHandle(5, 9));
    d.Destroy(c);
    EXPECT_EQ(1u, d.GetCount());
    EXPECT_EQ(2u, d.GetPeak());
    d.Shutdown();
    EXPECT_EQ(0u, d.GetPeak());
    d.Shutdown();
    EXPECT_EQ(0, Counted::s_live);
}

TEST(ComponentSparseArrayTest, PoolAndEntriesStayInStep)
{
    static Sparse s;
    s.Init(0, "HealthComponentArray");
    EXPECT_STREQ("HealthComponentArray Sparse Array", s.GetSparseName());
    EXPECT_STREQ("HealthComponentArray Packed Array", s.GetPackedName());
    Counted* a = s.Create(InstanceHandle(1, 100));
    Counted* b = s.Create(InstanceHandle(2, 200));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a, s.TryToGet(1, 100));
    EXPECT_EQ(nullptr, s.TryToGet(1, 101));
    EXPECT_EQ(b, s.GetFirst());
    EXPECT_EQ(a, s.GetNext(b));
    EXPECT_EQ(nullptr, s.GetNext(a));
    {
        test::ScopedAssertRecorder asserts;
        // A second component for the same instance is refused and keeps no pool slot.
        EXPECT_EQ(nullptr, s.Create(InstanceHandle(1, 100)));
        EXPECT_EQ(2u, s.GetCount());
        EXPECT_EQ(nullptr, s.Get(InstanceHandle(7, 1)));
        EXPECT_REPORTED(asserts, "returned NULL");
        s.Destroy(nullptr);
        EXPECT_REPORTED(asserts, "Element to Delete is empty");
    }
    s.Destroy(a);
    EXPECT_EQ(nullptr, s.TryToGet(1, 100));
    s.Create(InstanceHandle(3, 300));
    s.Create(InstanceHandle(4, 400));
    s.Create(InstanceHandle(5, 500));
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, s.Create(InstanceHandle(6, 600)));
        EXPECT_REPORTED(asserts, "Failed to create Packed element");
    }
    EXPECT_EQ(4u, s.GetPeak());
    s.Shutdown();
    EXPECT_EQ(0, Counted::s_live);
}

TEST(ComponentSparseArrayTest, LongNamesKeepNoSuffix)
{
    static Sparse s;
    const std::string name(113, 'n');
    s.Init(0, name.c_str());
    EXPECT_EQ(name, s.GetSparseName());
    s.Shutdown();
}
} // namespace
} // namespace kiv
