#include "kivFile/ArchiveFileSystem.h"
#include "kivFile/DadezArchiveFileSystem.h"
#include "kivFile/MultiLanguageDadezArchiveFileSystem.h"

#include "ArchiveTestFileSystem.h"
#include "FileTestUtil.h"
#include "contentwriter/ArchiveWriter.h"
#include "kivSys/Alloc.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace kiv
{
namespace
{
using test::Bytes;

void AddAll(test::MemoryFileSystem& fs, const content::OutputFiles& files)
{
    for (const content::OutputFile& f : files)
        fs.Add(f.m_name, f.m_bytes);
}

// Reads a whole file through `fs` (or `file` when given); the receiver's log and data.
struct ReadResult
{
    std::string m_log;
    Bytes m_data;
    uint32 m_sizeHint;
};

ReadResult ReadAll(FileSystem* fs, const char* name, uint32 start = 0, File* file = nullptr)
{
    test::RecordingReceiver receiver;
    uint32 hint = 0;
    FileRequest* request = file ? file->RequestRead(&receiver, name, start) : fs->RequestRead(&receiver, name, start);
    EXPECT_NE(nullptr, request) << name;
    if (!request)
        return ReadResult{"", Bytes(), 0};
    hint = static_cast<test::MemoryFileSystem::Request*>(request)->m_sizeHint;
    request->Submit(FileRequest::DEFAULT_PRIORITY);
    request->Release();
    fs->Synchronize();
    return ReadResult{receiver.m_log, receiver.m_data, hint};
}

Bytes Data(uint32 size, uint32 seed)
{
    return test::MakePattern(size, seed);
}

class DadezArchiveTest : public ::testing::Test
{
protected:
    DadezArchiveFileSystem* Open()
    {
        DadezArchiveFileSystem* archive = KIV_NEW(DadezArchiveFileSystem, GetFileMemTag(), &m_below);
        m_archives.push_back(archive);
        return archive;
    }
    void TearDown() override
    {
        for (DadezArchiveFileSystem* a : m_archives)
            KIV_DELETE(a);
    }

    test::MemoryFileSystem m_below;
    std::vector<DadezArchiveFileSystem*> m_archives;
};

// Regression: an archive whose index carried the id -1 (the "not open" mark)
// stayed registered after it was closed, so no archive of that id opened again.
TEST_F(DadezArchiveTest, AnArchiveOfIdMinusOneIsForgottenWhenClosed)
{
    content::DadezWriter writer(0xFFFFFFFFu);
    writer.Add("a.txt", Data(100, 1));
    AddAll(m_below, writer.Build("BIGFILE.000"));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        DadezArchiveFileSystem* archive = KIV_NEW(DadezArchiveFileSystem, GetFileMemTag(), &m_below);
        EXPECT_TRUE(archive->OpenArchive("BIGFILE.000"));
        EXPECT_TRUE(archive->FileExists("a.txt"));
        KIV_DELETE(archive);
    }
}

TEST_F(DadezArchiveTest, MultiPartArchiveReadsBackByteIdentical)
{
    content::DadezWriter writer(3, "pc-test");
    writer.SetPartSize(64 * 1024);
    std::vector<std::pair<std::string, Bytes>> files;
    for (uint32 i = 0; i < 40; ++i)
        files.emplace_back("levels\\area" + std::to_string(i) + ".drm", Data(100 + i * 297, i));
    files.emplace_back("empty.txt", Bytes());
    for (const auto& f : files)
        writer.Add(f.first, f.second);
    const content::OutputFiles built = writer.Build("BIGFILE.000");
    ASSERT_GT(built.size(), 3u);
    EXPECT_EQ("BIGFILE.000.dadez", built[0].m_name);
    EXPECT_EQ("BIGFILE.001.dadez", built[1].m_name);
    AddAll(m_below, built);

    DadezArchiveFileSystem* archive = Open();
    ASSERT_TRUE(archive->OpenArchive("BIGFILE.000"));
    EXPECT_STREQ("pc-test", archive->GetArchiveInfo());
    EXPECT_EQ(uint32(built.size()), archive->GetNumParts());
    for (const auto& f : files)
    {
        SCOPED_TRACE(f.first);
        EXPECT_TRUE(archive->FileExists(f.first.c_str()));
        EXPECT_EQ(f.second.size(), archive->GetFileSize(f.first.c_str()));
        const ReadResult direct = ReadAll(archive, f.first.c_str());
        EXPECT_EQ("SC", direct.m_log);
        EXPECT_TRUE(f.second == direct.m_data);
        File* file = archive->OpenFile(f.first.c_str());
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(f.second.size(), file->GetSize());
        EXPECT_TRUE(f.second == ReadAll(archive, f.first.c_str(), 0, file).m_data);
        KIV_DELETE(file);
    }
    // Case of A-Z does not matter; a later start reads only the rest of the file.
    EXPECT_TRUE(files[5].second == ReadAll(archive, "LEVELS\\AREA5.DRM").m_data);
    const Bytes tail(files[39].second.begin() + 2048, files[39].second.end());
    EXPECT_TRUE(tail == ReadAll(archive, "levels\\area39.drm", 2048).m_data);

    EXPECT_FALSE(archive->FileExists("levels\\missing.drm"));
    EXPECT_EQ(0u, archive->GetFileSize("levels\\missing.drm"));
    EXPECT_EQ(nullptr, archive->OpenFile("levels\\missing.drm"));
    test::ScopedAssertRecorder asserts;
    test::RecordingReceiver receiver;
    EXPECT_EQ(nullptr, archive->RequestRead(&receiver, "levels\\missing.drm", 0));
    EXPECT_TRUE(asserts.Contains("Can't open file levels\\missing.drm"));
}

TEST_F(DadezArchiveTest, VariantsFollowTheSpecialisationMask)
{
    content::DadezWriter writer(0);
    writer.Add("tex.drm", Data(3000, 1), 2);
    writer.Add("tex.drm", Data(2000, 2), 1);
    writer.Add("tex.drm", Data(1000, 3), 5);
    AddAll(m_below, writer.Build("BIGFILE.000"));
    DadezArchiveFileSystem* archive = Open();
    ASSERT_TRUE(archive->OpenArchive("BIGFILE.000"));
    struct Case
    {
        uint32 mask;
        uint32 size;
    };
    const Case kCases[] = {{1, 2000}, {2, 3000}, {4, 1000}, {5, 1000}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.mask);
        archive->SetSpecMask(c.mask);
        EXPECT_EQ(c.mask, archive->GetSpecMask());
        EXPECT_EQ(c.size, archive->GetFileSize("tex.drm"));
        EXPECT_EQ(c.size, ReadAll(archive, "tex.drm").m_data.size());
    }
    archive->SetSpecMask(8);
    EXPECT_FALSE(archive->FileExists("tex.drm"));
}

TEST_F(DadezArchiveTest, DirectOffsetRequestsReadAStretchOfTheirOwnArchive)
{
    content::DadezWriter writer(9);
    const Bytes a = Data(5000, 4);
    writer.Add("a.bin", a);
    AddAll(m_below, writer.Build("BIGFILE.000"));
    DadezArchiveFileSystem* archive = Open();
    ASSERT_TRUE(archive->OpenArchive("BIGFILE.000"));

    alignas(4) DadezDirectOffsetRequest req = {DadezDirectOffsetRequest::kMagic, 100,
                                               DadezLocation::Make(0, 9, 2048)};
    const char* name = reinterpret_cast<const char*>(&req);
    EXPECT_EQ('>', name[0]);
    EXPECT_TRUE(archive->FileExists(name));
    const ReadResult r = ReadAll(archive, name);
    EXPECT_TRUE(Bytes(a.begin(), a.begin() + 100) == r.m_data);

    alignas(4) DadezDirectOffsetRequest other = {DadezDirectOffsetRequest::kMagic, 100,
                                                 DadezLocation::Make(0, 8, 2048)};
    const char* otherName = reinterpret_cast<const char*>(&other);
    EXPECT_FALSE(archive->FileExists(otherName));
    // A location naming another archive is damaged data: the read is refused
    // with a logged line, and the program goes on.
    test::ScopedTraceCapture trace;
    test::RecordingReceiver receiver;
    EXPECT_EQ(nullptr, archive->RequestRead(&receiver, otherName, 0));
    EXPECT_NE(std::string::npos,
              trace.Text().find("Dadez read request doesn't belong to this archive (was 8, expected 9)"));
}

TEST_F(DadezArchiveTest, SuspendedArchivesPreferNonEmptyLooseFiles)
{
    content::DadezWriter writer(0);
    writer.Add("a.drm", Data(100, 1));
    writer.Add("b.drm", Data(200, 2));
    AddAll(m_below, writer.Build("BIGFILE.000"));
    m_below.Add("a.drm", Data(50, 9)); // loose, non-empty
    m_below.Add("b.drm", Bytes());     // loose, empty
    DadezArchiveFileSystem* archive = Open();
    ASSERT_TRUE(archive->OpenArchive("BIGFILE.000"));

    EXPECT_EQ(100u, ReadAll(archive, "a.drm").m_data.size());
    archive->PushSuspend(FileSystem::SUSPEND_ARCHIVES, 0);
    EXPECT_TRUE(archive->IsSuspendedBy(FileSystem::SUSPEND_ARCHIVES, 0));
    EXPECT_EQ(1, m_below.m_pushes[FileSystem::SUSPEND_ARCHIVES]) << "forwarded";
    EXPECT_TRUE(Data(50, 9) == ReadAll(archive, "a.drm").m_data);
    EXPECT_TRUE(Data(200, 2) == ReadAll(archive, "b.drm").m_data);
    EXPECT_EQ(50u, archive->GetFileSize("a.drm"));
    archive->PopSuspend(FileSystem::SUSPEND_ARCHIVES);
    EXPECT_FALSE(archive->IsSuspendedBy(FileSystem::SUSPEND_ARCHIVES, 0));
    EXPECT_EQ(100u, ReadAll(archive, "a.drm").m_data.size());
}

TEST_F(DadezArchiveTest, DamagedArchivesFailToOpenWithAMessage)
{
    auto put32 = [](Bytes& b, size_t at, uint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8(v >> (8 * i));
    };
    struct Case
    {
        const char* what;
        std::function<void(content::OutputFiles&)> damage;
        const char* message;
    };
    const Case kCases[] = {
        {"bad magic", [](content::OutputFiles& f) { f[0].m_bytes[0] = 'X'; }, "DadezArchive header mismatch in BIGFILE.000.dadez!"},
        {"version 4", [&](content::OutputFiles& f) { put32(f[0].m_bytes, 4, 4); }, "DadezArchive header mismatch in BIGFILE.000.dadez!"},
        {"truncated header", [](content::OutputFiles& f) { f[0].m_bytes.resize(40); }, "DadezArchive header mismatch"},
        {"truncated index", [](content::OutputFiles& f) { f[0].m_bytes.resize(52 + 16 * 2); }, "is truncated"},
        {"record count wrapping 32 bits", [&](content::OutputFiles& f) { put32(f[0].m_bytes, 12, 0x10000003u); }, "is truncated"},
        {"missing part", [](content::OutputFiles& f) { f.pop_back(); }, "is missing"},
        {"part count too large", [&](content::OutputFiles& f) { put32(f[0].m_bytes, 8, 17); }, "part count 17 out of range"},
        {"record past the end of its part", [](content::OutputFiles& f) { f[1].m_bytes.resize(100); }, "past the end of part 1"},
        {"records out of order", [&](content::OutputFiles& f) { put32(f[0].m_bytes, 52, 0xFFFFFFFFu); }, "out of hash order"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        content::DadezWriter writer(0);
        writer.SetPartSize(4096);
        for (uint32 i = 0; i < 6; ++i)
            writer.Add("f" + std::to_string(i), Data(3000, i));
        content::OutputFiles files = writer.Build("BIGFILE.000");
        ASSERT_EQ(6u, files.size());
        c.damage(files);
        test::MemoryFileSystem below;
        AddAll(below, files);
        test::ScopedTraceCapture trace;
        DadezArchiveFileSystem archive(&below);
        EXPECT_FALSE(archive.OpenArchive("BIGFILE.000"));
        EXPECT_NE(std::string::npos, trace.Text().find(c.message)) << trace.Text();
        EXPECT_FALSE(archive.FileExists("f1"));
        EXPECT_EQ(nullptr, archive.GetArchiveInfo());
    }
    DadezArchiveFileSystem missing(&m_below);
    EXPECT_FALSE(missing.OpenArchive("NOTHERE.000"));
}

TEST_F(DadezArchiveTest, TwoArchivesMayNotShareAnId)
{
    content::DadezWriter a(4), b(4);
    a.Add("x", Data(10, 1));
    b.Add("y", Data(10, 2));
    AddAll(m_below, a.Build("A.000"));
    AddAll(m_below, b.Build("B.000"));
    ASSERT_TRUE(Open()->OpenArchive("A.000"));
    test::ScopedAssertRecorder asserts;
    EXPECT_FALSE(Open()->OpenArchive("B.000"));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("g_existingArchives.find(m_dlcIndex) == g_existingArchives.end()"));
#endif
}

TEST_F(DadezArchiveTest, AccessListWritesEachNameOnce)
{
    content::DadezWriter writer(0, "pc-order");
    writer.Add("one.drm", Data(10, 1));
    writer.Add("two.drm", Data(10, 2));
    AddAll(m_below, writer.Build("BIGFILE.000"));
    DadezArchiveFileSystem* archive = Open();
    ASSERT_TRUE(archive->OpenArchive("BIGFILE.000"));

    test::TempDir dir;
    char cwd[512];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir(dir.Path().c_str()));
    CloseArchiveAccessList(); // a list of an earlier run would be in another folder
    ArchiveOptions::WriteFileOrder().Set(true);
    KIV_DELETE(archive->OpenFile("one.drm"));
    ReadAll(archive, "two.drm");
    ReadAll(archive, "ONE.DRM");
    ArchiveOptions::WriteFileOrder().Set(false);
    ReadAll(archive, "one.drm"); // the option is off again: nothing more is written
    CloseArchiveAccessList();
    EXPECT_EQ(0, chdir(cwd));

    FILE* f = std::fopen(dir.File("tigerorder.txt").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char text[256] = {};
    const size_t n = std::fread(text, 1, sizeof(text) - 1, f);
    std::fclose(f);
    EXPECT_EQ("@config=pc-order\none.drm\ntwo.drm\n", std::string(text, n));
}

// --- languages and precedence ---

class ArchiveLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        content::DadezWriter base(10), english(11), french(12), patch(13), patchEnglish(14);
        base.Add("common.drm", Data(100, 1));
        base.Add("speech.drm", Data(110, 2));
        english.Add("speech.drm", Data(120, 3));
        english.Add("voice.drm", Data(130, 4));
        french.Add("voice.drm", Data(140, 5));
        french.Add("menu.drm", Data(150, 6));
        patch.Add("common.drm", Data(160, 7));
        patchEnglish.Add("voice.drm", Data(170, 8));
        AddAll(m_below, base.Build("BIGFILE.000"));
        AddAll(m_below, english.Build(content::LanguageArchiveName("BIGFILE", "english")));
        AddAll(m_below, french.Build(content::LanguageArchiveName("BIGFILE", "french")));
        AddAll(m_below, patch.Build("PATCH1.000"));
        AddAll(m_below, patchEnglish.Build(content::LanguageArchiveName("PATCH1", "english")));
        MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(-1, -1);
    }
    void TearDown() override { MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(-1, -1); }

    test::MemoryFileSystem m_below;
};

TEST_F(ArchiveLanguageTest, BaseHidesLanguagesAndLanguagesFollowTheGlobalPair)
{
    EXPECT_EQ("BIGFILE_ENGLISH.000", content::LanguageArchiveName("BIGFILE", "english"));
    MultiLanguageDadezArchiveFileSystem archive(&m_below);
    ASSERT_TRUE(archive.OpenArchive("BIGFILE.000"));
    EXPECT_FALSE(archive.FileExists("voice.drm"));

    MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(0, 1); // english, french
    EXPECT_NE(nullptr, archive.GetLanguageArchive(0));
    EXPECT_NE(nullptr, archive.GetLanguageArchive(1));
    EXPECT_TRUE(Data(110, 2) == ReadAll(&archive, "speech.drm").m_data) << "the base hides its languages";
    EXPECT_TRUE(Data(130, 4) == ReadAll(&archive, "voice.drm").m_data) << "the first language first";
    EXPECT_TRUE(Data(150, 6) == ReadAll(&archive, "menu.drm").m_data);

    MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(1, 1);
    EXPECT_NE(nullptr, archive.GetLanguageArchive(0));
    EXPECT_EQ(nullptr, archive.GetLanguageArchive(1)) << "a second id equal to the first is none";
    EXPECT_TRUE(Data(140, 5) == ReadAll(&archive, "voice.drm").m_data);
    EXPECT_FALSE(archive.FileExists("missing.drm"));
}

TEST_F(ArchiveLanguageTest, PatchArchiveHidesTheMainArchive)
{
    MultiLanguageDadezArchiveFileSystem::SetArchiveLanguages(0, -1);
    MultiLanguageDadezArchiveFileSystem main(&m_below), patch(&m_below);
    ASSERT_TRUE(main.OpenArchive("BIGFILE.000"));
    ASSERT_TRUE(patch.OpenArchive("PATCH1.000"));
    MultiFileSystem stack;
    stack.Add(&patch, false, false);
    stack.Add(&main, false, false);
    struct Case
    {
        const char* name;
        Bytes expect;
    };
    const Case kCases[] = {
        {"common.drm", Data(160, 7)}, // patch base over main base
        {"voice.drm", Data(170, 8)},  // patch language over main language
        {"speech.drm", Data(110, 2)}, // main base over main language
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.expect == ReadAll(&stack, c.name).m_data);
    }
    stack.Remove(&patch);
    stack.Remove(&main);
}

// --- the older format ---

TEST(BigfileArchive, ReadsBothHeaderFormsWithSizeHints)
{
    for (const char* platform : {"pc-w", ""})
    {
        SCOPED_TRACE(platform[0] ? "long header" : "short header");
        content::BigfileWriter writer(platform);
        std::vector<Bytes> data;
        for (uint32 i = 0; i < 12; ++i)
        {
            data.push_back(Data(1 + i * 1500, i));
            writer.Add("f" + std::to_string(i), data.back().data(), uint32(data.back().size()), 1, 1000 + i);
        }
        test::MemoryFileSystem below;
        AddAll(below, writer.Build("BIGFILE"));
        ArchiveFileSystem archive(&below);
        ASSERT_TRUE(archive.OpenArchive("BIGFILE.000"));
        EXPECT_EQ(12u, archive.GetNumFiles());
        if (platform[0])
        {
            EXPECT_STREQ("pc-w", archive.GetArchiveInfo());
        }
        for (uint32 i = 0; i < 12; ++i)
        {
            const std::string name = "F" + std::to_string(i);
            const ReadResult r = ReadAll(&archive, name.c_str());
            EXPECT_TRUE(data[i] == r.m_data) << name;
            EXPECT_EQ(1000 + i, r.m_sizeHint);
            EXPECT_EQ(data[i].size(), archive.GetFileSize(name.c_str()));
        }
    }
}

TEST(BigfileArchive, DamagedArchivesFailToOpen)
{
    struct Case
    {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* message;
        bool asserts;
    };
    auto put32 = [](Bytes& b, size_t at, uint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8(v >> (8 * i));
    };
    const Case kCases[] = {
        {"not a pc bigfile", [](Bytes& b) { b[4] = 'x'; }, "Not a Pc Bigfile", true},
        {"truncated index", [&](Bytes& b) { put32(b, 68, 100000); }, "is truncated", false},
        {"record past the end", [](Bytes& b) { b.resize(b.size() - 10); }, "past the end of the archive", false},
        {"last part too short", [](Bytes& b) { b.resize(b.size() - 10); },
         "Archive BIGFILE.000 isn't large enough! (should be at least", false},
        {"empty file", [](Bytes& b) { b.resize(2); }, "Unable to open bigfile", false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        content::BigfileWriter writer;
        writer.Add("a", Data(5000, 1));
        writer.Add("b", Data(5000, 2));
        content::OutputFiles files = writer.Build("BIGFILE");
        c.damage(files[0].m_bytes);
        test::MemoryFileSystem below;
        AddAll(below, files);
        test::ScopedAssertRecorder asserts;
        test::ScopedTraceCapture trace;
        ArchiveFileSystem archive(&below);
        EXPECT_FALSE(archive.OpenArchive("BIGFILE.000"));
        EXPECT_NE(std::string::npos, trace.Text().find(c.message)) << trace.Text();
#if KIV_DEVELOPMENT
        EXPECT_EQ(c.asserts, asserts.Count() > 0);
#endif
    }
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
TEST(DadezReadBreakpoint, ArmsOnlyForItsPartAndOffset)
{
    content::DadezWriter writer(30);
    const Bytes a = Data(5000, 1);
    writer.Add("a.bin", a); // part 0 at 2048
    test::MemoryFileSystem below;
    AddAll(below, writer.Build("BIGFILE.000"));
    DadezArchiveFileSystem archive(&below);
    ASSERT_TRUE(archive.OpenArchive("BIGFILE.000"));
    struct Case
    {
        const char* setting;
        bool hits;
    };
    const Case kCases[] = {{"0:2148", true}, {"1:2148", false}, {"0:9000", false}, {"0", false}, {"", false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.setting);
        ArchiveOptions::ReadBreakpoint().Set(c.setting);
        test::ScopedTraceCapture trace;
        EXPECT_TRUE(a == ReadAll(&archive, "a.bin").m_data);
        EXPECT_EQ(c.hits, trace.Text().find("Archive read breakpoint reached at byte 100") != std::string::npos);
    }
    ArchiveOptions::ReadBreakpoint().Set("");
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
// A damaged index either fails to open or serves only stretches inside its parts.
TEST(DadezArchiveDamage, RandomIndexDamageNeverReadsOutsideTheParts)
{
    content::DadezWriter writer(40);
    writer.SetPartSize(8192);
    std::vector<std::string> names;
    for (uint32 i = 0; i < 8; ++i)
    {
        names.push_back("n" + std::to_string(i));
        writer.Add(names.back(), Data(1000 + 900 * i, i));
    }
    const content::OutputFiles good = writer.Build("BIGFILE.000");
    uint32 seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    test::ScopedTraceCapture quiet;
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        content::OutputFiles files = good;
        Bytes& index = files[0].m_bytes;
        const uint32 indexSize = 52 + 16 * uint32(names.size());
        for (int e = 0, edits = 1 + int(next() % 3); e < edits; ++e)
            index[next() % indexSize] = uint8(next() >> 24);
        test::MemoryFileSystem below;
        AddAll(below, files);
        test::ScopedAssertRecorder asserts; // a damaged id may collide, which asserts
        DadezArchiveFileSystem archive(&below);
        if (!archive.OpenArchive("BIGFILE.000"))
            continue;
        for (const std::string& name : names)
        {
            if (!archive.FileExists(name.c_str()))
                continue;
            const ReadResult r = ReadAll(&archive, name.c_str());
            EXPECT_EQ("SC", r.m_log) << name;
            EXPECT_EQ(archive.GetFileSize(name.c_str()), r.m_data.size());
        }
    }
}
} // namespace
} // namespace kiv
