#include "kivSys/ScratchPad.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

using kiv::ScratchPad;
using kiv::ScratchPadScope;
using kiv::ScratchStack;
using kiv::uint32;
using kiv::uint8;

TEST(ScratchPad, RefusesPastTheEndAndServesAgainAfterAPop)
{
    ScratchPadScope outer;
    const uint32 mark = ScratchPad::GetMark();
    uint8* a = static_cast<uint8*>(ScratchPad::Alloc(1));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(static_cast<uint8*>(ScratchPad::GetBuffer()) + mark, a);
    EXPECT_EQ(0u, (uint32)(size_t)a % 16);
    EXPECT_EQ(mark + 16, ScratchPad::GetMark()); // rounded up to 16
    EXPECT_EQ(ScratchPad::kSize - ScratchPad::GetMark(), ScratchPad::GetFree());

    const uint32 big = ScratchPad::GetFree() - 16;
    void* b = ScratchPad::Alloc(big);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(nullptr, ScratchPad::Alloc(17)); // would end past 65536
    EXPECT_NE(nullptr, ScratchPad::Alloc(16)); // ends exactly at 65536
    EXPECT_EQ(0u, ScratchPad::GetFree());

    ScratchPad::Pop(mark);
    EXPECT_EQ(a, ScratchPad::Alloc(1));
    EXPECT_NE(nullptr, ScratchPad::Alloc(big));
    EXPECT_EQ(nullptr, ScratchPad::Alloc(0xFFFFFFF8u)); // no wrap-around
}

TEST(ScratchPad, ScopeReleasesEverythingAllocatedInside)
{
    const uint32 before = ScratchPad::GetMark();
    {
        ScratchPadScope scope;
        ASSERT_NE(nullptr, ScratchPad::Alloc(1000));
        {
            ScratchPadScope inner;
            ASSERT_NE(nullptr, ScratchPad::Alloc(5000));
        }
        EXPECT_EQ(before + 1008, ScratchPad::GetMark());
    }
    EXPECT_EQ(before, ScratchPad::GetMark());
}

#if KIV_DEVELOPMENT
TEST(ScratchPad, PoppingAboveTheTopIsAsserted)
{
    kiv::test::ScopedAssertRecorder asserts;
    const uint32 before = ScratchPad::GetMark();
    ScratchPad::Pop(before + 64);
    EXPECT_TRUE(asserts.Contains("s_allocated >= pushValue"));
    EXPECT_EQ(before, ScratchPad::GetMark());
}
#endif

TEST(ScratchStack, PushAndPopBySize)
{
    const uint32 before = kiv::gScratchStack;
    uint8* a = static_cast<uint8*>(ScratchStack::Push(10));
    uint8* b = static_cast<uint8*>(ScratchStack::Push(6));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a + 10, b); // no rounding
    EXPECT_EQ(before + 16, kiv::gScratchStack);
    EXPECT_EQ(ScratchStack::kSize - kiv::gScratchStack, ScratchStack::GetFree());
    ScratchStack::Pop(6);
    ScratchStack::Pop(10);
    EXPECT_EQ(before, kiv::gScratchStack);
}

// The raw stack's capacity check holds in every build: an overflowing push gets
// null instead of memory past the buffer.
TEST(ScratchStack, OverflowIsRefusedInEveryBuild)
{
    kiv::test::ScopedAssertRecorder asserts;
    const uint32 before = kiv::gScratchStack;
    EXPECT_EQ(nullptr, ScratchStack::Push(ScratchStack::GetFree()));
    EXPECT_EQ(nullptr, ScratchStack::Push(0xFFFFFFF0u));
    EXPECT_EQ(before, kiv::gScratchStack);
    ScratchStack::Pop(before + 1); // more than is in use: the stack empties
    EXPECT_EQ(0u, kiv::gScratchStack);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("(gScratchStack + size) < 65536"));
    EXPECT_TRUE(asserts.Contains("size <= gScratchStack"));
#endif
}
