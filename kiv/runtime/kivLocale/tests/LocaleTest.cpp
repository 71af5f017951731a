#include "kivLocale/Locale.h"

#include "contentwriter/LocalsWriter.h"
#include "kivFile/FileSystemStack.h"
#include "kivLocale/DataPaths.h"
#include "kivLocale/LocalizationTable.h"
#include "kivSys/OptionManager.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace kiv
{
namespace
{
// A working folder with a loose-file stack over it; the choice alone is
// tested (no table is loaded) unless a test asks for it.
class LocaleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kivlocaleXXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_folder = pattern;
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        m_oldCwd = cwd;
        ASSERT_EQ(0, chdir(m_folder.c_str()));
        InitFileSystem();
        ASSERT_TRUE(MountArchives(false));
        Locale::Reset();
        Locale::SetLoadTableOnApply(false);
    }
    void TearDown() override
    {
        Locale::Reset();
        LocalizationTable::Unload();
        ShutdownFileSystem();
        EXPECT_EQ(0, chdir(m_oldCwd.c_str()));
        std::filesystem::remove_all(m_folder);
    }
    void Touch(const std::string& name, const std::vector<uint8_t>& bytes = {1})
    {
        std::filesystem::create_directories(std::filesystem::path(m_folder + "/" + name).parent_path());
        std::ofstream out(m_folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    test::ScopedAssertRecorder m_shell;
    std::string m_folder;
    std::string m_oldCwd;
};

TEST_F(LocaleTest, TextAndVoiceFollowAvailabilityAndVoiceOver)
{
    struct Case
    {
        const char* m_name;
        bool m_archive;
        std::vector<const char*> m_archives; // language index archives present
        int32 m_text, m_voice;               // asked
        int32 m_expectText, m_expectVoice;
    } kCases[] = {
        {"portuguese text has english voice-over", false, {}, 6, -1, 6, 0},
        {"loose files: every language is there", false, {}, 14, 5, 14, 5},
        {"only english archive: french falls back", true, {"BIGFILE_ENGLISH.000.dadez"}, 1, -1, 0, 0},
        {"german archive only, voice follows", true, {"BIGFILE_GERMAN.000.dadez"}, 3, -1, 2, 2},
        {"no language archive at all", true, {}, 2, -1, -1, -1},
        {"no voiced archive: no voice", true, {"BIGFILE_CZECH.000.dadez"}, -1, -1, 10, -1},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        std::filesystem::remove_all(m_folder + "/x");
        for (auto& entry : std::filesystem::directory_iterator(m_folder))
            std::filesystem::remove_all(entry.path());
        for (const char* name : c.m_archives)
            Touch(name);
        m_shell.m_archive = c.m_archive;
        Locale::Reset();
        Locale::SetLoadTableOnApply(false);
        Locale::SetSystemLanguage(0);
        Locale::SelectLanguage(c.m_text, c.m_voice);
        EXPECT_EQ(c.m_expectText, Locale::GetTextLanguage());
        EXPECT_EQ(c.m_expectVoice, Locale::GetVoiceLanguage());
        const uint32 top = g_pFS->GetSpecMask() & 0xC0000000u;
        // No language sets no bit (the old code shifted by -1).
        EXPECT_EQ(top | (c.m_expectText >= 0 ? 1u << c.m_expectText : 0u), Locale::GetTextSpecMask());
        EXPECT_EQ(top | (c.m_expectVoice >= 0 ? 1u << c.m_expectVoice : 0u), Locale::GetVoiceSpecMask());
    }
    m_shell.m_archive = false;
}

TEST_F(LocaleTest, TheLangOptionSetsAndClearsTheOverride)
{
    Locale::SetSystemLanguage(2);
    Locale::SelectLanguage(-1, -1);
    EXPECT_EQ(2, Locale::GetTextLanguage());
    OptionManager::Get()->ParseCommandLine("-Lang=FRENCH", kOptionSourceCommandLine);
    EXPECT_EQ(1, Locale::GetOverrideLanguage());
    EXPECT_EQ(1, Locale::GetTextLanguage());
    Locale::SelectLanguage(4, -1); // the override wins
    EXPECT_EQ(1, Locale::GetTextLanguage());
    OptionManager::Get()->ParseCommandLine("-Lang=default", kOptionSourceCommandLine);
    EXPECT_EQ(-1, Locale::GetOverrideLanguage());
    Locale::SetLanguageOverride(-1, -1); // the system language becomes the override
    EXPECT_EQ(2, Locale::GetOverrideLanguage());
    EXPECT_EQ(2, Locale::GetVoiceLanguage());
}

TEST_F(LocaleTest, ApplyingLoadsTheTableOfTheDataRoot)
{
    ASSERT_TRUE(SetPlatformConfig("PC-W", false));
    Touch("GeneratedData/GameAssets/cooked_PC-W/local/locals.bin", content::LocalsWriter::MakeShellTexts().Build());
    EXPECT_TRUE(LocalizationTable::Exists());
    Locale::SetLoadTableOnApply(true);
    Locale::SelectLanguage(0, -1);
    ASSERT_TRUE(LocalizationTable::IsLoaded());
    EXPECT_STREQ("PLAY", LocalizationTable::GetFixedString(16));

    // A missing table is a fatal error naming the path.
    ASSERT_TRUE(SetPlatformConfig("PC-DEV", false));
    EXPECT_FALSE(LocalizationTable::Exists());
    m_shell.SetDefaultAnswer(kReportIgnore);
    Locale::SelectLanguage(0, -1);
    EXPECT_FALSE(LocalizationTable::IsLoaded());
    EXPECT_TRUE(m_shell.Contains(
        "ERROR: Could Not Load Localization Table: GeneratedData\\GameAssets\\cooked_PC-DEV\\local\\locals.bin"));
}

TEST(DataPathsTest, BuildersFollowTheDataRoot)
{
    ASSERT_TRUE(SetPlatformConfig("PC-W", false));
    char out[160];
    EXPECT_NE(nullptr, MakeStreamLayerPath(out, sizeof(out), "ac", "01"));
    EXPECT_STREQ("GeneratedData\\GameAssets\\cooked_PC-W\\StreamLayers\\ac_01.drm", out);
    EXPECT_EQ(int(std::strlen("GeneratedData\\GameAssets\\cooked_PC-W\\music\\theme\\theme")),
              MakeMusicPath(out, sizeof(out), "theme"));
    EXPECT_STREQ("GeneratedData\\GameAssets\\cooked_PC-W\\music\\theme\\theme", out);
    ASSERT_TRUE(SetPlatformConfig("PC-W", true));
    char* end = MakeDRMPath(out, sizeof(out), "globalenum_database");
    EXPECT_STREQ("PC-W\\globalenum_database.drm", out);
    EXPECT_EQ(out + std::strlen(out), end);
    MakeStreamGroupPath(out, sizeof(out), "g");
    EXPECT_STREQ("PC-W\\StreamGroups\\g.drm", out);
    MakePadshockPath(out, sizeof(out), "padshocklib.tfb");
    EXPECT_STREQ("PC-W\\padshock\\padshocklib.tfb", out);
    MakeImagePath(out, sizeof(out), "splash");
    EXPECT_STREQ("PC-W\\image\\splash.raw", out);
    EXPECT_EQ(out, CopyPathText(out, sizeof(out), ""));
    // Too small a buffer gets nothing rather than an overrun.
    char small[8] = "xxxxxxx";
    EXPECT_EQ(nullptr, MakeDRMPath(small, sizeof(small), "long_name"));
    EXPECT_STREQ("", small);
    EXPECT_EQ(0, MakeMusicPath(small, sizeof(small), "theme"));
    // An over-long configuration is refused and changes nothing.
    EXPECT_FALSE(SetPlatformConfig("A-CONFIGURATION-NAME-OF-33-CHARS", false));
    EXPECT_STREQ("PC-W", GetPlatformConfig());
}
} // namespace
} // namespace kiv
