#include "kivFile/FileSystemStack.h"

#include "FileTestUtil.h"
#include "kivFile/FileOptions.h"
#include "kivFile/MSFileSource.h"
#include "kivFile/MSFileSystem.h"
#include "kivFile/ThreadedFileSystem.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using test::MakePattern;

TEST(FileSystemStack, LooseFileStackLoadsWholeFiles)
{
    struct Case
    {
        bool threaded;
    } kCases[] = {{true}, {false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.threaded);
        test::TempDir dir;
        const std::vector<uint8> data = MakePattern(300000, 77);
        const std::string name = dir.Write("Whole.bin", data);
        const std::string gameName = dir.Path() + "\\WHOLE.BIN";

        FileOptions::UseThreadedFileSystem().Set(c.threaded);
        InitFileSystem();
        ASSERT_NE(nullptr, GetWin32FileSystem());
        ASSERT_TRUE(MountArchives(false));
        EXPECT_FALSE(FileOptions::AllowDadezArchive().Get());
        InitUpperFileSystem();
        EXPECT_EQ(c.threaded, GetThreadedFileSystem() != nullptr);
        EXPECT_EQ(g_pFS, GetFileSystem());

        uint32 size = 0;
        uint8* loaded = LoadFile(gameName.c_str(), nullptr, GetFileMemTag(), &size);
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(data.size(), size);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), loaded));
        EXPECT_EQ(0, loaded[size]);
        Alloc::GetDefaultAllocator()->Free(loaded);

        std::vector<uint8> into(data.size());
        EXPECT_TRUE(ReadFileInto(name.c_str(), into.data(), uint32(into.size())));
        EXPECT_EQ(data, into);
        {
            test::ScopedAssertRecorder recorder;
            EXPECT_FALSE(ReadFileInto(name.c_str(), into.data(), 10)); // does not fit
            EXPECT_FALSE(ReadFileInto(dir.File("none.bin").c_str(), into.data(), 10));
#if KIV_DEVELOPMENT
            EXPECT_GE(recorder.Count(), 1u);
#endif
        }
        // A missing name returns null without allocating.
        EXPECT_EQ(nullptr, LoadFile(dir.File("none.bin").c_str(), nullptr, GetFileMemTag()));

        LockFileSystem();
        UnlockFileSystem();
        ShutdownFileSystem();
        EXPECT_EQ(nullptr, g_pFS);
        EXPECT_EQ(nullptr, GetWin32FileSystem());
        EXPECT_EQ(nullptr, GetThreadedFileSystem());
        EXPECT_FALSE(MSFileSourceDisk::IsReadThreadRunning());
    }
    FileOptions::UseThreadedFileSystem().Set(true);
    FileOptions::AllowDadezArchive().Set(true);
}

TEST(FileSystemStack, SuspendOptionDrivesTheLeaf)
{
    InitFileSystem();
    MountArchives(false);
    FileOptions::SuspendFileSystem().Set(true);
    EXPECT_TRUE(GetWin32FileSystem()->IsSuspended());
    FileOptions::SuspendFileSystem().Set(false);
    EXPECT_FALSE(GetWin32FileSystem()->IsSuspended());
    ShutdownFileSystem();
    FileOptions::AllowDadezArchive().Set(true);
}
} // namespace
} // namespace kiv
