#include "kivRender/culling/CullingArray.h"

#include "CullingTestSupport.h"
#include "kivRender/culling/DefaultCullingAllocator.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <stdint.h>

using namespace kiv;
using kiv::test::CountingCullingAllocator;

TEST(CullingArray, GrowingPushReservesOneThenDoubles)
{
    CountingCullingAllocator alloc;
    const CullingAllocContext ctx{&alloc, 2};
    CullingArray<Vector3> a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(nullptr, a.data());
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(a.PushBack(ctx, Vector3(float(i), 0.0f, 0.0f, 0.0f)));
    EXPECT_EQ((std::vector<uint32>{1, 2, 4, 8, 16}), alloc.m_requestedCounts);
    EXPECT_EQ(4u, alloc.m_frees); // each old buffer went back once the elements moved
    EXPECT_EQ(9u, a.size());
    EXPECT_EQ(16u, a.capacity());
    for (uint32 i = 0; i < a.size(); ++i)
        EXPECT_EQ(float(i), a[i].x);
    EXPECT_EQ(8.0f, a.back().x);
    EXPECT_EQ(0u, uintptr_t(a.data()) & 15u);
    a.Release(ctx);
    EXPECT_EQ(0u, alloc.LiveBlocks());
    EXPECT_EQ(0u, alloc.m_badFrees);
    EXPECT_EQ(2, alloc.m_lastCategory);
}

TEST(CullingArray, ReserveToASmallerOrEqualCapacityCallsNoAllocator)
{
    CountingCullingAllocator alloc;
    const CullingAllocContext ctx{&alloc, 1};
    CullingArray<CullingPlane> a;
    ASSERT_TRUE(a.Reserve(ctx, 5));
    const uint32 calls = alloc.m_allocs;
    EXPECT_TRUE(a.Reserve(ctx, 5));
    EXPECT_TRUE(a.Reserve(ctx, 2));
    EXPECT_EQ(calls, alloc.m_allocs);
    EXPECT_EQ(0u, alloc.m_frees);
    a.Release(ctx);
}

TEST(CullingArray, ResizeFillsNewPlanesFacingMinusZAndBytesWithZero)
{
    CountingCullingAllocator alloc;
    CullingArray<CullingPlane> planes;
    ASSERT_TRUE(planes.Resize(CullingAllocContext{&alloc, 1}, 6));
    ASSERT_EQ(6u, planes.size());
    for (const CullingPlane& p : planes)
        EXPECT_EQ(Vector3(0.0f, 0.0f, -1.0f, 0.0f), p);
    CullingArray<uint8> flags;
    ASSERT_TRUE(flags.SetSize(CullingAllocContext{&alloc, -1}, 3));
    flags[0] = flags[1] = flags[2] = 7;
    flags.Clear();
    ASSERT_TRUE(flags.Resize(CullingAllocContext{&alloc, -1}, 4));
    for (uint8 f : flags)
        EXPECT_EQ(0, f);
    planes.Release(CullingAllocContext{&alloc, 1});
    flags.Release(CullingAllocContext{&alloc, -1});
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

TEST(CullingArray, CompactShrinksToTheSizeAndReleasesAnEmptyArray)
{
    CountingCullingAllocator alloc;
    const CullingAllocContext ctx{&alloc, 3};
    CullingArray<Vector3> a;
    ASSERT_TRUE(a.Reserve(ctx, 10));
    a.PushBack(Vector3(1.0f, 2.0f, 3.0f, 4.0f));
    a.PushBack(Vector3(5.0f, 6.0f, 7.0f, 8.0f));
    a.Compact(ctx);
    EXPECT_EQ(2u, a.capacity());
    EXPECT_EQ(Vector3(5.0f, 6.0f, 7.0f, 8.0f), a[1]);
    a.PopBack();
    EXPECT_EQ(1u, a.size());
    a.Clear();
    const uint32 frees = alloc.m_frees;
    a.Compact(ctx);
    EXPECT_EQ(frees + 1, alloc.m_frees);
    EXPECT_EQ(nullptr, a.data());
    EXPECT_EQ(0u, a.capacity());
    a.Compact(ctx); // nothing left to give back
    EXPECT_EQ(frees + 1, alloc.m_frees);
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

TEST(CullingArray, AFailingAllocatorLeavesTheArrayAsItWas)
{
    CountingCullingAllocator alloc;
    const CullingAllocContext ctx{&alloc, 4};
    CullingArray<Vector3> a;
    ASSERT_TRUE(a.PushBack(ctx, Vector3(1.0f, 0.0f, 0.0f, 0.0f)));
    alloc.m_failFrom = alloc.m_allocs + 1;
    EXPECT_FALSE(a.PushBack(ctx, Vector3(2.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(1u, a.size());
    EXPECT_EQ(1u, a.capacity());
    EXPECT_EQ(1.0f, a[0].x);
    EXPECT_FALSE(a.Resize(ctx, 5));
    EXPECT_EQ(1u, a.size());
    a.Release(ctx);
    EXPECT_EQ(0u, alloc.LiveBlocks());
}

#if KIV_DEVELOPMENT
TEST(CullingArray, MisuseIsReportedAndNeverWritesPastTheBuffer)
{
    CountingCullingAllocator alloc;
    const CullingAllocContext ctx{&alloc, 5};
    test::ScopedAssertRecorder asserts;
    {
        CullingArray<Vector3> a;
        ASSERT_TRUE(a.Reserve(ctx, 1));
        EXPECT_TRUE(a.PushBack(Vector3(1.0f, 0.0f, 0.0f, 0.0f)));
        EXPECT_FALSE(a.PushBack(Vector3(2.0f, 0.0f, 0.0f, 0.0f))); // full: dropped
        EXPECT_EQ(1u, a.size());
        EXPECT_TRUE(asserts.Contains("size() < capacity()"));
        a.PopBack();
        a.PopBack();
        EXPECT_EQ(0u, a.size());
        EXPECT_TRUE(asserts.Contains("m_size > 0"));
        // Destroyed while it still owns its buffer (the allocator frees it).
    }
    EXPECT_TRUE(asserts.Contains("m_allocation.m_pBuffer == 0"));
}
#endif

TEST(DefaultCullingAllocator, GivesAlignedBlocksAndTakesThemBack)
{
    DefaultCullingAllocator* alloc = DefaultCullingAllocator::Get();
    ASSERT_NE(nullptr, alloc);
    EXPECT_EQ(alloc, DefaultCullingAllocator::Get());
    const CullingAllocContext ctx{alloc, 1};
    CullingArray<CullingPlane> a;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(a.PushBack(ctx, CullingPlane(1.0f, 0.0f, 0.0f, float(i))));
    EXPECT_EQ(0u, uintptr_t(a.data()) & 15u);
    EXPECT_EQ(99.0f, a.back().w);
    a.Release(ctx);
    EXPECT_EQ(nullptr, a.data());
}
