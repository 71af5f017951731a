// The decompressor over the Win32 leaf: one container is decoded at a time, and
// the leaf lets an interrupt preempt the read in progress. An interrupting
// container must then not block the one being decoded.

#include "kivFile/MSFileSystem.h"
#include "kivFile/MSThreadedFileSystem.h"
#include "kivFile/ResolveDecompressor.h"

#include "FileTestUtil.h"
#include "contentwriter/CDRMWriter.h"
#include "kivSys/Alloc.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace
{
typedef std::vector<uint8> Bytes;

Bytes Container(uint32 size, uint32 seed, uint32 type, Bytes& decoded)
{
    const Bytes plain = test::MakePattern(size, seed);
    content::CDRMWriter writer;
    writer.AddData(plain.data(), size, 0x40000, type);
    decoded = writer.Decoded();
    return writer.Build();
}

// The leaf alone: an interrupt whose receiver refuses to start waits behind the
// read it preempted and is offered its data again as that read moves on; a
// further interrupt queued meanwhile does not disturb its buffered bytes.
TEST(DecompressorOverLeaf, AnInterruptThatRefusesToStartStepsAside)
{
    test::TempDir dir;
    const Bytes bigData = test::MakePattern(3 * 1024 * 1024, 7);
    const Bytes smallData = test::MakePattern(70000, 8);
    const Bytes otherData = test::MakePattern(5000, 9);
    const std::string bigName = dir.Write("big.bin", bigData);
    const std::string smallName = dir.Write("small.bin", smallData);
    const std::string otherName = dir.Write("other.bin", otherData);
    MSFileSystem leaf;
    leaf.AddMount("local", "");
    leaf.SetDefaultMount("local");

    std::string order;
    test::RecordingReceiver big, other;
    // The small read is refused until the big one is two thirds in.
    bool smallMayStart = false;
    class Refusing : public test::RecordingReceiver
    {
    public:
        uint32 ReceiveData(FileRequest* r, const void* d, uint32 n, uint32 o, bool& l) override
        {
            return *m_pMayStart ? RecordingReceiver::ReceiveData(r, d, n, o, l) : 0;
        }
        void RequestCompleted(FileRequest* r) override
        {
            m_pOrder->push_back('s');
            RecordingReceiver::RequestCompleted(r);
        }
        bool* m_pMayStart = nullptr;
        std::string* m_pOrder = nullptr;
    } refusing;
    refusing.m_pMayStart = &smallMayStart;
    refusing.m_pOrder = &order;
    FileRequest* smallRequest = nullptr;
    FileRequest* otherRequest = nullptr;
    big.m_onData = [&](uint32 offset, uint32 bytes) {
        if (!smallRequest)
        {
            smallRequest = leaf.RequestRead(&refusing, smallName.c_str(), 0);
            smallRequest->Submit(FileRequest::INTERRUPT);
        }
        else if (!otherRequest)
        {
            otherRequest = leaf.RequestRead(&other, otherName.c_str(), 0);
            otherRequest->Submit(FileRequest::INTERRUPT);
        }
        if (offset + bytes >= 2 * 1024 * 1024)
            smallMayStart = true;
    };
    FileRequest* bigRequest = leaf.RequestRead(&big, bigName.c_str(), 0);
    bigRequest->SetBlockSize(256 * 1024);
    bigRequest->Submit(FileRequest::DEFAULT_PRIORITY);
    ASSERT_TRUE(test::UpdateUntilIdle(leaf)) << "the leaf is stuck";
    order.push_back(big.m_completed ? 'b' : '-');
    EXPECT_EQ("sb", order) << "the refused interrupt ends before the read it stepped aside for";
    EXPECT_EQ("SC", big.m_log);
    EXPECT_EQ("SC", refusing.m_log);
    EXPECT_EQ("SC", other.m_log);
    EXPECT_TRUE(big.m_data == bigData);
    EXPECT_TRUE(refusing.m_data == smallData);
    EXPECT_TRUE(other.m_data == otherData);
    bigRequest->Release();
    if (smallRequest)
        smallRequest->Release();
    if (otherRequest)
        otherRequest->Release();
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), leaf.GetNumFreeRequests());
}

TEST(DecompressorOverLeaf, AnInterruptingContainerWaitsForTheOneBeingDecoded)
{
    test::TempDir dir;
    Bytes bigDecoded, smallDecoded;
    // Larger than the leaf's buffer half: the leaf is still reading it when the
    // interrupt arrives.
    dir.Write("big.drm", Container(3 * 1024 * 1024, 1, content::CDRMWriter::kStored, bigDecoded));
    dir.Write("small.drm", Container(100000, 2, content::CDRMWriter::kZip, smallDecoded));

    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded stack" : "decompressor on top");
        MSFileSystem leaf;
        leaf.AddMount("local", dir.Path().c_str());
        leaf.SetDefaultMount("local");
        ResolveDecompressor* decompressor = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &leaf);
        MSThreadedFileSystem* thread = threaded ? KIV_NEW(MSThreadedFileSystem, GetFileMemTag(), decompressor) : nullptr;
        FileSystem* top = thread ? static_cast<FileSystem*>(thread) : decompressor;

        test::RecordingReceiver big, small;
        FileRequest* bigRequest = top->RequestRead(&big, "big.drm", 0);
        ASSERT_NE(nullptr, bigRequest);
        bigRequest->Submit(FileRequest::DEFAULT_PRIORITY);
        // The interrupt is asked for once the big container is being decoded.
        FileRequest* smallRequest = nullptr;
        big.m_onData = [&](uint32 offset, uint32) {
            if (offset != 0 || smallRequest)
                return;
            smallRequest = top->RequestRead(&small, "small.drm", 0);
            smallRequest->Submit(FileRequest::INTERRUPT);
        };

        const uint64 deadline = platform::ReadPerformanceCounter() + 10 * platform::GetPerformanceFrequency();
        while ((big.m_completed + big.m_cancelled == 0 || small.m_completed + small.m_cancelled == 0) &&
               platform::ReadPerformanceCounter() < deadline)
        {
            top->Update();
            if (thread)
                platform::SleepMilliseconds(1);
        }
        EXPECT_EQ("SC", big.m_log);
        EXPECT_EQ("SC", small.m_log) << "the interrupt never finished: the stack is stuck";
        EXPECT_TRUE(big.m_data == bigDecoded);
        EXPECT_TRUE(small.m_data == smallDecoded);
        if (smallRequest)
        {
            // A stuck request is cancelled so that the stack can be taken down.
            smallRequest->Cancel();
            smallRequest->Release();
        }
        bigRequest->Cancel();
        bigRequest->Release();
        top->Synchronize();
        KIV_DELETE(thread);
        KIV_DELETE(decompressor);
    }
}
// The same from inside a receiver callback of the threaded stack: the callback
// waits for the interrupting container with CompleteRequest, which can only end
// once the container being decoded has been read and decoded to its end.
TEST(DecompressorOverLeaf, ACallbackMayWaitForAnotherContainer)
{
    test::TempDir dir;
    Bytes bigDecoded, smallDecoded;
    dir.Write("big.drm", Container(600 * 1024, 3, content::CDRMWriter::kStored, bigDecoded));
    dir.Write("small.drm", Container(50000, 4, content::CDRMWriter::kZip, smallDecoded));

    MSFileSystem leaf;
    leaf.AddMount("local", dir.Path().c_str());
    leaf.SetDefaultMount("local");
    ResolveDecompressor* decompressor = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &leaf);
    MSThreadedFileSystem* top = KIV_NEW(MSThreadedFileSystem, GetFileMemTag(), decompressor);

    test::RecordingReceiver big, small;
    int smallStatus = -1;
    big.m_onData = [&](uint32 offset, uint32) {
        if (offset != 0 || smallStatus != -1)
            return;
        FileRequest* request = top->RequestRead(&small, "small.drm", 0);
        request->Submit(FileRequest::INTERRUPT);
        smallStatus = top->CompleteRequest(request);
        request->Release();
    };
    FileRequest* bigRequest = top->RequestRead(&big, "big.drm", 0);
    bigRequest->Submit(FileRequest::DEFAULT_PRIORITY);
    bigRequest->Release();
    ASSERT_TRUE(test::UpdateUntilIdle(*top)) << "the stack is stuck";
    EXPECT_EQ(int(FileRequest::COMPLETE), smallStatus);
    EXPECT_EQ("SC", small.m_log);
    EXPECT_TRUE(small.m_data == smallDecoded);
    EXPECT_EQ("SC", big.m_log);
    EXPECT_TRUE(big.m_data == bigDecoded);
    KIV_DELETE(top);
    KIV_DELETE(decompressor);
}
} // namespace
} // namespace kiv
