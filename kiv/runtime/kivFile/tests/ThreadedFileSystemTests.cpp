#include "kivFile/MSThreadedFileSystem.h"

#include "FileTestUtil.h"
#include "kivFile/FileReceivers.h"
#include "kivFile/MSFileSource.h"
#include "kivFile/MSFileSystem.h"
#include "kivSys/Alloc.h"
#include "platform/Clock.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>
#include <memory>

namespace kiv
{
namespace
{
using test::MakePattern;
using test::RecordingReceiver;

class ThreadedFileSystemTest : public ::testing::Test
{
protected:
    ThreadedFileSystemTest()
    {
        m_leaf.AddMount("native", "");
        m_leaf.AddMount("local", "");
        m_leaf.SetDefaultMount("local");
        m_fs.reset(new MSThreadedFileSystem(&m_leaf));
    }
    ~ThreadedFileSystemTest() override { m_fs.reset(); }

    // Runs Update until `done` or a time-out (a hang fails the test, it does not stall it).
    template <class Pred>
    bool UpdateUntil(Pred done)
    {
        const uint64 start = platform::ReadPerformanceCounter();
        const uint64 limit = platform::GetPerformanceFrequency() * 20;
        while (!done())
        {
            m_fs->Update();
            platform::SleepMilliseconds(1);
            if (platform::ReadPerformanceCounter() - start > limit)
                return false;
        }
        return true;
    }

    test::TempDir m_dir;
    MSFileSystem m_leaf;
    std::unique_ptr<MSThreadedFileSystem> m_fs;
};

TEST_F(ThreadedFileSystemTest, FilesComeBackByteIdentical)
{
    const uint32 kSizes[] = {0, 1, 2048, 100000, 3000000, 1048576};
    std::vector<std::vector<uint8>> contents;
    RecordingReceiver receivers[6];
    FileRequest* requests[6];
    for (int i = 0; i < 6; ++i)
    {
        contents.push_back(MakePattern(kSizes[i], 100 + i));
        const std::string name = m_dir.Write("f" + std::to_string(i) + ".bin", contents.back());
        requests[i] = m_fs->RequestRead(&receivers[i], name.c_str(), 0);
        ASSERT_NE(nullptr, requests[i]);
        requests[i]->Submit(FileRequest::DEFAULT_PRIORITY);
    }
    m_fs->Synchronize();
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(kSizes[i]);
        EXPECT_EQ(FileRequest::COMPLETE, requests[i]->GetStatus());
        EXPECT_EQ("SC", receivers[i].m_log);
        EXPECT_EQ(kSizes[i], receivers[i].m_startedSize);
        EXPECT_TRUE(receivers[i].m_data == contents[i]);
        requests[i]->Release();
    }
    EXPECT_EQ(uint32(ThreadedFileSystem::MAX_REQUESTS), m_fs->GetNumFreeRequests());
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_leaf.GetNumFreeRequests());
}

TEST_F(ThreadedFileSystemTest, RequestsCompleteInPriorityOrder)
{
    const int kPriorities[] = {5, 3, 7, 1, 3, 0};
    // The first request submitted heads the leaf's queue and is never displaced;
    // the INTERRUPT request preempts it; the rest follow by priority, then by
    // submission.
    const char* kExpected = "503142";
    std::string order;
    RecordingReceiver receivers[6];
    std::vector<std::vector<uint8>> contents;
    // Hold the lock so that every request is queued before the thread reads.
    m_fs->Lock();
    for (int i = 0; i < 6; ++i)
    {
        contents.push_back(MakePattern(300000, 200 + i));
        const std::string name = m_dir.Write("p" + std::to_string(i) + ".bin", contents.back());
        receivers[i].m_onData = [&order, &receivers, i](uint32, uint32) {
            if (receivers[i].m_chunks.size() == 1)
                order.push_back(char('0' + i));
        };
        FileRequest* r = m_fs->RequestRead(&receivers[i], name.c_str(), 0);
        r->Submit(kPriorities[i]);
        r->Release();
    }
    m_fs->Unlock();
    m_fs->Synchronize();
    EXPECT_EQ(kExpected, order);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(receivers[i].m_data == contents[i]);
}

TEST_F(ThreadedFileSystemTest, CancelledRequestsEndWithOneCancelCall)
{
    const std::string big = m_dir.Write("big.bin", MakePattern(3000000, 1));
    const std::string small = m_dir.Write("small.bin", MakePattern(5000, 2));

    RecordingReceiver early;
    FileRequest* e = m_fs->RequestRead(&early, big.c_str(), 0);
    e->Submit(3);
    e->Cancel();

    // Cancelled after the layer below finished but before delivery.
    RecordingReceiver late;
    FileRequest* l = m_fs->RequestRead(&late, small.c_str(), 0);
    l->Submit(3);
    ASSERT_TRUE(UpdateUntil([&] { return early.m_log.size() == 1; }));
    m_fs->Lock();
    const bool belowBusy = m_leaf.IsBusy();
    m_fs->Unlock();
    if (!belowBusy)
        l->Cancel();
    m_fs->Synchronize();

    EXPECT_EQ(FileRequest::CANCELLED, e->GetStatus());
    EXPECT_EQ("X", early.m_log);
    EXPECT_EQ(1, late.m_cancelled + late.m_completed);
    e->Release();
    l->Release();
    EXPECT_EQ(uint32(ThreadedFileSystem::MAX_REQUESTS), m_fs->GetNumFreeRequests());
}

TEST_F(ThreadedFileSystemTest, FailedReadBelowIsNotReportedAsSuccess)
{
    test::ScopedAssertRecorder recorder;
    RecordingReceiver receiver;
    FileRequest* r = m_fs->RequestRead(&receiver, m_dir.File("missing.bin").c_str(), 0);
    r->Submit(FileRequest::INTERRUPT);
    EXPECT_EQ(FileRequest::CANCELLED, m_fs->CompleteRequest(r));
    EXPECT_EQ("X", receiver.m_log);
    EXPECT_TRUE(recorder.Contains("Can't open file"));
    r->Release();
}

// On the first chunk of the outer file, reads a whole inner file with an
// INTERRUPT request completed from inside the callback.
class NestingReceiver : public RecordingReceiver
{
public:
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 offset, bool& lockData) override
    {
        const uint32 result = RecordingReceiver::ReceiveData(request, data, bytes, offset, lockData);
        if (m_chunks.size() == 1)
        {
            FileRequest* inner = m_fs->RequestRead(&m_inner, m_innerName.c_str(), 0);
            inner->Submit(FileRequest::INTERRUPT);
            m_innerStatus = m_fs->CompleteRequest(inner);
            inner->Release();
            m_outerDoneWhenInnerDone = m_completed;
        }
        return result;
    }

    FileSystem* m_fs = nullptr;
    std::string m_innerName;
    RecordingReceiver m_inner;
    int m_innerStatus = -1;
    int m_outerDoneWhenInnerDone = -1;
};

TEST_F(ThreadedFileSystemTest, InterruptCompletedInsideACallback)
{
    const std::vector<uint8> outer = MakePattern(2000000, 31);
    const std::vector<uint8> inner = MakePattern(200000, 32);
    NestingReceiver receiver;
    receiver.m_fs = m_fs.get();
    receiver.m_innerName = m_dir.Write("inner.bin", inner);
    const std::string outerName = m_dir.Write("outer.bin", outer);
    FileRequest* r = m_fs->RequestRead(&receiver, outerName.c_str(), 0);
    r->Submit(3);
    m_fs->Synchronize();
    EXPECT_EQ(FileRequest::COMPLETE, receiver.m_innerStatus);
    EXPECT_EQ(0, receiver.m_outerDoneWhenInnerDone);
    EXPECT_TRUE(receiver.m_inner.m_data == inner);
    EXPECT_EQ("SC", receiver.m_inner.m_log);
    for (uint32 chunk : receiver.m_inner.m_chunks)
        EXPECT_LE(chunk, uint32(ThreadedFileSystem::REENTRANT_BUFFER_SIZE));
    EXPECT_TRUE(receiver.m_data == outer);
    r->Release();
}

class SynchronizingReceiver : public RecordingReceiver
{
public:
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 offset, bool& lockData) override
    {
        m_fs->Synchronize();
        return RecordingReceiver::ReceiveData(request, data, bytes, offset, lockData);
    }
    FileSystem* m_fs = nullptr;
};

TEST_F(ThreadedFileSystemTest, SynchronizeInsideACallbackAsserts)
{
    const std::string name = m_dir.Write("s.bin", MakePattern(3000, 5));
    test::ScopedAssertRecorder recorder;
    SynchronizingReceiver receiver;
    receiver.m_fs = m_fs.get();
    FileRequest* r = m_fs->RequestRead(&receiver, name.c_str(), 0);
    r->Submit(3);
    r->Release();
    m_fs->Synchronize();
    EXPECT_EQ("SC", receiver.m_log);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(recorder.Contains("!m_inUpdate"));
#endif
}

TEST_F(ThreadedFileSystemTest, PartialConsumptionResumesAtTheRightOffset)
{
    const std::vector<uint8> data = MakePattern(50000, 8);
    const std::string name = m_dir.Write("part.bin", data);
    RecordingReceiver receiver;
    receiver.m_consumeLimit = 7000;
    FileRequest* r = m_fs->RequestRead(&receiver, name.c_str(), 0);
    r->Submit(3);
    r->Release();
    m_fs->Synchronize();
    EXPECT_TRUE(receiver.m_data == data);
    ASSERT_GE(receiver.m_offsets.size(), 2u);
    EXPECT_EQ(7000u, receiver.m_offsets[1]);
}

TEST_F(ThreadedFileSystemTest, FilesAndForwardedQueries)
{
    const std::vector<uint8> data = MakePattern(9000, 6);
    const std::string name = m_dir.Write("Q.bin", data);
    EXPECT_TRUE(m_fs->FileExists(name.c_str()));
    EXPECT_EQ(9000u, m_fs->GetFileSize(name.c_str()));
    EXPECT_EQ(&m_leaf, m_fs->GetRealFileSystem(name.c_str()));
    File* file = m_fs->OpenFile(name.c_str());
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(9000u, file->GetSize());
    RecordingReceiver receiver;
    FileRequest* r = file->RequestRead(&receiver, "ignored", 4096);
    r->Submit(3);
    m_fs->CompleteRequest(r);
    r->Release();
    EXPECT_TRUE(std::equal(receiver.m_data.begin(), receiver.m_data.end(), data.begin() + 4096));
    EXPECT_EQ(9000u - 4096u, receiver.m_data.size());
    KIV_DELETE(file);
}

// Regression: a request ended by the reading thread between a caller's count and its
// GetRequestInfo call reached the layer below with an index past its queue (an assertion).
TEST_F(ThreadedFileSystemTest, AnIndexPastTheShrunkQueueIsAnsweredAsUnknown)
{
    const std::string name = m_dir.Write("gone.bin", MakePattern(5000, 9));
    RecordingReceiver receiver;
    FileRequest* r = m_fs->RequestRead(&receiver, name.c_str(), 0);
    ASSERT_NE(nullptr, r);
    r->Submit(FileRequest::DEFAULT_PRIORITY);
    m_fs->Synchronize();
    r->Release();
    ASSERT_EQ(0u, m_fs->GetNumActiveRequests()); // the count a caller took before is stale now
    FileRequestInfo info;
    std::memset(&info, 0x5A, sizeof(info));
    m_fs->GetRequestInfo(0, info);
    EXPECT_STREQ("?", info.m_name);
    EXPECT_EQ(nullptr, info.m_request);
    EXPECT_EQ(0u, info.m_size);
}

TEST_F(ThreadedFileSystemTest, ManyRequestsOfMixedPrioritiesAllArriveIntact)
{
    const int kFiles = 30;
    const int kReadsPerFile = 4;
    std::vector<std::vector<uint8>> contents;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i)
    {
        contents.push_back(MakePattern(20000 + i * 9000, 500 + i));
        names.push_back(m_dir.Write("m" + std::to_string(i) + ".bin", contents.back()));
    }
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
    std::vector<FileRequest*> requests;
    for (int k = 0; k < kFiles * kReadsPerFile; ++k)
    {
        receivers.emplace_back(new RecordingReceiver);
        receivers.back()->m_consumeLimit = (k % 25) ? 0 : 60000;
        FileRequest* r = m_fs->RequestRead(receivers.back().get(), names[k % kFiles].c_str(), 0);
        ASSERT_NE(nullptr, r);
        r->Submit(1 + (k * 7) % 6);
        requests.push_back(r);
        if (k % 50 == 0)
            m_fs->Update(); // deliveries start while requests are still coming
    }
    m_fs->Synchronize();
    for (size_t k = 0; k < requests.size(); ++k)
    {
        EXPECT_EQ(FileRequest::COMPLETE, requests[k]->GetStatus());
        EXPECT_TRUE(receivers[k]->m_data == contents[k % kFiles]) << k;
        EXPECT_EQ("SC", receivers[k]->m_log);
        requests[k]->Release();
    }
    EXPECT_EQ(uint32(ThreadedFileSystem::MAX_REQUESTS), m_fs->GetNumFreeRequests());
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_leaf.GetNumFreeRequests());

    // A request released without being submitted goes back to both pools.
    RecordingReceiver unused;
    FileRequest* r = m_fs->RequestRead(&unused, names[0].c_str(), 0);
    r->Release();
    EXPECT_EQ(uint32(ThreadedFileSystem::MAX_REQUESTS), m_fs->GetNumFreeRequests());
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_leaf.GetNumFreeRequests());
}

// Cancels its own request from inside its second ReceiveData call.
class SelfCancellingReceiver : public RecordingReceiver
{
public:
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 offset, bool& lockData) override
    {
        const uint32 result = RecordingReceiver::ReceiveData(request, data, bytes, offset, lockData);
        if (m_chunks.size() == 2)
            request->Cancel();
        return result;
    }
};

// The callbacks run while the "FileSystem" thread keeps reading and staging:
// many requests at once, receivers that take little at a time, cancels from
// inside callbacks and interrupt reads completed inside them.
TEST_F(ThreadedFileSystemTest, CallbacksRaceTheFileSystemThreadSafely)
{
    const int kRequests = 60;
    std::vector<std::vector<uint8>> contents;
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
    {
        contents.push_back(MakePattern(3000 + i * 110000, 900 + i));
        names.push_back(m_dir.Write("r" + std::to_string(i) + ".bin", contents.back()));
    }
    const std::vector<uint8> innerData = MakePattern(70000, 77);
    const std::string innerName = m_dir.Write("inner.bin", innerData);

    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
    std::vector<FileRequest*> requests;
    for (int k = 0; k < kRequests; ++k)
    {
        RecordingReceiver* receiver;
        if (k % 7 == 3)
            receiver = new SelfCancellingReceiver;
        else if (k % 11 == 5)
        {
            NestingReceiver* nesting = new NestingReceiver;
            nesting->m_fs = m_fs.get();
            nesting->m_innerName = innerName;
            receiver = nesting;
        }
        else
            receiver = new RecordingReceiver;
        receiver->m_consumeLimit = (k % 3 == 0) ? 50000 + 3000 * (k % 5) : 0;
        receivers.emplace_back(receiver);
        FileRequest* r = m_fs->RequestRead(receiver, names[k % names.size()].c_str(), 0);
        ASSERT_NE(nullptr, r);
        r->Submit(2 + k % 4);
        requests.push_back(r);
        m_fs->Update();
    }
    // Until every request has had its final callback.
    ASSERT_TRUE(UpdateUntil([&] {
        for (const auto& receiver : receivers)
        {
            if (receiver->m_completed + receiver->m_cancelled == 0)
                return false;
        }
        return true;
    }));
    for (int k = 0; k < kRequests; ++k)
    {
        SCOPED_TRACE(k);
        const RecordingReceiver& receiver = *receivers[k];
        const std::vector<uint8>& expected = contents[k % contents.size()];
        if (k % 7 == 3 && receiver.m_chunks.size() >= 2)
        {
            EXPECT_EQ("SX", receiver.m_log);
            EXPECT_EQ(FileRequest::CANCELLED, requests[k]->GetStatus());
        }
        else
        {
            EXPECT_EQ("SC", receiver.m_log);
            EXPECT_TRUE(receiver.m_data == expected);
        }
        // Whatever arrived, arrived in order and unchanged.
        ASSERT_LE(receiver.m_data.size(), expected.size());
        EXPECT_TRUE(std::equal(receiver.m_data.begin(), receiver.m_data.end(), expected.begin()));
        if (k % 11 == 5 && k % 7 != 3)
        {
            EXPECT_TRUE(static_cast<const NestingReceiver&>(receiver).m_inner.m_data == innerData);
        }
        requests[k]->Release();
    }
    EXPECT_EQ(uint32(ThreadedFileSystem::MAX_REQUESTS), m_fs->GetNumFreeRequests());
}

// Takes nothing on every third offer (as a receiver waiting for more bytes
// in one piece does), otherwise at most its limit.
class StutteringReceiver : public RecordingReceiver
{
public:
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 offset, bool& lockData) override
    {
        if (++m_calls % 3 == 0)
            return 0;
        return RecordingReceiver::ReceiveData(request, data, bytes, offset, lockData);
    }
    int m_calls = 0;
};

// Regression: a staged run that ended where the other staging region begins
// grew across into it; the regions' byte counts then never came back to zero
// and a large read hung. Several MiB per request, receivers taking all, a
// part, or nothing at a time, some skipping ahead.
TEST_F(ThreadedFileSystemTest, LargeReadsThroughTheStagingRegionsArriveIntact)
{
    struct Case
    {
        uint32 size;
        uint32 consumeLimit;
        bool stutter;
        uint32 skipAfterFirst;
        bool cancel; // cancels itself at its second offer
    };
    const Case kCases[] = {
        {6u << 20, 0, false, 0, false},
        {(5u << 20) + 123, 300000, false, 0, false},
        {4u << 20, 0, true, 0, false},
        {(3u << 20) + 7, 700000, true, 0, false},
        {4u << 20, 512u << 10, false, 0, false},
        {4u << 20, 512u << 10, true, 0, false},
        {3u << 20, 0, false, (1u << 20) + 5, false},
        {4u << 20, 400000, false, 0, true},
        {ThreadedFileSystem::BUFFER_SIZE, 0, false, 0, false},
    };
    const size_t count = sizeof(kCases) / sizeof(kCases[0]);
    std::vector<std::vector<uint8>> contents;
    std::vector<std::unique_ptr<RecordingReceiver>> receivers;
    std::vector<FileRequest*> requests;
    for (size_t i = 0; i < count; ++i)
    {
        contents.push_back(MakePattern(kCases[i].size, uint32(40 + i)));
        const std::string name = m_dir.Write("big" + std::to_string(i) + ".bin", contents.back());
        RecordingReceiver* receiver = kCases[i].stutter  ? new StutteringReceiver
                                      : kCases[i].cancel ? new SelfCancellingReceiver
                                                         : new RecordingReceiver;
        receiver->m_consumeLimit = kCases[i].consumeLimit;
        receiver->m_skipAfterFirst = kCases[i].skipAfterFirst;
        receivers.emplace_back(receiver);
        FileRequest* r = m_fs->RequestRead(receiver, name.c_str(), 0);
        ASSERT_NE(nullptr, r);
        r->Submit(3);
        requests.push_back(r);
    }
    // Updates back to back, so deliveries race the "FileSystem" thread's staging.
    const uint64 start = platform::ReadPerformanceCounter();
    const uint64 limit = platform::GetPerformanceFrequency() * 20;
    bool done = false;
    while (!done && platform::ReadPerformanceCounter() - start < limit)
    {
        m_fs->Update();
        done = true;
        for (const auto& receiver : receivers)
            done = done && receiver->m_completed + receiver->m_cancelled > 0;
    }
    ASSERT_TRUE(done);
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const RecordingReceiver& receiver = *receivers[i];
        const std::vector<uint8>& expected = contents[i];
        if (kCases[i].cancel)
        {
            EXPECT_EQ("SX", receiver.m_log);
            ASSERT_LE(receiver.m_data.size(), expected.size());
            EXPECT_TRUE(std::equal(receiver.m_data.begin(), receiver.m_data.end(), expected.begin()));
            requests[i]->Release();
            continue;
        }
        EXPECT_EQ("SC", receiver.m_log);
        const uint32 skip = kCases[i].skipAfterFirst;
        if (skip)
        {
            // The first offer's bytes, then everything from the skipped-to offset.
            ASSERT_EQ(expected.size(), receiver.m_data.size());
            const uint32 first = receiver.m_chunks[0];
            EXPECT_TRUE(std::equal(receiver.m_data.begin(), receiver.m_data.begin() + first, expected.begin()));
            EXPECT_TRUE(std::equal(receiver.m_data.begin() + skip, receiver.m_data.end(), expected.begin() + skip));
        }
        else
        {
            EXPECT_TRUE(receiver.m_data == expected);
        }
        for (uint32 chunk : receiver.m_chunks)
            EXPECT_LE(chunk, uint32(ThreadedFileSystem::BUFFER_SIZE));
        requests[i]->Release();
    }
    EXPECT_EQ(uint32(ThreadedFileSystem::MAX_REQUESTS), m_fs->GetNumFreeRequests());
}

TEST(ThreadedFileSystemShutdown, DestructionJoinsTheThreads)
{
    test::TempDir dir;
    const std::string name = dir.Write("j.bin", MakePattern(100000, 1));
    MSFileSystem leaf;
    leaf.AddMount("local", "");
    leaf.SetDefaultMount("local");
    {
        MSThreadedFileSystem fs(&leaf);
        EXPECT_TRUE(fs.IsThreadRunning());
        RecordingReceiver receiver;
        FileRequest* r = fs.RequestRead(&receiver, name.c_str(), 0);
        r->Submit(3);
        r->Release();
        fs.Synchronize();
        EXPECT_TRUE(MSFileSourceDisk::IsReadThreadRunning());
    } // joins "FileSystem"
    MSFileSourceDisk::StopReadThread();
    EXPECT_FALSE(MSFileSourceDisk::IsReadThreadRunning());
    // The leaf works on without the threaded layer; the read thread restarts.
    RecordingReceiver receiver;
    FileRequest* r = leaf.RequestRead(&receiver, name.c_str(), 0);
    r->Submit(3);
    r->Release();
    leaf.Synchronize();
    EXPECT_EQ(100000u, receiver.m_data.size());
}
} // namespace
} // namespace kiv
