#include "kivResource/RenderResourceSection.h"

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
DRMSectionHeader RenderRecord(uint32 type, uint32 id, uint32 size, uint32 resourceType, uint16 version)
{
    DRMSectionHeader h;
    std::memset(&h, 0, sizeof(h));
    h.dataSize = size;
    h.type = uint8(type);
    h.versionID = version;
    h.packed = resourceType << 1;
    h.id = id;
    h.specMask = 1;
    return h;
}

class RenderResourceSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_textures = KIV_NEW(RenderResourceSection, kMemTagMisc, uint32(SECTION_TEXTURE));
        m_meshes = KIV_NEW(RenderResourceSection, kMemTagMisc, uint32(SECTION_RENDER_MESH));
    }
    void TearDown() override
    {
        KIV_DELETE(m_meshes);
        KIV_DELETE(m_textures);
    }

    // A whole load of one section: start, data in two pieces, relocated, ready.
    int32 Load(RenderResourceSection* h, uint32 id, uint32 resourceType, const std::vector<uint8>& bytes,
               bool& resident, uint16 version = 1)
    {
        const DRMSectionHeader rec = RenderRecord(h->GetSectionType(), id, uint32(bytes.size()), resourceType, version);
        resident = false;
        const int32 rtr = h->StartResource(nullptr, id, resourceType, version, uint32(bytes.size()), resident);
        if (rtr == INVALID_RTRID || resident)
            return rtr;
        const uint32 half = uint32(bytes.size() / 2);
        EXPECT_EQ(half, h->HandleResourceData(rtr, bytes.data(), half, 0));
        EXPECT_EQ(uint32(bytes.size()) - half,
                  h->HandleResourceData(rtr, bytes.data() + half, uint32(bytes.size()) - half, half));
        h->HandleResourceRelocated(rtr, rec);
        h->HandleResourceReady(rtr, rec);
        return rtr;
    }

    test::RecordingRenderDevice m_device;
    RenderResourceSection* m_textures = nullptr;
    RenderResourceSection* m_meshes = nullptr;
    const std::vector<uint8> m_bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
};

TEST_F(RenderResourceSectionTest, EachResourceTypeReachesItsFactoryAndStreamsItsBytes)
{
    struct Case
    {
        uint32 resourceType;
        const char* kind;
        bool textureInstance;
    } kCases[] = {{5, "texture", true}, {26, "model", false}, {24, "terrain", false}};
    uint32 id = 100;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.kind);
        RenderResourceSection* h = c.textureInstance ? m_textures : m_meshes;
        bool resident = true;
        const int32 rtr = Load(h, ++id, c.resourceType, m_bytes, resident);
        ASSERT_EQ(int32(id), rtr);
        EXPECT_FALSE(resident);
        test::RecordedObject* o = m_device.Last();
        ASSERT_NE(nullptr, o);
        EXPECT_EQ(c.kind, o->kind);
        EXPECT_EQ(uint32(m_bytes.size()), o->size);
        EXPECT_EQ(m_bytes, o->bytes);
        EXPECT_EQ(1, o->finished);
        EXPECT_FALSE(h->IsPending(id));
        EXPECT_EQ(rtr, h->FindResource(id));
        EXPECT_NE(nullptr, h->GetBaseResourcePointer(rtr));
        EXPECT_EQ(0, std::memcmp(h->GetRelocationBase(rtr), m_bytes.data(), m_bytes.size()));
        EXPECT_EQ(uint32(m_bytes.size()), h->GetResourceSize(rtr));
        h->ReleaseResource(rtr);
        EXPECT_TRUE(o->destroyed);
        EXPECT_EQ(INVALID_RTRID, h->FindResource(id));
        EXPECT_EQ(nullptr, h->GetBaseResourcePointer(rtr));
    }
}

TEST_F(RenderResourceSectionTest, SharedIdIsCountedAndDestroyedAtTheLastRelease)
{
    bool resident = false;
    const int32 rtr = Load(m_textures, 7, 5, m_bytes, resident);
    EXPECT_EQ(rtr, Load(m_textures, 7, 5, m_bytes, resident));
    EXPECT_TRUE(resident);
    EXPECT_EQ(1u, m_device.m_objects.size());
    EXPECT_EQ(2u, m_textures->GetRefCountById(7));
    EXPECT_TRUE(m_textures->AddRefIfResident(7));
    EXPECT_FALSE(m_textures->AddRefIfResident(8));
    m_textures->ReleaseResource(rtr);
    m_textures->ReleaseResource(rtr);
    EXPECT_FALSE(m_device.Last()->destroyed);
    m_textures->ReleaseResource(rtr);
    EXPECT_TRUE(m_device.Last()->destroyed);
    EXPECT_EQ(0u, m_textures->GetRefCountById(7));
}

TEST_F(RenderResourceSectionTest, BadSectionsAreSkippedWithoutAnObject)
{
    struct Case
    {
        const char* what;
        uint32 resourceType;
        bool refuse;
        const char* assertion;
    } kCases[] = {
        {"unknown resource type", 9, false, "0"},
        {"type 27 (no device makes it)", 27, false, "false"},
        {"factory refuses", 26, true, "could not be created"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        test::ScopedAssertRecorder asserts;
        m_device.m_refuse = c.refuse;
        bool resident = false;
        EXPECT_EQ(INVALID_RTRID, m_meshes->StartResource(nullptr, 55, c.resourceType, 1, 16, resident));
        EXPECT_TRUE(resident) << "the section's bytes must be skipped";
        EXPECT_ASSERTED(asserts, c.assertion);
        EXPECT_EQ(INVALID_RTRID, m_meshes->FindResource(55));
        m_device.m_refuse = false;
    }
}

TEST_F(RenderResourceSectionTest, NoDeviceSkipsTheSection)
{
    // A program without a renderer: logged, not a fault of the data.
    RenderDevice::Set(nullptr);
    test::ScopedTraceCapture trace;
    bool resident = false;
    EXPECT_EQ(INVALID_RTRID, m_textures->StartResource(nullptr, 3, 5, 1, 16, resident));
    EXPECT_TRUE(resident);
    EXPECT_NE(std::string::npos, trace.Text().find("no render device")) << trace.Text();
    RenderDevice::Set(&m_device);
}

TEST_F(RenderResourceSectionTest, DataPastTheSectionIsDropped)
{
    bool resident = false;
    const int32 rtr = m_textures->StartResource(nullptr, 4, 5, 1, 8, resident);
    test::ScopedAssertRecorder asserts;
    const uint8 bytes[8] = {};
    EXPECT_EQ(4u, m_textures->HandleResourceData(rtr, bytes, 4, 6));
    EXPECT_ASSERT_COUNT(asserts, 1);
    EXPECT_TRUE(m_device.Last()->offsets.empty());
    m_textures->ReleaseResource(rtr);
}

TEST_F(RenderResourceSectionTest, OnlyTexturesTakeUpdates)
{
    EXPECT_TRUE(m_textures->SupportsResourceUpdates(RenderRecord(5, 1, 4, 5, 2)));
    EXPECT_TRUE(m_textures->AcceptsResourceUpdate(RenderRecord(5, 1, 4, 5, 2)));
    EXPECT_FALSE(m_meshes->SupportsResourceUpdates(RenderRecord(12, 1, 4, 26, 2)));
    EXPECT_FALSE(m_meshes->AcceptsResourceUpdate(RenderRecord(12, 1, 4, 24, 2)));
}

TEST_F(RenderResourceSectionTest, UpdateAndReloadRefillTheSameObject)
{
    bool resident = false;
    const int32 rtr = Load(m_textures, 9, 5, m_bytes, resident, 1);
    test::RecordedObject* o = m_device.Last();

    // Version change: refilled in place and finished at ready time.
    const std::vector<uint8> larger(16, 0xAB);
    const DRMSectionHeader rec = RenderRecord(5, 9, 16, 5, 2);
    m_textures->UpdateResource(rtr, rec);
    EXPECT_EQ(1, o->reloads);
    EXPECT_EQ(16u, m_textures->GetResourceSize(rtr));
    EXPECT_EQ(2u, m_textures->GetResourceVersion(rtr));
    m_textures->HandleResourceData(rtr, larger.data(), 16, 0);
    m_textures->HandleResourceRelocated(rtr, rec);
    m_textures->HandleResourceReady(rtr, rec);
    EXPECT_EQ(2, o->finished);

    // Single-type reload: finished when relocated.
    resident = true;
    EXPECT_EQ(rtr, m_textures->StartResourceReload(9, 2, 16, resident));
    EXPECT_FALSE(resident);
    EXPECT_TRUE(m_textures->IsPending(9));
    m_textures->HandleResourceData(rtr, larger.data(), 16, 0);
    m_textures->HandleResourceRelocated(rtr, rec);
    EXPECT_EQ(2, o->reloads);
    EXPECT_EQ(3, o->finished);
    EXPECT_FALSE(m_textures->IsPending(9));
    EXPECT_EQ(1u, m_device.m_objects.size());
    m_textures->ReleaseResource(rtr);
}

TEST_F(RenderResourceSectionTest, CancelDestroysAPendingObjectAndAssertsOtherwise)
{
    bool resident = false;
    const int32 rtr = m_meshes->StartResource(nullptr, 11, 26, 1, 8, resident);
    m_meshes->HandleResourceCancel(nullptr, rtr);
    EXPECT_TRUE(m_device.Last()->destroyed);
    EXPECT_EQ(INVALID_RTRID, m_meshes->FindResource(11));

    // A second file sharing the pending object keeps it.
    const int32 shared = m_meshes->StartResource(nullptr, 12, 26, 1, 8, resident);
    m_meshes->StartResource(nullptr, 12, 26, 1, 8, resident);
    m_meshes->HandleResourceCancel(nullptr, shared);
    EXPECT_FALSE(m_device.Last()->destroyed);
    EXPECT_EQ(1u, m_meshes->GetRefCountById(12));
    m_meshes->ReleaseResource(shared);

    const int32 done = Load(m_meshes, 13, 26, m_bytes, resident);
    {
        test::ScopedAssertRecorder asserts;
        m_meshes->HandleResourceCancel(nullptr, done);
        EXPECT_ASSERTED(asserts, "it->second.isPending");
    }
    EXPECT_EQ(0u, m_device.CountLive());
}

TEST_F(RenderResourceSectionTest, HighlightReachesTexturesAndModels)
{
    bool resident = false;
    const int32 tex = Load(m_textures, 1, 5, m_bytes, resident);
    test::RecordedObject* texture = m_device.Last();
    const int32 model = Load(m_meshes, 2, 26, m_bytes, resident);
    test::RecordedObject* mesh = m_device.Last();
    const int32 terrain = Load(m_meshes, 3, 24, m_bytes, resident);

    m_textures->SetResourceHighlight(1, true);
    EXPECT_TRUE(texture->highlighted);
    EXPECT_EQ(1u, m_device.GetHighlightChangeCount());
    m_meshes->SetResourceHighlight(2, true);
    EXPECT_TRUE(mesh->highlighted);
    m_meshes->SetResourceHighlight(3, true);
    m_meshes->SetResourceHighlight(99, true); // absent: nothing
    EXPECT_EQ(1u, m_device.GetHighlightChangeCount());

    m_textures->ReleaseResource(tex);
    m_meshes->ReleaseResource(model);
    m_meshes->ReleaseResource(terrain);
}

TEST_F(RenderResourceSectionTest, UnknownIdAsserts)
{
    test::ScopedAssertRecorder asserts;
    m_textures->ReleaseResource(77);
    EXPECT_EQ(0u, m_textures->GetRefCount(77));
    EXPECT_ASSERTED(asserts, "it != m_renderResourceDB.end()");
    EXPECT_EQ(0u, m_textures->GetRefCountById(77));
}

TEST_F(RenderResourceSectionTest, TheTextureInstanceIsFound)
{
    EXPECT_EQ(m_textures, RenderResourceSection::GetTextureSection());
}
} // namespace
} // namespace kiv
