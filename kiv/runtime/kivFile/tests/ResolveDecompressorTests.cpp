#include "kivFile/ResolveDecompressor.h"

#include "ArchiveTestFileSystem.h"
#include "FileTestUtil.h"
#include "contentwriter/CDRMWriter.h"
#include "kivMulticore/JobChain.h"
#include "kivMulticore/JobSystem.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace kiv
{
namespace
{
using content::CDRMWriter;
using test::Bytes;

Bytes DecoderPattern(uint32 size, uint32 seed)
{
    Bytes b(size);
    uint32 x = seed * 2654435761u + 1;
    for (uint32 i = 0; i < size; ++i)
    {
        // Runs of repeated bytes with noise: compresses, but not to nothing.
        if ((i & 31) == 0)
            x = x * 1103515245u + 12345u;
        b[i] = uint8((x >> 16) + ((i & 7) == 0 ? i : 0));
    }
    return b;
}

class ResolveDecompressorTest : public ::testing::Test
{
protected:
    void SetUp() override { m_layer = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &m_below); }
    void TearDown() override { KIV_DELETE(m_layer); }

    // Reads `name` through the layer with `receiver`; returns the final status.
    int Read(const char* name, test::RecordingReceiver& receiver)
    {
        FileRequest* request = m_layer->RequestRead(&receiver, name, 0);
        EXPECT_NE(nullptr, request);
        if (!request)
            return -1;
        request->Submit(FileRequest::DEFAULT_PRIORITY);
        const int status = m_layer->CompleteRequest(request);
        request->Release();
        m_layer->Synchronize();
        return status;
    }

    test::MemoryFileSystem m_below;
    ResolveDecompressor* m_layer = nullptr;
};

TEST_F(ResolveDecompressorTest, DeliversEveryContainerByteIdentical)
{
    struct Case
    {
        const char* what;
        uint32 chunk;
        std::function<void(CDRMWriter&)> build;
    };
    const Bytes big = DecoderPattern(1200000, 1);
    const Bytes odd = DecoderPattern(100003, 2);
    const Case kCases[] = {
        {"one zip block", 65536, [&](CDRMWriter& w) { w.AddBlock(CDRMWriter::kZip, big.data(), 5000); }},
        {"zip blocks of 64 KiB, more than one job pass", 65536,
         [&](CDRMWriter& w) { w.AddData(big.data(), uint32(big.size()), 0x10000, CDRMWriter::kZip); }},
        {"zip blocks of 256 KiB", 1 << 20,
         [&](CDRMWriter& w) { w.AddData(big.data(), uint32(big.size()), 0x40000, CDRMWriter::kZip); }},
        {"blocks ending off 16-byte boundaries, tiny chunks", 4099,
         [&](CDRMWriter& w) { w.AddData(odd.data(), uint32(odd.size()), 9999, CDRMWriter::kZip); }},
        {"stored blocks below and above the inline limit", 65536,
         [&](CDRMWriter& w) {
             w.AddBlock(CDRMWriter::kStored, odd.data(), 100);
             w.AddBlock(CDRMWriter::kStored, odd.data() + 100, 50000);
             w.AddBlock(CDRMWriter::kStored, odd.data() + 50100, 7);
         }},
        {"mixed stored and zip", 8192,
         [&](CDRMWriter& w) {
             for (uint32 i = 0; i < 10; ++i)
                 w.AddBlock(i % 3 ? CDRMWriter::kZip : CDRMWriter::kStored, odd.data() + i * 9000, 3000 + i * 501);
         }},
        {"two streams behind a NEXT marker", 65536,
         [&](CDRMWriter& w) {
             w.AddData(odd.data(), 40000, 0x8000, CDRMWriter::kZip);
             w.NextStream(40);
             w.SetPadding(5);
             w.AddData(odd.data() + 40000, 30001, 0x8000, CDRMWriter::kZip);
         }},
        {"an empty stream, then blocks", 65536,
         [&](CDRMWriter& w) {
             w.NextStream();
             w.AddBlock(CDRMWriter::kZip, odd.data(), 777);
         }},
        {"a stream without blocks", 65536, [&](CDRMWriter&) {}},
        {"table padding", 100,
         [&](CDRMWriter& w) {
             w.SetPadding(33);
             w.AddBlock(CDRMWriter::kZip, odd.data(), 1234);
             w.AddBlock(CDRMWriter::kZip, odd.data(), 1);
         }},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        CDRMWriter writer;
        c.build(writer);
        m_below.Add("x.drm", writer.Build());
        m_below.m_chunkSize = c.chunk;
        test::RecordingReceiver receiver;
        EXPECT_EQ(int(FileRequest::COMPLETE), Read("x.drm", receiver));
        EXPECT_EQ("SC", receiver.m_log);
        const Bytes expect = writer.Decoded();
        ASSERT_EQ(expect.size(), receiver.m_data.size());
        EXPECT_TRUE(expect == receiver.m_data);
        EXPECT_FALSE(m_layer->IsBusy());
    }
}

TEST(CDRMWriter, BlocksStartOnSixteenByteBoundaries)
{
    CDRMWriter w;
    for (uint32 size : {5u, 100u, 33u})
        w.AddBlock(CDRMWriter::kStored, DecoderPattern(size, size).data(), size);
    // 16 header + 3 x 8 table = 40 bytes: the first block starts at 48.
    const std::vector<uint32> expect = {48, 48 + 16, 48 + 16 + 112};
    EXPECT_EQ(expect, w.BlockOffsets());
}

TEST_F(ResolveDecompressorTest, OtherFilesPassThroughUnchanged)
{
    const Bytes plain = DecoderPattern(100000, 4);
    Bytes short15(plain.begin(), plain.begin() + 15);
    std::copy_n("CDRM", 4, short15.begin()); // 15 bytes: too short to be a container
    struct Case
    {
        const char* what;
        Bytes data;
    };
    const Case kCases[] = {{"plain file", plain}, {"15 bytes starting with CDRM", short15}, {"empty file", Bytes()}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        m_below.Add("p.bin", c.data);
        test::RecordingReceiver receiver;
        EXPECT_EQ(int(FileRequest::COMPLETE), Read("p.bin", receiver));
        EXPECT_EQ("SC", receiver.m_log);
        EXPECT_TRUE(c.data == receiver.m_data);
        EXPECT_EQ(c.data.size(), receiver.m_startedSize);
    }
}

TEST_F(ResolveDecompressorTest, PartialConsumptionIsOfferedAgainAlignedToSixteen)
{
    const Bytes plain = DecoderPattern(300000, 5);
    CDRMWriter writer;
    writer.AddData(plain.data(), uint32(plain.size()), 0x10000, CDRMWriter::kZip);
    m_below.Add("x.drm", writer.Build());
    test::RecordingReceiver receiver;
    receiver.m_consumeLimit = 10;
    uint32 calls = 0;
    receiver.m_onData = [&](uint32, uint32) {
        if (++calls == 2)
            receiver.m_consumeLimit = 0;
    };
    EXPECT_EQ(int(FileRequest::COMPLETE), Read("x.drm", receiver));
    ASSERT_GE(receiver.m_offsets.size(), 2u);
    EXPECT_EQ(10u, receiver.m_offsets[1]) << "the untaken bytes come again at the same offset";
    // They were moved so that they end on a 16-byte boundary: the next block's
    // output, written at an aligned fill level, follows them without a gap.
    const uint32 untaken = receiver.m_chunks[0] - 10;
    EXPECT_EQ(0u, (receiver.m_pointers[1] + untaken) % 16);
    EXPECT_GE(receiver.m_chunks[1], untaken);
    EXPECT_TRUE(writer.Decoded() == receiver.m_data);
}

TEST_F(ResolveDecompressorTest, ASkipPassesOverWholeBlocksWithoutDecodingThem)
{
    const Bytes plain = DecoderPattern(600000, 6);
    CDRMWriter writer;
    writer.AddBlock(CDRMWriter::kStored, plain.data(), 1000);
    writer.AddData(plain.data() + 1000, 599000, 0x8000, CDRMWriter::kZip);
    m_below.Add("x.drm", writer.Build());
    m_below.m_chunkSize = 1024; // the first delivery holds only the first block
    test::RecordingReceiver receiver;
    receiver.m_skipAfterFirst = 301008;
    EXPECT_EQ(int(FileRequest::COMPLETE), Read("x.drm", receiver));
    const Bytes expect = writer.Decoded();
    ASSERT_EQ(expect.size(), receiver.m_data.size());
    EXPECT_EQ(301008u, receiver.m_offsets[1]);
    EXPECT_TRUE(std::equal(expect.begin() + 301008, expect.end(), receiver.m_data.begin() + 301008));
    // Blocks 1..8 (32 KiB each) lie wholly inside the skip: their bytes are passed over below.
    const std::vector<uint32> offsets = writer.BlockOffsets();
    EXPECT_GE(m_below.m_bytesSkipped, offsets[9] - offsets[1]) << "the compressed bytes of skipped blocks are never read";
}

TEST_F(ResolveDecompressorTest, ASecondContainerWaitsForTheFirst)
{
    const Bytes a = DecoderPattern(200000, 7), b = DecoderPattern(150000, 8);
    CDRMWriter wa, wb;
    wa.AddData(a.data(), uint32(a.size()), 0x10000, CDRMWriter::kZip);
    wb.AddData(b.data(), uint32(b.size()), 0x4000, CDRMWriter::kZip);
    m_below.Add("a.drm", wa.Build());
    m_below.Add("b.drm", wb.Build());
    m_below.m_chunkSize = 16384;
    test::RecordingReceiver ra, rb;
    FileRequest* qa = m_layer->RequestRead(&ra, "a.drm", 0);
    FileRequest* qb = m_layer->RequestRead(&rb, "b.drm", 0);
    qa->Submit(3);
    qb->Submit(3);
    qa->Release();
    qb->Release();
    m_layer->Synchronize();
    EXPECT_EQ("SC", ra.m_log);
    EXPECT_EQ("SC", rb.m_log);
    EXPECT_TRUE(wa.Decoded() == ra.m_data);
    EXPECT_TRUE(wb.Decoded() == rb.m_data);
}

TEST_F(ResolveDecompressorTest, AFullJobPassPostponesTheRest)
{
    // Alternating types make one job per block: 200 jobs, 80 per pass.
    const Bytes plain = DecoderPattern(200 * 2048, 9);
    CDRMWriter writer;
    for (uint32 i = 0; i < 200; ++i)
        writer.AddBlock(i & 1 ? CDRMWriter::kStored : CDRMWriter::kZip, plain.data() + i * 2048, 2048);
    m_below.Add("x.drm", writer.Build());
    m_below.m_chunkSize = 1 << 20;
    test::ScopedTraceCapture trace;
    test::RecordingReceiver receiver;
    EXPECT_EQ(int(FileRequest::COMPLETE), Read("x.drm", receiver));
    EXPECT_TRUE(writer.Decoded() == receiver.m_data);
    EXPECT_NE(std::string::npos, trace.Text().find("Insufficient job slots, postponing decompression"));
}

TEST_F(ResolveDecompressorTest, DamagedContainersFailTheRequestWithAMessage)
{
    const Bytes plain = DecoderPattern(50000, 10);
    auto put32 = [](Bytes& b, size_t at, uint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8(v >> (8 * i));
    };
    struct Case
    {
        const char* what;
        std::function<Bytes()> build;
        const char* message;
    };
    const Case kCases[] = {
        {"bad magic in the second stream",
         [&] {
             CDRMWriter w;
             w.AddBlock(CDRMWriter::kZip, plain.data(), 100);
             w.NextStream();
             w.AddBlock(CDRMWriter::kZip, plain.data(), 100);
             Bytes b = w.Build();
             b[w.BlockOffsets()[1] - 32] = 'X'; // the second stream's header
             return b;
         },
         "CDRM file corrupt, expected CDRM header"},
        {"too many blocks",
         [&] {
             CDRMWriter w;
             w.AddBlock(CDRMWriter::kZip, plain.data(), 100);
             Bytes b = w.Build();
             put32(b, 8, 0x8001);
             return b;
         },
         "Number of blocks in CDRM (32769) exceeds maximum (32768)"},
        {"table larger than the file",
         [&] {
             CDRMWriter w;
             w.AddBlock(CDRMWriter::kZip, plain.data(), 100);
             Bytes b = w.Build();
             put32(b, 8, 0x8000);
             return b;
         },
         "CDRM file request too small"},
        {"block past the end",
         [&] {
             CDRMWriter w;
             w.AddBlock(CDRMWriter::kZip, plain.data(), 10000);
             Bytes b = w.Build();
             b.resize(b.size() - 100);
             return b;
         },
         "CDRM block 0 lies past the end of the file"},
        {"block over the size limit",
         [&] {
             CDRMWriter w;
             w.AddRawBlock(CDRMWriter::kZip, 0x40001, Bytes(64, 0x78));
             return w.Build();
         },
         "exceeds CDRMBlock::kMaxUncompressedSize"},
        {"missing NEXT marker",
         [&] {
             CDRMWriter w;
             w.AddBlock(CDRMWriter::kZip, plain.data(), 100);
             w.NextStream();
             w.AddBlock(CDRMWriter::kZip, plain.data(), 100);
             Bytes b = w.Build();
             b[w.BlockOffsets()[1] - 32 - 16] = 'Z'; // its marker
             return b;
         },
         "Error in CDRM stream, expected 'NEXT' marker"},
        {"trailing bytes where a NEXT marker belongs",
         [&] {
             CDRMWriter w;
             w.AddBlock(CDRMWriter::kStored, plain.data(), 32);
             Bytes b = w.Build();
             b.resize(b.size() + 4, 0);
             return b;
         },
         "Error in CDRM stream, expected 'NEXT' marker"},
        {"corrupt zlib stream",
         [&] {
             CDRMWriter w;
             w.AddBlock(CDRMWriter::kZip, plain.data(), 20000);
             Bytes b = w.Build();
             for (size_t i = w.BlockOffsets()[0] + 20; i < b.size() - 8; i += 3)
                 b[i] ^= 0xA5;
             return b;
         },
         "CDRM block 0: zlib stream is corrupt"},
        {"a compressed block that is not zlib",
         [&] {
             CDRMWriter w;
             w.AddRawBlock(CDRMWriter::kZip, 100, Bytes(64, 0x11));
             return w.Build();
         },
         "CDRM block 0 is not a zlib stream"},
        {"the codec this platform lacks",
         [&] {
             CDRMWriter w;
             w.AddRawBlock(3, 100, Bytes(64, 0x11));
             return w.Build();
         },
         "CDRM block 0 uses a codec this platform cannot decode"},
        {"stored block with unequal sizes",
         [&] {
             CDRMWriter w;
             w.AddRawBlock(CDRMWriter::kStored, 100, Bytes(64, 0x11));
             return w.Build();
         },
         "is stored but its sizes differ"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        m_below.Add("bad.drm", c.build());
        test::ScopedTraceCapture trace;
        test::RecordingReceiver receiver;
        EXPECT_EQ(int(FileRequest::CANCELLED), Read("bad.drm", receiver));
        EXPECT_EQ("SX", receiver.m_log);
        EXPECT_NE(std::string::npos, trace.Text().find(c.message)) << trace.Text();
        EXPECT_FALSE(m_layer->IsBusy());

        // The layer is usable again at once.
        CDRMWriter good;
        good.AddBlock(CDRMWriter::kZip, plain.data(), 3000);
        m_below.Add("good.drm", good.Build());
        test::RecordingReceiver after;
        EXPECT_EQ(int(FileRequest::COMPLETE), Read("good.drm", after));
        EXPECT_TRUE(good.Decoded() == after.m_data);
    }
}

TEST_F(ResolveDecompressorTest, StatsCountDecodedBytes)
{
    const Bytes plain = DecoderPattern(100000, 11);
    CDRMWriter writer;
    writer.AddData(plain.data(), uint32(plain.size()), 0x8000, CDRMWriter::kZip);
    m_below.Add("x.drm", writer.Build());
    test::RecordingReceiver receiver;
    EXPECT_EQ(int(FileRequest::COMPLETE), Read("x.drm", receiver));
    FileStats stats;
    stats.Clear();
    EXPECT_TRUE(m_layer->GetStats(stats));
    EXPECT_EQ(writer.Decoded().size(), stats.m_counters[FileStats::kBytesTotal]);
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST_F(ResolveDecompressorTest, CancellingMidwayEndsWithRequestCancelled)
{
    const Bytes plain = DecoderPattern(900000, 12);
    CDRMWriter writer;
    writer.AddData(plain.data(), uint32(plain.size()), 0x10000, CDRMWriter::kZip);
    m_below.Add("x.drm", writer.Build());
    m_below.m_chunkSize = 100000;
    test::RecordingReceiver receiver;
    FileRequest* request = m_layer->RequestRead(&receiver, "x.drm", 0);
    ASSERT_NE(nullptr, request);
    receiver.m_onData = [&](uint32, uint32) { request->Cancel(); };
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    EXPECT_EQ(int(FileRequest::CANCELLED), m_layer->CompleteRequest(request));
    request->Release();
    m_layer->Synchronize();
    EXPECT_EQ("SX", receiver.m_log);
    EXPECT_LT(receiver.m_data.size(), writer.Decoded().size());
    EXPECT_FALSE(m_layer->IsBusy());
}
// Regression: a second stream whose header the file cannot hold was waited for
// for ever: the layer below keeps the last bytes on offer and never completes.
TEST_F(ResolveDecompressorTest, AStreamHeaderCutByTheFileEndFailsTheRead)
{
    const Bytes plain = DecoderPattern(5000, 14);
    CDRMWriter writer;
    writer.AddBlock(CDRMWriter::kZip, plain.data(), uint32(plain.size()));
    writer.NextStream();
    Bytes file = writer.Build();
    file.resize(file.size() - 8); // half of the second stream's header
    m_below.Add("x.drm", file);
    test::RecordingReceiver receiver;
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    FileRequest* request = m_layer->RequestRead(&receiver, "x.drm", 0);
    ASSERT_NE(nullptr, request);
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    request->Release();
    ASSERT_TRUE(test::UpdateUntilIdle(*m_layer, 5.0));
    EXPECT_EQ("SX", receiver.m_log);
    EXPECT_NE(std::string::npos, trace.Text().find("no stream header")) << trace.Text();
}

// Regression: once the layer below had read the whole container it let go of
// the request, and a caller that let go of it too was handed the freed
// request with the decoded bytes still to come.
TEST_F(ResolveDecompressorTest, TheRequestLivesUntilTheCallersFinalCall)
{
    const Bytes plain = DecoderPattern(900000, 13);
    CDRMWriter writer;
    writer.AddData(plain.data(), uint32(plain.size()), 0x10000, CDRMWriter::kZip);
    const Bytes file = writer.Build();
    m_below.Add("x.drm", file);
    m_below.m_chunkSize = uint32(file.size()); // the layer below is done after one update
    test::RecordingReceiver receiver;
    receiver.m_consumeLimit = 5000;
    FileRequest* request = m_layer->RequestRead(&receiver, "x.drm", 0);
    ASSERT_NE(nullptr, request);
    receiver.m_onData = [&](uint32, uint32) { EXPECT_NE(int(FileRequest::SETUP), request->GetStatus()); };
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    for (int i = 0; i < 3; ++i)
        m_layer->Update();
    ASSERT_EQ(int(FileRequest::COMPLETE), request->GetStatus());
    ASSERT_LT(receiver.m_data.size(), plain.size());
    request->Release(); // the caller's reference goes while bytes are still due
    ASSERT_TRUE(test::UpdateUntilIdle(*m_layer));
    EXPECT_EQ("SC", receiver.m_log);
    EXPECT_TRUE(writer.Decoded() == receiver.m_data);
}

} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Damage of any kind ends every request with exactly one final call, in bounded
// time, and leaves the layer usable.
TEST_F(ResolveDecompressorTest, RandomDamageNeverCrashesOrHangs)
{
    const Bytes plain = DecoderPattern(40000, 13);
    CDRMWriter writer;
    writer.AddData(plain.data(), 20000, 3000, CDRMWriter::kZip);
    writer.AddBlock(CDRMWriter::kStored, plain.data(), 2500);
    writer.NextStream(20);
    writer.AddData(plain.data() + 20000, 15000, 4096, CDRMWriter::kZip);
    const Bytes good = writer.Build();
    m_below.m_chunkSize = 1000;
    test::ScopedTraceCapture quiet;
    uint32 seed = 1;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 150; ++round)
    {
        SCOPED_TRACE(round);
        Bytes damaged = good;
        const int edits = 1 + int(next() % 4);
        for (int e = 0; e < edits; ++e)
        {
            // Half the edits hit the headers and tables, where sizes live.
            const uint32 span = (next() & 1) ? 96u : uint32(damaged.size());
            damaged[next() % span] = uint8(next() >> 24);
        }
        if (next() % 5 == 0)
            damaged.resize(next() % damaged.size());
        m_below.Add("d.drm", damaged);
        test::RecordingReceiver receiver;
        FileRequest* request = m_layer->RequestRead(&receiver, "d.drm", 0);
        ASSERT_NE(nullptr, request);
        request->Submit(FileRequest::DEFAULT_PRIORITY);
        request->Release();
        for (int i = 0; i < 10000 && receiver.m_completed + receiver.m_cancelled == 0; ++i)
            m_layer->Update();
        ASSERT_EQ(1, receiver.m_completed + receiver.m_cancelled) << "no final call: a hang";
        m_layer->Synchronize();
    }
    test::RecordingReceiver after;
    m_below.Add("good.drm", good);
    EXPECT_EQ(int(FileRequest::COMPLETE), Read("good.drm", after));
    EXPECT_TRUE(writer.Decoded() == after.m_data);
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Holds the only job worker, so that a job pass cannot end until released.
class HeldWorker
{
public:
    HeldWorker()
    {
        m_started = JobSystem::Init(1) == 1 && JobSystem::IsMulticoreEnabled();
        if (!m_started)
            return;
        m_chain = KIV_NEW(JobChain, GetFileMemTag(), true, JobChainOptions{false, false});
        Job job;
        job.m_entry = &Hold;
        job.AddUserData(uint64(reinterpret_cast<uintptr_t>(this)));
        m_chain->AddJob(job);
        while (!m_running.load())
        {
        }
    }
    ~HeldWorker()
    {
        if (!m_started)
            return;
        Release();
        KIV_DELETE(m_chain);
        JobSystem::Shutdown();
    }
    bool IsHolding() const { return m_started; }
    void Release() { m_released.store(true); }

private:
    static void Hold(const Job* job)
    {
        HeldWorker* self = reinterpret_cast<HeldWorker*>(uintptr_t(job->m_slots[25].m_userData));
        self->m_running.store(true);
        while (!self->m_released.load())
        {
        }
    }

    bool m_started = false;
    JobChain* m_chain = nullptr;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_released{false};
};

// While a job pass reads the compressed bytes where the layer below holds them,
// the layer below is offered nothing as consumed and is asked to keep the bytes
// in place (it would otherwise move them under the jobs: the test leaf does).
TEST_F(ResolveDecompressorTest, JobsReadTheBytesInPlaceWhileTheLayerBelowKeepsThem)
{
    const Bytes plain = DecoderPattern(400000, 14);
    CDRMWriter writer;
    writer.AddData(plain.data(), uint32(plain.size()), 0x10000, CDRMWriter::kZip);
    m_below.Add("x.drm", writer.Build());
    m_below.m_chunkSize = 50000;
    HeldWorker held;
    ASSERT_TRUE(held.IsHolding());
    // A layer made after the workers started: its chain runs on them.
    ResolveDecompressor* layer = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &m_below);
    test::RecordingReceiver receiver;
    FileRequest* request = layer->RequestRead(&receiver, "x.drm", 0);
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    for (int i = 0; i < 20; ++i)
        layer->Update();
    EXPECT_GT(m_below.m_lockedOffers, 0u) << "a held pass keeps its bytes locked below";
    EXPECT_TRUE(receiver.m_data.empty()) << "nothing is delivered before the pass ends";
    held.Release();
    EXPECT_EQ(int(FileRequest::COMPLETE), layer->CompleteRequest(request));
    request->Release();
    layer->Synchronize();
    KIV_DELETE(layer);
    EXPECT_EQ("SC", receiver.m_log);
    EXPECT_TRUE(writer.Decoded() == receiver.m_data);
}

// Cancelling while a job pass reads the request's bytes: Update waits, without
// updating the layer below (which would end the request and free its buffer under
// the jobs), until the pass is over; then the request ends with one
// RequestCancelled. The callback itself never blocks.
TEST_F(ResolveDecompressorTest, CancelDuringAPassIsWaitedOutInUpdate)
{
    const Bytes plain = DecoderPattern(400000, 15);
    CDRMWriter writer;
    writer.AddData(plain.data(), uint32(plain.size()), 0x10000, CDRMWriter::kZip);
    m_below.Add("x.drm", writer.Build());
    m_below.m_chunkSize = 50000;
    HeldWorker held;
    ASSERT_TRUE(held.IsHolding());
    ResolveDecompressor* layer = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &m_below);
    test::ScopedTraceCapture trace;
    test::RecordingReceiver receiver;
    FileRequest* request = layer->RequestRead(&receiver, "x.drm", 0);
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    for (int i = 0; i < 10; ++i)
        layer->Update();
    ASSERT_GT(m_below.m_lockedOffers, 0u) << "a pass is running";
    request->Cancel();
    const uint32 updatesBefore = m_below.m_updates;
    for (int i = 0; i < 10; ++i)
        layer->Update();
    EXPECT_EQ(updatesBefore, m_below.m_updates) << "the layer below waits while the pass reads its bytes";
    EXPECT_EQ(0, receiver.m_cancelled);
    EXPECT_NE(std::string::npos, trace.Text().find("[ResolveDecompressor]"));
    EXPECT_NE(std::string::npos, trace.Text().find("Waiting for cancel to complete"));
    held.Release();
    layer->Synchronize();
    request->Release();
    EXPECT_EQ("SX", receiver.m_log);
    EXPECT_FALSE(layer->IsBusy());

    // The layer is usable afterwards.
    test::RecordingReceiver again;
    FileRequest* second = layer->RequestRead(&again, "x.drm", 0);
    second->Submit(FileRequest::DEFAULT_PRIORITY);
    EXPECT_EQ(int(FileRequest::COMPLETE), layer->CompleteRequest(second));
    second->Release();
    layer->Synchronize();
    KIV_DELETE(layer);
    EXPECT_TRUE(writer.Decoded() == again.m_data);
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Many containers decoded on real workers, some cancelled at arbitrary points
// (often while a job pass reads their bytes): every request ends with exactly
// one final call, the completed ones byte-identical, and the layer stays usable.
TEST_F(ResolveDecompressorTest, CancelsDuringPassesOnWorkersStress)
{
    ASSERT_EQ(1, JobSystem::Init(2));
    ResolveDecompressor* layer = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &m_below);
    struct Container
    {
        std::string name;
        Bytes decoded;
    };
    std::vector<Container> containers;
    for (uint32 i = 0; i < 3; ++i)
    {
        const Bytes plain = DecoderPattern(120000 + i * 70000, 20 + i);
        CDRMWriter writer;
        writer.AddData(plain.data(), uint32(plain.size()), 0x8000 << i, CDRMWriter::kZip);
        containers.push_back({"s" + std::to_string(i) + ".drm", writer.Decoded()});
        m_below.Add(containers.back().name, writer.Build());
    }
    m_below.m_chunkSize = 40000;
    test::ScopedTraceCapture quiet;
    uint32 seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int completed = 0;
    int cancelled = 0;
    for (int round = 0; round < 150; ++round)
    {
        SCOPED_TRACE(round);
        test::RecordingReceiver receivers[3];
        FileRequest* requests[3];
        int cancelAt[3];
        for (int i = 0; i < 3; ++i)
        {
            requests[i] = layer->RequestRead(&receivers[i], containers[i].name.c_str(), 0);
            ASSERT_NE(nullptr, requests[i]);
            requests[i]->Submit(FileRequest::DEFAULT_PRIORITY);
            cancelAt[i] = (next() % 3 == 0) ? int(next() % 40) : -1;
        }
        for (int update = 0; update < 20000; ++update)
        {
            bool allDone = true;
            for (int i = 0; i < 3; ++i)
            {
                if (update == cancelAt[i])
                    requests[i]->Cancel();
                allDone = allDone && receivers[i].m_completed + receivers[i].m_cancelled != 0;
            }
            if (allDone)
                break;
            layer->Update();
        }
        layer->Synchronize();
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(1, receivers[i].m_completed + receivers[i].m_cancelled) << "exactly one final call";
            if (receivers[i].m_completed)
            {
                EXPECT_TRUE(containers[i].decoded == receivers[i].m_data);
                ++completed;
            }
            else
                ++cancelled;
            requests[i]->Release();
        }
    }
    EXPECT_GT(completed, 0);
    EXPECT_GT(cancelled, 0);
    KIV_DELETE(layer);
    JobSystem::Shutdown();
}
} // namespace
} // namespace kiv
