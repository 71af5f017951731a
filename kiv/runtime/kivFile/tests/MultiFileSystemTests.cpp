#include "kivFile/MultiFileSystem.h"

#include "FileTestUtil.h"
#include "kivFile/FSVariantFile.h"
#include "kivFile/MSFileSystem.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
using test::MakePattern;
using test::RecordingReceiver;

class MultiFileSystemTest : public ::testing::Test
{
protected:
    MultiFileSystemTest()
    {
        m_patch.AddMount("local", (m_dir.Path() + "/patch").c_str());
        m_patch.SetDefaultMount("local");
        m_main.AddMount("local", (m_dir.Path() + "/main").c_str());
        m_main.SetDefaultMount("local");
        m_dir.Write("patch/both.bin", MakePattern(3000, 1));
        m_dir.Write("main/both.bin", MakePattern(4000, 2));
        m_dir.Write("main/mainonly.bin", MakePattern(5000, 3));
    }

    test::TempDir m_dir;
    MSFileSystem m_patch;
    MSFileSystem m_main;
    MultiFileSystem m_multi;
};

TEST_F(MultiFileSystemTest, FirstMemberWithTheNameServesIt)
{
    ASSERT_TRUE(m_multi.Add(&m_main, false, false));
    ASSERT_TRUE(m_multi.Add(&m_patch, false, true));
    m_multi.SetName(&m_patch, "PATCH%d.000", 1);
    EXPECT_STREQ("PATCH1.000", m_multi.GetSystemName(0));
    EXPECT_STREQ("Unnamed", m_multi.GetSystemName(1));

    EXPECT_EQ(&m_patch, m_multi.GetRealFileSystem("both.bin"));
    EXPECT_EQ(3000u, m_multi.GetFileSize("both.bin"));
    EXPECT_EQ(&m_main, m_multi.GetRealFileSystem("MainOnly.bin"));
    EXPECT_EQ(5000u, m_multi.GetFileSize("mainonly.bin"));
    EXPECT_TRUE(m_multi.FileExists("mainonly.bin"));
    EXPECT_FALSE(m_multi.FileExists("none.bin"));

    RecordingReceiver a, b;
    FileRequest* ra = m_multi.RequestRead(&a, "both.bin", 0);
    FileRequest* rb = m_multi.RequestRead(&b, "mainonly.bin", 0);
    ra->Submit(3);
    rb->Submit(3);
    EXPECT_EQ(2u, m_multi.GetNumActiveRequests());
    ra->Release();
    rb->Release();
    m_multi.Synchronize();
    EXPECT_EQ(MakePattern(3000, 1), a.m_data);
    EXPECT_EQ(MakePattern(5000, 3), b.m_data);
    // The map let go of its references: both pools are whole again.
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_patch.GetNumFreeRequests());
    EXPECT_EQ(uint32(MSFileSystem::MAX_REQUESTS), m_main.GetNumFreeRequests());
}

TEST_F(MultiFileSystemTest, PromotedMemberMovesToTheFront)
{
    m_multi.Add(&m_patch, false, false);
    m_multi.Add(&m_main, true, false);
    EXPECT_EQ(&m_patch, m_multi.GetSystem(0));
    EXPECT_EQ(3000u, m_multi.GetFileSize("both.bin"));
    EXPECT_EQ(&m_patch, m_multi.GetSystem(0));
    EXPECT_EQ(5000u, m_multi.GetFileSize("mainonly.bin"));
    EXPECT_EQ(&m_main, m_multi.GetSystem(0));
    EXPECT_EQ(4000u, m_multi.GetFileSize("both.bin"));
    m_multi.Remove(&m_main);
    EXPECT_EQ(1u, m_multi.GetNumSystems());
    EXPECT_EQ(&m_patch, m_multi.GetSystem(0));
}

TEST_F(MultiFileSystemTest, EmptyAndFullTables)
{
    test::ScopedAssertRecorder recorder;
    RecordingReceiver receiver;
    EXPECT_EQ(0xFFFFFFFFu, m_multi.GetSpecMask());
    EXPECT_EQ(nullptr, m_multi.RequestRead(&receiver, "both.bin", 0));
    EXPECT_FALSE(m_multi.Add(nullptr, false, false));
    for (int i = 0; i < MultiFileSystem::MAX_SYSTEMS - 1; ++i)
        EXPECT_TRUE(m_multi.Add(&m_main, false, false));
    EXPECT_FALSE(m_multi.Add(&m_main, false, false));
    EXPECT_FALSE(m_multi.IsSuspendedBy(FileSystem::SUSPEND_ORDERED, 0));
    m_multi.PushSuspend(FileSystem::SUSPEND_ORDERED, 0);
    EXPECT_TRUE(m_multi.IsSuspendedBy(FileSystem::SUSPEND_ORDERED, 0));
#if KIV_DEVELOPMENT
    EXPECT_GE(recorder.Count(), 3u);
#endif
}

TEST(FSSpecFileSelect, VariantByMask)
{
    const std::string text = "00000002 tex_b.drm\r\n00000001 tex_a.drm\r\n";
    struct Case
    {
        uint32 mask;
        bool found;
        const char* name;
    } kCases[] = {
        {1, true, "tex_a.drm"},
        {2, true, "tex_b.drm"},
        {3, false, ""},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.mask);
        char out[256] = "";
        EXPECT_EQ(c.found, FSSpecFile::SelectVariant(text.data(), uint32(text.size()), c.mask, out, sizeof(out)));
        if (c.found)
        {
            EXPECT_STREQ(c.name, out);
        }
    }
    // Lines without the carriage return keep the whole name; junk lines are passed over.
    const std::string lf = "zz\nXYZ00001 bad\n80000001 last.drm";
    char out[256];
    EXPECT_TRUE(FSSpecFile::SelectVariant(lf.data(), uint32(lf.size()), 1, out, sizeof(out)));
    EXPECT_STREQ("last.drm", out);
    EXPECT_FALSE(FSSpecFile::SelectVariant(lf.data(), uint32(lf.size()), 1, out, 4));
}

TEST(FSSpecFileLayer, LooseNameStandsForItsVariant)
{
    test::TempDir dir;
    MSFileSystem leaf;
    leaf.AddMount("local", (dir.Path() + "\\").c_str());
    leaf.SetDefaultMount("local");
    dir.Write("tex_a.drm", MakePattern(1000, 1));
    dir.Write("tex_b.drm", MakePattern(2000, 2));
    dir.Write("plain.drm", MakePattern(300, 3));
    dir.WriteText("TEX.drm__spec.txt", "00000002 tex_b.drm\r\n00000001 tex_a.drm\r\n");
    FSSpecFile variants(&leaf);
    EXPECT_EQ(1u, variants.GetSpecMask());
    EXPECT_EQ(1000u, variants.GetFileSize("tex.drm"));
    EXPECT_TRUE(variants.FileExists("tex.drm"));
    EXPECT_EQ(300u, variants.GetFileSize("plain.drm"));
    variants.SetSpecMask(2);
    RecordingReceiver receiver;
    FileRequest* r = variants.RequestRead(&receiver, "tex.drm", 0);
    r->Submit(3);
    r->Release();
    variants.Synchronize();
    EXPECT_EQ(MakePattern(2000, 2), receiver.m_data);
    {
        test::ScopedAssertRecorder recorder;
        variants.SetSpecMask(3);
        // No variant for the mask: the variant list itself is used.
        EXPECT_EQ(uint32(std::strlen("00000002 tex_b.drm\r\n00000001 tex_a.drm\r\n")), variants.GetFileSize("tex.drm"));
        variants.SetSpecMask(0);
        EXPECT_EQ(3u, variants.GetSpecMask());
#if KIV_DEVELOPMENT
        EXPECT_EQ(2u, recorder.Count());
#endif
    }
}
} // namespace
} // namespace kiv
