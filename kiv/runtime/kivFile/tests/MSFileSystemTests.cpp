#include "kivFile/MSFileSystem.h"

#include "FileTestUtil.h"
#include "kivFile/FileOptions.h"
#include "kivFile/FileReceivers.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using test::MakePattern;
using test::RecordingReceiver;

class MSFileSystemTest : public ::testing::Test
{
protected:
    MSFileSystemTest()
    {
        m_fs.AddMount("native", "");
        m_fs.AddMount("local", "");
        m_fs.SetDefaultMount("local");
    }

    // Reads `name` from `start` to the end (or `size` bytes) with one Synchronize.
    void ReadAll(RecordingReceiver& receiver, const std::string& name, uint32 start = 0, uint32 size = 0,
                 int priority = FileRequest::DEFAULT_PRIORITY)
    {
        FileRequest* r = m_fs.RequestRead(&receiver, name.c_str(), start);
        ASSERT_NE(nullptr, r);
        if (size)
            r->SetSize(size);
        r->Submit(priority);
        r->Release();
        m_fs.Synchronize();
    }

    test::TempDir m_dir;
    MSFileSystem m_fs;
};

TEST_F(MSFileSystemTest, FilesComeBackByteIdentical)
{
    struct Case
    {
        uint32 size;
        uint32 start;
        uint32 requestSize;
        uint32 blockSize;
    } kCases[] = {
        {1000, 0, 0, 0},          // smaller than a sector
        {2048, 0, 0, 0},          // exactly one sector
        {3000000, 0, 0, 0},       // several blocks, past one buffer half
        {3000000, 0, 0, 10000},   // small block size
        {700000, 4096, 0, 0},     // from an offset to the end
        {700000, 2048, 5000, 0},  // an inner range
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " start " << c.start << " block " << c.blockSize);
        const std::vector<uint8> data = MakePattern(c.size, c.size);
        const std::string name = m_dir.Write("f.bin", data);
        RecordingReceiver receiver;
        FileRequest* r = m_fs.RequestRead(&receiver, name.c_str(), c.start);
        ASSERT_NE(nullptr, r);
        r->SetSize(c.requestSize);
        r->SetBlockSize(c.blockSize);
        EXPECT_EQ(FileRequest::SETUP, r->GetStatus());
        r->Submit(FileRequest::DEFAULT_PRIORITY);
        m_fs.Synchronize();
        EXPECT_EQ(FileRequest::COMPLETE, r->GetStatus());
        r->Release();
        const uint32 expectedSize = c.requestSize ? c.requestSize : c.size - c.start;
        EXPECT_EQ(expectedSize, receiver.m_startedSize);
        ASSERT_EQ(expectedSize, receiver.m_data.size());
        EXPECT_TRUE(std::equal(receiver.m_data.begin(), receiver.m_data.end(), data.begin() + c.start));
        EXPECT_EQ("SC", receiver.m_log);
        for (size_t i = 1; i < receiver.m_offsets.size(); ++i)
            EXPECT_LT(receiver.m_offsets[i - 1], receiver.m_offsets[i]);
    }
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_fs.GetNumFreeRequests());
}

TEST_F(MSFileSystemTest, ReceiverSkipAndPartialConsumption)
{
    const std::vector<uint8> data = MakePattern(600000, 7);
    const std::string name = m_dir.Write("skip.bin", data);

    // A receiver returning more than it was given skips forward.
    RecordingReceiver skipper;
    skipper.m_skipAfterFirst = 100000;
    ReadAll(skipper, name);
    ASSERT_GE(skipper.m_offsets.size(), 2u);
    EXPECT_EQ(0u, skipper.m_offsets[0]);
    EXPECT_EQ(100000u, skipper.m_offsets[1]);
    ASSERT_EQ(data.size(), skipper.m_data.size());
    EXPECT_TRUE(std::equal(skipper.m_data.begin() + 100000, skipper.m_data.end(), data.begin() + 100000));

    // A receiver taking 1000 bytes at a time is offered the rest again.
    RecordingReceiver nibbler;
    nibbler.m_consumeLimit = 1000;
    ReadAll(nibbler, name, 0, 20000);
    ASSERT_EQ(20000u, nibbler.m_data.size());
    EXPECT_TRUE(std::equal(nibbler.m_data.begin(), nibbler.m_data.end(), data.begin()));
    EXPECT_EQ(1000u, nibbler.m_offsets[1]);

    // A skip past the end of the request (a receiver fault, or damaged data it
    // parsed) is asserted and ends the request.
    test::ScopedAssertRecorder recorder;
    RecordingReceiver leaper;
    leaper.m_skipAfterFirst = 0x7FFFFFFF;
    ReadAll(leaper, name);
    EXPECT_EQ("SC", leaper.m_log);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(recorder.Contains("desiredOffset <= request->m_Size"));
#endif
}

// Takes only whole records of kRecord bytes, each checked where it lies: a
// record must arrive in one piece although the leaf reads the next block into
// the front of its buffer while the end of the previous one waits.
class WholeRecordReceiver : public FileReceiver
{
public:
    static const uint32 kRecord = 300000;
    uint32 ReceiveData(FileRequest*, const void* data, uint32 bytes, uint32 offset, bool&) override
    {
        ++m_calls;
        uint32 take = bytes - bytes % kRecord;
        // The file's last record is shorter.
        if (take == 0 && offset + bytes == m_expected->size())
            take = bytes;
        if (take && std::memcmp(data, m_expected->data() + offset, take) != 0)
            ++m_mismatches;
        m_received += take;
        return take;
    }
    const std::vector<uint8>* m_expected = nullptr;
    uint32 m_received = 0;
    uint32 m_mismatches = 0;
    uint32 m_calls = 0;
};

TEST_F(MSFileSystemTest, RecordsStraddlingTheBufferEndArriveWhole)
{
    struct Case
    {
        uint32 size;
        uint32 blockSize;
    } kCases[] = {
        {5 * 1024 * 1024 + 777, 0},
        {3 * 1024 * 1024, 200000},
        {2 * 1024 * 1024 + 5000, 65536},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.size);
        const std::vector<uint8> data = MakePattern(c.size, 11);
        const std::string name = m_dir.Write("records.bin", data);
        WholeRecordReceiver receiver;
        receiver.m_expected = &data;
        FileRequest* r = m_fs.RequestRead(&receiver, name.c_str(), 0);
        ASSERT_NE(nullptr, r);
        if (c.blockSize)
            r->SetBlockSize(c.blockSize);
        r->Submit(FileRequest::DEFAULT_PRIORITY);
        m_fs.Synchronize();
        EXPECT_EQ(FileRequest::COMPLETE, r->GetStatus());
        EXPECT_EQ(c.size, receiver.m_received);
        EXPECT_EQ(0u, receiver.m_mismatches);
        r->Release();
    }
}

TEST_F(MSFileSystemTest, LongSkipBecomesSeek)
{
    const std::vector<uint8> data = MakePattern(2000000, 3);
    const std::string name = m_dir.Write("seek.bin", data);
    RecordingReceiver receiver;
    receiver.m_skipAfterFirst = 1500000;
    FileRequest* r = m_fs.RequestRead(&receiver, name.c_str(), 0);
    r->SetBlockSize(65536);
    r->Submit(FileRequest::DEFAULT_PRIORITY);
    r->Release();
    m_fs.Synchronize();
    ASSERT_EQ(data.size(), receiver.m_data.size());
    EXPECT_EQ(1500000u, receiver.m_offsets[1]);
    EXPECT_TRUE(std::equal(receiver.m_data.begin() + 1500000, receiver.m_data.end(), data.begin() + 1500000));
    FileStats stats;
    stats.Clear();
    m_fs.GetStats(stats);
    EXPECT_EQ(1u, stats.m_counters[FileStats::kSeeks]);
    EXPECT_EQ(1u, stats.m_counters[FileStats::kRequestsFinished]);
}

TEST_F(MSFileSystemTest, MountNamesResolve)
{
    MSFileSystem fs;
    fs.AddMount("native", "");
    fs.AddMount("local", "C:\\game");
    fs.SetDefaultMount("LOCAL");
    struct Case
    {
        const char* name;
        const char* path;
    } kCases[] = {
        {"\\\\local\\a.bin", "C:\\game\\a.bin"},
        {"\\\\LOCAL\\a.bin", "C:\\game\\a.bin"},
        {"\\\\loc", "C:\\game\\\\\\loc"},
        {"\\\\native\\x\\y.drm", "x\\y.drm"},
        {"D:\\abs\\f.bin", "D:\\abs\\f.bin"},
        {"levels\\a.drm", "C:\\game\\levels\\a.drm"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        char path[512];
        EXPECT_NE(nullptr, fs.ResolveName(c.name, path, sizeof(path)));
        EXPECT_STREQ(c.path, path);
    }
}

TEST_F(MSFileSystemTest, BackslashAndCaseInsensitiveNames)
{
    const std::vector<uint8> data = MakePattern(5000, 11);
    m_dir.Write("Levels/Area1/Stuff.DRM", data);
    std::string game = m_dir.Path() + "\\LEVELS\\area1\\stuff.drm";
    EXPECT_TRUE(m_fs.FileExists(game.c_str()));
    EXPECT_EQ(5000u, m_fs.GetFileSize(game.c_str()));
    EXPECT_NE(0u, m_fs.GetFileTime(game.c_str()));
    RecordingReceiver receiver;
    ReadAll(receiver, game);
    EXPECT_EQ(data, receiver.m_data);

    std::string missing = m_dir.Path() + "\\levels\\nothing.drm";
    EXPECT_FALSE(m_fs.FileExists(missing.c_str()));
    EXPECT_EQ(0u, m_fs.GetFileSize(missing.c_str()));
    EXPECT_EQ(0u, m_fs.GetFileTime(missing.c_str()));
}

TEST_F(MSFileSystemTest, SortedReadsOfOneFileFollowOffsets)
{
    const std::vector<uint8> data = MakePattern(400000, 5);
    const std::string name = m_dir.Write("sorted.bin", data);
    struct Case
    {
        bool sort;
        const char* order;
    } kCases[] = {{true, "123"}, {false, "312"}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.sort);
        FileOptions::SortReads().Set(c.sort);
        File* file = m_fs.OpenFile(name.c_str());
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(400000u, file->GetSize());
        std::string order;
        RecordingReceiver receivers[3];
        const uint32 offsets[3] = {300000 & ~2047u, 100000 & ~2047u, 200000 & ~2047u};
        const char tags[3] = {'3', '1', '2'};
        // A blocker at the head keeps the three queued behind it.
        RecordingReceiver blocker;
        FileRequest* head = m_fs.RequestRead(&blocker, name.c_str(), 0);
        head->Submit(FileRequest::DEFAULT_PRIORITY);
        head->Release();
        for (int i = 0; i < 3; ++i)
        {
            receivers[i].m_onData = [&order, &tags, i](uint32 offset, uint32) {
                if (offset == 0)
                    order.push_back(tags[i]);
            };
            FileRequest* r = file->RequestRead(&receivers[i], name.c_str(), offsets[i]);
            r->SetSize(4096);
            r->Submit(FileRequest::DEFAULT_PRIORITY);
            r->Release();
        }
        m_fs.Synchronize();
        EXPECT_EQ(c.order, order);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(std::equal(receivers[i].m_data.begin(), receivers[i].m_data.end(), data.begin() + offsets[i]));
        KIV_DELETE(file);
    }
    FileOptions::SortReads().Set(true);
}

TEST_F(MSFileSystemTest, BatchesAndPrioritiesOrderTheQueue)
{
    const std::string a = m_dir.Write("a.bin", MakePattern(4096, 1));
    const std::string b = m_dir.Write("b.bin", MakePattern(4096, 2));
    std::string order;
    RecordingReceiver blocker, r1, r2, r3, r4;
    auto tagger = [&order](char tag) { return [&order, tag](uint32 offset, uint32) { if (offset == 0) order.push_back(tag); }; };
    r1.m_onData = tagger('1');
    r2.m_onData = tagger('2');
    r3.m_onData = tagger('3');
    r4.m_onData = tagger('4');
    FileRequest* head = m_fs.RequestRead(&blocker, a.c_str(), 0);
    head->Submit(3);
    head->Release();
    m_fs.BeginRequestBatch();
    FileRequest* q1 = m_fs.RequestRead(&r1, b.c_str(), 0);
    FileRequest* q2 = m_fs.RequestRead(&r2, a.c_str(), 0);
    FileRequest* q3 = m_fs.RequestRead(&r3, a.c_str(), 0);
    FileRequest* q4 = m_fs.RequestRead(&r4, b.c_str(), 0);
    q4->Submit(3);
    const uint32 seq = m_fs.GetSequence();
    m_fs.BeginRequestBatch();
    EXPECT_EQ(seq + 1, m_fs.GetSequence());
    // Same priority, later batch: behind q4 although q1 was made first.
    q1->Submit(3);
    q2->Submit(2);
    q3->Submit(5);
    for (FileRequest* q : {q1, q2, q3, q4})
        q->Release();
    EXPECT_EQ(5u, m_fs.GetNumActiveRequests());
    FileRequestInfo info;
    m_fs.GetRequestInfo(0, info);
    EXPECT_TRUE(info.m_isBeingRead);
    m_fs.Synchronize();
    EXPECT_EQ("2413", order);
}

TEST_F(MSFileSystemTest, InterruptPreemptsALargeRead)
{
    const std::vector<uint8> big = MakePattern(3000000, 21);
    const std::vector<uint8> small = MakePattern(10000, 22);
    const std::string bigName = m_dir.Write("big.bin", big);
    const std::string smallName = m_dir.Write("small.bin", small);
    std::string events;
    RecordingReceiver bigReceiver, smallReceiver;
    bigReceiver.m_onData = [&events](uint32, uint32) { events.push_back('b'); };
    smallReceiver.m_onData = [&events](uint32, uint32) { events.push_back('s'); };
    FileRequest* bigRequest = m_fs.RequestRead(&bigReceiver, bigName.c_str(), 0);
    bigRequest->SetBlockSize(65536);
    bigRequest->Submit(3);
    // Let the big read deliver something first.
    while (bigReceiver.m_chunks.empty())
        m_fs.Update();
    FileRequest* smallRequest = m_fs.RequestRead(&smallReceiver, smallName.c_str(), 0);
    smallRequest->Submit(FileRequest::INTERRUPT);
    m_fs.CompleteRequest(smallRequest);
    EXPECT_EQ(FileRequest::COMPLETE, smallRequest->GetStatus());
    EXPECT_NE(FileRequest::COMPLETE, bigRequest->GetStatus());
    m_fs.Synchronize();
    EXPECT_EQ(small, smallReceiver.m_data);
    EXPECT_EQ(big, bigReceiver.m_data);
    // The big request continued after the interrupt without rereading.
    const size_t firstSmall = events.find('s');
    ASSERT_NE(std::string::npos, firstSmall);
    EXPECT_NE(std::string::npos, events.find('b', firstSmall));
    bigRequest->Release();
    smallRequest->Release();
}

TEST_F(MSFileSystemTest, CancelledRequestGetsOneFinalCall)
{
    const std::string name = m_dir.Write("c.bin", MakePattern(2000000, 4));
    RecordingReceiver early, late;
    FileRequest* e = m_fs.RequestRead(&early, name.c_str(), 0);
    e->Submit(3);
    e->Cancel();
    EXPECT_EQ(FileRequest::CANCELLED, e->GetStatus());
    FileRequest* l = m_fs.RequestRead(&late, name.c_str(), 0);
    l->SetBlockSize(65536);
    l->Submit(3);
    while (late.m_chunks.empty())
        m_fs.Update();
    l->Cancel();
    m_fs.Synchronize();
    EXPECT_EQ("X", early.m_log);
    EXPECT_EQ(1, late.m_cancelled);
    EXPECT_EQ(0, late.m_completed);
    EXPECT_EQ('X', late.m_log.back());
    e->Release();
    l->Release();
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_fs.GetNumFreeRequests());
}

TEST_F(MSFileSystemTest, BadFilesFailTheRequestWithoutHanging)
{
    const std::string name = m_dir.Write("short.bin", MakePattern(10000, 9));
    {
        // A missing name is fatal in the leaf; the request still ends.
        test::ScopedAssertRecorder recorder;
        RecordingReceiver receiver;
        ReadAll(receiver, m_dir.File("missing.bin"));
        EXPECT_TRUE(recorder.Contains("Can't open file"));
        EXPECT_EQ("X", receiver.m_log);
    }
    {
        // A size past the end of the file (damaged data): logged, failed.
        RecordingReceiver receiver;
        ReadAll(receiver, name, 0, 50000);
        EXPECT_EQ(0, receiver.m_completed);
        EXPECT_EQ(1, receiver.m_cancelled);
    }
    {
        // A start offset past the end reads nothing and completes.
        RecordingReceiver receiver;
        ReadAll(receiver, name, 20480);
        EXPECT_EQ("SC", receiver.m_log);
        EXPECT_EQ(0u, receiver.m_startedSize);
    }
    {
        test::ScopedAssertRecorder recorder;
        RecordingReceiver receiver;
        File* file = m_fs.OpenFile(m_dir.File("missing.bin").c_str());
        EXPECT_EQ(nullptr, file);
        EXPECT_TRUE(recorder.Contains("Failed to open"));
        // Names that do not fit are refused, not cut.
        std::string longName(300, 'a');
        EXPECT_EQ(nullptr, m_fs.RequestRead(&receiver, longName.c_str(), 0));
#if KIV_DEVELOPMENT
        EXPECT_GE(recorder.Count(), 2u);
#endif
    }
    EXPECT_FALSE(m_fs.IsBusy());
}

TEST_F(MSFileSystemTest, SuspendDuringAReadRereadsTheBlock)
{
    const std::vector<uint8> data = MakePattern(1500000, 12);
    const std::string name = m_dir.Write("susp.bin", data);
    RecordingReceiver receiver;
    FileRequest* r = m_fs.RequestRead(&receiver, name.c_str(), 0);
    r->SetBlockSize(65536);
    r->Submit(3);
    m_fs.Update(); // open and start the first block
    m_fs.Suspend();
    m_fs.Suspend();
    EXPECT_TRUE(m_fs.IsSuspended());
    EXPECT_TRUE(m_fs.IsSuspendedBy(FileSystem::SUSPEND_FULL, 0));
    EXPECT_FALSE(m_fs.IsSuspendedBy(7, 0));
    for (int i = 0; i < 5; ++i)
        m_fs.Update();
    EXPECT_TRUE(receiver.m_chunks.empty() || receiver.m_data.size() < data.size());
    EXPECT_TRUE(m_fs.Resume());
    EXPECT_TRUE(m_fs.IsSuspended());
    EXPECT_TRUE(m_fs.Resume());
    EXPECT_FALSE(m_fs.IsSuspended());
    m_fs.Synchronize();
    EXPECT_EQ(FileRequest::COMPLETE, r->GetStatus());
    EXPECT_EQ(data, receiver.m_data);
    r->Release();
}

TEST_F(MSFileSystemTest, ReadyMadeReceiversCopyAndDeleteThemselves)
{
    const std::vector<uint8> data = MakePattern(70000, 13);
    const std::string name = m_dir.Write("ready.bin", data);
    std::vector<uint8> dest(data.size(), 0);
    FileUserBufferReceiver* receiver = KIV_NEW(FileUserBufferReceiver, GetFileMemTag(), dest.data(), uint32(dest.size()));
    FileRequest* r = m_fs.RequestRead(receiver, name.c_str(), 0);
    r->Submit(FileRequest::INTERRUPT);
    EXPECT_EQ(FileRequest::COMPLETE, m_fs.CompleteRequest(r));
    r->Release();
    EXPECT_EQ(data, dest);

    FileAllocatedReceiver* allocated = KIV_NEW(FileAllocatedReceiver, GetFileMemTag());
    r = m_fs.RequestRead(allocated, name.c_str(), 0);
    r->Submit(3);
    r->Release();
    m_fs.Synchronize(); // frees its buffer and itself (checked by the leak-free sanitizer build)
}
} // namespace
} // namespace kiv
