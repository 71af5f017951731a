#include "kivResource/Relocation.h"

#include "DrmTestLoader.h"
#include "contentwriter/DrmBuilder.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
using content::Bytes;
using content::RelocationTableWriter;

// Two sections of one file, both started: 0 (64 bytes, patched) and 1 (32 bytes),
// plus resident resources VUV 42 and a script id 0x12345.
class RelocationTest : public ::testing::Test
{
protected:
    RelocationTest()
    {
        m_sections[0] = DRMSectionHeader{64, SECTION_OBJECT, 0, 0, 0, 500, 1};
        m_sections[1] = DRMSectionHeader{32, SECTION_GENERAL, 0, 0, 0, 501, 1};
        m_rtr[0] = Start(0);
        m_rtr[1] = Start(1);
        m_vuv = m_loader.AddResident(SECTION_VUV_DATA, 42, 16);
        m_script = m_loader.AddResident(SECTION_SCRIPT, 0x12345, 8);
        for (uint32 i = 0; i < 64; ++i)
            Data()[i] = uint8(i);
        m_before = Data();
    }
    int32 Start(uint32 index)
    {
        bool skip = false;
        return m_loader.StartSection(index, m_sections[index], skip);
    }
    std::vector<uint8>& Data() { return m_loader.Get(m_rtr[0]).data; }
    uint32 Word(uint32 at)
    {
        uint32 v;
        std::memcpy(&v, Data().data() + at, 4);
        return v;
    }
    void SetWord(uint32 at, uint32 v) { std::memcpy(Data().data() + at, &v, 4); }
    uint32 Apply(const Bytes& table)
    {
        const RelocationContext ctx = {m_sections, m_rtr, 2, "test.drm", &m_loader};
        return ApplyRelocations(ctx, 0, table.data(), uint32(table.size()));
    }
    // Bytes outside [from, to) are as before.
    void ExpectUnchangedExcept(uint32 from, uint32 to)
    {
        for (uint32 i = 0; i < 64; ++i)
        {
            if (i < from || i >= to)
            {
                EXPECT_EQ(m_before[i], Data()[i]) << "byte " << i;
            }
        }
    }

    test::DrmTestLoader m_loader;
    DRMSectionHeader m_sections[2];
    int32 m_rtr[2];
    int32 m_vuv;
    int32 m_script;
    std::vector<uint8> m_before;
};

TEST_F(RelocationTest, EmptyTableChangesNothing)
{
    const Bytes table = RelocationTableWriter().Build();
    ASSERT_EQ(20u, table.size());
    EXPECT_EQ(0u, Apply(table));
    ExpectUnchangedExcept(0, 0);
}

TEST_F(RelocationTest, EveryKindPatchesItsWord)
{
    RelocationTableWriter w;
    w.AddInternal(4, 40);
    w.AddExternal(1, 2, 12); // word 2 (byte 8) -> section 1 + 12
    SetWord(12, 42);
    w.AddResourceId(3, SECTION_VUV_DATA);
    Data()[17] = 0x45; // low half of 0x12345 at an odd offset
    Data()[18] = 0x23;
    w.AddShortResourceId(SECTION_SCRIPT, 0x1, 17);
    SetWord(24, 42);
    w.AddResourcePointer(6, SECTION_VUV_DATA);
    m_before = Data();
    EXPECT_EQ(0u, Apply(w.Build()));
    EXPECT_EQ(m_loader.Address(m_rtr[0], 40), Word(4));
    EXPECT_EQ(m_loader.Address(m_rtr[1], 12), Word(8));
    EXPECT_EQ(uint32(m_vuv), Word(12));
    EXPECT_EQ(uint32(m_script) & 0xFFFF, uint32(Data()[17] | (Data()[18] << 8)));
    EXPECT_EQ(m_loader.Address(m_vuv), Word(24));
    ExpectUnchangedExcept(4, 28); // neighbours of the short id (16, 19) included below
    EXPECT_EQ(m_before[16], Data()[16]);
    EXPECT_EQ(m_before[19], Data()[19]);
}

TEST_F(RelocationTest, KindsApplyInFileOrderLaterWins)
{
    RelocationTableWriter w;
    w.AddInternal(0, 8);
    SetWord(0, 42); // overwritten by the internal pointer first, then the resource id reads it
    w.AddResourceId(0, SECTION_VUV_DATA);
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    Apply(w.Build());
    // The resource id saw an address, not 42: nothing found, INVALID_RTRID written.
    EXPECT_EQ(uint32(INVALID_RTRID), Word(0));
    EXPECT_NE(std::string::npos, trace.Text().find("*ptr != INVALID_RTRID"));
}

TEST_F(RelocationTest, OptionalPointerToMissingResourceIsSilent)
{
    struct Case
    {
        bool optional;
        bool reported;
    } kCases[] = {{true, false}, {false, true}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.optional);
        SetWord(0, 777 | (c.optional ? 0x80000000u : 0));
        RelocationTableWriter w;
        w.AddResourcePointer(0, SECTION_VUV_DATA);
        test::ScopedAssertRecorder asserts;
        test::ScopedTraceCapture trace;
        EXPECT_EQ(c.reported ? 1u : 0u, Apply(w.Build()));
        EXPECT_EQ(0u, Word(0));
        EXPECT_EQ(c.reported, trace.Text().find("can't find resource 777 (type 7)") != std::string::npos);
#if KIV_DEVELOPMENT
        EXPECT_EQ(c.reported ? 1u : 0u, asserts.Count());
#endif
    }
}

TEST_F(RelocationTest, ExternalPointerIntoSizeUnknownSectionIsNotChecked)
{
    m_loader.Get(m_rtr[1]).sizeUnknown = true;
    RelocationTableWriter w;
    w.AddExternal(1, 0, 1000);
    EXPECT_EQ(0u, Apply(w.Build()));
    EXPECT_EQ(m_loader.Address(m_rtr[1], 1000), Word(0));
}

// Damaged entries: each is skipped with a report, nothing outside the section
// (nor the rest of it) changes, and the entries after it still apply.
TEST_F(RelocationTest, DamagedEntriesAreSkipped)
{
    struct Case
    {
        const char* name;
        void (*add)(RelocationTableWriter&);
        const char* report;
    } kCases[] = {
        {"internal at the end", [](RelocationTableWriter& w) { w.AddInternal(64, 0); }, "(corrupted drm)"},
        {"internal straddling the end", [](RelocationTableWriter& w) { w.AddInternal(62, 0); }, "(corrupted drm)"},
        {"internal target past the end", [](RelocationTableWriter& w) { w.AddInternal(0, 65); }, "(corrupted drm)"},
        {"external word past the end", [](RelocationTableWriter& w) { w.AddExternal(1, 16, 0); }, "(corrupted drm)"},
        {"external section out of range", [](RelocationTableWriter& w) { w.AddExternal(7, 0, 0); },
         "sectionIndex < m_numSections"},
        // The plain path names the section by index, with its size and the offset.
        {"external offset past its target", [](RelocationTableWriter& w) { w.AddExternal(1, 0, 32); },
         "Corrupt external pointer fixup data, section index 1 (with size 32, referenced offset 32) exists, but is "
         "not large enough."},
        {"resource id past the end", [](RelocationTableWriter& w) { w.AddResourceId(16, SECTION_VUV_DATA); },
         "(corrupted drm)"},
        {"resource id type 14", [](RelocationTableWriter& w) { w.AddResourceId(0, 14); }, "type < NUM_SECTION_TYPES"},
        {"short id in the last byte", [](RelocationTableWriter& w) { w.AddShortResourceId(SECTION_VUV_DATA, 0, 63); },
         "(corrupted drm)"},
        {"short id type 20", [](RelocationTableWriter& w) { w.AddShortResourceId(20, 0, 0); },
         "type < NUM_SECTION_TYPES"},
        {"resource pointer past the end", [](RelocationTableWriter& w) { w.AddResourcePointer(0x1FFFFFF, 7); },
         "(corrupted drm)"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RelocationTableWriter w;
        c.add(w);
        w.AddInternal(32, 0); // a good entry of the first kind after the bad one
        test::ScopedAssertRecorder asserts;
        test::ScopedTraceCapture trace;
        Data() = m_before;
        EXPECT_EQ(1u, Apply(w.Build()));
        EXPECT_NE(std::string::npos, trace.Text().find(c.report)) << trace.Text();
        EXPECT_EQ(m_loader.Address(m_rtr[0]), Word(32));
        ExpectUnchangedExcept(32, 36);
    }
}

TEST_F(RelocationTest, ShortIdThatDoesNotFitLeavesTheField)
{
    m_loader.AddResident(SECTION_VUV_DATA, 0xAAAA, 4);
    m_loader.m_byId[(uint64(SECTION_VUV_DATA) << 32) | 0xAAAA] = 0x10000; // rtrID too large
    Data()[0] = 0xAA;
    Data()[1] = 0xAA;
    m_before = Data();
    RelocationTableWriter w;
    w.AddShortResourceId(SECTION_VUV_DATA, 0, 0);
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    EXPECT_EQ(1u, Apply(w.Build()));
    EXPECT_NE(std::string::npos, trace.Text().find("rtrID < 0xffff"));
    ExpectUnchangedExcept(0, 0);
}

TEST_F(RelocationTest, SizeMismatchAppliesNothing)
{
    RelocationTableWriter w;
    w.AddInternal(0, 8);
    Bytes table = w.Build();
    table.push_back(0);
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    EXPECT_EQ(1u, Apply(table));
    EXPECT_NE(std::string::npos, trace.Text().find("Relocation table size mismatch in test.drm"));
    ExpectUnchangedExcept(0, 0);
    // Counts so large that their size overflows 32 bits are a mismatch too.
    Bytes huge(20, 0);
    huge[3] = 0x20; // numInternal = 0x20000000: 8 * count wraps to 0 in 32 bits
    EXPECT_EQ(1u, Apply(huge));
    ExpectUnchangedExcept(0, 0);
}

TEST_F(RelocationTest, HandlerStoringFewerBytesBoundsThePatches)
{
    Data().resize(16); // the handler keeps only 16 of the section's 64 bytes
    RelocationTableWriter w;
    w.AddInternal(16, 0);
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    EXPECT_EQ(1u, Apply(w.Build()));
    EXPECT_EQ(16u, Data().size());
}
} // namespace
} // namespace kiv
