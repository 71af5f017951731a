// Materials: whole-file loads through the loader, updates in place, the tool's
// live constant changes and the checks on section data and tool messages.

#include "kivResource/MaterialSection.h"

#include "MaterialRenderDevice.h"
#include "testsupport/ResolveFixture.h"
#include "SectionAsserts.h"

#include "kivResource/DRMFormat.h"
#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace
{
// A material of 200 bytes: the pass table at 72 holds pass 0 at 80 (pass 1 is
// null); the pass record's constant tables are at 136 (selector 1, one
// register), 152 (selector 2, one register) and 168 (others, two registers).
enum : uint32
{
    kMaterialSize = 200,
    kPass0 = 80,
    kTable1 = 136,
    kTable2 = 152,
    kTable3 = 168,
};

content::Bytes MaterialBytes(uint8 seed)
{
    content::Bytes b(kMaterialSize);
    for (uint32 i = 0; i < kMaterialSize; ++i)
        b[i] = uint8(seed + i);
    std::memset(b.data() + 72, 0, 8); // pass slots 0 and 1
    return b;
}

// Adds material `id` with its internal pointers as a section named `name`.
void AddMaterial(content::DrmBuilder& b, const std::string& name, uint32 id, uint32 version, uint8 seed)
{
    b.AddSection(name, {SECTION_MATERIAL, id, version}, MaterialBytes(seed));
    b.AddPointer(name, 72, name, kPass0);
    b.AddPointer(name, kPass0 + 24, name, kTable1);
    b.AddPointer(name, kPass0 + 40, name, kTable2);
    b.AddPointer(name, kPass0 + 52, name, kTable3);
}

// Writes the same pointers into a buffer at its own address, as relocation would.
void Relocate(uint8* base)
{
    const auto put = [base](uint32 at, uint32 target) {
        const uint32 v = uint32(reinterpret_cast<uintptr_t>(base + target));
        std::memcpy(base + at, &v, 4);
    };
    put(72, kPass0);
    put(kPass0 + 24, kTable1);
    put(kPass0 + 40, kTable2);
    put(kPass0 + 52, kTable3);
}

std::vector<uint8> ConstantMessage(uint32 id, const std::vector<MaterialConstantEntry>& entries, uint32 count)
{
    std::vector<uint8> m(8 + entries.size() * sizeof(MaterialConstantEntry));
    std::memcpy(m.data(), &id, 4);
    std::memcpy(m.data() + 4, &count, 4);
    if (!entries.empty())
        std::memcpy(m.data() + 8, entries.data(), entries.size() * sizeof(MaterialConstantEntry));
    return m;
}

bool Send(uint32 id, const std::vector<MaterialConstantEntry>& entries)
{
    const std::vector<uint8> m = ConstantMessage(id, entries, uint32(entries.size()));
    return MaterialSection::HandleConstantUpdateMessage(MaterialSection::kMsgMaterialConstantUpdate, m.data(),
                                                        uint32(m.size()));
}

DRMSectionHeader MaterialRecord(uint32 id, uint32 size, uint16 version)
{
    DRMSectionHeader h;
    std::memset(&h, 0, sizeof(h));
    h.dataSize = size;
    h.type = SECTION_MATERIAL;
    h.versionID = version;
    h.id = id;
    return h;
}

class MaterialLoadTest : public test::ResolveFixture
{
protected:
    ResolveObject* LoadFile(const std::string& name, content::DrmBuilder& b, bool forceUpdate = false)
    {
        ResolveObject* o = Resolve::Load(Write(name, b).c_str(), Resolve::DefaultCallback, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, forceUpdate);
        EXPECT_TRUE(PumpUntilLoaded(o));
        EXPECT_FALSE(o->HasFailed());
        return o;
    }
    ResolveSection* Materials() { return GetSectionHandler(SECTION_MATERIAL); }

    test::MaterialRenderDevice m_device;
};

TEST_F(MaterialLoadTest, MaterialTakesItsRelocatedBytesAtReadyAndGoesWithTheLastRelease)
{
    content::DrmBuilder b;
    AddMaterial(b, "mat", 400, 2, 7);
    b.SetPrimary("mat");
    ResolveObject* o = LoadFile("material", b);

    ASSERT_EQ(1u, m_device.m_materials.size());
    test::RecordedMaterial* m = m_device.m_materials[0];
    EXPECT_EQ(1, m->inits);
    EXPECT_EQ(uint32(kMaterialSize), m->size);
    ASSERT_NE(nullptr, m->data);
    const uint8* data = static_cast<const uint8*>(m->data);
    const content::Bytes expected = MaterialBytes(7);
    EXPECT_EQ(0, std::memcmp(data + 100, expected.data() + 100, 4)); // untouched bytes arrive as written
    uint32 pass = 0;
    std::memcpy(&pass, data + 72, 4);
    EXPECT_EQ(uint32(reinterpret_cast<uintptr_t>(data + kPass0)), pass);
    for (uint32 alignment : m_device.m_alignments)
        EXPECT_EQ(4u, alignment);

    const int32 rtr = Materials()->FindResource(400);
    ASSERT_EQ(400, rtr);
    EXPECT_EQ(nullptr, Materials()->GetRelocationBase(rtr));
    EXPECT_NE(nullptr, Materials()->GetBaseResourcePointer(rtr));
    EXPECT_EQ(o->GetPrimaryResource(), Materials()->GetBaseResourcePointer(rtr));
    EXPECT_EQ(1u, Materials()->GetRefCount(rtr));
    EXPECT_EQ(2u, Materials()->GetResourceVersion(rtr));
    EXPECT_EQ(uint32(kMaterialSize), Materials()->GetResourceSize(rtr));

    Resolve::ReleaseHandle(o);
    EXPECT_TRUE(m->released);
    EXPECT_EQ(0, m_device.m_liveBlocks);
    EXPECT_EQ(0u, MaterialSection::GetNumMaterials());
    EXPECT_EQ(INVALID_RTRID, Materials()->FindResource(400));
}

TEST_F(MaterialLoadTest, ASecondFileUpdatesAResidentMaterialOnlyWhenItsLoadForcesUpdates)
{
    struct Case
    {
        bool force;
        int inits;
        uint8 seedAfter;
    } kCases[] = {{true, 2, 50}, {false, 1, 7}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.force ? "forced" : "not forced");
        m_device.m_materials.clear(); // records of earlier cases are owned below
        content::DrmBuilder first, second;
        AddMaterial(first, "mat", 401, 3, 7);
        first.SetPrimary("mat");
        AddMaterial(second, "mat", 401, 3, 50);
        second.SetPrimary("mat");
        ResolveObject* a = LoadFile(c.force ? "firstF" : "first", first);
        ResolveObject* b = LoadFile(c.force ? "secondF" : "second", second, c.force);

        ASSERT_EQ(1u, m_device.m_materials.size());
        std::unique_ptr<test::RecordedMaterial> m(m_device.m_materials[0]);
        m_device.m_materials.clear();
        EXPECT_EQ(c.inits, m->inits);
        EXPECT_EQ(2u, Materials()->GetRefCountById(401));
        EXPECT_EQ(3u, Materials()->GetResourceVersion(401));
        EXPECT_EQ(1, m_device.m_liveBlocks); // the replaced bytes went back
        EXPECT_EQ(uint8(c.seedAfter + 100), static_cast<const uint8*>(m->data)[100]);

        Resolve::ReleaseHandle(a);
        EXPECT_FALSE(m->released);
        Resolve::ReleaseHandle(b);
        EXPECT_TRUE(m->released);
        EXPECT_EQ(0, m_device.m_liveBlocks);
    }
}

TEST_F(MaterialLoadTest, ConstantUpdatesWriteTheTableTheSelectorNames)
{
    content::DrmBuilder b;
    AddMaterial(b, "mat", 402, 1, 3);
    b.SetPrimary("mat");
    ResolveObject* o = LoadFile("constants", b);
    ASSERT_EQ(1u, m_device.m_materials.size());
    uint8* data = static_cast<uint8*>(m_device.m_materials[0]->data);
    ASSERT_NE(nullptr, data);

    struct Case
    {
        uint32 selector, reg, component, count;
        uint32 expectedAt; // byte offset in the material
    } kCases[] = {
        {1, 0, 1, 2, kTable1 + 4},
        {2, 0, 0, 4, kTable2},
        {3, 1, 2, 2, kTable3 + 24},
        {9, 0, 3, 1, kTable3 + 12}, // any selector but 1 and 2 is the third table
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.selector);
        std::vector<uint8> before(data, data + kMaterialSize);
        MaterialConstantEntry e = {0, c.selector, c.reg, c.component, c.count, {1.5f, -2.0f, 3.25f, 4.0f}};
        EXPECT_TRUE(Send(402, {e}));
        std::memcpy(before.data() + c.expectedAt, e.values, c.count * 4);
        EXPECT_EQ(0, std::memcmp(before.data(), data, kMaterialSize));
    }
    const uint32 dummy = 0;
    EXPECT_FALSE(MaterialSection::HandleConstantUpdateMessage(55, &dummy, 4));
    Resolve::ReleaseHandle(o);
}

TEST_F(MaterialLoadTest, HighlightReachesTheMaterialAndTheDeviceCounter)
{
    content::DrmBuilder b;
    AddMaterial(b, "mat", 403, 1, 3);
    b.SetPrimary("mat");
    ResolveObject* o = LoadFile("highlight", b);
    const uint32 before = m_device.GetHighlightChangeCount();
    Materials()->SetResourceHighlight(403, true);
    EXPECT_TRUE(m_device.m_materials[0]->highlighted);
    EXPECT_EQ(before + 1, m_device.GetHighlightChangeCount());
    Materials()->SetResourceHighlight(9999, true);
    EXPECT_EQ(before + 1, m_device.GetHighlightChangeCount());
    EXPECT_TRUE(Materials()->AddRefIfResident(403));
    EXPECT_FALSE(Materials()->AddRefIfResident(9999));
    Materials()->ReleaseResource(403);
    Resolve::ReleaseHandle(o);
}

TEST_F(MaterialLoadTest, WithoutARenderDeviceMaterialsAreSkippedAndTheFileStillLoads)
{
    RenderDevice::Set(nullptr);
    content::DrmBuilder b;
    AddMaterial(b, "mat", 404, 1, 3);
    b.AddSection("other", {SECTION_GENERAL, 405}, content::Bytes(16, 1));
    b.SetPrimary("other");
    ResolveObject* o = LoadFile("nodevice", b);
    EXPECT_EQ(INVALID_RTRID, Materials()->FindResource(404));
    EXPECT_NE(nullptr, o->GetPrimaryResource());
    Resolve::ReleaseHandle(o);
    RenderDevice::Set(&m_device);
}

// The handler on its own, for what the loader never asks of it.
class MaterialSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_handler = KIV_NEW(MaterialSection, kMemTagMisc);
        SetSectionHandler(SECTION_MATERIAL, m_handler);
    }
    void TearDown() override
    {
        SetSectionHandler(SECTION_MATERIAL, nullptr);
        KIV_DELETE(m_handler);
        EXPECT_EQ(0, m_device.m_liveBlocks);
    }

    // Starts material `id` and streams relocated bytes into its buffer.
    uint8* Start(uint32 id)
    {
        bool resident = true;
        const int32 rtr = m_handler->StartResource(nullptr, id, 0, 1, kMaterialSize, resident);
        EXPECT_EQ(int32(id), rtr);
        EXPECT_FALSE(resident);
        uint8* base = static_cast<uint8*>(m_handler->GetRelocationBase(rtr));
        if (!base)
            return nullptr;
        const content::Bytes bytes = MaterialBytes(11);
        m_handler->HandleResourceData(rtr, bytes.data(), kMaterialSize, 0);
        Relocate(base);
        return base;
    }

    test::MaterialRenderDevice m_device;
    MaterialSection* m_handler = nullptr;
};

TEST_F(MaterialSectionTest, ConstantsBeforeReadyGoToTheGatheringBufferTheMaterialThenTakes)
{
    uint8* base = Start(500);
    ASSERT_NE(nullptr, base);
    const MaterialConstantEntry e = {0, 1, 0, 0, 1, {9.0f, 0, 0, 0}};
    EXPECT_EQ(1u, MaterialSection::ApplyConstants(500, &e, 1));
    m_handler->HandleResourceReady(500, MaterialRecord(500, kMaterialSize, 1));
    ASSERT_EQ(base, m_device.m_materials[0]->data);
    float f = 0;
    std::memcpy(&f, base + kTable1, 4);
    EXPECT_EQ(9.0f, f);
    m_handler->ReleaseResource(500);
}

TEST_F(MaterialSectionTest, ConstantEntriesOutsideTheMaterialAreReportedAndWriteNothing)
{
    uint8* base = Start(501);
    ASSERT_NE(nullptr, base);
    struct Case
    {
        const char* what;
        MaterialConstantEntry entry;
    } kCases[] = {
        {"null pass", {1, 1, 0, 0, 1, {}}},
        {"pass past the data", {40, 1, 0, 0, 1, {}}},
        {"no floats", {0, 1, 0, 0, 0, {}}},
        {"five floats", {0, 1, 0, 0, 5, {}}},
        {"register past the data", {0, 3, 20, 0, 4, {}}},
        {"huge register", {0, 3, 0x40000000u, 0, 1, {}}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8> before(base, base + kMaterialSize);
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(0u, MaterialSection::ApplyConstants(501, &c.entry, 1));
        EXPECT_ASSERT_COUNT(asserts, 1);
        EXPECT_EQ(0, std::memcmp(before.data(), base, kMaterialSize));
    }
    m_handler->ReleaseResource(501);
}

TEST_F(MaterialSectionTest, DamagedToolMessagesAreRefusedWhole)
{
    uint8* base = Start(502);
    ASSERT_NE(nullptr, base);
    const std::vector<uint8> before(base, base + kMaterialSize);
    const MaterialConstantEntry e = {0, 1, 0, 0, 1, {5.0f, 0, 0, 0}};
    {
        // Three entries claimed, one present.
        test::ScopedAssertRecorder asserts;
        const std::vector<uint8> m = ConstantMessage(502, {e}, 3);
        EXPECT_TRUE(MaterialSection::HandleConstantUpdateMessage(56, m.data(), uint32(m.size())));
        EXPECT_TRUE(MaterialSection::HandleConstantUpdateMessage(56, m.data(), 6));
        EXPECT_ASSERT_COUNT(asserts, 2);
    }
    {
        // A material that is not loaded is only logged.
        test::ScopedAssertRecorder asserts;
        EXPECT_TRUE(Send(777, {e}));
        EXPECT_ASSERT_COUNT(asserts, 0);
    }
    EXPECT_EQ(0, std::memcmp(before.data(), base, kMaterialSize));
    m_handler->ReleaseResource(502);
}

TEST_F(MaterialSectionTest, DataPastTheSectionAndUnknownIdsAreReported)
{
    uint8* base = Start(503);
    ASSERT_NE(nullptr, base);
    const std::vector<uint8> before(base, base + kMaterialSize);
    const content::Bytes extra(16, 0xEE);
    {
        test::ScopedAssertRecorder asserts;
        EXPECT_EQ(16u, m_handler->HandleResourceData(503, extra.data(), 16, kMaterialSize - 8));
        EXPECT_ASSERT_COUNT(asserts, 1);
    }
    EXPECT_EQ(0, std::memcmp(before.data(), base, kMaterialSize));
    {
        test::ScopedAssertRecorder asserts;
        m_handler->ReleaseResource(9999);
        EXPECT_EQ(0u, m_handler->GetRefCountById(9999));
        EXPECT_EQ(INVALID_RTRID, m_handler->FindResource(9999));
        EXPECT_ASSERT_COUNT(asserts, 1);
        EXPECT_ASSERTED(asserts, "it != s_MaterialDB.end()");
    }
    // An update before ready replaces the buffer without losing the first one.
    m_handler->UpdateResource(503, MaterialRecord(503, 64, 4));
    EXPECT_EQ(64u, m_handler->GetResourceSize(503));
    EXPECT_EQ(4u, m_handler->GetResourceVersion(503));
    EXPECT_EQ(1, m_device.m_liveBlocks);
    m_handler->ReleaseResource(503);
}

TEST_F(MaterialSectionTest, ARefusingDeviceSkipsTheSection)
{
    m_device.m_refuse = true;
    test::ScopedAssertRecorder asserts;
    bool resident = false;
    EXPECT_EQ(INVALID_RTRID, m_handler->StartResource(nullptr, 504, 0, 1, kMaterialSize, resident));
    EXPECT_TRUE(resident);
    EXPECT_ASSERT_COUNT(asserts, 1);
    EXPECT_EQ(0u, MaterialSection::GetNumMaterials());
}
} // namespace
} // namespace kiv
