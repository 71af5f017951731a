// The archive and decompressor layers in the real stack: host files read by the
// Win32 leaf, the ".dadez" archive (main + language, several parts), the
// decompressor on worker threads, and the threaded file system on top.

#include "kivFile/MSFileSystem.h"
#include "kivFile/MSThreadedFileSystem.h"
#include "kivFile/MultiLanguageDadezArchiveFileSystem.h"
#include "kivFile/ResolveDecompressor.h"

#include "FileTestUtil.h"
#include "contentwriter/ArchiveWriter.h"
#include "contentwriter/CDRMWriter.h"
#include "kivMulticore/JobSystem.h"
#include "kivSys/Alloc.h"

#include <gtest/gtest.h>

#include <memory>

namespace kiv
{
namespace
{
typedef std::vector<uint8> Bytes;

struct StackFile
{
    std::string m_name;
    Bytes m_expect;
};

void ReadEverything(FileSystem* top, const std::vector<StackFile>& files)
{
    std::vector<std::unique_ptr<test::RecordingReceiver>> receivers;
    for (const StackFile& f : files)
    {
        receivers.emplace_back(new test::RecordingReceiver);
        FileRequest* request = top->RequestRead(receivers.back().get(), f.m_name.c_str(), 0);
        ASSERT_NE(nullptr, request) << f.m_name;
        request->Submit(FileRequest::DEFAULT_PRIORITY);
        request->Release();
    }
    top->Synchronize();
    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE(files[i].m_name);
        EXPECT_EQ("SC", receivers[i]->m_log);
        EXPECT_EQ(files[i].m_expect.size(), receivers[i]->m_data.size());
        EXPECT_TRUE(files[i].m_expect == receivers[i]->m_data);
    }
}

TEST(ArchiveStack, FilesComeBackByteIdenticalThroughTheThreadedStack)
{
    test::TempDir dir;
    std::vector<StackFile> files;
    content::DadezWriter main(20), english(21);
    main.SetPartSize(16 * 1024);
    for (uint32 i = 0; i < 12; ++i)
    {
        const Bytes plain = test::MakePattern(30000 + i * 20011, i);
        Bytes repetitive(plain.size());
        for (size_t k = 0; k < plain.size(); ++k)
            repetitive[k] = plain[k / 8 * 8] & 0x3F; // compresses to a fraction
        content::CDRMWriter cdrm;
        cdrm.AddData(repetitive.data(), uint32(repetitive.size()), 0x10000 - 16 * i - 3, content::CDRMWriter::kZip);
        const std::string name = "levels\\unit" + std::to_string(i) + ".drm";
        main.Add(name, cdrm.Build());
        files.push_back({name, cdrm.Decoded()});
    }
    const Bytes loose = test::MakePattern(70000, 99);
    main.Add("plain.bin", loose);
    main.Add("empty.bin", Bytes());
    files.push_back({"plain.bin", loose});
    files.push_back({"empty.bin", Bytes()});
    const Bytes speech = test::MakePattern(5000, 77);
    english.Add("speech.bin", speech);
    files.push_back({"speech.bin", speech});

    const content::OutputFiles mainFiles = main.Build("BIGFILE.000");
    ASSERT_GT(mainFiles.size(), 2u) << "several parts";
    std::string error;
    ASSERT_TRUE(content::WriteFiles(dir.Path(), mainFiles, &error)) << error;
    ASSERT_TRUE(content::WriteFiles(dir.Path(), english.Build(content::LanguageArchiveName("BIGFILE", "english")), &error));

    for (bool threads : {false, true})
    {
        SCOPED_TRACE(threads ? "worker threads" : "inline jobs");
        if (threads)
        {
            ASSERT_EQ(1, JobSystem::Init(4));
        }
        MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(0, -1);
        {
            MSFileSystem leaf;
            leaf.AddMount("local", dir.Path().c_str());
            leaf.SetDefaultMount("local");
            MultiLanguageDadezArchiveFileSystem archive(&leaf);
            ASSERT_TRUE(archive.OpenArchive("BIGFILE.000"));
            // Without the threaded layer the decompressor is the top of the stack.
            ResolveDecompressor* decompressor = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &archive);
            ReadEverything(decompressor, files);
            KIV_DELETE(decompressor);
            // A job chain takes jobs from one thread only: the "FileSystem" thread
            // drives a decompressor of its own.
            decompressor = KIV_NEW(ResolveDecompressor, GetFileMemTag(), &archive);
            {
                MSThreadedFileSystem threaded(decompressor);
                ReadEverything(&threaded, files);
            }
            KIV_DELETE(decompressor);
        }
        MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(-1, -1);
        if (threads)
            JobSystem::Shutdown();
    }
}
} // namespace
} // namespace kiv
