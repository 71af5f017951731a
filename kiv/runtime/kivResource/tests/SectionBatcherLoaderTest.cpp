// The loader's reports to the section batcher, resources registered for the
// PC tool and the consistency dump, through a recording tool link.

#include "testsupport/ResolveFixture.h"

#include "kivResource/ResolveSection.h"
#include "kivResource/SectionBatcher.h"

#include "RecordingToolLink.h"
#include "kivSys/OptionManager.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <vector>

namespace kiv
{
namespace
{
using content::Bytes;
using content::DrmBuilder;
using test::RecordingToolLink;

class SectionBatcherLoaderTest : public test::ResolveFixture
{
protected:
    std::string WriteShared(const char* name, const char* own)
    {
        DrmBuilder b;
        b.AddSection("script", {SECTION_SCRIPT, 77}, Bytes(8, 1));
        b.AddSection("own", {SECTION_GENERAL, 5}, Bytes(own, own + std::strlen(own) + 1));
        b.SetPrimary("own");
        return Write(name, b);
    }
};

#if KIV_DEVELOPMENT
struct Sent
{
    uint32 bytes;
    uint32 type;
    uint32 id;
    uint32 refCount;
};

uint32 ReadU32(const uint8* p)
{
    uint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// The records of the packets sent since the last call (type, id, count).
std::vector<Sent> TakeRecords(RecordingToolLink& link)
{
    std::vector<Sent> out;
    for (const std::vector<uint8>& packet : link.m_packets)
    {
        for (size_t at = 8; at + 8 <= packet.size();)
        {
            const uint32 w0 = ReadU32(&packet[at]);
            if ((w0 & 3) == 1)
            {
                out.push_back({8, (w0 >> 2) & 0xF, ReadU32(&packet[at + 4]), (w0 >> 6) & 0xFFF});
                at += 8;
            }
            else
            {
                const uint32 w1 = ReadU32(&packet[at + 4]);
                out.push_back({16, w1 & 0xF, ReadU32(&packet[at + 12]), (w1 >> 4) & 0xFFF});
                at += 16;
            }
        }
    }
    link.m_packets.clear();
    return out;
}

TEST_F(SectionBatcherLoaderTest, LoadsSharesAndReleasesOfUniqueSectionsReachTheTool)
{
    RecordingToolLink link;
    ASSERT_TRUE(SectionBatcher::Exists());
    SectionBatcher* batcher = SectionBatcher::Get();
    ResolveObject* a = Resolve::Load(WriteShared("a", "first").c_str());
    ASSERT_TRUE(PumpUntilLoaded(a));
    batcher->Flush(true);
    std::vector<Sent> sent = TakeRecords(link);
    ASSERT_EQ(1u, sent.size()) << "only the unique section is reported";
    EXPECT_EQ(16u, sent[0].bytes);
    EXPECT_EQ(uint32(SECTION_SCRIPT), sent[0].type);
    EXPECT_EQ(77u, sent[0].id);
    EXPECT_EQ(1u, sent[0].refCount);

    ResolveObject* b = Resolve::Load(WriteShared("b", "second").c_str());
    ASSERT_TRUE(PumpUntilLoaded(b));
    batcher->Flush(true);
    sent = TakeRecords(link);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(8u, sent[0].bytes);
    EXPECT_EQ(2u, sent[0].refCount);

    SectionBatcher::SendConsistencyDump();
    ASSERT_GE(link.m_messages.size(), 3u);
    EXPECT_EQ(1u, link.m_messages.front().type);
    EXPECT_EQ(3u, link.m_messages.back().type);
    uint32 scripts = 0, generics = 0;
    for (size_t m = 0; m < link.m_messages.size(); ++m)
    {
        const RecordingToolLink::Message& msg = link.m_messages[m];
        EXPECT_EQ(55, msg.id);
        if (m == 0 || m + 1 == link.m_messages.size())
        {
            EXPECT_TRUE(msg.payload.empty());
            continue;
        }
        EXPECT_EQ(2u, msg.type);
        ASSERT_EQ(0u, msg.payload.size() % 8);
        for (size_t at = 0; at < msg.payload.size(); at += 8)
        {
            uint16 count, type;
            std::memcpy(&count, &msg.payload[at + 4], 2);
            std::memcpy(&type, &msg.payload[at + 6], 2);
            const uint32 id = ReadU32(&msg.payload[at]);
            if (type == SECTION_SCRIPT && id == 77)
            {
                ++scripts;
                EXPECT_EQ(2, count);
            }
            else if (type == SECTION_GENERAL && id == 5)
            {
                ++generics;
            }
            else
            {
                ADD_FAILURE() << "unexpected item " << id << " of type " << type;
            }
        }
    }
    EXPECT_EQ(2u, scripts) << "one item per holding file";
    EXPECT_EQ(2u, generics);

    // The debug-menu command sends the same dump.
    const size_t sentBefore = link.m_messages.size();
    OptionBase* command = OptionManager::Get()->FindOptionByName("kivResource/RazeRED RTResourceDB Consistency Check");
    ASSERT_NE(nullptr, command);
    command->SetFromString("", "", kOptionSourceLive);
    EXPECT_EQ(2 * sentBefore, link.m_messages.size());

    a->Release();
    batcher->Flush(true);
    sent = TakeRecords(link);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(1u, sent[0].refCount);
    b->Release();
    batcher->Flush(true);
    sent = TakeRecords(link);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].refCount);
}
#endif

TEST_F(SectionBatcherLoaderTest, NothingIsBatchedWithoutTheTool)
{
    ResolveObject* a = Resolve::Load(WriteShared("a", "first").c_str());
    ASSERT_TRUE(PumpUntilLoaded(a));
    if (SectionBatcher::Exists())
    {
        EXPECT_EQ(0u, SectionBatcher::Get()->GetNumUsed());
    }
    a->Release();
}

// A handler that creates tool resources on request.
class ToolHandler : public ResolveSection
{
public:
    uint32 HandleResourceData(int32, const void*, uint32 size, uint32) override { return size; }
    void HandleResourceRelocated(int32, const DRMSectionHeader&) override {}
    void* GetBaseResourcePointer(int32) override { return nullptr; }
    uint32 GetResourceSize(int32) override { return 0; }
    uint32 GetRefCount(int32) override { return m_refCount; }
    uint32 GetRefCountById(uint32) override { return m_refCount; }
    int32 FindResource(uint32) override { return INVALID_RTRID; }
    bool CreateToolResource(uint32 id, uint32, uint16, uint32, uint32, uint32) override
    {
        m_lastId = id;
        ++m_creates;
        return m_succeed;
    }
    bool ReplaceToolResource(uint32 id, uint32, uint16, uint32, uint32, uint32) override
    {
        m_lastId = id;
        ++m_replaces;
        return m_succeed;
    }

    bool m_succeed = true;
    uint32 m_refCount = 5000;
    uint32 m_lastId = 0;
    int m_creates = 0;
    int m_replaces = 0;
};

TEST_F(SectionBatcherLoaderTest, RegisteredToolResourcesAreEnteredWhenTheHandlerSucceeds)
{
    RecordingToolLink link;
    const bool created = !SectionBatcher::Exists();
    if (created)
        SectionBatcher::Create(); // the shipping build's loader has none
    SectionBatcher* batcher = SectionBatcher::Get();
    ToolHandler handler;
    ResolveSection* previous = GetSectionHandler(SECTION_VUV_DATA);
    SetSectionHandler(SECTION_VUV_DATA, &handler);

    struct Case
    {
        const char* name;
        bool replace;
        bool debugData;
        bool succeed;
        uint32 expectedPacked; // 0: nothing entered
    } kCases[] = {
        {"create", false, false, true, 2},
        {"replace with debug data", true, true, true, 3},
        {"handler refuses", false, true, false, 0},
    };
    uint32 id = 300;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        handler.m_succeed = c.succeed;
        ++id;
        EXPECT_EQ(c.succeed, batcher->RegisterToolResource(SECTION_VUV_DATA, id, 4, 9, 0, c.replace, c.debugData));
        EXPECT_EQ(id, handler.m_lastId);
        const int32 slot = batcher->FindSlot(SECTION_VUV_DATA, id);
        if (!c.expectedPacked)
        {
            EXPECT_EQ(-1, slot);
            continue;
        }
        ASSERT_GE(slot, 0);
        const SectionBatcher::Entry& e = batcher->GetSlot(uint32(slot));
        EXPECT_EQ(SectionBatcher::kStateChanged, e.GetState());
        EXPECT_EQ(0u, e.GetDataSize());
        EXPECT_EQ(9u, e.GetVersion());
        EXPECT_EQ(4095u, e.GetRefCount());
        EXPECT_EQ(uint32(SECTION_VUV_DATA), e.GetType());
        EXPECT_EQ(c.expectedPacked, e.packed);
    }
    EXPECT_EQ(2, handler.m_creates);
    EXPECT_EQ(1, handler.m_replaces);

    SetSectionHandler(SECTION_VUV_DATA, previous);
    batcher->Flush(true);
    if (created)
        SectionBatcher::Destroy();
}
} // namespace
} // namespace kiv
