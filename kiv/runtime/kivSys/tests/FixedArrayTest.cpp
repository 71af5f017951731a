#include "kivSys/FixedArray.h"
#include "kivSys/SArray.h"

#include "ContainerTestUtil.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
using test::Tracked;

TEST(FixedArray, PushReturnsIndicesAndOverflowIsRefusedInEveryBuild)
{
    struct Guarded
    {
        FixedArray<int, 3> a;
        int guard = 0x5A5A5A5A;
    } g;
    EXPECT_EQ(0, g.a.push_back(10));
    EXPECT_EQ(1, g.a.push_back(11));
    EXPECT_EQ(2, g.a.push_back(12));
    EXPECT_TRUE(g.a.full());

    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(-1, g.a.push_back(13));
    EXPECT_EQ(3u, g.a.size());
    EXPECT_EQ(12, g.a[2]);
    EXPECT_EQ(0x5A5A5A5A, g.guard) << "nothing written past the last element";
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_size < S"));
#endif

    const int four[] = {1, 2, 3, 4};
    EXPECT_FALSE(g.a.assign(four, four + 4));
    EXPECT_EQ(12, g.a[2]) << "a refused assign changes nothing";
    EXPECT_EQ(0x5A5A5A5A, g.guard);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("last - first <= S"));
#endif
}

TEST(FixedArray, PopEraseAssignAndCopy)
{
    {
        FixedArray<Tracked, 5> a;
        for (int i = 0; i < 5; ++i)
            a.push_back(Tracked(i));
        a.pop_back();
        EXPECT_EQ(4u, a.size());
        Tracked* next = a.erase(a.begin() + 1, a.begin() + 3);
        EXPECT_EQ(3, next->m_value);
        EXPECT_EQ(2u, a.size());

        FixedArray<Tracked, 5> b(a);
        EXPECT_EQ(3, b[1].m_value);
        EXPECT_TRUE(b.assign(b.begin() + 1, b.end())); // a range inside itself
        ASSERT_EQ(1u, b.size());
        EXPECT_EQ(3, b[0].m_value);
        b = a;
        EXPECT_EQ(2u, b.size());
        EXPECT_EQ(4, Tracked::s_live);
    }
    EXPECT_EQ(0, Tracked::s_live);
}

TEST(FixedArray, PopOnEmptyAssertsAndDoesNothing)
{
    FixedArray<int, 2> a;
    test::ScopedAssertRecorder asserts;
    a.pop_back();
    EXPECT_EQ(0u, a.size());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_size > 0"));
#endif
}

TEST(FixedArray, HeapInstanceTagsItsBlock)
{
    typedef FixedArray<int, 4> Small;
    Small* a = KIV_NEW(Small, kMemTagMisc);
    ASSERT_NE(nullptr, a);
#if KIV_DEVELOPMENT
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerFixedArray), Alloc::GetBlockTag(a));
    }
#endif
    KIV_DELETE(a);
}

TEST(SArray, CountLivesInFrontOfTheElements)
{
    SArray<Tracked> a(kMemTagContainerQueue);
    EXPECT_EQ(0u, a.size());
    EXPECT_EQ(uint32(kMemTagContainerQueue), a.GetMemTag());
    EXPECT_EQ(a.begin(), a.end());
    ASSERT_TRUE(a.allocate(5, kMemTagContainerSArray));
    EXPECT_EQ(5u, a.size());
    EXPECT_EQ(5u, reinterpret_cast<const uint32*>(a.begin())[-1]);
    EXPECT_EQ(5, Tracked::s_live);
    a[4].m_value = 44;
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerSArray), a.GetMemTag());
    }

    SArray<Tracked> b(a);
    EXPECT_EQ(44, b[4].m_value);
    b[4].m_value = 1;
    EXPECT_EQ(44, a[4].m_value);

    a.Free();
    EXPECT_EQ(0u, a.size());
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerSArray), a.GetMemTag()) << "the block's tag returns to the word";
    }
    b = a;
    EXPECT_EQ(0u, b.size());
    EXPECT_EQ(0, Tracked::s_live);
}

TEST(SArray, OverAlignedElements)
{
    struct alignas(16) Vec
    {
        float x[4];
    };
    SArray<Vec> a;
    ASSERT_TRUE(a.allocate(3, kMemTagContainerSArray));
    EXPECT_EQ(3u, a.size());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.begin()) % 8u);
}
} // namespace
} // namespace kiv
