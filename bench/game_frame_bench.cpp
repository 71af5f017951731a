// One empty game frame: the whole program runs headless in this process (the
// shell with the null render device, the game's start-up on a tools-built
// unit of a few crates), and once the main state machine plays, the time of
// each pass of the game's main loop is taken between two shell frames: the
// save and load queue, the main state machine and its game loop (input, the
// game process with the scheduler and the event system's update, streaming,
// the frame's render on the null device), the menus, users and notifications,
// and the shell's own frame. Frames are not paced: the null device presents at
// once. The counters give the mean and the median pass in microseconds; the
// time column is the median.
#include "MainLoop.h"
#include "MainTracker.h"

#include "contentwriter/GameTestLevel.h"
#include "kivGameShell/PCMain.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/GameShell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int kWarmupFrames = 200;
const int kMeasuredFrames = 5000;

// Times the shell's frames while the game plays and ends the program after
// the measured ones.
struct FrameTimer : kiv::UpdateLoopCallback
{
    void Update() override
    {
        const auto now = std::chrono::steady_clock::now();
        if (MainTracker::Get().GetState() != MainTracker::MS_PLAYGAME)
            return;
        if (m_playing > kWarmupFrames)
            m_frameSeconds.push_back(std::chrono::duration<double>(now - m_last).count());
        m_last = now;
        if (++m_playing == kWarmupFrames + kMeasuredFrames + 1)
            kiv::RequestExit();
    }
    int m_playing = 0;
    std::chrono::steady_clock::time_point m_last;
    std::vector<double> m_frameSeconds;
};

struct TimedMainLoop : kiv::IGameMainLoop
{
    void Run() override
    {
        g_pGameShell->AddUpdateLoopCallback(&m_timer);
        MAIN_MainLoop(g_pGameShell->GetCommandLine());
        g_pGameShell->RemoveUpdateLoopCallback(&m_timer);
    }
    FrameTimer m_timer;
};

// A temporary game root with the shell's data and the test unit; no window.
bool MakeGameRoot()
{
    char pattern[] = "/tmp/kivgameframeXXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return false;
    const std::string root = made;
    setenv("KIV_GAMEROOT", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    return kiv::content::WriteLevelFiles(root, kiv::content::GameShellFiles()) &&
           kiv::content::WriteLevelFiles(root, kiv::content::GameTestLevel("testunit", 4)) && chdir(made) == 0;
}

void BM_EmptyGameFrame(benchmark::State& state)
{
    if (!MakeGameRoot())
    {
        state.SkipWithError("cannot make the game root");
        return;
    }
    for (auto _ : state)
    {
        TimedMainLoop loop;
        kiv::SetGameMainLoop(&loop);
        const char* args[] = {"MIPO_win32_final", "testunit"};
        kiv::PCMain(2, const_cast<char**>(args));
        kiv::SetGameMainLoop(nullptr);
        // The program's end armed the exit leak report; what is still live at
        // this process's exit is the benchmark library's, not the game's.
        kiv::Alloc::SetMainReturnedNormally(false);
        std::vector<double>& frames = loop.m_timer.m_frameSeconds;
        if (frames.empty())
        {
            state.SkipWithError("the game never played");
            return;
        }
        double total = 0.0;
        for (double f : frames)
            total += f;
        std::sort(frames.begin(), frames.end());
        const double median = frames[frames.size() / 2];
        state.SetIterationTime(median);
        state.counters["frames"] = double(frames.size());
        state.counters["mean_us"] = total * 1e6 / double(frames.size());
        state.counters["median_us"] = median * 1e6;
        state.counters["p99_us"] = frames[frames.size() * 99 / 100] * 1e6;
    }
}
// The program comes up once: one iteration.
BENCHMARK(BM_EmptyGameFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace
BENCHMARK_MAIN();
