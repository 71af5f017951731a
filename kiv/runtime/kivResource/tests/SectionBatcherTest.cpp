// The section batcher's table, its packets to the tool link and its silence
// without one.

#include "kivResource/SectionBatcher.h"

#include "kivResource/DRMFormat.h"
#include "kivResource/SectionTypes.h"

#include "RecordingToolLink.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kiv
{
namespace
{
using test::RecordingToolLink;

// One record of a message 33 packet, decoded.
struct Record
{
    uint32 bytes; // 16 or 8
    uint32 state;
    uint32 type;
    uint32 id;
    uint32 refCount;
    uint32 dataSize;
    uint32 version;
    uint32 packed;
};

uint32 BatcherReadU32(const uint8* p)
{
    uint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Checks each packet's header and returns the records of all of them in order.
std::vector<Record> Decode(const RecordingToolLink& link)
{
    std::vector<Record> records;
    for (const std::vector<uint8>& packet : link.m_packets)
    {
        EXPECT_GE(packet.size(), 8u);
        if (packet.size() < 8)
            continue;
        uint16 id, length;
        std::memcpy(&id, packet.data(), 2);
        std::memcpy(&length, packet.data() + 2, 2);
        EXPECT_EQ(33, id);
        EXPECT_EQ(packet.size() - 8, length);
        EXPECT_EQ(0xBEEFBABEu, BatcherReadU32(packet.data() + 4));
        for (size_t at = 8; at < packet.size();)
        {
            const uint32 w0 = BatcherReadU32(&packet[at]);
            Record r = {};
            r.state = w0 & 3;
            if (r.state == SectionBatcher::kStateRefCount)
            {
                r.bytes = 8;
                r.type = (w0 >> 2) & 0xF;
                r.refCount = (w0 >> 6) & 0xFFF;
                EXPECT_EQ(0u, w0 >> 18) << "high bits of a reference-count record";
                r.id = BatcherReadU32(&packet[at + 4]);
            }
            else
            {
                r.bytes = 16;
                const uint32 w1 = BatcherReadU32(&packet[at + 4]);
                r.dataSize = w0 >> 2;
                r.type = w1 & 0xF;
                r.refCount = (w1 >> 4) & 0xFFF;
                r.version = w1 >> 16;
                r.packed = BatcherReadU32(&packet[at + 8]);
                r.id = BatcherReadU32(&packet[at + 12]);
            }
            EXPECT_LE(at + r.bytes, packet.size());
            at += r.bytes;
            records.push_back(r);
        }
    }
    return records;
}

class SectionBatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(SectionBatcher::Exists());
        SectionBatcher::Create();
        m_batcher = SectionBatcher::Get();
        ASSERT_NE(nullptr, m_batcher);
    }
    void TearDown() override { SectionBatcher::Destroy(); }

    // A changed entry of a texture section (a unique type).
    static SectionBatcher::Entry Texture(uint32 id, uint32 size = 100, uint32 refCount = 1, uint16 version = 7)
    {
        return SectionBatcher::MakeEntry(size, SECTION_TEXTURE, refCount, version, 0x1202, id);
    }

    SectionBatcher* m_batcher = nullptr;
};

TEST_F(SectionBatcherTest, WithoutAConnectedLinkEveryCallReturnsAtOnce)
{
    for (int connected = 0; connected < 2; ++connected)
    {
        SCOPED_TRACE(connected ? "no link registered" : "link registered but not connected");
        std::unique_ptr<RecordingToolLink> link;
        if (!connected)
            link.reset(new RecordingToolLink(16384, false));
        m_batcher->Add(Texture(1));
        m_batcher->SetRefCount(SECTION_TEXTURE, 2, 3);
        DRMSectionHeader header = {64, SECTION_TEXTURE, 0, 1, 0, 9, 1};
        SectionBatcher::ReportSection(header, 1);
        SectionBatcher::ReportRefCount(SECTION_TEXTURE, 9, 2);
        m_batcher->Flush(true);
        SectionBatcher::SendConsistencyDump();
        EXPECT_EQ(0u, m_batcher->GetNumUsed());
        if (link)
        {
            EXPECT_TRUE(link->m_packets.empty());
            EXPECT_TRUE(link->m_messages.empty());
            EXPECT_EQ(0, link->m_emptyCommits);
        }
    }
}

TEST_F(SectionBatcherTest, SameKeyTwiceLeavesOneChangedEntryWithTheSecondValues)
{
    RecordingToolLink link;
    m_batcher->Add(Texture(7, 100, 1, 3));
    m_batcher->SetRefCount(SECTION_TEXTURE, 7, 9);
    m_batcher->Add(Texture(7, 200, 2, 4));
    EXPECT_EQ(1u, m_batcher->GetNumUsed());
    const int32 slot = m_batcher->FindSlot(SECTION_TEXTURE, 7);
    ASSERT_EQ(int32(SectionBatcher::GetKeySlot(SECTION_TEXTURE, 7)), slot);
    const SectionBatcher::Entry& e = m_batcher->GetSlot(uint32(slot));
    EXPECT_EQ(SectionBatcher::kStateChanged, e.GetState());
    EXPECT_EQ(200u, e.GetDataSize());
    EXPECT_EQ(2u, e.GetRefCount());
    EXPECT_EQ(4u, e.GetVersion());
}

TEST_F(SectionBatcherTest, CollidingKeysTakeTheFollowingSlot)
{
    RecordingToolLink link;
    EXPECT_EQ(5u, SectionBatcher::GetKeySlot(5, 0));
    EXPECT_EQ(5u, SectionBatcher::GetKeySlot(5, 10037));
    m_batcher->Add(Texture(0));
    m_batcher->Add(Texture(10037));
    EXPECT_EQ(5, m_batcher->FindSlot(5, 0));
    EXPECT_EQ(6, m_batcher->FindSlot(5, 10037));
    // The last slot wraps to slot 0.
    EXPECT_EQ(uint32(SectionBatcher::kNumSlots - 1), SectionBatcher::GetKeySlot(9, 1254));
    m_batcher->Add(SectionBatcher::MakeEntry(4, 9, 1, 0, 0, 1254));
    m_batcher->Add(SectionBatcher::MakeEntry(4, 9, 1, 0, 0, 1254 + 10037));
    EXPECT_EQ(int32(SectionBatcher::kNumSlots - 1), m_batcher->FindSlot(9, 1254));
    EXPECT_EQ(0, m_batcher->FindSlot(9, 1254 + 10037));
}

TEST_F(SectionBatcherTest, FlushSendsChangedAs16BytesAndRefCountsAs8AndFreesBoth)
{
    RecordingToolLink link;
    m_batcher->Add(Texture(1, 100, 2, 3));
    m_batcher->SetRefCount(SECTION_SCRIPT, 2, 5000); // sent clamped
    m_batcher->SetRefCount(SECTION_TEXTURE, 1, 6);   // the changed entry keeps its state
    m_batcher->Flush(true);

    EXPECT_EQ(0u, m_batcher->GetNumUsed());
    EXPECT_EQ(-1, m_batcher->FindSlot(SECTION_TEXTURE, 1));
    EXPECT_EQ(-1, m_batcher->FindSlot(SECTION_SCRIPT, 2));
    ASSERT_EQ(1u, link.m_packets.size());
    EXPECT_EQ(8u + 16u + 8u, link.m_packets[0].size());
    const std::vector<Record> records = Decode(link);
    ASSERT_EQ(2u, records.size());
    // Slot order: (5, 1) sits in slot 21, (8, 2) in slot 40.
    const Record& full = records[0];
    EXPECT_EQ(16u, full.bytes);
    EXPECT_EQ(0u, full.state);
    EXPECT_EQ(uint32(SECTION_TEXTURE), full.type);
    EXPECT_EQ(1u, full.id);
    EXPECT_EQ(6u, full.refCount);
    EXPECT_EQ(100u, full.dataSize);
    EXPECT_EQ(3u, full.version);
    EXPECT_EQ(0x1202u, full.packed);
    const Record& count = records[1];
    EXPECT_EQ(8u, count.bytes);
    EXPECT_EQ(1u, count.state);
    EXPECT_EQ(uint32(SECTION_SCRIPT), count.type);
    EXPECT_EQ(2u, count.id);
    EXPECT_EQ(4095u, count.refCount);

    // Nothing left: a second flush sends nothing.
    m_batcher->Flush(true);
    EXPECT_EQ(1u, link.m_packets.size());
}

TEST_F(SectionBatcherTest, ReportsFromTheLoaderEnterTheSectionHeader)
{
    RecordingToolLink link;
    DRMSectionHeader header = {64, SECTION_TEXTURE, 0, 11, 0x3406, 42, 1};
    SectionBatcher::ReportSection(header, 5000);
    SectionBatcher::ReportRefCount(SECTION_TEXTURE, 42, 3);
    m_batcher->Flush(false);
    const std::vector<Record> records = Decode(link);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(16u, records[0].bytes);
    EXPECT_EQ(64u, records[0].dataSize);
    EXPECT_EQ(11u, records[0].version);
    EXPECT_EQ(0x3406u, records[0].packed);
    EXPECT_EQ(42u, records[0].id);
    EXPECT_EQ(3u, records[0].refCount);
}

TEST_F(SectionBatcherTest, AFullTableIsFlushedToMakeRoom)
{
    RecordingToolLink link(4096);
    for (uint32 id = 0; id < SectionBatcher::kNumSlots; ++id)
    {
        if (id % 2)
            m_batcher->Add(Texture(id));
        else
            m_batcher->SetRefCount(SECTION_SCRIPT, id, id);
    }
    EXPECT_EQ(uint32(SectionBatcher::kNumSlots), m_batcher->GetNumUsed());
    EXPECT_TRUE(link.m_packets.empty());

    m_batcher->Add(Texture(999999));
    EXPECT_EQ(1u, m_batcher->GetNumUsed());
    EXPECT_GE(m_batcher->FindSlot(SECTION_TEXTURE, 999999), 0);
    EXPECT_GT(link.m_packets.size(), 1u);
    for (const std::vector<uint8>& packet : link.m_packets)
        EXPECT_LE(packet.size(), 4096u);
    const std::vector<Record> records = Decode(link);
    ASSERT_EQ(size_t(SectionBatcher::kNumSlots), records.size());
    std::vector<bool> seen(SectionBatcher::kNumSlots, false);
    for (const Record& r : records)
    {
        ASSERT_LT(r.id, uint32(SectionBatcher::kNumSlots));
        EXPECT_FALSE(seen[r.id]) << "id " << r.id << " sent twice";
        seen[r.id] = true;
        EXPECT_EQ(r.id % 2 ? uint32(SECTION_TEXTURE) : uint32(SECTION_SCRIPT), r.type);
    }
}

TEST_F(SectionBatcherTest, WithoutWaitOnePacketGoesOut)
{
    // Room for the header and 24 bytes: one full record per packet.
    RecordingToolLink link(8 + 24);
    m_batcher->Add(Texture(1));
    m_batcher->Add(Texture(2));
    m_batcher->Flush(false);
    EXPECT_EQ(1u, link.m_packets.size());
    EXPECT_EQ(1u, m_batcher->GetNumUsed());
    m_batcher->Flush(true);
    EXPECT_EQ(2u, link.m_packets.size());
    EXPECT_EQ(0u, m_batcher->GetNumUsed());
}

// A flush that freed the head of a probe run must not let a later change of
// the key behind it be entered a second time.
TEST_F(SectionBatcherTest, AKeyBehindAFlushedSlotIsStillFound)
{
    RecordingToolLink link(8 + 24);
    m_batcher->Add(Texture(0));     // slot 5
    m_batcher->Add(Texture(10037)); // slot 6
    m_batcher->Flush(false);        // sends slot 5 only
    ASSERT_EQ(1u, m_batcher->GetNumUsed());
    m_batcher->Add(Texture(10037, 300));
    EXPECT_EQ(1u, m_batcher->GetNumUsed());
    EXPECT_EQ(6, m_batcher->FindSlot(SECTION_TEXTURE, 10037));
    EXPECT_EQ(300u, m_batcher->GetSlot(6).GetDataSize());
}

TEST_F(SectionBatcherTest, ALinkWithoutRoomIsPumpedOnlyWhenWaiting)
{
    struct Case
    {
        const char* name;
        bool wait;
        uint32 bufferAfterPump;
        int expectedPumps;
        size_t expectedPackets;
        size_t expectedAsserts;
    } kCases[] = {
        {"no wait: one empty send", false, 0, 0, 0, 0},
        {"wait: room after one pump", true, 64, 1, 1, 0},
        {"wait: still no room", true, 0, 1, 0, 1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RecordingToolLink link(31);
        link.m_bufferAfterPump = c.bufferAfterPump;
        m_batcher->Add(Texture(1));
        test::ScopedAssertRecorder asserts;
        m_batcher->Flush(c.wait);
        EXPECT_EQ(c.expectedPumps, link.m_pumps);
        EXPECT_EQ(c.expectedPackets, link.m_packets.size());
        EXPECT_GE(link.m_emptyCommits, 1);
#if KIV_DEVELOPMENT
        EXPECT_EQ(c.expectedAsserts, asserts.Count());
        if (c.expectedAsserts)
        {
            EXPECT_TRUE(asserts.Contains("!bDidFlushInLastPass"));
        }
#endif
        m_batcher->Flush(false);
        link.m_buffer.resize(64);
        m_batcher->Flush(true);
        EXPECT_EQ(0u, m_batcher->GetNumUsed());
    }
}

TEST_F(SectionBatcherTest, NonUniqueTypesAreRefused)
{
    RecordingToolLink link;
    test::ScopedAssertRecorder asserts;
    m_batcher->Add(SectionBatcher::MakeEntry(4, SECTION_GENERAL, 1, 0, 0, 1));
    m_batcher->SetRefCount(SECTION_COLLISION_MESH, 1, 1);
    EXPECT_EQ(0u, m_batcher->GetNumUsed());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("SECTION_IsUnique((SectionType)info.sectionType)"));
    EXPECT_TRUE(asserts.Contains("SECTION_IsUnique((SectionType)sectionType)"));
#endif
}

TEST(SectionBatcherLifetimeTest, CreatingTwiceAndUsingBeforeCreationAssert)
{
    ASSERT_FALSE(SectionBatcher::Exists());
    test::ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, SectionBatcher::Get());
    SectionBatcher::Create();
    SectionBatcher* first = SectionBatcher::Get();
    SectionBatcher::Create();
    EXPECT_EQ(first, SectionBatcher::Get());
    SectionBatcher::Destroy();
    EXPECT_FALSE(SectionBatcher::Exists());
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("SectionBatcher::s_pSoleInstance"));
    EXPECT_TRUE(asserts.Contains("!s_pSoleInstance"));
#endif
}
} // namespace
} // namespace kiv
