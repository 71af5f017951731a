// Damaged DRM files: each fails cleanly with a logged error naming the file,
// whatever the chunk sizes, without reading or writing outside its buffers.

#include "kivResource/DRMStreamParser.h"

#include "kivSys/Assert.h"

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

DrmBuilder GoodFile()
{
    DrmBuilder b;
    b.SetAligned(true);
    b.AddLoadFirst("first");
    b.AddSection("a", {SECTION_GENERAL, 1}, Bytes(40, 1));
    b.AddSection("b", {SECTION_GENERAL, 2}, Bytes(24, 2));
    b.AddPointer("a", 0, "b");
    return b;
}

void Put32(Bytes& b, uint32 at, uint32 v)
{
    std::memcpy(b.data() + at, &v, 4);
}

struct Case
{
    const char* name;
    Bytes (*make)();
    const char* error; // in the logged line
};

const Case kCases[] = {
    {"bad version",
     [] {
         DrmBuilder b = GoodFile();
         b.SetVersion(0x15);
         return b.Build();
     },
     "wrong version 0x15"},
    {"section type 14",
     [] {
         DrmBuilder b = GoodFile();
         b.AddSection("bad", {14, 3}, Bytes(4, 0));
         return b.Build();
     },
     "has type 14"},
    {"truncated header",
     [] {
         Bytes f = GoodFile().Build();
         f.resize(20);
         return f;
     },
     "truncated"},
    {"truncated section table",
     [] {
         Bytes f = GoodFile().Build();
         f.resize(50);
         return f;
     },
     "truncated"},
    {"truncated payload",
     [] {
         Bytes f = GoodFile().Build();
         f.resize(f.size() - 1);
         return f;
     },
     "truncated"},
    {"load-first list size past the end",
     [] {
         Bytes f = GoodFile().Build();
         Put32(f, 0x04, 0x7FFF0000);
         return f;
     },
     "truncated"},
    {"load-after list size past 4 GiB of tables",
     [] {
         Bytes f = GoodFile().Build();
         Put32(f, 0x04, 0xFFFFFFFF);
         Put32(f, 0x08, 0xFFFFFFFF);
         return f;
     },
     "tables of"},
    {"list without a terminator",
     [] {
         Bytes f = GoodFile().Build();
         f[32 + 2 * 20 + 5] = 'x'; // the NUL after "first"
         return f;
     },
     "load list"},
    {"65536 sections",
     [] {
         Bytes f = GoodFile().Build();
         Put32(f, 0x18, 0x10000);
         return f;
     },
     "65536 sections"},
    {"primary section out of range",
     [] {
         Bytes f = GoodFile().Build();
         Put32(f, 0x1C, 2);
         return f;
     },
     "primary section 2"},
    {"section size past the end",
     [] {
         Bytes f = GoodFile().Build();
         Put32(f, 32 + 20, 0x01000000);
         return f;
     },
     "truncated"},
    // Regression: a relocation table that does not match its counts was left
    // unapplied and the load reported success, its pointers still file offsets.
    {"relocation table not matching its counts",
     [] {
         DrmBuilder b = GoodFile();
         content::RelocationTableWriter w;
         w.AddInternal(4, 8);
         Bytes table = w.Build();
         table.resize(table.size() + 8, 0); // room for an entry the counts do not have
         b.SetRawRelocation("a", table);
         return b.Build();
     },
     "the relocation table of section 0 (id 1) does not match its counts"},
};

TEST(DRMMalformedTest, DamagedFilesFailCleanly)
{
    for (const Case& c : kCases)
    {
        const Bytes file = c.make();
        for (uint32 chunk : {1u, 7u, 0u})
        {
            SCOPED_TRACE(::testing::Message() << c.name << ", chunk " << chunk);
            test::ScopedAssertRecorder asserts;
            test::ScopedTraceCapture trace;
            test::DrmTestLoader loader;
            DRMStreamParser parser(&loader, "levels\\damaged.drm");
            EXPECT_FALSE(test::FeedDrm(parser, file, chunk).finished);
            EXPECT_TRUE(parser.IsFailed());
            EXPECT_NE(std::string::npos, std::string(parser.GetError()).find(c.error)) << parser.GetError();
            const std::string log = trace.Text();
            EXPECT_NE(std::string::npos, log.find("DRM 'levels\\damaged.drm' failed to load")) << log;
            EXPECT_NE(std::string::npos, loader.m_log.find("F ")) << loader.m_log;
            // Failing again (or feeding more) changes nothing.
            EXPECT_EQ(5u, parser.Consume("abcde", 5, uint32(parser.GetPosition())));
            EXPECT_FALSE(parser.Finish());
        }
    }
}

TEST(DRMMalformedTest, WrongVersionIsAFatalReport)
{
    DrmBuilder b = GoodFile();
    b.SetVersion(0x17);
    const Bytes file = b.Build();
    test::ScopedAssertRecorder asserts;
    test::DrmTestLoader loader;
    DRMStreamParser parser(&loader, "old.drm");
    EXPECT_FALSE(test::FeedDrm(parser, file, 0).finished);
    ASSERT_LE(1u, asserts.Count());
    EXPECT_EQ(int(kAssertFatal), asserts.Get(0).m_kind);
    EXPECT_TRUE(asserts.Contains("Wrong DRM version data 17, code 16\nrebuild of old.drm needed"));
    EXPECT_EQ("F ", loader.m_log);
}

TEST(DRMMalformedTest, DamagedRelocationEntrySkipsOnlyThatEntry)
{
    DrmBuilder b = GoodFile();
    content::RelocationTableWriter w;
    w.AddInternal(40, 0); // one past the 40-byte section
    w.AddInternal(4, 8);
    b.SetRawRelocation("a", w.Build());
    const Bytes file = b.Build();
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    test::DrmTestLoader loader;
    DRMStreamParser parser(&loader, "reloc.drm");
    EXPECT_TRUE(test::FeedDrm(parser, file, 3).finished);
    EXPECT_NE(std::string::npos, trace.Text().find("reloc.drm (corrupted drm)"));
    const std::vector<uint8>& a = loader.Get(0).data;
    uint32 v;
    std::memcpy(&v, a.data() + 4, 4);
    EXPECT_EQ(loader.Address(0, 8), v);
    EXPECT_EQ(1u, a[0]);
}

TEST(DRMMalformedTest, DataOutOfOrderFails)
{
    const Bytes file = GoodFile().Build();
    test::ScopedAssertRecorder asserts;
    test::DrmTestLoader loader;
    DRMStreamParser parser(&loader, "order.drm");
    EXPECT_EQ(10u, parser.Consume(file.data(), 10, 0));
    EXPECT_EQ(10u, parser.Consume(file.data() + 20, 10, 20));
    EXPECT_TRUE(parser.IsFailed());
}
} // namespace
} // namespace kiv
