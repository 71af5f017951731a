// The whole program, headless, in this process: the shell brings everything
// up and runs the game's main loop on a tools-built unit; the main state
// machine goes from NONE through LOADLEVEL to PLAYGAME, 300 frames run with
// the frame timing's 30 Hz steps, and the quit takes everything down again.
#include "GameTracker.h"
#include "GameloopTiming.h"
#include "MainLoop.h"
#include "MainStartup.h"
#include "MainTracker.h"

#include "contentwriter/BitmapWriter.h"
#include "contentwriter/LocalsWriter.h"
#include "contentwriter/ObjectWriter.h"
#include "contentwriter/UnitWriter.h"
#include "kivGameShell/PCMain.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivScript/GarbageCollector.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/GameShell.h"
#include "kivSys/OptionManager.h"
#include "testsupport/AssertRecorder.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/CommLayer.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// A temporary game root with the shell's data and a one-unit level.
class GameFolder
{
public:
    GameFolder()
    {
        char pattern[] = "/tmp/kivgamerunXXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "/tmp";
        char cwd[1024];
        m_oldCwd = getcwd(cwd, sizeof(cwd)) ? cwd : "/";
        for (const char* name : {"KIV_GAMEROOT", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "DISPLAY",
                                 "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        {
            const char* value = std::getenv(name);
            m_env.push_back({name, {value != nullptr, value ? value : ""}});
        }
        setenv("KIV_GAMEROOT", m_path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path + "/config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", m_path.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_path + "/data").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        const std::string root = "GeneratedData/GameAssets/cooked_PC-W/";
        Write(root + "local/locals.bin", kiv::content::LocalsWriter::MakeShellTexts().Build());
        Write(root + "launcher/background.bmp", kiv::content::BitmapWriter::MakeLauncherBackground().Build());
        const std::string list = kiv::content::ObjectListText({{1, "crate"}});
        Write(root + "objectlist.txt", std::vector<uint8_t>(list.begin(), list.end()));
        kiv::content::ObjectWriter crate("crate");
        crate.SetFamily(3);
        crate.AddModel({});
        crate.AddComponent("DrawableComponent", kiv::content::DrawableData(0, true));
        Write(root + "crate.drm", crate.BuildDrm(1));
        Write(root + "objlist.dat", kiv::content::UnitList({"testunit"}));
        kiv::content::UnitDesc unit;
        unit.name = "testunit";
        unit.toolId = 7;
        kiv::content::TerrainGroupDesc origin;
        origin.levelId = 1;
        unit.terrainGroups.push_back(origin);
        for (uint32_t i = 0; i < 3; ++i)
        {
            kiv::content::UnitIntroDesc in;
            in.intro.uniqueId = 1000 + i;
            in.intro.objectId = 1;
            in.intro.position[0] = 10.0f * float(i);
            in.intro.streamLayer = -1;
            in.name = "crate" + std::to_string(1000 + i);
            unit.intros.push_back(in);
        }
        Write(root + "testunit.drm", kiv::content::UnitDrm(unit, 100));
        if (chdir(m_path.c_str()) != 0)
            m_path = m_oldCwd;
    }
    ~GameFolder()
    {
        if (chdir(m_oldCwd.c_str()) != 0)
            return;
        for (const auto& saved : m_env)
        {
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        const std::string full = m_path + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    std::string m_path;
    std::string m_oldCwd;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_env;
};

std::vector<std::pair<kiv::uint32, kiv::uint32>> s_runChanges;
void RecordRunChange(kiv::uint32 previous, kiv::uint32 next)
{
    s_runChanges.emplace_back(previous, next);
}

// The frame clock of the run: 30 Hz frames, advanced once per shell frame.
kiv::uint64 s_runClockUs = 5000000000ull;
kiv::uint64 RunClock()
{
    return s_runClockUs;
}

// Counts the game's frames while it plays and ends the program after 300.
struct FrameCounter : kiv::UpdateLoopCallback
{
    void Update() override
    {
        s_runClockUs += 33333;
        if (MainTracker::Get().GetState() != MainTracker::MS_PLAYGAME)
            return;
        if (m_playingFrames == 0)
            m_firstGameTime = gameTrackerX.gameTime;
        ++m_playingFrames;
        m_timeMults.push_back(gameTrackerX.timeMult);
        m_lastLoopTimes.push_back(gameTrackerX.lastLoopTime);
        m_lastGameTime = gameTrackerX.gameTime;
        if (m_playingFrames == 300)
            kiv::RequestExit();
    }
    int m_playingFrames = 0;
    kiv::uint32 m_firstGameTime = 0;
    kiv::uint32 m_lastGameTime = 0;
    std::vector<float> m_timeMults;
    std::vector<kiv::int32> m_lastLoopTimes;
};

// The shell's game loop for the run: the counter joins the shell's frame
// callbacks, then the game's own main loop runs.
struct CountedMainLoop : kiv::IGameMainLoop
{
    void Run() override
    {
        g_pGameShell->AddUpdateLoopCallback(&m_counter);
        m_result = MAIN_MainLoop(g_pGameShell->GetCommandLine());
        g_pGameShell->RemoveUpdateLoopCallback(&m_counter);
        m_objectsLeft = kiv::GarbageCollector::s_instance ? kiv::GarbageCollector::s_instance->NumObjects() : 0;
    }
    FrameCounter m_counter;
    int m_result = -1;
    kiv::uint32 m_objectsLeft = 0;
};

TEST(GameRunTest, HeadlessRunLoadsTheUnitPlaysThreeHundredFramesAndQuitsCleanly)
{
    GameFolder folder;
#if KIV_DEVELOPMENT
    CommLayer::SetListenPort(0); // any free port: other tests may hold the usual one
#endif
    s_runChanges.clear();
    MainTracker::SetChangeObserver(&RecordRunChange);
    GameloopTiming::SetClock(&RunClock);
    kiv::test::ScopedTraceCapture trace;
    CountedMainLoop loop;
    kiv::GameShell* testShell = g_pGameShell;
    kiv::SetGameMainLoop(&loop);
    std::vector<const char*> args = {"MIPO_win32_release", "testunit"};
    const int result = kiv::PCMain(int(args.size()), const_cast<char**>(args.data()));
    kiv::SetGameMainLoop(nullptr);
    kiv::OptionManager::Get()->SetOnUserSyntax(nullptr);
    g_pGameShell = testShell;
    kiv::Alloc::SetMainReturnedNormally(false);
    kiv::ClearExitRequestForTests();
    GameloopTiming::SetClock(nullptr);
    MainTracker::SetChangeObserver(nullptr);

    EXPECT_EQ(0, result);
    EXPECT_EQ(0, loop.m_result);
    EXPECT_EQ(0, MAIN_GetExitCode());
    const std::string text = trace.Text();
    EXPECT_NE(std::string::npos, text.find("Entering Main Loop"));
    EXPECT_NE(std::string::npos, text.find("Starting the game !!"));
    EXPECT_NE(std::string::npos, text.find("End Main UnInit"));
    // NONE -> LOADLEVEL -> PLAYGAME, and nothing else.
    const std::vector<std::pair<kiv::uint32, kiv::uint32>> expected = {
        {MainTracker::MS_NONE, MainTracker::MS_LOADLEVEL}, {MainTracker::MS_LOADLEVEL, MainTracker::MS_PLAYGAME}};
    EXPECT_EQ(expected, s_runChanges);
    // 300 frames at 30 Hz: every frame one 33 ms step at a multiplier of 1.
    ASSERT_EQ(300, loop.m_counter.m_playingFrames);
    for (size_t i = 10; i < loop.m_counter.m_timeMults.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(1.0f, loop.m_counter.m_timeMults[i], 1e-3f);
        EXPECT_EQ(33, loop.m_counter.m_lastLoopTimes[i]);
    }
    EXPECT_GE(loop.m_counter.m_lastGameTime - loop.m_counter.m_firstGameTime, 33u * 290u);
    EXPECT_EQ(0u, loop.m_objectsLeft);
}
} // namespace
