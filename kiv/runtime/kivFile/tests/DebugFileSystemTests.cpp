#include "kivFile/DebugFileSystem.h"

#include "FileTestUtil.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <cstring>

namespace kiv
{
namespace
{
class DebugFileSystemTest : public ::testing::Test
{
protected:
    DebugFileSystemTest() { InitDebugFileSystem(); }
    ~DebugFileSystemTest() override { ShutdownDebugFileSystem(); }
    test::TempDir m_dir;
};

TEST_F(DebugFileSystemTest, WriteThenReadBack)
{
    DebugFileSystem* dfs = DebugFileSystem::Get();
    ASSERT_NE(nullptr, dfs);
    const std::string name = m_dir.Path() + "\\Out.TXT";
    DebugFile* file = dfs->OpenDebugFile();
    ASSERT_NE(nullptr, file);
    EXPECT_FALSE(file->IsOpen());
    ASSERT_TRUE(file->Open(name.c_str(), DebugFile::WRITE));
    EXPECT_EQ(5u, file->Write("hello", 5));
    file->Flush();
    file->Close();
    EXPECT_TRUE(dfs->FileExists(name.c_str()));
    EXPECT_EQ(5u, dfs->GetFileSize((m_dir.Path() + "/out.txt").c_str()));

    ASSERT_TRUE(file->Open(name.c_str(), DebugFile::READ));
    char buffer[16] = {};
    EXPECT_FALSE(file->IsEndOfFile());
    EXPECT_EQ(5u, file->Read(buffer, sizeof(buffer)));
    EXPECT_STREQ("hello", buffer);
    EXPECT_TRUE(file->IsEndOfFile());
    EXPECT_EQ(0u, file->ReservedOperation(1, 2, 3));
    KIV_DELETE(file); // closes

    uint32 size = 0;
    uint8* data = LoadDebugFile(name.c_str(), nullptr, GetFileMemTag(), size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(5u, size);
    EXPECT_STREQ("hello", reinterpret_cast<char*>(data));
    Alloc::GetDefaultAllocator()->Free(data);
}

TEST_F(DebugFileSystemTest, MissingFilesAndMisuse)
{
    MSDebugFile file;
    const std::string missing = m_dir.File("none.bin");
    EXPECT_FALSE(file.Exists(missing.c_str()));
    EXPECT_FALSE(file.IsOpen());
    uint32 size = 7;
    EXPECT_EQ(nullptr, LoadDebugFile(missing.c_str(), nullptr, GetFileMemTag(), size));
    EXPECT_EQ(0u, size);
    EXPECT_FALSE(file.Open(m_dir.File("no/such/folder/x.bin").c_str(), DebugFile::WRITE));

    const std::string name = m_dir.WriteText("in.bin", "abc");
    test::ScopedAssertRecorder recorder;
    ASSERT_TRUE(file.Open(name.c_str(), DebugFile::READ));
    EXPECT_FALSE(file.Open(name.c_str(), DebugFile::READ)); // already open
    EXPECT_EQ(0u, file.Write("x", 1));                       // opened for reading
    file.Close();
    char buffer[4];
    EXPECT_EQ(0u, file.Read(buffer, 4)); // closed
    std::string longName(300, 'x');
    EXPECT_FALSE(file.Open(longName.c_str(), DebugFile::READ));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(recorder.Contains("!IsOpen()"));
    EXPECT_TRUE(recorder.Contains("m_ReadWrite == WRITE"));
    EXPECT_TRUE(recorder.Contains("strlen(aFilename)"));
#endif
}
} // namespace
} // namespace kiv
