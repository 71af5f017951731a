#include "kivSys/AllocTrace.h"

#include "AllocTraceReader.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocGlobals.h"
#include "kivSys/Heap.h"
#include "kivSys/MemHeapAllocator.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using kiv::AllocTraceOutputFile;
using kiv::uint16;
using kiv::uint32;
using kiv::uint8;
using kiv::test::AllocTraceReader;
using kiv::test::TraceRecord;

namespace
{
const kiv::AllocTraceInfo kInfo = {4096, 16, 20, 4};

std::string TraceTempPath(const char* name)
{
    return testing::TempDir() + "alloctrace_" + std::to_string((unsigned)getpid()) + "_" + name + ".heap";
}

// A writer over its own buffer, writing to a temporary file removed afterwards.
struct TraceFixture
{
    explicit TraceFixture(const char* name, uint32 bufferSize = kiv::kAllocTraceBufferSize)
        : path(TraceTempPath(name)), buffer(bufferSize), writer(new AllocTraceOutputFile())
    {
        writer->Open(path.c_str(), buffer.data(), bufferSize, &kInfo);
    }
    ~TraceFixture() { std::remove(path.c_str()); }

    bool CloseAndRead()
    {
        writer->Close();
        return reader.Load(path);
    }

    std::string path;
    std::vector<uint8> buffer;
    std::unique_ptr<AllocTraceOutputFile> writer;
    AllocTraceReader reader;
};

long FileSize(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}
} // namespace

TEST(AllocTrace, HeaderCarriesVersionHeapFactsAndEveryTagName)
{
    TraceFixture t("header");
    ASSERT_TRUE(t.CloseAndRead()) << t.reader.GetError();
    EXPECT_EQ(3u, t.reader.GetVersion());
    EXPECT_EQ(4096u, t.reader.GetPageSize());
    EXPECT_EQ(16u, t.reader.GetAlignment());
    EXPECT_EQ(20u, t.reader.GetDebugHeadSize());
    EXPECT_EQ(4u, t.reader.GetDebugTailSize());
    ASSERT_EQ(2048u, t.reader.GetTagNames().size());
    uint32 expectedBytes = 24;
    for (uint32 tag = 0; tag < 2048; ++tag)
    {
        EXPECT_EQ(kiv::Alloc::GetMemTagName(tag), t.reader.GetTagNames()[tag]);
        expectedBytes += 1 + (uint32)std::strlen(kiv::Alloc::GetMemTagName(tag));
    }
    EXPECT_EQ("Misc", t.reader.GetTagNames()[0]);
    EXPECT_EQ("Alloc", t.reader.GetTagNames()[2047]);
    EXPECT_EQ("", t.reader.GetTagNames()[2000]);
    EXPECT_TRUE(t.reader.GetRecords().empty());
    EXPECT_EQ((long)expectedBytes, FileSize(t.path));
}

TEST(AllocTrace, EveryRecordKindReadsBack)
{
    TraceFixture t("records");
    AllocTraceOutputFile& w = *t.writer;
    w.WriteLabel("Starting MAIN_DoMainInit()");
    w.WriteAlloc(12, 16, 0x100, 40, 8, 3);
    w.WriteRealloc(0x100, 0x200, 80, 16, 3);
    w.WriteFree(0x200, 3);
    w.WriteTagName(300, "kivSys/Options");
    w.WriteRetag(5, 0x300, 4);
    w.WriteValueText(0xDEADBEEF, "value text");
    w.WriteAllocatorName(7, "Stack");
    w.WriteStreamLabel("PostStreamIn: unit1");
    w.WriteMarker();
    w.WriteNamedBool("b", true);
    w.WriteNamedInt("i", -2);
    w.WriteNamedUInt("u", 7u);
    w.WriteNamedFloat("f", 1.5f);
    w.WriteNamedString("s", "one", kiv::kTraceNamedString);
    w.WriteNamedString("s", "two", kiv::kTraceNamedString2);
    w.WriteNamedString("s", "three", kiv::kTraceNamedString3);
    w.WriteNamedEvent("e");
    ASSERT_TRUE(t.CloseAndRead()) << t.reader.GetError();

    uint32 floatBits;
    const float onePointFive = 1.5f;
    std::memcpy(&floatBits, &onePointFive, 4);
    struct Expected
    {
        uint8 type;
        std::vector<uint32> fields;
        const char* text;
    } const kExpected[] = {
        {kiv::kTraceLabel, {}, "Starting MAIN_DoMainInit()"},
        {kiv::kTraceAlloc, {12, 16, 0x100, 40, 8, 3}, ""},
        {kiv::kTraceRealloc, {0x100, 0x200, 80, 16, 3}, ""},
        {kiv::kTraceFree, {0x200, 3}, ""},
        {kiv::kTraceTagName, {300}, "kivSys/Options"},
        {kiv::kTraceRetag, {5, 0x300, 4}, ""},
        {kiv::kTraceValueText, {0xDEADBEEF}, "value text"},
        {kiv::kTraceAllocatorName, {7}, "Stack"},
        {kiv::kTraceStreamLabel, {}, "PostStreamIn: unit1"},
        {kiv::kTraceMarker, {}, ""},
        {kiv::kTraceValueName, {}, "b"},
        {kiv::kTraceNamedBool, {0, 1}, ""},
        {kiv::kTraceValueName, {}, "i"},
        {kiv::kTraceNamedInt, {1, 0xFFFFFFFE}, ""},
        {kiv::kTraceValueName, {}, "u"},
        {kiv::kTraceNamedUInt, {2, 7}, ""},
        {kiv::kTraceValueName, {}, "f"},
        {kiv::kTraceNamedFloat, {3, floatBits}, ""},
        {kiv::kTraceValueName, {}, "s"},
        {kiv::kTraceNamedString, {4}, "one"},
        {kiv::kTraceNamedString2, {4}, "two"},
        {kiv::kTraceNamedString3, {4}, "three"},
        {kiv::kTraceValueName, {}, "e"},
        {kiv::kTraceNamedEvent, {5}, ""},
    };
    const std::vector<TraceRecord>& records = t.reader.GetRecords();
    ASSERT_EQ(KIV_ARRAY_COUNT(kExpected), records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "record " << i);
        EXPECT_EQ(kExpected[i].type, records[i].m_type);
        EXPECT_EQ(kExpected[i].fields, records[i].m_fields);
        EXPECT_EQ(kExpected[i].text, records[i].m_text);
    }
}

TEST(AllocTrace, SiteRecordsNumberEachFileOnceAndListTheEnclosingSites)
{
    TraceFixture t("sites");
    static const char kFileA[] = "code/a.cpp";
    static const char kFileB[] = "code/b.cpp";
    static const char kFileOuter[] = "code/outer.cpp";
    t.writer->WriteAllocSite(kFileA, 10);
    t.writer->WriteAllocSite(kFileA, 11); // already numbered: no record 5 before it
    t.writer->WriteAllocSite(kFileB, 12);

    kiv::AllocGlobals* g = kiv::Alloc::GetAllocGlobals();
    kiv::AllocSite outer = {nullptr, kFileOuter, 99};
    kiv::AllocSite middle = {&outer, kFileA, 50};
    kiv::AllocSite* saved = g->m_siteChain;
    g->m_siteChain = &middle;
    t.writer->WriteAllocSite(kFileB, 13);
    g->m_siteChain = saved;
    ASSERT_TRUE(t.CloseAndRead()) << t.reader.GetError();

    const std::vector<uint8> kTypes = {5, 7, 7, 5, 7, 5, 7};
    const std::vector<TraceRecord>& r = t.reader.GetRecords();
    ASSERT_EQ(kTypes.size(), r.size());
    for (size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(kTypes[i], r[i].m_type) << "record " << i;
    EXPECT_EQ((std::vector<std::string>{kFileA, kFileB, kFileOuter}), t.reader.GetFileNames());
    EXPECT_EQ((std::vector<std::pair<uint16, uint16>>{{0, 11}}), r[2].m_sites);
    EXPECT_EQ((std::vector<std::pair<uint16, uint16>>{{1, 13}, {0, 50}, {2, 99}}), r[6].m_sites);
}

TEST(AllocTrace, AFullBufferWritesTheCompleteRecordsFirst)
{
    TraceFixture t("flush", 2048);
    // The header and tag names already went out through flushes; what is left is
    // less than a buffer.
    const long afterHeader = FileSize(t.path);
    EXPECT_GT(afterHeader, 0);
    EXPECT_LT(t.writer->GetPendingBytes(), 2048u);
    const std::string label(200, 'x');
    uint32 written = 0;
    for (int i = 0; i < 40; ++i)
    {
        const uint32 pendingBefore = t.writer->GetPendingBytes();
        t.writer->WriteLabel(label.c_str());
        written += 202;
        if (t.writer->GetPendingBytes() < pendingBefore)
        {
            // A flush happened: the file holds exactly the records committed before it.
            EXPECT_EQ(202u, t.writer->GetPendingBytes());
        }
    }
    EXPECT_EQ(t.writer->GetPendingBytes(), t.writer->GetCommittedBytes());
    ASSERT_TRUE(t.CloseAndRead()) << t.reader.GetError();
    ASSERT_EQ(40u, t.reader.OfType(kiv::kTraceLabel).size());
    EXPECT_EQ(label, t.reader.GetRecords().back().m_text);
    KIV_UNUSED(written);
}

TEST(AllocTrace, OversizedStringsAreAssertedAndCutSoTheFileStaysReadable)
{
    TraceFixture t("long");
    const std::string longText(300, 'L');
    {
        kiv::test::ScopedAssertRecorder asserts;
        t.writer->WriteLabel(longText.c_str());
#if KIV_DEVELOPMENT
        EXPECT_TRUE(asserts.Contains("strlen(label) < 256"));
#endif
    }
    {
        // Named strings keep their first 255 bytes by design: no assertion.
        t.writer->WriteNamedString("n", longText.c_str(), kiv::kTraceNamedString);
    }
    ASSERT_TRUE(t.CloseAndRead()) << t.reader.GetError();
    ASSERT_EQ(1u, t.reader.OfType(kiv::kTraceLabel).size());
    EXPECT_EQ(longText.substr(0, 255), t.reader.OfType(kiv::kTraceLabel)[0].m_text);
    EXPECT_EQ(longText.substr(0, 255), t.reader.OfType(kiv::kTraceNamedString)[0].m_text);
}

TEST(AllocTrace, AFullNameTableGivesNoNameAndWritesNothing)
{
    TraceFixture t("names");
    static char s_names[kiv::kAllocTraceNameTableSize + 1][8];
    for (uint32 i = 0; i <= kiv::kAllocTraceNameTableSize; ++i)
        std::snprintf(s_names[i], sizeof(s_names[i]), "v%u", i);
    for (uint32 i = 0; i < kiv::kAllocTraceNameTableSize; ++i)
        ASSERT_EQ(i, t.writer->GetValueNameNumber(s_names[i]));
    EXPECT_EQ(kiv::kAllocTraceNoName, t.writer->GetValueNameNumber(s_names[kiv::kAllocTraceNameTableSize]));
    EXPECT_EQ(5u, t.writer->GetValueNameNumber(s_names[5])); // by address, still known
    ASSERT_TRUE(t.CloseAndRead()) << t.reader.GetError();
    EXPECT_EQ(kiv::kAllocTraceNameTableSize, t.reader.GetValueNames().size());
}

TEST(AllocTrace, AFileThatCannotBeCreatedDropsRecordsQuietly)
{
    std::vector<uint8> buffer(2048);
    AllocTraceOutputFile writer;
    writer.Open("/nonexistent-folder/for/trace.heap", buffer.data(), 2048, &kInfo);
    for (int i = 0; i < 50; ++i)
        writer.WriteLabel("still tracing in memory");
    writer.Flush();
    EXPECT_EQ(0u, writer.GetPendingBytes());
    writer.Close();
    EXPECT_EQ(-1, FileSize("/nonexistent-folder/for/trace.heap"));
}

TEST(AllocTrace, WithoutATraceTheMilestoneFunctionsDoNothing)
{
    ASSERT_EQ(nullptr, kiv::g_traceFile);
    kiv::AllocTraceLabel("Starting MAIN_DoMainInit()");
    kiv::AllocTraceStreamLabel("PostStreamIn: x");
    kiv::AllocTraceMarker();
    kiv::AllocTraceValueText(1, "t");
    kiv::AllocTraceNamedBool("b", true);
    kiv::AllocTraceNamedInt("i", 1);
    kiv::AllocTraceNamedUInt("u", 1);
    kiv::AllocTraceNamedFloat("f", 1.0f);
    kiv::AllocTraceNamedString("s", "v");
    kiv::AllocTraceNamedEvent("e");
    kiv::FlushAllocTrace();
    EXPECT_EQ(nullptr, kiv::g_traceFile);
    EXPECT_EQ(nullptr, kiv::g_traceHeap);
}

// End to end: a heap traced through StartAllocTrace records its tracked
// allocations, frees and the game's labels, with offsets from the heap's base.
TEST(AllocTrace, ATracedHeapRecordsItsAllocationsAndFrees)
{
    ASSERT_EQ(nullptr, kiv::g_traceHeap);
    const uint32 kBlockSize = 256 * 1024;
    kiv::SetAllocationSite(__FILE__, __LINE__);
    void* block = kiv::Alloc::GetDefaultAllocator()->Alloc(kBlockSize, kiv::kMemTagMisc);
    ASSERT_NE(nullptr, block);
    {
        kiv::MemHeapAllocator heap(block, kBlockSize, 16, "TracedTestHeap");
        const std::string path = TraceTempPath("heap");
        kiv::StartAllocTrace(&heap, path.c_str());
        ASSERT_EQ(&heap, kiv::g_traceHeap);
        ASSERT_NE(nullptr, kiv::g_traceFile);

        kiv::AllocTraceLabel("Starting level");
        static const char kSite[] = "game/level.cpp";
        kiv::SetAllocationSite(kSite, 42);
        void* a = heap.Alloc(100, 9);
        kiv::SetAllocationSite(kSite, 43);
        void* b = heap.Alloc(300, 9);
        ASSERT_NE(nullptr, a);
        ASSERT_NE(nullptr, b);
        heap.Free(a);
        kiv::AllocTraceLabel("Done level");
        kiv::StopAllocTrace();
        EXPECT_EQ(nullptr, kiv::g_traceFile);
        EXPECT_EQ(nullptr, kiv::g_traceHeap);
        heap.Free(b); // after the trace: not recorded

        AllocTraceReader reader;
        ASSERT_TRUE(reader.Load(path)) << reader.GetError();
        std::remove(path.c_str());
        EXPECT_EQ(heap.GetAlignment(), reader.GetAlignment());
        EXPECT_EQ(kiv::Alloc::GetDebugInfoHeadSize(), reader.GetDebugHeadSize());

        const std::vector<TraceRecord> allocs = reader.OfType(kiv::kTraceAlloc);
        ASSERT_EQ(2u, allocs.size());
        EXPECT_EQ(9u, allocs[0].m_fields[0]);
        EXPECT_EQ(100u, allocs[0].m_fields[3]);
        EXPECT_EQ(300u, allocs[1].m_fields[3]);
        EXPECT_EQ(heap.GetId(), allocs[0].m_fields[5]);
        const char* base = heap.GetHeap()->GetHeapBase();
        EXPECT_EQ((uint32)(static_cast<char*>(a) - kiv::Alloc::GetDebugInfoHeadSize() - base), allocs[0].m_fields[2]);
        const std::vector<TraceRecord> frees = reader.OfType(kiv::kTraceFree);
        ASSERT_EQ(1u, frees.size());
        EXPECT_EQ(allocs[0].m_fields[2], frees[0].m_fields[0]);

        // Each allocation is preceded by its site; the file is named once.
        const std::vector<TraceRecord>& r = reader.GetRecords();
        int sitesBeforeAllocs = 0;
        for (size_t i = 1; i < r.size(); ++i)
        {
            if (r[i].m_type == kiv::kTraceAlloc && r[i - 1].m_type == kiv::kTraceSite)
                ++sitesBeforeAllocs;
        }
        EXPECT_EQ(2, sitesBeforeAllocs);
        EXPECT_EQ(1u, std::count(reader.GetFileNames().begin(), reader.GetFileNames().end(), std::string(kSite)));
        const std::vector<TraceRecord> labels = reader.OfType(kiv::kTraceLabel);
        ASSERT_EQ(2u, labels.size());
        EXPECT_EQ("Starting level", labels[0].m_text);
        EXPECT_EQ("Done level", labels[1].m_text);
    }
    kiv::Alloc::GetDefaultAllocator()->Free(block);
}

// Re-tagging writes a record only for blocks of the traced default heap: a block
// of another allocator has no offset in that heap.
TEST(AllocTrace, RetagRecordsOnlyBlocksOfTheTracedDefaultHeap)
{
    ASSERT_EQ(nullptr, kiv::g_traceHeap);
    kiv::Allocator* previous = kiv::Alloc::GetDefaultAllocator();
    const uint32 kBlockSize = 256 * 1024;
    kiv::SetAllocationSite(__FILE__, __LINE__);
    void* block = previous->Alloc(kBlockSize, kiv::kMemTagMisc);
    ASSERT_NE(nullptr, block);
    kiv::SetAllocationSite(__FILE__, __LINE__);
    void* foreign = previous->Alloc(64, kiv::kMemTagMisc);
    ASSERT_NE(nullptr, foreign);
    {
        kiv::MemHeapAllocator heap(block, kBlockSize, 16, "RetagTestHeap");
        const std::string path = TraceTempPath("retag");
        kiv::StartAllocTrace(&heap, path.c_str());
        kiv::SetAllocationSite(__FILE__, __LINE__);
        void* own = heap.Alloc(48, 3);
        ASSERT_NE(nullptr, own);

        kiv::Alloc::ReplaceDefaultAllocator(&heap);
        kiv::Alloc::SetMemTag(own, 7);
        kiv::Alloc::SetMemTag(foreign, 8);
        kiv::Alloc::ReplaceDefaultAllocator(previous);

        heap.Free(own);
        kiv::StopAllocTrace();
        AllocTraceReader reader;
        ASSERT_TRUE(reader.Load(path)) << reader.GetError();
        std::remove(path.c_str());
        const std::vector<TraceRecord> retags = reader.OfType(kiv::kTraceRetag);
        ASSERT_EQ(1u, retags.size());
        EXPECT_EQ(7u, retags[0].m_fields[0]);
        const std::vector<TraceRecord> allocs = reader.OfType(kiv::kTraceAlloc);
        ASSERT_EQ(1u, allocs.size());
        EXPECT_EQ(allocs[0].m_fields[2], retags[0].m_fields[1]);
    }
    previous->Free(foreign);
    previous->Free(block);
}
