#include "Screenshots/ScreenshotContent.h"
#include "Screenshots/Screenshots.h"
#include "zk8save/AsyncTaskManager.h"
#include "zk8save/SaveManager.h"

#include "kivSys/Alloc.h"
#include "platform/FileStore.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class FakeCapture : public IScreenCaptureSource
{
public:
    void FinishFrame() override { ++m_frames; }
    kiv::uint32* CaptureScreen(kiv::uint32* w, kiv::uint32* h) override
    {
        *w = 64;
        *h = 48;
        m_pixels.assign(64 * 48, 0);
        for (kiv::uint32 i = 0; i < m_pixels.size(); ++i)
            m_pixels[i] = ((i % 64) * 4) << 16 | ((i / 64) * 5) << 8 | 0x80;
        return m_pixels.data();
    }
    void ReleaseCapture(kiv::uint32* pixels) override { m_released = pixels == m_pixels.data(); }
    std::vector<kiv::uint32> m_pixels;
    int m_frames = 0;
    bool m_released = false;
};

class FakeWidget : public IScreenshotWidgetTarget
{
public:
    void SetSize(kiv::uint32 w, kiv::uint32 h, int, int, int) override
    {
        m_w = w;
        m_h = h;
    }
    void UploadPixels(const kiv::uint32* pixels) override { m_first = pixels[0]; }
    void Commit() override { m_committed = true; }
    void Release() override { m_released = true; }
    kiv::uint32 m_w = 0, m_h = 0, m_first = 0;
    bool m_committed = false;
    bool m_released = false;
};

struct LoadResult
{
    int m_calls = 0;
    bool m_success = false;
    IScreenshotWidgetTarget* m_target = nullptr;
};

void OnLoaded(bool success, char*, char*, IScreenshotWidgetTarget* target, void* data)
{
    LoadResult* r = static_cast<LoadResult*>(data);
    ++r->m_calls;
    r->m_success = success;
    r->m_target = target;
}

class ScreenshotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/mipo_shots_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        m_folder = tmpl;
        SaveManager::Create()->SetSaveFolder(m_folder.c_str());
        Screenshots::ResetForTests();
        Screenshots::SetEnabled(true);
        Screenshots::SetCaptureSource(&m_capture);
    }
    void TearDown() override
    {
        Pump();
        AsyncTaskManager::Get()->ClearTasks();
        Screenshots::SetCaptureSource(nullptr);
        Screenshots::SetEnabled(false);
        Screenshots::ResetForTests();
        SaveManager::Destroy();
        std::system(("rm -rf " + m_folder).c_str());
    }
    static void Pump()
    {
        for (int i = 0; i < 50 && !AsyncTaskManager::Get()->IsIdle(); ++i)
            AsyncTaskManager::Get()->Process();
    }
    std::string PathOf(const char* name) const { return m_folder + "/screenshots/" + name; }
    bool Exists(const char* name) const
    {
        FILE* f = std::fopen(PathOf(name).c_str(), "rb");
        if (f)
            std::fclose(f);
        return f != nullptr;
    }
    void WriteRaw(const char* name, const std::string& bytes)
    {
        platform::FileMakeFolders((m_folder + "/screenshots").c_str());
        ASSERT_TRUE(platform::FileReplaceAtomically(PathOf(name).c_str(), bytes.data(), kiv::uint32(bytes.size())));
    }

    std::string m_folder;
    FakeCapture m_capture;
};

TEST_F(ScreenshotsTest, CaptureSetInfoAndLoadRoundTrip)
{
    Screenshots::TakeScreenshot();
    Pump();
    Screenshots::TakeScreenshot();
    Pump();
    EXPECT_TRUE(Exists("Screenshot0.raw"));
    EXPECT_TRUE(Exists("Screenshot1.raw"));
    EXPECT_TRUE(m_capture.m_released);
    EXPECT_EQ(2u, Screenshots::GetScreenshotCount());

    const std::string title(127, 'T');
    const std::string annotation(2047, 'a');
    Screenshots::SetTitleAndAnnotation("Screenshot1.raw", title.c_str(), annotation.c_str());
    Pump();

    char titleOut[128];
    char annotationOut[2048];
    FakeWidget widget;
    LoadResult result;
    Screenshots::LoadScreenshot("Screenshot1.raw", titleOut, annotationOut, &widget, &OnLoaded, &result);
    Pump();
    ASSERT_EQ(1, result.m_calls);
    EXPECT_TRUE(result.m_success);
    EXPECT_EQ(title, std::string(titleOut));
    EXPECT_EQ(annotation, std::string(annotationOut));
    EXPECT_EQ(64u, widget.m_w);
    EXPECT_EQ(48u, widget.m_h);
    EXPECT_TRUE(widget.m_committed);
    EXPECT_EQ(0xFFu, widget.m_first >> 24);
    EXPECT_NEAR(0x80, int(widget.m_first & 0xFF), 8);
}

TEST_F(ScreenshotsTest, UniqueNamesIgnoreCase)
{
    WriteRaw("screenshot0.RAW", "x");
    WriteRaw("SCREENSHOT1.raw", "x");
    Screenshots::TakeScreenshot();
    Pump();
    EXPECT_TRUE(Exists("Screenshot2.raw"));
}

TEST_F(ScreenshotsTest, DamagedFilesFailTheLoad)
{
    // A valid file whose image is not JPEG data, and a file that ends early.
    ScreenshotContent c;
    std::strcpy(c.m_title, "t");
    kiv::uint8 notJpeg[6] = {1, 2, 3, 4, 5, 6};
    c.m_image = notJpeg;
    c.m_imageSize = 6;
    std::string bytes(SerializeScreenshot(c, nullptr, 0), '\0');
    SerializeScreenshot(c, reinterpret_cast<kiv::uint8*>(&bytes[0]), kiv::uint32(bytes.size()));
    WriteRaw("bad.raw", bytes);
    WriteRaw("short.raw", bytes.substr(0, 5));
    for (const char* name : {"bad.raw", "short.raw", "missing.raw"})
    {
        SCOPED_TRACE(name);
        char titleOut[128] = "old";
        FakeWidget widget;
        LoadResult result;
        Screenshots::LoadScreenshot(name, titleOut, nullptr, &widget, &OnLoaded, &result);
        Pump();
        ASSERT_EQ(1, result.m_calls);
        EXPECT_FALSE(result.m_success);
        EXPECT_TRUE(widget.m_released);
        EXPECT_EQ(nullptr, result.m_target);
        EXPECT_STREQ("", titleOut);
    }
    // Retitling a file that cannot be read leaves it as it was.
    Screenshots::SetTitleAndAnnotation("short.raw", "new", "new");
    Pump();
    kiv::uint32 size = 0;
    kiv::uint8* data = SaveManager::Get()->ReadFile("screenshots", "short.raw", &size);
    EXPECT_EQ(5u, size);
    kiv::Alloc::GetDefaultAllocator()->Free(data);
}

TEST_F(ScreenshotsTest, DeleteAfterEnumeration)
{
    Screenshots::TakeScreenshot();
    Pump();
    {
        kiv::test::ScopedAssertRecorder asserts;
        Screenshots::ResetForTests(); // enumeration not complete: refused
        Screenshots::DeleteLocalPhoto("Screenshot0.raw");
    }
    EXPECT_TRUE(Exists("Screenshot0.raw"));
    EXPECT_EQ(0u, Screenshots::GetScreenshotCount());
    Pump();
    EXPECT_EQ(1u, Screenshots::GetScreenshotCount());
    Screenshots::DeleteLocalPhoto("Screenshot0.raw");
    Pump();
    EXPECT_FALSE(Exists("Screenshot0.raw"));
    EXPECT_EQ(0u, Screenshots::GetScreenshotCount());
}

TEST_F(ScreenshotsTest, SwitchedOffOrWithoutName)
{
    LoadResult result;
    Screenshots::LoadScreenshot(nullptr, nullptr, nullptr, nullptr, &OnLoaded, &result);
    EXPECT_EQ(1, result.m_calls);
    EXPECT_FALSE(result.m_success);
    Screenshots::SetEnabled(false);
    Screenshots::TakeScreenshot();
    EXPECT_TRUE(AsyncTaskManager::Get()->IsIdle());
    EXPECT_EQ(0u, Screenshots::GetScreenshotCount());
    EXPECT_FALSE(Exists("Screenshot0.raw"));
}

TEST(ScreenshotFormatTest, FieldLimits)
{
    ScreenshotContent empty;
    EXPECT_EQ(7u, SerializeScreenshot(empty, nullptr, 0));
    struct Case
    {
        const char* m_what;
        std::string m_bytes;
        bool m_ok;
    } kCases[] = {
        {"empty", std::string("\0\0\0\0\0\0\0", 7), true},
        {"title length with bit 7", std::string("\x80\0\0\0\0\0\0", 7), false},
        {"annotation of 2048", std::string("\0\x00\x08", 3) + std::string(2048, 'a') + std::string(4, '\0'), false},
        {"annotation of 2047", std::string("\0\xFF\x07", 3) + std::string(2047, 'a') + std::string(4, '\0'), true},
        {"image size past the end", std::string("\0\0\0\x05\0\0\0", 7) + "abc", false},
        {"ends inside the title", std::string("\x05" "ab", 3), false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_what);
        ScreenshotContent out;
        EXPECT_EQ(c.m_ok, ParseScreenshot(reinterpret_cast<const kiv::uint8*>(c.m_bytes.data()),
                                          kiv::uint32(c.m_bytes.size()), true, &out));
        FreeScreenshotImage(&out);
    }
}

TEST(SaveManagerTest, OnlyPlainNamesAreAccepted)
{
    for (const char* bad : {"../x", "a/b", ".hidden", "", "a b", "x\\y"})
    {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(SaveManager::IsValidName(bad));
    }
    EXPECT_TRUE(SaveManager::IsValidName("Screenshot12.raw"));
    EXPECT_TRUE(SaveManager::IsValidName("savegame01.sav"));
}
} // namespace
