// DRM files read through the real file-system stack (Win32 leaf and the
// threaded file system) into a DRMReceiver.

#include "kivResource/DRMReceiver.h"

#include "DrmTestLoader.h"
#include "contentwriter/DrmBuilder.h"
#include "kivFile/MSFileSystem.h"
#include "kivFile/MSThreadedFileSystem.h"
#include "platform/Clock.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kiv
{
namespace
{
using content::Bytes;
using content::DrmBuilder;

class TestReceiver : public DRMReceiver
{
public:
    explicit TestReceiver(const char* name) : DRMReceiver(name) {}

    TablesResult OnTablesParsed(DRMStreamParser& parser) override { return m_loader.OnTablesParsed(parser); }
    // Feeds `file` whole as one delivery, then ends the read as completed.
    void FeedAndComplete(const Bytes& file)
    {
        RequestStarted(nullptr, uint32(file.size()));
        bool lock = false;
        ReceiveData(nullptr, file.data(), uint32(file.size()), 0, lock);
        RequestCompleted(nullptr);
    }
    int32 StartSection(uint32 index, const DRMSectionHeader& header, bool& skip) override
    {
        return m_loader.StartSection(index, header, skip);
    }
    uint32 HandleSectionData(uint32 index, int32 rtr, const uint8* data, uint32 size, uint32 offset) override
    {
        return m_loader.HandleSectionData(index, rtr, data, size, offset);
    }
    void OnSectionLoaded(uint32 index, int32 rtr, const DRMSectionHeader& header) override
    {
        ++m_loaded;
        KIV_UNUSED(index);
        KIV_UNUSED(rtr);
        KIV_UNUSED(header);
    }
    IRelocationTargets* GetRelocationTargets() override { return &m_loader; }

    test::DrmTestLoader m_loader;
    std::string m_outcome;
    uint32 m_loaded = 0;

protected:
    uint32 GetCurrentSpecMask() override { return 1; }
    void OnStreamCompleted(FileRequest*) override { m_outcome = "completed"; }
    void OnStreamFailed(FileRequest*) override { m_outcome = "failed"; }
    void OnStreamCancelled(FileRequest*) override { m_outcome = "cancelled"; }
};

class DRMReceiverTest : public ::testing::Test
{
protected:
    DRMReceiverTest()
    {
        char pattern[] = "/tmp/kivresource_test_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_dir = made ? made : "/tmp";
        m_leaf.AddMount("native", "");
        m_leaf.AddMount("local", "");
        m_leaf.SetDefaultMount("local");
        m_fs.reset(new MSThreadedFileSystem(&m_leaf));
    }
    ~DRMReceiverTest() override
    {
        m_fs.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    std::string Write(const std::string& name, const Bytes& data)
    {
        const std::string full = m_dir + "/" + name;
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return full;
    }

    // Reads `path` into `receiver`; false when it did not end within 20 s.
    bool Load(TestReceiver& receiver, const std::string& path)
    {
        FileRequest* request = m_fs->RequestRead(&receiver, path.c_str(), 0);
        if (!request)
            return false;
        request->Submit(FileRequest::DEFAULT_PRIORITY);
        request->Release();
        const uint64 start = platform::ReadPerformanceCounter();
        const uint64 limit = platform::GetPerformanceFrequency() * 20;
        while (receiver.m_outcome.empty())
        {
            m_fs->Update();
            platform::SleepMilliseconds(1);
            if (platform::ReadPerformanceCounter() - start > limit)
                return false;
        }
        m_fs->Synchronize();
        return true;
    }

    std::string m_dir;
    MSFileSystem m_leaf;
    std::unique_ptr<MSThreadedFileSystem> m_fs;
};

// The tables (1.3 MB) are larger than the threaded file system's 1 MiB buffer.
TEST_F(DRMReceiverTest, TablesLargerThanTheStagingBufferLoad)
{
    DrmBuilder b;
    b.SetAligned(true);
    const uint32 kSections = 65535;
    for (uint32 i = 0; i < kSections; ++i)
        b.AddSection("s" + std::to_string(i), {SECTION_GENERAL, i}, Bytes(i % 3 == 0 ? 4 : 0, uint8(i)));
    b.AddPointer("s0", 0, "s3");
    const std::string path = Write("many.drm", b.Build());
    TestReceiver receiver(path.c_str());
    ASSERT_TRUE(Load(receiver, path));
    EXPECT_EQ("completed", receiver.m_outcome);
    EXPECT_EQ(kSections, receiver.m_loaded);
    uint32 pointer;
    std::memcpy(&pointer, receiver.m_loader.Get(0).data.data(), 4);
    EXPECT_EQ(receiver.m_loader.Address(3), pointer);
}

TEST_F(DRMReceiverTest, DamagedFileFailsAndCancelsTheRead)
{
    DrmBuilder b;
    b.AddSection("a", {SECTION_GENERAL, 1}, Bytes(100000, 1));
    b.AddSection("bad", {14, 2}, Bytes(4, 0));
    const std::string path = Write("bad.drm", b.Build());
    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    TestReceiver receiver(path.c_str());
    ASSERT_TRUE(Load(receiver, path));
    EXPECT_EQ("failed", receiver.m_outcome);
    EXPECT_NE(std::string::npos, trace.Text().find("bad.drm' failed to load"));
}

TEST_F(DRMReceiverTest, TruncatedFileFailsAtCompletion)
{
    DrmBuilder b;
    b.AddSection("a", {SECTION_GENERAL, 1}, Bytes(5000, 1));
    Bytes file = b.Build();
    file.resize(file.size() - 10);
    const std::string path = Write("short.drm", file);
    test::ScopedAssertRecorder asserts;
    TestReceiver receiver(path.c_str());
    ASSERT_TRUE(Load(receiver, path));
    EXPECT_EQ("failed", receiver.m_outcome);
    EXPECT_NE(std::string::npos, std::string(receiver.GetParser().GetError()).find("truncated"));
}
// Regression: a read its loader had suspended (to load included files first)
// and that the layer below then completed anyway was reported as a truncated,
// failed file.
TEST(DRMReceiverSuspend, ASuspendedReadThatCompletesEndsAsDropped)
{
    DrmBuilder b;
    b.AddSection("a", {SECTION_GENERAL, 1}, Bytes(100, 7));
    const Bytes file = b.Build();
    struct Case
    {
        IDRMParserClient::TablesResult tables;
        const char* outcome;
    } kCases[] = {{IDRMParserClient::kTablesSuspend, "cancelled"}, {IDRMParserClient::kTablesContinue, "completed"}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.outcome);
        TestReceiver receiver("suspended.drm");
        receiver.m_loader.m_tablesResult = c.tables;
        receiver.FeedAndComplete(file);
        EXPECT_EQ(c.outcome, receiver.m_outcome);
        EXPECT_STREQ("", receiver.GetParser().GetError());
    }
}
} // namespace
} // namespace kiv
