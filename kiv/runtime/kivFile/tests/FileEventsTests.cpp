#include "kivFile/MSFileEventManager.h"

#include "FileTestUtil.h"
#include "kivFile/MSFileSystem.h"
#include "kivMulticore/Job.h"
#include "kivSys/Alloc.h"
#include "platform/Thread.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using test::MakePattern;
using test::RecordingReceiver;

TEST(MSFileEventManager, WaitReturnsTheSignalledEvent)
{
    MSFileEventManager manager;
    EXPECT_EQ(nullptr, manager.Wait()); // no events: no sleep for ever
    FileEvent* a = manager.CreateEvent();
    FileEvent* b = manager.CreateEvent();
    ASSERT_TRUE(a && b);
    b->Signal();
    EXPECT_EQ(b, manager.Wait());
    a->Signal();
    EXPECT_EQ(a, manager.Wait());

    // A job's user-data word names the event it signals when it ends.
    Job job;
    b->AddToJob(job);
    MSFileEventManager::Event::SignalFromUserData(uint64(uintptr_t(b)));
    EXPECT_EQ(b, manager.Wait());

    // Signalled from another thread while waiting.
    platform::Thread thread;
    ASSERT_TRUE(thread.Start([](void* e) -> uint32 { static_cast<FileEvent*>(e)->Signal(); return 0; }, a, 0));
    EXPECT_EQ(a, manager.Wait());
    thread.Join();

    // Freed slots are reused.
    a->Destroy();
    FileEvent* c = manager.CreateEvent();
    EXPECT_EQ(2u, manager.GetNumEvents());
    c->Destroy();
    b->Destroy();
    EXPECT_EQ(0u, manager.GetNumEvents());
}

TEST(MSFileEventManager, EventsMayOutliveTheirManager)
{
    MSFileEventManager* manager = KIV_NEW(MSFileEventManager, GetFileMemTag());
    FileEvent* event = manager->CreateEvent();
    KIV_DELETE(manager);
    event->Signal();
    event->Destroy();
}

class LeafTest : public ::testing::Test
{
protected:
    LeafTest()
    {
        m_fs.AddMount("local", "");
        m_fs.SetDefaultMount("local");
    }
    test::TempDir m_dir;
    MSFileSystem m_fs;
};

TEST_F(LeafTest, BufferedDataInfoAndStats)
{
    const std::vector<uint8> data = MakePattern(100000, 40);
    const std::string name = m_dir.Write("info.bin", data);
    RecordingReceiver receiver;
    receiver.m_consumeLimit = 1; // keeps nearly everything buffered
    FileRequest* r = m_fs.RequestRead(&receiver, name.c_str(), 0);
    r->Submit(3);
    uint32 size = 0;
    EXPECT_EQ(nullptr, m_fs.GetBufferedData(r, size));
    while (receiver.m_chunks.empty())
        m_fs.Update();
    const void* buffered = m_fs.GetBufferedData(r, size);
    ASSERT_NE(nullptr, buffered);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(0, std::memcmp(buffered, data.data() + receiver.m_data.size(), size));

    ASSERT_EQ(1u, m_fs.GetNumActiveRequests());
    FileRequestInfo info;
    m_fs.GetRequestInfo(0, info);
    EXPECT_EQ(name, info.m_name);
    EXPECT_EQ(100000u, info.m_size);
    EXPECT_EQ(r, info.m_request);
    EXPECT_TRUE(info.m_isBeingRead);
    receiver.m_consumeLimit = 0;
    ASSERT_TRUE(test::UpdateUntilIdle(m_fs)) << "the leaf is stuck";
    EXPECT_TRUE(receiver.m_data == data);
    FileStats stats;
    stats.Clear();
    EXPECT_TRUE(m_fs.GetStats(stats));
    EXPECT_EQ(1u, stats.m_counters[FileStats::kRequestsFinished]);
    EXPECT_EQ(100000u, stats.GetTotalBytes());
    r->Release();
}

TEST_F(LeafTest, OrderedModeQueuesByFileAndOffset)
{
    const std::string name = m_dir.Write("ord.bin", MakePattern(300000, 41));
    File* file = m_fs.OpenFile(name.c_str());
    ASSERT_NE(nullptr, file);
    m_fs.PushSuspend(FileSystem::SUSPEND_ORDERED, 0);
    EXPECT_TRUE(m_fs.IsSuspendedBy(FileSystem::SUSPEND_ORDERED, 0));
    std::string order;
    RecordingReceiver blocker, far, near;
    FileRequest* head = m_fs.RequestRead(&blocker, name.c_str(), 0);
    head->Submit(3);
    head->Release();
    far.m_onData = [&order](uint32 offset, uint32) { if (offset == 0) order.push_back('f'); };
    near.m_onData = [&order](uint32 offset, uint32) { if (offset == 0) order.push_back('n'); };
    FileRequest* f = file->RequestRead(&far, name.c_str(), 200704);
    FileRequest* n = file->RequestRead(&near, name.c_str(), 2048);
    f->SetSize(2048);
    n->SetSize(2048);
    f->Submit(1); // ordered mode: every non-interrupt request is priority 3
    n->Submit(6);
    f->Release();
    n->Release();
    ASSERT_TRUE(test::UpdateUntilIdle(m_fs)) << "the leaf is stuck";
    m_fs.PopSuspend(FileSystem::SUSPEND_ORDERED);
    EXPECT_FALSE(m_fs.IsSuspendedBy(FileSystem::SUSPEND_ORDERED, 0));
    EXPECT_EQ("nf", order);
    KIV_DELETE(file);
}

TEST_F(LeafTest, ClosingAFileCancelsItsQueuedRequests)
{
    const std::string name = m_dir.Write("gone.bin", MakePattern(2000000, 42));
    File* file = m_fs.OpenFile(name.c_str());
    ASSERT_NE(nullptr, file);
    RecordingReceiver a, b;
    FileRequest* ra = file->RequestRead(&a, name.c_str(), 0);
    ra->SetBlockSize(65536);
    ra->Submit(3);
    FileRequest* rb = file->RequestRead(&b, name.c_str(), 4096);
    rb->Submit(3);
    m_fs.Update();
    KIV_DELETE(file); // the handle goes; nothing may read through it any more
    ASSERT_TRUE(test::UpdateUntilIdle(m_fs)) << "the leaf is stuck";
    EXPECT_EQ(1, a.m_cancelled);
    EXPECT_EQ(1, b.m_cancelled);
    EXPECT_EQ(0, a.m_completed + b.m_completed);
    ra->Release();
    rb->Release();
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_fs.GetNumFreeRequests());
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST_F(LeafTest, UnsubmittedRequestsReturnToThePool)
{
    const std::string name = m_dir.Write("u.bin", test::MakePattern(100, 1));
    test::RecordingReceiver receiver;
    FileRequest* plain = m_fs.RequestRead(&receiver, name.c_str(), 0);
    FileRequest* cancelled = m_fs.RequestRead(&receiver, name.c_str(), 0);
    cancelled->Cancel();
    EXPECT_EQ(FileRequest::CANCELLED, m_fs.CompleteRequest(cancelled));
    plain->Release();
    cancelled->Release();
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_fs.GetNumFreeRequests());
    EXPECT_EQ("", receiver.m_log);
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// Loads another file synchronously from inside its ReceiveData.
class GreedyReceiver : public test::RecordingReceiver
{
public:
    uint32 ReceiveData(FileRequest* request, const void* data, uint32 bytes, uint32 offset, bool& lockData) override
    {
        if (m_chunks.empty())
        {
            FileRequest* r = m_fs->RequestRead(&m_inner, m_other.c_str(), 0);
            r->Submit(FileRequest::INTERRUPT);
            m_innerStatus = m_fs->CompleteRequest(r);
            r->Cancel();
            r->Release();
        }
        return RecordingReceiver::ReceiveData(request, data, bytes, offset, lockData);
    }
    FileSystem* m_fs = nullptr;
    std::string m_other;
    test::RecordingReceiver m_inner; // outlives the cancelled request
    int m_innerStatus = -1;
};

TEST_F(LeafTest, SynchronousReadsInsideACallbackFailCleanly)
{
    const std::vector<uint8> data = test::MakePattern(10000, 61);
    const std::string name = m_dir.Write("outer.bin", data);
    GreedyReceiver receiver;
    receiver.m_fs = &m_fs;
    receiver.m_other = m_dir.Write("other.bin", test::MakePattern(100, 62));
    test::ScopedAssertRecorder recorder;
    FileRequest* r = m_fs.RequestRead(&receiver, name.c_str(), 0);
    r->Submit(3);
    r->Release();
    ASSERT_TRUE(test::UpdateUntilIdle(m_fs)) << "the leaf is stuck";
    EXPECT_NE(FileRequest::COMPLETE, receiver.m_innerStatus);
    EXPECT_TRUE(receiver.m_data == data); // the outer read is not disturbed
    EXPECT_EQ("SC", receiver.m_log);
    EXPECT_EQ("X", receiver.m_inner.m_log);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(recorder.Contains("inside a receiver callback"));
#endif
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_fs.GetNumFreeRequests());
}
} // namespace
} // namespace kiv
