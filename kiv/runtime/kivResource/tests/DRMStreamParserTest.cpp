#include "kivResource/DRMStreamParser.h"

#include "DrmTestLoader.h"
#include "contentwriter/DrmBuilder.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
using content::Bytes;
using content::DrmBuilder;
using test::DrmTestLoader;
using test::FeedDrm;

Bytes ParserPattern(uint32 size, uint8 seed)
{
    Bytes b(size);
    for (uint32 i = 0; i < size; ++i)
        b[i] = uint8(seed + i * 7);
    return b;
}

uint32 Word(const std::vector<uint8>& data, uint32 at)
{
    uint32 v;
    std::memcpy(&v, data.data() + at, 4);
    return v;
}

// Sections: 0 root (object, every fix-up kind), 1 excluded by its mask, 2 mesh
// (odd size), 3 already resident, 4 empty, 5 last (external pointer back).
// Resident before the load: VUV id 42 and texture id 77.
struct RichDrm
{
    enum
    {
        kRoot = 0,
        kExcluded = 1,
        kMesh = 2,
        kShared = 3,
        kEmpty = 4,
        kLast = 5,
    };

    static Bytes Build(bool aligned)
    {
        DrmBuilder b;
        b.SetAligned(aligned);
        b.SetSkipSize(5);
        b.AddLoadFirst("a");
        b.AddLoadFirst("b.bin");
        b.AddLoadAfter("c");
        b.AddSection("root", {SECTION_OBJECT, 500}, ParserPattern(64, 1));
        b.AddSection("excluded", {SECTION_GENERAL, 1, 0, 2}, ParserPattern(40, 2));
        b.AddSection("mesh", {SECTION_RENDER_MESH, 501, 3}, ParserPattern(33, 3));
        b.AddSection("shared", {SECTION_TEXTURE, 77}, ParserPattern(100, 4));
        b.AddSection("empty", {SECTION_GENERAL, 2}, Bytes());
        b.AddSection("last", {SECTION_COLLISION_MESH, 3}, ParserPattern(20, 5));
        b.AddLabel("root", "tail", 48);
        b.AddLabel("mesh", "end", 32);
        b.AddPointer("root", 0, "root:tail");
        b.AddPointer("root", 4, "mesh", 8);
        b.AddResourceId("root", 8, SECTION_VUV_DATA, 42);
        b.AddShortResourceId("root", 13, SECTION_VUV_DATA, 42);
        b.AddResourcePointer("root", 16, SECTION_VUV_DATA, 42);
        b.AddResourcePointer("root", 20, SECTION_VUV_DATA, 999, true);
        b.AddPointer("root", 24, "shared", 96);
        b.AddPointer("mesh", 0, "mesh:end");
        b.AddPointer("last", 0, "root:tail");
        b.SetPrimary("root");
        Bytes file = b.Build();
        EXPECT_EQ("", b.GetError());
        return file;
    }

    // Everything a correct parse leaves behind, in any chunking.
    static void Check(DrmTestLoader& loader, DRMStreamParser& parser, int32 vuv, int32 texture)
    {
        EXPECT_EQ("T6 S0 S2 S3 S4 S5 L0 L2 L4 L5 ", loader.m_log);
        const int32* rtr = parser.GetRtrIDs();
        EXPECT_EQ(0, rtr[kRoot]); // 0 is a real rtrID, not "excluded"
        EXPECT_EQ(INVALID_RTRID, rtr[kExcluded]);
        EXPECT_TRUE(parser.IsExcluded(kExcluded));
        EXPECT_FALSE(parser.IsExcluded(kRoot));
        EXPECT_EQ(texture, rtr[kShared]);
        EXPECT_TRUE(parser.GetSections()[kShared].IsSkipped());

        const std::vector<uint8>& root = loader.Get(rtr[kRoot]).data;
        const Bytes expect = ParserPattern(64, 1);
        EXPECT_EQ(loader.Address(rtr[kRoot], 48), Word(root, 0));
        EXPECT_EQ(loader.Address(rtr[kMesh], 8), Word(root, 4));
        EXPECT_EQ(uint32(vuv), Word(root, 8));
        EXPECT_EQ(uint32(vuv), uint32(root[13] | (root[14] << 8)));
        EXPECT_EQ(expect[12], root[12]);
        EXPECT_EQ(expect[15], root[15]);
        EXPECT_EQ(loader.Address(vuv), Word(root, 16));
        EXPECT_EQ(0u, Word(root, 20));
        EXPECT_EQ(loader.Address(texture, 96), Word(root, 24));
        EXPECT_TRUE(std::equal(expect.begin() + 28, expect.end(), root.begin() + 28));

        const std::vector<uint8>& mesh = loader.Get(rtr[kMesh]).data;
        EXPECT_EQ(loader.Address(rtr[kMesh], 32), Word(mesh, 0));
        EXPECT_EQ(ParserPattern(33, 3)[32], mesh[32]);
        EXPECT_EQ(loader.Address(rtr[kRoot], 48), Word(loader.Get(rtr[kLast]).data, 0));
        EXPECT_TRUE(parser.IsDone());
    }
};

TEST(DRMStreamParserTest, EveryChunkingGivesTheSameLoad)
{
    const uint32 kChunks[] = {1, 2, 3, 7, 13, 16, 64, 100, 333, 0};
    for (bool aligned : {false, true})
    {
        const Bytes file = RichDrm::Build(aligned);
        for (bool superSkip : {false, true})
        {
            for (uint32 chunk : kChunks)
            {
                SCOPED_TRACE(::testing::Message() << "aligned " << aligned << " superSkip " << superSkip
                                                  << " chunk " << chunk);
                DrmTestLoader loader;
                const int32 vuv = loader.AddResident(SECTION_VUV_DATA, 42, 16);
                const int32 texture = loader.AddResident(SECTION_TEXTURE, 77, 100);
                DRMStreamParser parser(&loader, "levels\\rich.drm");
                parser.SetSuperSkip(superSkip);
                EXPECT_TRUE(FeedDrm(parser, file, chunk).finished);
                RichDrm::Check(loader, parser, vuv, texture);
                EXPECT_STREQ("", parser.GetError());
                // Tables are readable as parsed.
                ASSERT_EQ(8u, parser.GetLoadFirstListSize());
                EXPECT_STREQ("b.bin", parser.GetLoadFirstList() + 2);
                EXPECT_STREQ("c", parser.GetLoadAfterList());
                EXPECT_EQ(0, parser.GetHeader().primarySection);
                EXPECT_EQ(5u, parser.GetNumLoadable());
            }
        }
    }
}

TEST(DRMStreamParserTest, SuperSkipSeeksOverLongRunsOfSkippedSections)
{
    DrmBuilder b;
    b.SetAligned(true);
    b.AddSection("big", {SECTION_GENERAL, 1, 0, 4}, ParserPattern(5000, 1)); // excluded
    b.AddSection("tail", {SECTION_GENERAL, 2}, ParserPattern(10, 2));
    const Bytes file = b.Build();
    for (bool superSkip : {false, true})
    {
        SCOPED_TRACE(superSkip);
        DrmTestLoader loader;
        DRMStreamParser parser(&loader, "skip.drm");
        parser.SetSuperSkip(superSkip);
        const test::FeedResult r = FeedDrm(parser, file, 256);
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(superSkip, r.seeked);
        EXPECT_EQ(ParserPattern(10, 2), Bytes(loader.Get(0).data));
    }
}

TEST(DRMStreamParserTest, HandlerTakingLessGetsTheRestAgain)
{
    DrmBuilder b;
    b.AddSection("s", {SECTION_GENERAL, 1}, ParserPattern(300, 9));
    b.AddSection("none", {SECTION_GENERAL, 2}, Bytes());
    const Bytes file = b.Build();
    DrmTestLoader loader;
    loader.m_takeLimit = 7;
    DRMStreamParser parser(&loader, "partial.drm");
    // One call with the whole file: the handler takes 7, so the call stops there.
    const uint32 first = parser.Consume(file.data(), uint32(file.size()), 0);
    EXPECT_EQ(uint32(file.size() - 300 + 7), first);
    loader.m_refuseNext = true;
    const uint32 size = uint32(file.size());
    EXPECT_EQ(0u, parser.Consume(file.data() + first, size - first, first));
    uint32 pos = first;
    while (pos < size)
    {
        const uint32 r = parser.Consume(file.data() + pos, size - pos, pos);
        ASSERT_GT(r, 0u);
        pos += r;
    }
    EXPECT_TRUE(parser.Finish());
    EXPECT_EQ(ParserPattern(300, 9), Bytes(loader.Get(0).data));
    EXPECT_EQ("T2 S0 S1 L0 L1 ", loader.m_log);
}

// Regression: a section record's size reached the handlers unchecked, so a few
// bytes claiming a 3 GB section made them allocate that much.
TEST(DRMStreamParserTest, SectionsNeedingMoreThanTheFileCanHoldStartNothing)
{
    for (bool aligned : {false, true})
    {
        SCOPED_TRACE(aligned ? "aligned" : "packed");
        const Bytes file = RichDrm::Build(aligned);
        {
            DrmTestLoader loader;
            loader.AddResident(SECTION_VUV_DATA, 42, 16);
            loader.AddResident(SECTION_TEXTURE, 77, 100);
            DRMStreamParser parser(&loader, "levels\\exact.drm");
            parser.SetStreamSize(uint32(file.size()));
            EXPECT_TRUE(FeedDrm(parser, file, 100).finished) << parser.GetError();
        }
        struct Case
        {
            const char* what;
            uint32 size;
        } kCases[] = {{"3 GB", 0xC0000000u}, {"past what a container could decode", uint32(file.size()) * 1033}};
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.what);
            Bytes damaged = file;
            std::memcpy(damaged.data() + 32 + 20 * RichDrm::kMesh, &c.size, 4);
            DrmTestLoader loader;
            DRMStreamParser parser(&loader, "levels\\huge.drm");
            parser.SetStreamSize(uint32(damaged.size()));
            test::ScopedTraceCapture trace;
            test::ScopedAssertRecorder asserts;
            EXPECT_FALSE(FeedDrm(parser, damaged, 0).finished);
            EXPECT_EQ("F ", loader.m_log);
            EXPECT_NE(nullptr, std::strstr(parser.GetError(), "more than a file of")) << parser.GetError();
        }
    }
}

TEST(DRMStreamParserTest, EmptySectionGetsNoDataCall)
{
    DrmBuilder b;
    b.AddSection("none", {SECTION_GENERAL, 2}, Bytes());
    const Bytes file = b.Build();
    DrmTestLoader loader;
    DRMStreamParser parser(&loader, "empty.drm");
    EXPECT_TRUE(FeedDrm(parser, file, 0).finished);
    EXPECT_EQ(0u, loader.m_dataCalls);
    EXPECT_EQ("T1 S0 L0 ", loader.m_log);
}

TEST(DRMStreamParserTest, FileWithoutSectionsIsHeaderAndSkip)
{
    for (uint32 chunk : {1u, 0u})
    {
        DrmBuilder b;
        b.SetSkipSize(11);
        const Bytes file = b.Build();
        EXPECT_EQ(32u + 11u, file.size());
        DrmTestLoader loader;
        DRMStreamParser parser(&loader, "nothing.drm");
        EXPECT_TRUE(FeedDrm(parser, file, chunk).finished);
        EXPECT_EQ("T0 ", loader.m_log);
    }
}

TEST(DRMStreamParserTest, SuspendedLoadStartsNothing)
{
    const Bytes file = RichDrm::Build(true);
    DrmTestLoader loader;
    loader.m_tablesResult = IDRMParserClient::kTablesSuspend;
    DRMStreamParser parser(&loader, "suspended.drm");
    EXPECT_EQ(uint32(file.size()), parser.Consume(file.data(), uint32(file.size()), 0));
    EXPECT_EQ(DRMStreamParser::kStateSuspended, parser.GetState());
    EXPECT_EQ("T6 ", loader.m_log);
}

TEST(DRMStreamParserTest, ArchivePathReadsTablesAndRecordsOnly)
{
    DrmBuilder b;
    b.SetArchivePath(true);
    b.SetAligned(true);
    b.AddLoadAfter("odd");  // 4 bytes: the records follow unaligned in the file
    b.AddSection("a", {SECTION_GENERAL, 1}, ParserPattern(50, 1));
    b.AddSection("b", {SECTION_GENERAL, 2}, ParserPattern(60, 2));
    b.SetUniqueId("b", 0x1234);
    const Bytes file = b.Build();
    EXPECT_EQ(b.GetLayout().payloadStart, file.size());
    for (uint32 chunk : {1u, 5u, 0u})
    {
        DrmTestLoader loader;
        DRMStreamParser parser(&loader, "archive.drm");
        parser.SetArchivePath(true);
        EXPECT_TRUE(FeedDrm(parser, file, chunk).finished);
        ASSERT_NE(nullptr, parser.GetArchiveRecords());
        EXPECT_EQ(1u, parser.GetArchiveRecords()[0].uniqueId);
        EXPECT_EQ(0x1234u, parser.GetArchiveRecords()[1].uniqueId);
        EXPECT_STREQ("odd", parser.GetLoadAfterList());
        EXPECT_EQ("T2 S0 S1 ", loader.m_log);
        EXPECT_FALSE(parser.GetSections()[0].IsSkipped());
    }
}
TEST(DRMStreamParserTest, EmulatedLoadStallsForTheProjectedExcess)
{
    DrmBuilder b;
    b.AddSection("s", {SECTION_GENERAL, 1}, ParserPattern(16, 1));
    b.SetProjectedSize(1024);
    const Bytes file = b.Build();
    struct Case
    {
        uint32 fileSize;
        const char* trace;
    } kCases[] = {{uint32(file.size()), "Stalling load of stall.drm"}, {2048, "1.00Kb greater than its projected"}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.trace);
        test::ScopedTraceCapture trace;
        DrmTestLoader loader;
        DRMStreamParser parser(&loader, "stall.drm");
        parser.SetEmulatedLoad(true, c.fileSize);
        EXPECT_TRUE(FeedDrm(parser, file, 0).finished);
        EXPECT_NE(std::string::npos, trace.Text().find(c.trace)) << trace.Text();
        EXPECT_EQ(ParserPattern(16, 1), Bytes(loader.Get(0).data));
    }
}
} // namespace
} // namespace kiv
