#include "kivResource/DRMFormat.h"

#include "DrmTestLoader.h"
#include "contentwriter/DrmBuilder.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
using content::Bytes;
using content::DrmBuilder;

TEST(DRMFormatTest, AlignedSkipEndsOnSixteenBytes)
{
    // Header, one section table entry (20) and lists of 48 bytes: 100 bytes of tables.
    struct Case
    {
        uint32 skip;
        bool aligned;
        uint64 firstPayload;
    } kCases[] = {{0, true, 112}, {12, true, 112}, {13, true, 128}, {13, false, 113}, {0, false, 100}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.skip);
        DRMHeader h = {DRM_VERSION, 40, 8, c.skip, 0, c.aligned ? 1u : 0u, 1, -1};
        ASSERT_EQ(100u, DRMTablesSize(h, false));
        EXPECT_EQ(c.firstPayload, DRMTablesSize(h, false) + DRMAlignedSkipSize(h, false));
        // Archive records (16 each) shift the tables but not the alignment rule.
        EXPECT_EQ(c.firstPayload + 16,
                  DRMTablesSize(h, true) + DRMAlignedSkipSize(h, true));
    }
}

TEST(DRMFormatTest, ListNamesAndPaths)
{
    const char list[] = "a\0b.bin\0"; // 8 bytes
    ASSERT_TRUE(DRMIsListValid(list, 8));
    EXPECT_FALSE(DRMIsListValid(list, 7));
    uint32 pos = 0;
    std::vector<std::string> paths;
    while (const char* name = DRMNextListName(list, 8, pos))
    {
        char path[64];
        ASSERT_TRUE(DRMFormatListPath(path, sizeof(path), "data\\", name));
        paths.push_back(path);
    }
    EXPECT_EQ((std::vector<std::string>{"data\\a.drm", "data\\b.bin"}), paths);
    // An unterminated rest gives no name; a path that does not fit gives none.
    pos = 0;
    EXPECT_EQ(nullptr, DRMNextListName("abc", 3, pos));
    char small[8];
    EXPECT_FALSE(DRMFormatListPath(small, sizeof(small), "data\\", "name"));
    EXPECT_STREQ("", small);
}

TEST(DRMFormatTest, BuilderLaysOutPaddingAndRecords)
{
    DrmBuilder b;
    b.SetAligned(true);
    b.SetSkipSize(3);
    b.AddSection("x", {SECTION_GENERAL, 9, 5, 3, 0x55}, Bytes(10, 1));
    b.AddSection("y", {SECTION_GENERAL, 10}, Bytes(7, 2));
    b.AddPointer("y", 0, "x");
    const Bytes f = b.Build();
    const DrmBuilder::Layout& l = b.GetLayout();
    EXPECT_EQ(32u + 40u, l.tablesEnd);
    EXPECT_EQ(80u, l.payloadStart);
    EXPECT_EQ(80u, l.dataOffset[0]); // no relocation table: data right away
    EXPECT_EQ(0u, l.relocationSize[0]);
    EXPECT_EQ(96u, l.relocationOffset[1]);
    EXPECT_EQ(28u, l.relocationSize[1]);
    EXPECT_EQ(128u, l.dataOffset[1]);
    EXPECT_EQ(135u, f.size()); // the last section is not padded

    DRMSectionHeader s[2];
    std::memcpy(s, f.data() + 32, sizeof(s));
    EXPECT_EQ(10u, s[0].dataSize);
    EXPECT_EQ(5u, s[0].versionID);
    EXPECT_EQ(3u, s[0].specMask);
    EXPECT_EQ(0x55u, s[0].GetResourceType());
    EXPECT_EQ(0u, s[0].GetRelocationSize());
    EXPECT_EQ(28u, s[1].GetRelocationSize());
}

TEST(DRMFormatTest, BuilderRejectsBadDescriptions)
{
    struct Case
    {
        const char* name;
        void (*describe)(DrmBuilder&);
    } kCases[] = {
        {"unknown target", [](DrmBuilder& b) { b.AddPointer("x", 0, "nope"); }},
        {"unknown label", [](DrmBuilder& b) { b.AddPointer("x", 0, "x:nope"); }},
        {"pointer outside", [](DrmBuilder& b) { b.AddPointer("x", 9, "x"); }},
        {"short id outside", [](DrmBuilder& b) { b.AddShortResourceId("x", 11, 7, 1); }},
        {"duplicate", [](DrmBuilder& b) { b.AddSection("x", {}, Bytes()); }},
        {"unknown primary", [](DrmBuilder& b) { b.SetPrimary("nope"); }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        DrmBuilder b;
        b.AddSection("x", {}, Bytes(12, 0));
        c.describe(b);
        EXPECT_TRUE(b.Build().empty());
        EXPECT_NE("", b.GetError());
    }
}

TEST(DRMFormatTest, VUVEntryCarriesItsDescriptionTrailer)
{
    DrmBuilder b;
    const Bytes description = {'d', 'e', 's', 'c', 'r'};
    b.AddVUVSection("v", 42, 2, 5, Bytes(6, 0xAB), &description);
    b.AddVUVSection("plain", 43, 1, 5, Bytes(6, 0xAB));
    const Bytes f = b.Build();
    ASSERT_EQ("", b.GetError());
    const Bytes& data = b.GetSectionData("v");
    ASSERT_EQ(8u + 8u + 8u, data.size()); // data padded to 8, description padded to 8, pointer, trailer
    uint32 trailer;
    std::memcpy(&trailer, data.data() + 20, 4);
    EXPECT_EQ(0xCAFEBABEu, trailer);
    DRMSectionHeader s[2];
    std::memcpy(s, f.data() + 32, sizeof(s));
    EXPECT_EQ(SECTION_VUV_DATA, s[0].type);
    EXPECT_TRUE(s[0].HasDebugData());
    EXPECT_FALSE(s[1].HasDebugData());

    // Loaded, the pointer word in front of the trailer points at the description.
    test::DrmTestLoader loader;
    DRMStreamParser parser(&loader, "vuv.drm");
    ASSERT_TRUE(test::FeedDrm(parser, f, 0).finished);
    uint32 pointer;
    std::memcpy(&pointer, loader.Get(0).data.data() + 16, 4);
    EXPECT_EQ(loader.Address(0, 8), pointer);
}

TEST(DRMFormatTest, IdMapWriterWritesHeaderAndLines)
{
    content::IdMapWriter w;
    w.Add(3, "props\\barrel");
    w.Add(7, "zplacement_1", "extra");
    EXPECT_EQ("7,2\r\n3,props\\barrel\r\n7,zplacement_1,extra\r\n", w.Build());
    w.SetMaxId(100);
    w.SetLineCount(1);
    EXPECT_EQ(0u, w.Build().find("100,1\r\n"));
}
} // namespace
} // namespace kiv
