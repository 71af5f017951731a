#include "kivGameShell/PCMain.h"

#include "ShellTestSupport.h"
#include "kivGameShell/Benchmark.h"
#include "kivGameShell/PCGameShell.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivLocale/DataPaths.h"
#include "kivLocale/LocalizationTable.h"
#include "kivRender/pcshared/PCDeviceManager.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/GameShell.h"
#include "kivSys/OptionManager.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kiv
{
namespace
{
std::vector<std::string> g_steps;
std::vector<std::string> g_messages;

void RecordStep(const char* step)
{
    g_steps.push_back(step);
}

void RecordMessage(const char* text)
{
    g_messages.push_back(text);
}

// The game's loop: notes what it found and ends at once.
struct RecordingMainLoop : IGameMainLoop
{
    void Run() override
    {
        g_steps.push_back("GameLoop");
        m_title = GetPlatformConfig();
        if (PCGameShell* shell = GetPCGameShell())
        {
            shell->ReadArgFile(); // the game's start-up reads it
            m_startUnit = shell->GetStartUnit();
        }
        m_table = LocalizationTable::IsLoaded();
    }
    std::string m_title;
    std::string m_startUnit;
    bool m_table = false;
};

// Runs PCMain in this process with the test's hooks; the test shell comes back after.
int RunPCMain(std::vector<const char*> args, IGameMainLoop* loop)
{
    g_steps.clear();
    g_messages.clear();
    GameShell* testShell = g_pGameShell;
    SetStartupTraceHook(&RecordStep);
    SetStartupMessageHook(&RecordMessage);
    SetGameMainLoop(loop);
    args.insert(args.begin(), "MIPO_win32_release");
    const int result = PCMain(int(args.size()), const_cast<char**>(args.data()));
    SetGameMainLoop(nullptr);
    SetStartupTraceHook(nullptr);
    SetStartupMessageHook(nullptr);
    OptionManager::Get()->SetOnUserSyntax(nullptr);
    g_pGameShell = testShell;
    Alloc::SetMainReturnedNormally(false); // the test program's own exit reports nothing
    return result;
}

TEST(PCMainTest, StartUpRunsInOrderAndShutDownInReverse)
{
    test::ShellGameFolder folder;
    RecordingMainLoop loop;
    EXPECT_EQ(0, RunPCMain({"Village", "3", "-benchmarkini", "bench.ini"}, &loop));
    const std::vector<std::string> expected = {
        "ReadVersionInfo", "InstallCrashFilter", "OpenDebugLog", "StartSteam", "CreateShell", "StartSockets",
        "CrashSymbols", "LowerCaseCommandLine", "MainThread", "VerifyParentalAccess", "SetCommandLine",
        "FirstOptionPass", "GameRoot", "ArchiveSwitches", "ReadGraphicsSettings", "BenchmarkSwitches",
        "InitFileSystem", "MountArchives", "PlatformConfig", "Language", "InitResources", "SecondOptionPass",
        "ProcessorCheck", "DeviceManagers", "OSVersionCheck", "Launcher", "FloatingPointMode", "StartJobs",
        "StickyKeys", "WindowAndDevice", "BackEnd", "MainLoop", "GameLoop",
        // shut-down, the reverse of what was built
        "ShutdownFileSystem", "ReleaseDevice", "StopJobs", "WriteGraphicsSettings", "ShutdownSteam", "DeleteShell",
        "CloseDebugLog"};
    EXPECT_EQ(expected, g_steps);
    EXPECT_EQ("PC-W", loop.m_title); // the first configuration with the table
    EXPECT_TRUE(loop.m_table);
    EXPECT_EQ("village3", loop.m_startUnit); // lower-cased, world and level
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(nullptr, IPCDeviceManagerPtr());
    // The graphics settings were stored; the log was written and closed.
    EXPECT_NE(std::string::npos, folder.Read("config/velmora/settings.txt").find("[SOFTWARE\\Ostrand\\Velmora\\Graphics]"));
    EXPECT_NE(std::string::npos, folder.Read("kivGameShell_tests.log").find("Starting Velmora v1.00."));
    EXPECT_NE(std::string::npos, folder.Read("kivGameShell_tests.log").find("log closed"));
}

TEST(PCMainTest, FailuresEndTheStartUpWithTheirMessage)
{
    test::ShellGameFolder folder;
    RecordingMainLoop loop;
    // No device manager: fixed string 8, nothing after the device step.
    SetPCDeviceFailureForTest(true, false);
    EXPECT_EQ(0, RunPCMain({}, &loop));
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(LocalizationTable::GetFixedString(8), g_messages[0]);
    EXPECT_EQ("DeviceManagers", g_steps.back());

    // The window or device fails and the settings are not confirmed: fixed string 12.
    SetPCDeviceFailureForTest(false, true);
    EXPECT_EQ(0, RunPCMain({}, &loop));
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_EQ(LocalizationTable::GetFixedString(12), g_messages[0]);
    EXPECT_EQ("WindowAbandoned", g_steps.back());
    SetPCDeviceFailureForTest(false, false);
}

// Regression: an abandoned start-up kept its debug log and settings store open, so the
// next start-up in the process wrote both into the earlier run's (removed) folder.
TEST(PCMainTest, AnAbandonedStartUpLeavesTheNextRunItsOwnLogAndSettings)
{
    RecordingMainLoop loop;
    {
        test::ShellGameFolder failed;
        SetPCDeviceFailureForTest(true, false);
        EXPECT_EQ(0, RunPCMain({}, &loop));
        SetPCDeviceFailureForTest(false, false);
        EXPECT_EQ("DeviceManagers", g_steps.back());
        EXPECT_NE(std::string::npos, failed.Read("kivGameShell_tests.log").find("log closed"));
    }
    test::ShellGameFolder folder;
    EXPECT_EQ(0, RunPCMain({"Village", "3"}, &loop));
    EXPECT_EQ("CloseDebugLog", g_steps.back());
    EXPECT_NE(std::string::npos, folder.Read("config/velmora/settings.txt").find("[SOFTWARE\\Ostrand\\Velmora\\Graphics]"));
    EXPECT_NE(std::string::npos, folder.Read("kivGameShell_tests.log").find("Starting Velmora v1.00."));
}

TEST(PCMainTest, CommandLineSwitchesAreFoundAsTheShippedProgramFoundThem)
{
    struct Case
    {
        const char* m_line;
        const char* m_ini;
        const char* m_srconfig;
    } kCases[] = {
        {"-benchmarkini settings.txt", "settings.txt", ""},
        {"-benchmarkini \"my settings.txt\" -x", "my settings.txt", ""},
        {"-benchmarkini\tfile -x", "file", ""},
        {"-benchmarkinifile", "no filename specified", ""},
        {"-benchmarkini", "no filename specified", ""},
        {"-benchmark", "", ""},
        {"-srconfig=pc-dev -x", "", "pc-dev"},
        {"-srconfig= -x", "", ""},
        {"-srconfig=", "", ""},
        {"-srconfig=abcdefghijklmnopqrstuvwxyz0123456789", "", "abcdefghijklmnopqrstuvwxyz01234"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_line);
        char out[64];
        ParseBenchmarkIni(c.m_line, out, sizeof(out));
        EXPECT_STREQ(c.m_ini, out);
        ParseSrConfig(c.m_line, out, sizeof(out));
        EXPECT_STREQ(c.m_srconfig, out);
    }
    char tiny[6];
    ParseBenchmarkIni("-benchmarkini averylongname", tiny, sizeof(tiny)); // cut, not overrun
    EXPECT_STREQ("avery", tiny);
}

TEST(PCMainTest, StartupTokensSetNetworkModeAndUnit)
{
    struct Case
    {
        std::vector<const char*> m_tokens;
        bool m_listen, m_connect;
        const char* m_host;
        const char* m_join;
        const char* m_world;
        const char* m_level;
        bool m_worldGiven, m_levelGiven;
    } kCases[] = {
        {{"listen", "connect"}, true, false, "", "", "", "", false, false},
        {{"connect", "1.2.3.4"}, false, true, "1.2.3.4", "", "", "", false, false},
        {{"listen", "1.2.3.4"}, true, false, "", "", "", "", false, false},
        {{"village"}, false, false, "", "", "village", "village", true, false},
        {{"village", "3"}, false, false, "", "", "village", "3", true, true},
        {{"village", "3", "extra"}, false, false, "", "", "village", "3", true, true},
        {{"connect", "lobby", "other"}, false, true, "", "lobby", "", "", false, false},
        {{"1.2.3"}, false, false, "", "", "1.2.3", "1.2.3", true, true},
        {{"256.1.1.1"}, false, false, "", "", "256.1.1.1", "256.1.1.1", true, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_tokens[0]);
        test::ScopedAssertRecorder shell;
        for (const char* token : c.m_tokens)
            EXPECT_TRUE(StartupUserSyntax(token));
        EXPECT_EQ(c.m_listen, shell.m_listen);
        EXPECT_EQ(c.m_connect, shell.m_connect);
        EXPECT_STREQ(c.m_host, shell.GetHostAddress());
        EXPECT_STREQ(c.m_join, shell.GetJoinName());
        EXPECT_STREQ(c.m_world, shell.GetWorldName());
        EXPECT_STREQ(c.m_level, shell.GetLevelNum());
        EXPECT_EQ(c.m_worldGiven, shell.m_worldGiven);
        EXPECT_EQ(c.m_levelGiven, shell.m_levelGiven);
    }
    for (const char* yes : {"1.2.3.4", "0.0.0.0", "255.255.255.255"})
        EXPECT_TRUE(IsDottedIPv4(yes)) << yes;
    for (const char* no : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.1000", "1..2.3", "a.b.c.d", "1.2.3.4."})
        EXPECT_FALSE(IsDottedIPv4(no)) << no;
}
} // namespace
} // namespace kiv
