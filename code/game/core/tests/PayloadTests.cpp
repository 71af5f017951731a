#include "core/event/EventListener.h"
#include "core/event/EventMsg.h"
#include "core/event/EventSysObjMgr.h"
#include "core/object/ObjMgr.h"

#include "CoreTestSupport.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <vector>

namespace
{
using coretest::EventFixture;
typedef EventFixture PayloadTest;

TEST_F(PayloadTest, SizeClasses)
{
    struct Case
    {
        kiv::int32 m_size;
        kiv::uint32 m_capacity;
        kiv::uint32 m_typeIndex;
    } kCases[] = {{1, 8, 0}, {8, 8, 0}, {9, 16, 1}, {4096, 4096, 9}, {4097, 8192, 10}, {32768, 32768, 12}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_size);
        Msg* msg = EventSystem::CreateMsg(c.m_size);
        ASSERT_NE(nullptr, msg);
        ASSERT_NE(nullptr, msg->GetPayload());
        EXPECT_EQ(c.m_capacity, msg->GetPayload()->GetCapacity());
        EXPECT_EQ(c.m_typeIndex, msg->GetPayload()->m_typeIndex);
        EXPECT_EQ(0u, uintptr_t(msg->GetData()) % 16u);
        EventSystem::ReleaseMsg(msg);
    }
}

TEST_F(PayloadTest, ZeroAndOversizedPayloads)
{
    Msg* none = EventSystem::CreateMsg(0);
    EXPECT_EQ(nullptr, none->GetPayload());
    EventSystem::ReleaseMsg(none);
    kiv::test::ScopedAssertRecorder asserts;
    Msg* big = EventSystem::CreateMsg(32769);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(nullptr, big->GetPayload());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("safePayloadSize <= 32768"));
#endif
    EventSystem::ReleaseMsg(big);
}

TEST_F(PayloadTest, PayloadOutlivesItsMessageByTwoPoolUpdates)
{
    struct Keeper : EventListener
    {
        Keeper() : EventListener("ObjTrans_1", kiv::uint32(0), nullptr, 0, REGISTERED | IMMEDIATE) {}
        void HandleEvent(const kiv::GlobalEnum&, Msg* msg) override { m_payload = msg->GetPayload(); }
        ISafePayloadBlock* m_payload = nullptr;
    } keeper;
    const char text[] = "payload text";
    EventSystem::SendEventByName("ObjTrans_1", nullptr, text, sizeof(text), 0);
    ASSERT_NE(nullptr, keeper.m_payload);
    ObjMgr* pool = EventSystem::Get()->GetObjMgr()->GetPool(kObjSafePayloadBlock16);
    // Released in the send (no deferred listener), readable for the rest of the frame...
    EXPECT_STREQ(text, static_cast<const char*>(keeper.m_payload->GetData()));
    EventSystem::Update();
    // ...and after one further pool update...
    EXPECT_EQ(1u, pool->GetDestroyListSize());
    EXPECT_EQ(1, keeper.m_payload->m_isUsed);
    EXPECT_STREQ(text, static_cast<const char*>(keeper.m_payload->GetData()));
    EventSystem::Update();
    // ...and gone after the second.
    EXPECT_EQ(0u, pool->GetDestroyListSize());
    EXPECT_EQ(0, pool->GetCount());
}

TEST_F(PayloadTest, NullDataWithASizeIsReported)
{
    kiv::test::ScopedAssertRecorder asserts;
    EventSystem::SendEventByName("ObjTrans_1", nullptr, nullptr, 12, 0);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Tried to send an event with data that was NULL."));
#endif
}

TEST_F(PayloadTest, PoolsRecycleRecordsUnderLoad)
{
    // A message and payload per send, released after delivery: the pools
    // reach a steady state instead of growing with the number of sends.
    struct Reader : EventListener
    {
        Reader() : EventListener("ObjTrans_1", kiv::uint32(0), nullptr, 0, REGISTERED) {}
        void HandleEvent(const kiv::GlobalEnum&, Msg* msg) override
        {
            m_sum += *static_cast<const kiv::uint32*>(msg->GetData());
        }
        kiv::uint64 m_sum = 0;
    } reader;
    kiv::uint64 expected = 0;
    for (kiv::uint32 frame = 0; frame < 50; ++frame)
    {
        for (kiv::uint32 i = 0; i < 100; ++i)
        {
            const kiv::uint32 v = frame * 100 + i;
            expected += v;
            EventSystem::SendEventByName("ObjTrans_1", nullptr, &v, 4, 0);
        }
        EventSystem::Update();
    }
    EXPECT_EQ(expected, reader.m_sum);
    EventSystem::Update();
    EventSystem::Update();
    EventSystem::Update();
    EXPECT_EQ(0, EventSystem::Get()->GetObjMgr()->GetPool(EventSysObjMgr::kObjMsg)->GetCount());
    EXPECT_EQ(0, EventSystem::Get()->GetObjMgr()->GetPool(kObjSafePayloadBlock8)->GetCount());
}
} // namespace
