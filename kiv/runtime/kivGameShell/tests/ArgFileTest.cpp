#include "kivGameShell/PCGameShell.h"

#include "ShellTestSupport.h"
#include "kivFile/FileSystemStack.h"
#include "kivGameShell/Benchmark.h"
#include "kivGameShell/ErrorReports.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivSys/Option.h"
#include "kivSys/OptionManager.h"
#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kiv
{
namespace
{
Option<int> s_argNumber("kivTest/Arg Number", 0);
Option<const char*> s_argText("kivTest/Arg Text", "");
TraceLog s_physicsLog("Physics", nullptr, TraceLog::kInherit);
std::vector<std::string> s_dialogTexts;

// The shell's dialogs answer "Ignore" and keep the texts.
int RecordDialog(int kind, const char* text)
{
    (void)kind;
    s_dialogTexts.push_back(text ? text : "");
    return kAssertDialogIgnore;
}

struct ArgOptionNames
{
    ArgOptionNames()
    {
        s_argNumber.AddName("argnumber");
        s_argText.AddName("argtext");
    }
} s_argOptionNames;

// A game folder with a loose-file stack and a fresh shell as g_pGameShell.
class ArgFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.reset(new test::ShellGameFolder());
        InitFileSystem();
        ASSERT_TRUE(MountArchives(false));
        m_saved = g_pGameShell;
        m_shell = new PCGameShell();
        g_pGameShell = m_shell;
        OptionManager::Get()->SetOnUserSyntax(&StartupUserSyntax);
        SetReportDialogHook(&RecordDialog);
        s_dialogTexts.clear();
        s_argNumber.Set(0);
        s_argText.Set("");
    }
    void TearDown() override
    {
        OptionManager::Get()->SetOnUserSyntax(nullptr);
        SetReportDialogHook(nullptr);
        delete m_shell;
        g_pGameShell = m_saved;
        ShutdownFileSystem();
        m_folder.reset();
        g_defaultLog.SetEnabled(TraceLog::kOn);
        s_physicsLog.SetEnabled(TraceLog::kInherit);
    }

    std::unique_ptr<test::ShellGameFolder> m_folder;
    PCGameShell* m_shell = nullptr;
    GameShell* m_saved = nullptr;
};

TEST_F(ArgFileTest, ArgumentFilesAreReadOnlyWhenAskedFor)
{
    struct Case
    {
        const char* m_name;
        bool m_archive, m_argFile;
        const char* m_file;     // where the text goes
        std::string m_text;
        int m_number;
        const char* m_textValue;
        const char* m_unit;
        bool m_externalCine;
    } kCases[] = {
        {"not asked for", false, false, "MIPO.arg", "-argnumber=5", 0, "", "", false},
        {"quotes and comments", false, true, "MIPO.arg",
         "# a comment line -argnumber=9\n-argnumber=5 \"-argtext=two words\" # -argtext=no\nvillage 3\n", 5,
         "two words", "village3", false},
        {"second place", true, false, "code/bin/pc/MIPO.arg", "-argnumber=7 -EXTERNALCINE", 7, "", "", true},
        {"huge file is ignored", false, true, "MIPO.arg", "-argnumber=3 " + std::string(2 << 20, ' '), 0, "", "",
         false},
        {"binary file is ignored", false, true, "MIPO.arg", std::string("-argnumber=4\0\xff\xfe", 16), 0, "", "",
         false},
        {"unterminated quote", false, true, "MIPO.arg", "-argnumber=6 \"-argtext=open", 6, "open", "", false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        TearDown();
        SetUp();
        m_folder->WriteText(c.m_file, c.m_text);
        m_shell->m_archive = c.m_archive;
        m_shell->m_argFile = c.m_argFile;
        m_shell->SetCommandLine("");
        EXPECT_FALSE(m_shell->ReadArgFile());
        EXPECT_EQ(c.m_number, s_argNumber.Get());
        EXPECT_STREQ(c.m_textValue, s_argText.Get());
        EXPECT_STREQ(c.m_unit, m_shell->GetStartUnit());
        EXPECT_EQ(c.m_externalCine, m_shell->m_externalCinematics);
    }
}

// Regression: the argument file's step made the start unit from the (empty)
// world name again, so "-benchmark" started in no unit at all.
TEST_F(ArgFileTest, TheBenchmarksStartUnitOutlivesTheArgumentFileStep)
{
    Benchmark::Reset();
    Benchmark::SetQuitAfter(true);
    Benchmark::Start(true);
    EXPECT_STREQ("benchmark", m_shell->GetStartUnit());
    EXPECT_FALSE(m_shell->ReadArgFile());
    EXPECT_STREQ("benchmark", m_shell->GetStartUnit());
    Benchmark::Reset();
}

TEST_F(ArgFileTest, TraceFiltersSwitchChannelsByName)
{
    // Without -ARCHIVE and -ARGFILE the filter file is still read.
    m_folder->WriteText("TraceLogFilters.txt",
                        "off default\r\non\tPHYSICS nosuchlog " + std::string(40, 'x') + " enable\0default");
    EXPECT_FALSE(m_shell->ReadArgFile());
#if KIV_DEVELOPMENT
    // The 40-character token trips "sz < 32" (and is dropped).
    ASSERT_FALSE(s_dialogTexts.empty());
    EXPECT_NE(std::string::npos, s_dialogTexts[0].find("sz < 32"));
#endif
    EXPECT_EQ(TraceLog::kOff, g_defaultLog.GetEnabled());
    EXPECT_EQ(TraceLog::kOn, s_physicsLog.GetEnabled());
}
} // namespace
} // namespace kiv
