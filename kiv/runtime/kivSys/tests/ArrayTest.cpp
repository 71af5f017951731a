#include "kivSys/Array.h"

#include "ContainerTestUtil.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace kiv
{
namespace
{
using test::Tracked;

template <class T>
std::vector<int> Values(const Array<T>& a)
{
    std::vector<int> out;
    for (const T& v : a)
        out.push_back(int(v));
    return out;
}

TEST(Array, GrowthDoublesOrJumpsToTheNeededSize)
{
    Array<int> a;
    const int five[] = {1, 2, 3, 4, 5};
    a.insert(a.end(), five, five + 5);
    EXPECT_EQ(5u, a.capacity());
    a.push_back(6);
    EXPECT_EQ(10u, a.capacity());

    Array<int> b;
    const uint32 expected[] = {1, 2, 4, 4, 8};
    for (uint32 i = 0; i < KIV_ARRAY_COUNT(expected); ++i)
    {
        b.push_back(int(i));
        EXPECT_EQ(expected[i], b.capacity()) << "after push " << i;
    }
    b.erase(b.begin(), b.end());
    EXPECT_EQ(0u, b.size());
    EXPECT_EQ(8u, b.capacity()) << "erasing never shrinks";
}

TEST(Array, InsertAndEraseKeepOrder)
{
    struct Case
    {
        const char* name;
        int insertAt;
        std::vector<int> inserted;
        std::vector<int> expected;
    } cases[] = {
        {"front", 0, {7, 8}, {7, 8, 1, 2, 3}},
        {"middle", 1, {7}, {1, 7, 2, 3}},
        {"end", 3, {7, 8, 9}, {1, 2, 3, 7, 8, 9}},
        {"nothing", 2, {}, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (uint32 reserve : {0u, 16u}) // growth path and in-place path
        {
            Array<int> a;
            a.reserve(reserve);
            for (int v : {1, 2, 3})
                a.push_back(v);
            int* at = a.insert(a.begin() + c.insertAt, c.inserted.data(), c.inserted.data() + c.inserted.size());
            ASSERT_NE(nullptr, at);
            EXPECT_EQ(c.insertAt, at - a.begin());
            EXPECT_EQ(c.expected, Values(a));
        }
    }

    Array<int> a;
    for (int v : {1, 2, 3, 4, 5})
        a.push_back(v);
    int* next = a.erase(a.begin() + 1, a.begin() + 3);
    EXPECT_EQ(4, *next);
    EXPECT_EQ((std::vector<int>{1, 4, 5}), Values(a));
    a.erase(a.end() - 1);
    EXPECT_EQ((std::vector<int>{1, 4}), Values(a));
}

TEST(Array, InsertFromItselfCopiesTheSourceFirst)
{
    for (uint32 reserve : {0u, 32u})
    {
        SCOPED_TRACE(reserve);
        Array<Tracked> a;
        a.reserve(reserve);
        for (int v : {1, 2, 3})
            a.push_back(Tracked(v));
        a.insert(a.begin() + 1, a.begin(), a.end());
        ASSERT_EQ(6u, a.size());
        const int expected[] = {1, 1, 2, 3, 2, 3};
        for (uint32 i = 0; i < 6; ++i)
            EXPECT_EQ(expected[i], a[i].m_value);
        // An element of the array pushed while the array must grow.
        while (a.size() < a.capacity())
            a.push_back(Tracked(0));
        a.push_back(a[0]);
        EXPECT_EQ(1, a.back().m_value);
    }
    EXPECT_EQ(0, Tracked::s_live);
}

TEST(Array, CopyIsIndependentAndElementsAreDestroyedOnce)
{
    {
        Array<Tracked> a(kMemTagContainer);
        for (int i = 0; i < 10; ++i)
            a.push_back(Tracked(i));
        Array<Tracked> b(a);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_EQ(10u, b.capacity()) << "a copy is allocated exactly";
        b[0].m_value = 99;
        EXPECT_EQ(0, a[0].m_value);
        if (test::TagsInHeaders())
        {
            EXPECT_EQ(uint32(kMemTagContainer), b.GetMemTag());
        }

        Array<Tracked> c;
        c = b;
        c = c;
        EXPECT_EQ(99, c[0].m_value);
        Array<Tracked> d(std::move(c));
        EXPECT_EQ(0u, c.size());
        EXPECT_EQ(10u, d.size());
        d.resize(3);
        EXPECT_EQ(3u, d.size());
        d.resize(5, Tracked(7));
        EXPECT_EQ(7, d[4].m_value);
        EXPECT_EQ(10 + 10 + 5, Tracked::s_live);
    }
    EXPECT_EQ(0, Tracked::s_live);
}

TEST(Array, EmptyArrayKeepsItsTagInThePointerWord)
{
    Array<int> a(kMemTagContainerQueue);
    EXPECT_EQ(uint32(kMemTagContainerQueue), a.GetMemTag());
    a.SetMemTag(kMemTagContainerStack);
    EXPECT_EQ(uint32(kMemTagContainerStack), a.GetMemTag());
    EXPECT_EQ(nullptr, a.begin());
    EXPECT_EQ(a.begin(), a.end());
    a.push_back(1);
    if (test::TagsInHeaders())
    {
        EXPECT_EQ(uint32(kMemTagContainerStack), Alloc::GetBlockTag(a.begin()));
        a.SetMemTag(kMemTagContainerArray);
        EXPECT_EQ(uint32(kMemTagContainerArray), Alloc::GetBlockTag(a.begin()));
        for (int i = 0; i < 10; ++i)
            a.push_back(i); // growth keeps the tag
        EXPECT_EQ(uint32(kMemTagContainerArray), Alloc::GetBlockTag(a.begin()));
    }
}

TEST(Array, InvalidRangesAreRefused)
{
    Array<int> a;
    for (int v : {1, 2, 3})
        a.push_back(v);
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(a.end(), a.erase(a.begin() + 2, a.begin() + 1));
    const int src[] = {5, 6};
    EXPECT_EQ(nullptr, a.insert(a.begin(), src + 2, src));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(a));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("begin() <= first && first <= last && last <= end()"));
    EXPECT_TRUE(asserts.Contains("first <= last"));
#endif
}
} // namespace
} // namespace kiv
