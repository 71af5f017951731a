#include "kivWorld/MessageQueue.h"
#include "kivWorld/MessageRing.h"

#include "kivSys/GameFrame.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

#define EXPECT_ASSERTED(recorder, text)                                         \
    do                                                                          \
    {                                                                           \
        if (KIV_DEVELOPMENT)                                                    \
        {                                                                       \
            EXPECT_TRUE((recorder).Contains(text)) << "no assertion: " << text; \
        }                                                                       \
    } while (0)

namespace kiv
{
namespace
{
class MessageRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        State::Reset();
        g_gameFrameCount = 100;
    }
    void TearDown() override
    {
        State::Reset();
        State::SetPausedQuery(nullptr);
        g_gameFrameCount = 0;
    }
    static uint32 At(const void* p) { return uint32(static_cast<const uint8*>(p) - State::GetRingStart()); }
};

TEST_F(MessageRingTest, SizesAreRoundedToSixteenAndBounded)
{
    void* a = State::Allocate(1);
    void* b = State::Allocate(1);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, At(a));
    EXPECT_EQ(16u, At(b));
    EXPECT_EQ(32u, State::GetAllocatedThisFrame());
    EXPECT_EQ(0u, uintptr_t(a) % 16);

    ++g_gameFrameCount;
    State::Reset();
    EXPECT_NE(nullptr, State::Allocate(32764));
    ++g_gameFrameCount;
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, State::Allocate(32765));
    EXPECT_EQ(nullptr, State::Allocate(0));
    EXPECT_ASSERTED(asserts, "size > 0 && size < (32768) - 3");
}

TEST_F(MessageRingTest, ARecordThatDoesNotFitBeforeTheEndStartsAtTheRingsStart)
{
    ASSERT_NE(nullptr, State::Allocate(32000));
    ++g_gameFrameCount;
    void* r = State::Allocate(1000); // 768 bytes are left at the end: not enough
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0u, At(r));
    // A new frame's count starts again: 32000 bytes in each of two frames.
    ++g_gameFrameCount;
    EXPECT_NE(nullptr, State::Allocate(32000));
    EXPECT_EQ(32000u, State::GetAllocatedThisFrame());
}

TEST_F(MessageRingTest, AFullFrameRefusesThePayloadInsteadOfOverwritingOneStillToBeRead)
{
    // Regression: the ring wrapped over payloads of the same frame.
    uint32* first = static_cast<uint32*>(MessagePayload::PackTwoWords(0xAAAA, 0xBBBB));
    ASSERT_NE(nullptr, first);
    test::ScopedAssertRecorder asserts;
    ASSERT_NE(nullptr, State::Allocate(32700));
    EXPECT_FALSE(State::CanAllocate(64));
    EXPECT_EQ(nullptr, MessagePayload::PackMatrix(reinterpret_cast<const Matrix*>(State::GetRingStart())));
    EXPECT_EQ(nullptr, State::Allocate(3000));
    EXPECT_EQ(2u, State::GetRefusedCount());
    EXPECT_ASSERTED(asserts, "gCircAllocAllocated < (32768)");
    EXPECT_EQ(0xAAAAu, first[0]);
    EXPECT_EQ(0xBBBBu, first[1]);
}

TEST_F(MessageRingTest, AWrapCountsTheSkippedTailAgainstTheFramesPayloads)
{
    // Regression: a frame that began near the ring's end could wrap onto its own
    // first payload although its byte count was below the ring's size.
    ASSERT_NE(nullptr, State::Allocate(30000));
    ++g_gameFrameCount;
    void* late = State::Allocate(2000); // 30000 .. 32000
    ASSERT_NE(nullptr, late);
    std::memset(late, 0x5C, 2000);
    void* wrapped = State::Allocate(29000); // 768 skipped, then 0 .. 29008
    ASSERT_NE(nullptr, wrapped);
    EXPECT_EQ(0u, At(wrapped));
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, State::Allocate(1024)); // 29008 + 1024 reaches 30000
    EXPECT_EQ(0x5C, static_cast<uint8*>(late)[0]);
}

TEST_F(MessageRingTest, BuildersWriteTheirLayouts)
{
    const uint8* e = static_cast<const uint8*>(MessagePayload::PackEventData(1.5f, 2.5f, 3, 4, 5));
    ASSERT_NE(nullptr, e);
    float f;
    uint32 w;
    std::memcpy(&f, e + 4, 4);
    EXPECT_FLOAT_EQ(2.5f, f);
    std::memcpy(&w, e + 12, 4);
    EXPECT_EQ(5u, w);
    std::memcpy(&w, e + 16, 4);
    EXPECT_EQ(4u, w);

    const Vector3 v(1.0f, 2.0f, 3.0f, 4.0f);
    const uint8* p = static_cast<const uint8*>(MessagePayload::PackPlayerData(1, &v, 3, 4, 5, 6, 7));
    uint16 h;
    std::memcpy(&h, p + 2, 2);
    EXPECT_EQ(4u, h);
    std::memcpy(&h, p + 4, 2);
    EXPECT_EQ(3u, h);
    std::memcpy(&f, p + 24, 4);
    EXPECT_FLOAT_EQ(3.0f, f);
    std::memcpy(&w, p + 48, 4);
    EXPECT_EQ(7u, w);
    EXPECT_EQ(p, State::GetMessageData(State::ToData(p)));

    const uint8* m = static_cast<const uint8*>(MessagePayload::PackMotionData(1, 2, 3, 4, 5, 6, 7));
    std::memcpy(&f, m + 12, 4);
    EXPECT_FLOAT_EQ(7.0f, f);
    std::memcpy(&f, m + 16, 4);
    EXPECT_FLOAT_EQ(4.0f, f);

    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, MessagePayload::PackMatrix(nullptr));
    EXPECT_ASSERTED(asserts, "pMatrix");
}

TEST_F(MessageRingTest, AllocationWhilePausedIsReported)
{
    State::SetPausedQuery([] { return true; });
    test::ScopedAssertRecorder asserts;
    EXPECT_NE(nullptr, State::Allocate(16));
    EXPECT_ASSERTED(asserts, "GTF_MODE_PAUSE");
}

TEST(MessageQueueTest, UniqueFlagsAndDequeueOrder)
{
    const uint32 before = MessageQueue::GetPoolNodesInUse();
    MessageQueue q;
    MessageQueue::Init(&q);
    EXPECT_EQ(nullptr, MessageQueue::Dequeue(&q));
    MessageQueue::Enqueue(&q, 7, 1, 0);
    MessageQueue::Enqueue(&q, 7, 2, MessageQueue::kUniqueId); // id already queued
    MessageQueue::Enqueue(&q, 7, 2, MessageQueue::kUniqueId | MessageQueue::kUniqueData);
    MessageQueue::Enqueue(&q, 7, 1, MessageQueue::kUniqueId | MessageQueue::kUniqueData);
    QueuedMessage* a = MessageQueue::Dequeue(&q);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(7u, a->id);
    EXPECT_EQ(1u, a->data);
    QueuedMessage* b = MessageQueue::Dequeue(&q);
    EXPECT_EQ(a, b); // the same address, new contents
    EXPECT_EQ(2u, b->data);
    EXPECT_EQ(nullptr, MessageQueue::Dequeue(&q));
    MessageQueue::Enqueue(&q, 9, 0, 0);
    MessageQueue::Destroy(&q);
    EXPECT_EQ(before, MessageQueue::GetPoolNodesInUse());
}
} // namespace
} // namespace kiv
