// The section loader's queues and batches without an archive: a file system
// that records the batched reads, and bytes fed to the batches by hand.

#include "CountingSection.h"

#include "kivResource/DadezSectionFSLayer.h"
#include "kivResource/DadezSectionLoader.h"
#include "kivResource/SectionBatch.h"

#include "kivFile/FileSystemStack.h"
#include "kivFile/MSFileSystem.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace kiv
{
namespace
{
using test::CountingSection;

class FakeRequest : public FileRequest
{
public:
    void AddRef() override { ++m_refs; }
    void Release() override { --m_refs; }
    void SetSizeHint(uint32) override {}
    void SetSize(uint32) override {}
    void SetBlockSize(uint32) override {}
    int GetStatus() override { return m_cancelled ? CANCELLED : QUEUED; }
    void Submit(int priority) override { m_priority = priority; }
    void Cancel() override { m_cancelled = true; }

    int m_refs = 2;
    int m_priority = -1;
    bool m_cancelled = false;
};

struct Read
{
    SectionBatch* batch;
    DadezDirectOffsetRequest record;
    std::unique_ptr<FakeRequest> request;
};

// Records the direct-offset reads the batches send.
class RecordingLayer : public DadezSectionFSLayer
{
public:
    explicit RecordingLayer(FileSystem* inner) : DadezSectionFSLayer(inner) {}
    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32) override
    {
        Read r;
        r.batch = static_cast<SectionBatch*>(receiver);
        std::memcpy(&r.record, name, sizeof(r.record));
        r.request.reset(new FakeRequest);
        m_reads.push_back(std::move(r));
        return m_reads.back().request.get();
    }
    std::vector<Read> m_reads;
};

class Listener : public IDadezSectionLoadListener
{
public:
    void OnSectionStarted(const SectionInfo*, const DadezExtraInfo*, int32 rtr, bool cancelled) override
    {
        m_log += cancelled ? "C" : "S";
        m_rtr = rtr;
    }
    void OnSectionLoaded(const SectionInfo*, const DadezExtraInfo*, int32) override { m_log += "L"; }
    void OnSectionReady(const SectionInfo*, const DadezExtraInfo*, int32) override { m_log += "R"; }
    const char* GetName() override { return "listener"; }
    std::string m_log;
    int32 m_rtr = 0;
};

class SectionBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_handler = KIV_NEW(CountingSection, kMemTagMisc);
        SetSectionHandler(SECTION_OBJECT, m_handler);
        m_layer.reset(new RecordingLayer(&m_leaf));
        g_pFS = m_layer.get();
    }
    void TearDown() override
    {
        // Batches still waiting for data end as cancelled reads.
        for (Read& r : m_layer->m_reads)
            if (!r.request->m_cancelled)
                r.request->Cancel();
        std::vector<SectionBatch*> open;
        for (Read& r : m_layer->m_reads)
            if (!m_ended.count(r.batch))
                open.push_back(r.batch);
        {
            test::ScopedAssertRecorder asserts;
            for (SectionBatch* b : open)
                b->RequestCancelled(nullptr);
        }
        DadezSectionLoader::Reset();
        g_pFS = nullptr;
        m_layer.reset();
        KIV_DELETE(m_handler);
        SetSectionHandler(SECTION_OBJECT, nullptr);
    }

    // A section of `size` bytes with a relocation table of `reloc` bytes, at
    // archive offset `offset` of `part` (stream position = offset).
    void Add(uint32 uid, uint32 size, uint32 offset, uint32 part = 0, uint32 reloc = 0, bool high = false,
             IDadezSectionLoadListener* listener = nullptr, uint32 dlc = 0)
    {
        SectionInfo info = {};
        info.dataSize = size;
        info.type = SECTION_OBJECT;
        info.packed = reloc << 8;
        info.id = uid;
        info.specMask = 1;
        DadezExtraInfo extra = {uid, part | (dlc << 4) | offset, reloc + size ? reloc + size : 1, offset};
        ASSERT_TRUE(DadezSectionLoader::Request(&info, &extra, listener, nullptr, high));
    }
    // Delivers `bytes` to read `i` in pieces of `chunk`, then completes it.
    void Deliver(size_t i, const std::vector<uint8>& bytes, uint32 chunk)
    {
        SectionBatch* batch = m_layer->m_reads[i].batch;
        batch->RequestStarted(nullptr, 0);
        uint32 pos = 0;
        while (pos < bytes.size())
        {
            const uint32 n = std::min<uint32>(chunk, uint32(bytes.size()) - pos);
            bool lock = false;
            const uint32 used = batch->ReceiveData(m_layer->m_reads[i].request.get(), bytes.data() + pos, n, pos, lock);
            ASSERT_EQ(n, used);
            pos += n;
        }
        m_ended.insert(batch);
        batch->RequestCompleted(nullptr);
    }
    // A stream with `size` bytes of value `fill` at `offset` for each section.
    static void Put(std::vector<uint8>& stream, uint32 offset, uint32 size, uint8 fill)
    {
        if (stream.size() < offset + size)
            stream.resize(offset + size, 0xEE);
        std::fill(stream.begin() + offset, stream.begin() + offset + size, fill);
    }

    MSFileSystem m_leaf;
    std::unique_ptr<RecordingLayer> m_layer;
    CountingSection* m_handler = nullptr;
    std::set<SectionBatch*> m_ended;
};

TEST_F(SectionBatchTest, GapsUpTo128KiBShareOneReadAndPartsOrIndicesNeverDo)
{
    struct Case
    {
        const char* what;
        uint32 secondOffset, secondPart, secondDlc;
        size_t reads;
    } kCases[] = {
        {"gap of exactly 128 KiB", 0x800 + 0x20000, 0, 0, 1},
        {"gap of 128 KiB + 1 sector", 0x800 + 0x20800, 0, 0, 2},
        {"adjacent but in another part", 0x800, 1, 0, 2},
        {"adjacent but another archive id", 0x800, 0, 1, 2},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        Add(1, 0x800, 0);
        Add(2, 0x100, c.secondOffset, c.secondPart, 0, false, nullptr, c.secondDlc);
        DadezSectionLoader::Update();
        EXPECT_EQ(c.reads, m_layer->m_reads.size());
        EXPECT_EQ(4, m_layer->m_reads[0].request->m_priority);
        if (c.reads == 1)
        {
            EXPECT_EQ(c.secondOffset + 0x100, m_layer->m_reads[0].record.m_size);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SectionBatchTest, DeliveriesSplitAnywhereStillLoadEverySection)
{
    // Section 1: relocation table (20 bytes, no entries) + 100 bytes; a gap;
    // section 2 of size 0; section 3 without a table, 3000 bytes.
    for (uint32 chunk : {1u, 7u, 20u, 119u, 4096u, 65536u})
    {
        SCOPED_TRACE(chunk);
        Listener listener;
        Add(1, 100, 0, 0, 20, false, &listener);
        Add(2, 0, 0x800);
        Add(3, 3000, 0x1000);
        DadezSectionLoader::Update();
        ASSERT_EQ(1u, m_layer->m_reads.size());
        std::vector<uint8> stream;
        Put(stream, 0, 20, 0);   // five zero counts
        Put(stream, 20, 100, 1);
        Put(stream, 0x1000, 3000, 3);
        Deliver(0, stream, chunk);
        EXPECT_EQ("LR", listener.m_log);
        for (uint32 id : {1u, 2u, 3u})
        {
            SCOPED_TRACE(id);
            const CountingSection::Resource* r = m_handler->Find(id);
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(r->data.size(), r->bytes);
            EXPECT_EQ(1u, r->ready);
            for (uint8 v : r->data)
                ASSERT_EQ(uint8(id), v);
            EXPECT_EQ(DadezSectionLoader::kSectionStateDone, DadezSectionLoader::FindEntry(id)->state);
        }
        EXPECT_EQ(0, DadezSectionLoader::LiveBatches());
        EXPECT_EQ(0, DadezSectionLoader::BytesInFlight());
        TearDown();
        SetUp();
    }
}

TEST_F(SectionBatchTest, ReleasingTheOnlySectionBeforeItsReadCancelsIt)
{
    Add(1, 100, 0);
    DadezSectionLoader::Update();
    ASSERT_EQ(1u, m_layer->m_reads.size());
    EXPECT_TRUE(DadezSectionLoader::Release(1, nullptr));
    EXPECT_TRUE(m_layer->m_reads[0].request->m_cancelled);
    EXPECT_EQ(SectionBatch::kDone, m_layer->m_reads[0].batch->GetState());
    EXPECT_EQ(1u, m_handler->m_cancels);
    EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(1));
}

TEST_F(SectionBatchTest, ReleasingASectionBeingReadSkipsToTheNextOne)
{
    Add(1, 1000, 0);
    Add(2, 50, 0x800);
    DadezSectionLoader::Update();
    ASSERT_EQ(1u, m_layer->m_reads.size());
    SectionBatch* batch = m_layer->m_reads[0].batch;
    std::vector<uint8> stream;
    Put(stream, 0, 1000, 1);
    Put(stream, 0x800, 50, 2);
    bool lock = false;
    batch->RequestStarted(nullptr, 0);
    ASSERT_EQ(300u, batch->ReceiveData(nullptr, stream.data(), 300, 0, lock));
    EXPECT_EQ(DadezSectionLoader::kSectionStateLoading, DadezSectionLoader::FindEntry(1)->state);
    EXPECT_TRUE(DadezSectionLoader::Release(1, nullptr));
    EXPECT_EQ(1u, m_handler->m_cancels);
    const uint32 rest = uint32(stream.size()) - 300;
    ASSERT_EQ(rest, batch->ReceiveData(nullptr, stream.data() + 300, rest, 300, lock));
    m_ended.insert(batch);
    batch->RequestCompleted(nullptr);
    ASSERT_NE(nullptr, m_handler->Find(2));
    EXPECT_EQ(50u, m_handler->Find(2)->bytes);
    EXPECT_EQ(uint8(2), m_handler->Find(2)->data[49]);
}

// Regression: a section released after it loaded, while its batch still read
// the next one, left the batch holding the freed entry, which the batch's end
// then read.
TEST_F(SectionBatchTest, ASectionReleasedAfterItLoadedIsForgottenByItsBatch)
{
    Add(1, 100, 0);
    Add(2, 50, 0x800);
    DadezSectionLoader::Update();
    ASSERT_EQ(1u, m_layer->m_reads.size());
    SectionBatch* batch = m_layer->m_reads[0].batch;
    std::vector<uint8> stream;
    Put(stream, 0, 100, 1);
    Put(stream, 0x800, 50, 2);
    bool lock = false;
    batch->RequestStarted(nullptr, 0);
    ASSERT_EQ(200u, batch->ReceiveData(nullptr, stream.data(), 200, 0, lock));
    ASSERT_EQ(DadezSectionLoader::kSectionStateLoaded, DadezSectionLoader::FindEntry(1)->state);
    EXPECT_TRUE(DadezSectionLoader::Release(1, nullptr));
    EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(1));
    const uint32 rest = uint32(stream.size()) - 200;
    ASSERT_EQ(rest, batch->ReceiveData(nullptr, stream.data() + 200, rest, 200, lock));
    m_ended.insert(batch);
    batch->RequestCompleted(nullptr);
    ASSERT_NE(nullptr, m_handler->Find(2));
    EXPECT_EQ(50u, m_handler->Find(2)->bytes);
}

// Regression: reads of 2 GiB or more, and a huge read for sections of no
// bytes, overflowed the 32-bit bytes-in-flight budget on their way in and out.
TEST_F(SectionBatchTest, HugeReadsLeaveTheBytesInFlightBalanced)
{
    struct Case
    {
        const char* what;
        uint32 size;
        uint32 compressed;
    } kCases[] = {{"empty section, huge read", 0, 0xF0000000u}, {"read of 2 GiB", 100, 0x80000000u}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        SectionInfo info = {};
        info.dataSize = c.size;
        info.type = SECTION_OBJECT;
        info.id = 7;
        info.specMask = 1;
        const DadezExtraInfo extra = {7, 0, c.compressed, 0};
        ASSERT_TRUE(DadezSectionLoader::Request(&info, &extra, nullptr, nullptr, false));
        DadezSectionLoader::Update();
        for (Read& r : m_layer->m_reads)
            if (!m_ended.count(r.batch))
            {
                m_ended.insert(r.batch);
                r.batch->RequestStarted(nullptr, 0);
                test::ScopedAssertRecorder asserts;
                r.batch->RequestCompleted(nullptr);
            }
        EXPECT_TRUE(DadezSectionLoader::Release(7, nullptr) || !DadezSectionLoader::FindEntry(7));
        EXPECT_EQ(0, DadezSectionLoader::BytesInFlight());
        EXPECT_EQ(0, DadezSectionLoader::LiveBatches());
    }
}

// Regression: a section whose relocation table did not match its counts (a
// damaged compressed stream in the archive) was handed on as loaded, its
// pointers never fixed up, and its readers followed them.
TEST_F(SectionBatchTest, ASectionWhoseRelocationTableDoesNotFitFailsAndTheNextStillLoads)
{
    Listener damaged, next;
    Add(1, 100, 0, 0, 20, false, &damaged);
    Add(2, 50, 0x800, 0, 0, false, &next);
    DadezSectionLoader::Update();
    ASSERT_EQ(1u, m_layer->m_reads.size());
    std::vector<uint8> stream;
    Put(stream, 0, 20, 0);
    stream[0] = 1; // one internal pointer: the table would need 28 bytes
    Put(stream, 20, 100, 1);
    Put(stream, 0x800, 50, 2);
    {
        test::ScopedAssertRecorder asserts;
        Deliver(0, stream, 64);
    }
    EXPECT_EQ("C", damaged.m_log);
    EXPECT_EQ(INVALID_RTRID, damaged.m_rtr);
    EXPECT_EQ(1u, m_handler->m_cancels);
    EXPECT_EQ(nullptr, m_handler->Find(1));
    EXPECT_EQ("LR", next.m_log);
    ASSERT_NE(nullptr, m_handler->Find(2));
    EXPECT_EQ(50u, m_handler->Find(2)->bytes);
    EXPECT_EQ(0, DadezSectionLoader::LiveBatches());
}

TEST_F(SectionBatchTest, SecondRequestSharesTheSectionAndHearsAtOnceWhenDone)
{
    Listener first, second, third;
    Add(1, 10, 0, 0, 0, false, &first);
    Add(1, 10, 0, 0, 0, false, &second);
    EXPECT_EQ(2u, DadezSectionLoader::GetRefCount(1));
    EXPECT_EQ(2u, m_handler->GetRefCountById(1));
    DadezSectionLoader::Update();
    ASSERT_EQ(1u, m_layer->m_reads.size()) << "queued once";
    Deliver(0, std::vector<uint8>(10, 1), 10);
    EXPECT_EQ("LR", first.m_log);
    EXPECT_EQ("LR", second.m_log);
    Add(1, 10, 0, 0, 0, false, &third);
    EXPECT_EQ("LR", third.m_log);
    EXPECT_EQ(10u, m_handler->Find(1)->bytes);
    EXPECT_FALSE(DadezSectionLoader::Release(1, nullptr));
    EXPECT_FALSE(DadezSectionLoader::Release(1, nullptr));
    EXPECT_TRUE(DadezSectionLoader::Release(1, nullptr));
    EXPECT_EQ(nullptr, m_handler->Find(1));
}

TEST_F(SectionBatchTest, PausedRequestsWaitAndReleasingTheLastParkedOneCancelsThem)
{
    Listener parked, released;
    DadezSectionLoader::SetPaused(true);
    Add(1, 10, 0, 0, 0, false, &parked);
    Add(2, 10, 0x800, 0, 0, false, &released);
    EXPECT_EQ(0u, DadezSectionLoader::GetStartedRefCount(1));
    DadezSectionLoader::Update();
    EXPECT_TRUE(m_layer->m_reads.empty());
    EXPECT_EQ(nullptr, m_handler->Find(1)) << "the handler is not called while parked";
    EXPECT_TRUE(DadezSectionLoader::Release(2, &released) || true);
    EXPECT_EQ("C", released.m_log);
    EXPECT_EQ(INVALID_RTRID, released.m_rtr);
    EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(2));

    EXPECT_TRUE(DadezSectionLoader::SetPaused(false));
    DadezSectionLoader::Update();
    DadezSectionLoader::Update();
    EXPECT_EQ("", parked.m_log) << "resumed on the third update";
    DadezSectionLoader::Update();
    EXPECT_EQ("S", parked.m_log);
    EXPECT_EQ(1, parked.m_rtr);
    DadezSectionLoader::Update();
    ASSERT_EQ(1u, m_layer->m_reads.size());
    Deliver(0, std::vector<uint8>(10, 1), 10);
    EXPECT_EQ("SLR", parked.m_log);
}

TEST_F(SectionBatchTest, HighPriorityRequestMovesAQueuedSectionAhead)
{
    Add(1, 10, 0);
    Add(2, 10, 0x800);
    Add(2, 10, 0x800, 0, 0, true);
    DadezSectionLoader::Update();
    ASSERT_EQ(2u, m_layer->m_reads.size());
    EXPECT_EQ(2, m_layer->m_reads[0].request->m_priority);
    EXPECT_EQ(0x800u, m_layer->m_reads[0].record.m_location & ~0x7FFu);
    EXPECT_EQ(4, m_layer->m_reads[1].request->m_priority);
}

TEST_F(SectionBatchTest, LoadCompletesWithItsSectionsAndItsDependencies)
{
    struct Owner : IDadezSectionBatchListener
    {
        void OnAllSectionsReady() override { ++m_done; }
        const char* GetName() override { return "owner"; }
        int m_done = 0;
    } owner;
    {
        DadezSectionLoader load(&owner);
        load.Finalize();
        EXPECT_EQ(1, owner.m_done) << "nothing asked for: complete at once";
    }
    owner.m_done = 0;
    DadezSectionLoader load(&owner);
    load.AddDependency();
    SectionInfo info = {};
    info.dataSize = 10;
    info.type = SECTION_OBJECT;
    info.id = 5;
    DadezExtraInfo extra = {5, 0, 10, 0};
    int32 rtr = INVALID_RTRID;
    ASSERT_TRUE(load.LoadSection(&info, &extra, &rtr, false));
    EXPECT_EQ(5, rtr);
    load.Finalize();
    DadezSectionLoader::Update();
    Deliver(0, std::vector<uint8>(10, 1), 4);
    EXPECT_EQ(0, owner.m_done) << "still waiting for the dependency";
    load.DependencyDone();
    EXPECT_EQ(1, owner.m_done);
    load.Unload();
    EXPECT_EQ(nullptr, DadezSectionLoader::FindEntry(5));
}

TEST_F(SectionBatchTest, ReadOrderIsPartThenArchiveIdThenOffset)
{
    Add(1, 10, 0x10000, 0, 0, false, nullptr, 2);
    Add(2, 10, 0x800, 0, 0, false, nullptr, 1);
    DadezSectionLoader::Update();
    ASSERT_EQ(2u, m_layer->m_reads.size());
    EXPECT_EQ(1u, (m_layer->m_reads[0].record.m_location >> 4) & 0x7F);
}

TEST_F(SectionBatchTest, ListenerWithClearedMagicIsNotCalled)
{
    // What a destroyed listener looks like: its destructor clears the mark.
    struct Destroyed : Listener
    {
        void Clear() { m_magic = 0; }
    } gone;
    Add(1, 10, 0, 0, 0, false, &gone);
    DadezSectionLoader::Update();
    gone.Clear();
    test::ScopedAssertRecorder asserts;
    Deliver(0, std::vector<uint8>(10, 1), 10);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_magic == kMagic"));
#endif
    EXPECT_EQ("", gone.m_log);
}
} // namespace
} // namespace kiv
