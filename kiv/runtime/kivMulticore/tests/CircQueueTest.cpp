#include "CircQueue.h"
#include "CircQueue_RW.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
TEST(CircQueue, HoldsOneLessThanItsSizeInOrder)
{
    CircQueue<int, 4> q;
    EXPECT_TRUE(q.empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(q.push(i));
    EXPECT_TRUE(q.full());
    EXPECT_EQ(3u, q.size());
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_FALSE(q.push(9));
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("next != m_head"));
#endif
    }
    EXPECT_EQ(2, q.at(2));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i, q.front());
        q.pop();
    }
    test::ScopedAssertRecorder asserts;
    q.pop();
    EXPECT_TRUE(q.empty());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("!empty()"));
#endif
}

TEST(CircQueue_RW, HoldsThirtyOneAndKeepsOrderAcrossWraps)
{
    CircQueue_RW<int> q;
    int value = 0;
    uint32 head = 0;
    // Several laps around the 32 slots, at different fill levels.
    for (int lap = 0; lap < 5; ++lap)
    {
        const int fill = lap == 2 ? 31 : 7 + lap;
        for (int i = 0; i < fill; ++i)
            ASSERT_TRUE(q.Push(lap * 100 + i));
        for (int i = 0; i < fill; ++i)
        {
            ASSERT_TRUE(q.Peek(value, head));
            EXPECT_EQ(lap * 100 + i, value);
            EXPECT_TRUE(q.Pop(head));
            EXPECT_FALSE(q.Pop(head)) << "a second pop of the same head fails";
        }
        EXPECT_TRUE(q.empty());
        EXPECT_FALSE(q.Peek(value, head));
    }
}

TEST(CircQueue_RW, FullQueueIsReported)
{
    CircQueue_RW<int> q;
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(q.Push(i));
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(q.Push(31));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("(newWritePtr - m_head) % kNumElements != 0"));
#endif
    int value = -1;
    uint32 head = 0;
    ASSERT_TRUE(q.Peek(value, head));
    EXPECT_EQ(0, value) << "nothing was overwritten";
}
} // namespace
} // namespace kiv
