#include "kivResource/ShaderLibSection.h"

#include "RecordingRenderDevice.h"
#include "SectionAsserts.h"

#include "kivResource/DRMFormat.h"
#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
DRMSectionHeader LibRecord(uint32 id, uint32 size, uint16 version)
{
    DRMSectionHeader h;
    std::memset(&h, 0, sizeof(h));
    h.dataSize = size;
    h.type = SECTION_SHADER_LIB;
    h.versionID = version;
    h.id = id;
    h.specMask = 1;
    return h;
}

class ShaderLibSectionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_handler = KIV_NEW(ShaderLibSection, kMemTagMisc); }
    void TearDown() override { KIV_DELETE(m_handler); }

    // Streams `size` bytes in pieces of `piece`.
    void Stream(int32 rtr, uint32 size, uint32 piece)
    {
        std::vector<uint8> bytes(size);
        for (uint32 i = 0; i < size; ++i)
            bytes[i] = uint8(i * 7);
        for (uint32 at = 0; at < size; at += piece)
        {
            const uint32 n = std::min(piece, size - at);
            EXPECT_EQ(n, m_handler->HandleResourceData(rtr, bytes.data() + at, n, at));
        }
    }

    test::RecordingRenderDevice m_device;
    ShaderLibSection* m_handler = nullptr;
};

TEST_F(ShaderLibSectionTest, BytesReachTheLibraryWithTheLastPieceFlagged)
{
    bool resident = true;
    const int32 rtr = m_handler->StartResource(nullptr, 40, 0, 2, 10, resident);
    ASSERT_EQ(40, rtr);
    EXPECT_FALSE(resident);
    test::RecordedObject* lib = m_device.Last();
    ASSERT_NE(nullptr, lib);
    EXPECT_EQ("shaderlib", lib->kind);
    EXPECT_EQ(10u, lib->size);
    Stream(rtr, 10, 4);
    EXPECT_EQ((std::vector<uint32>{0, 4, 8}), lib->offsets);
    EXPECT_EQ((std::vector<bool>{false, false, true}), lib->lastFlags);
    m_handler->HandleResourceRelocated(rtr, LibRecord(40, 10, 2));
    EXPECT_EQ(m_handler->GetBaseResourcePointer(rtr), m_handler->GetBaseResourcePointer(40));
    EXPECT_NE(nullptr, m_handler->GetBaseResourcePointer(rtr));
    EXPECT_EQ(2u, m_handler->GetResourceVersion(rtr));
    EXPECT_EQ(10u, m_handler->GetResourceSize(rtr));
    m_handler->ReleaseResource(rtr);
    EXPECT_TRUE(lib->destroyed);
    EXPECT_EQ(0u, m_handler->GetNumLibraries());
}

TEST_F(ShaderLibSectionTest, UpdatesRefillOrRetireByVersionParity)
{
    bool resident = false;
    const int32 rtr = m_handler->StartResource(nullptr, 41, 0, 2, 8, resident);
    Stream(rtr, 8, 8);
    test::RecordedObject* first = m_device.Last();
    m_handler->StartResource(nullptr, 41, 0, 2, 8, resident); // a second file
    EXPECT_TRUE(resident);

    // Even version: the same object is reset and refilled.
    m_handler->UpdateResource(rtr, LibRecord(41, 12, 4));
    EXPECT_EQ(1, first->resets);
    EXPECT_EQ(1u, m_device.m_objects.size());
    EXPECT_EQ(12u, m_handler->GetResourceSize(rtr));

    // Odd version: a new object; the old one stays alive until the last release.
    m_handler->UpdateResource(rtr, LibRecord(41, 6, 5));
    ASSERT_EQ(2u, m_device.m_objects.size());
    test::RecordedObject* second = m_device.Last();
    EXPECT_EQ(6u, second->size);
    EXPECT_EQ(1u, m_handler->GetNumRetired(41));
    Stream(rtr, 6, 6);
    EXPECT_EQ((std::vector<bool>{true}), second->lastFlags);
    EXPECT_EQ(5u, m_handler->GetResourceVersion(rtr));

    m_handler->ReleaseResource(rtr);
    EXPECT_FALSE(first->destroyed);
    m_handler->ReleaseResource(rtr);
    EXPECT_TRUE(first->destroyed);
    EXPECT_TRUE(second->destroyed);
}

TEST_F(ShaderLibSectionTest, AbsentIdsAnswerQuietlyWhereAllowedAndAssertElsewhere)
{
    EXPECT_EQ(INVALID_RTRID, m_handler->FindResource(5));
    EXPECT_EQ(nullptr, m_handler->GetBaseResourcePointer(5));
    EXPECT_EQ(0u, m_handler->GetRefCountById(5));
    EXPECT_FALSE(m_handler->AddRefIfResident(5));
    m_handler->SetResourceHighlight(5, true);

    test::ScopedAssertRecorder asserts;
    m_handler->ReleaseResource(5);
    m_handler->HandleResourceRelocated(5, LibRecord(5, 1, 1));
    EXPECT_ASSERT_COUNT(asserts, 2);
    EXPECT_ASSERTED(asserts, "it != s_ShaderLibDB.end()");
}

TEST_F(ShaderLibSectionTest, BadStartsAndDataAreReportedAndSkipped)
{
    {
        test::ScopedAssertRecorder asserts;
        m_device.m_refuse = true;
        bool resident = false;
        EXPECT_EQ(INVALID_RTRID, m_handler->StartResource(nullptr, 42, 0, 1, 8, resident));
        EXPECT_TRUE(resident);
        EXPECT_ASSERT_COUNT(asserts, 1);
        m_device.m_refuse = false;
    }
    bool resident = false;
    const int32 rtr = m_handler->StartResource(nullptr, 43, 0, 1, 8, resident);
    {
        test::ScopedAssertRecorder asserts;
        const uint8 bytes[8] = {};
        EXPECT_EQ(8u, m_handler->HandleResourceData(rtr, bytes, 8, 1));
        EXPECT_ASSERT_COUNT(asserts, 1);
        EXPECT_TRUE(m_device.Last()->offsets.empty());
    }
    m_handler->SetResourceHighlight(43, true);
    EXPECT_TRUE(m_device.Last()->highlighted);
    EXPECT_EQ(1u, m_device.GetHighlightChangeCount());
    m_handler->ReleaseResource(rtr);
}
} // namespace
} // namespace kiv
