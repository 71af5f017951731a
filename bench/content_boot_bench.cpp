// The sample world's archive form, in one run of the whole program in this
// process (headless, the null render device):
//
//   BM_ReadArchive       every archive file of the world ("BIGFILE*.dadez")
//                        read whole with plain read() into one buffer: the
//                        I/O floor of a boot
//   BM_BootAndBenchmark  a cold start of the program with "-ARCHIVE" in the
//                        benchmark unit, from PCMain to the first frame the
//                        main state machine plays ("boot_ms"), then frames of
//                        the benchmark unit ("fps", unpaced: the null device
//                        presents at once); "of_read" is the boot's time over
//                        the plain read's, what start-up costs beyond I/O
//
// The world is copied from the build tree's game root (built by the content
// build beside this program) into a temporary folder first, so both figures
// read files from the page cache. The program starts once per process: one
// iteration each. Run both (the default) for "of_read".
#include "MainLoop.h"
#include "MainTracker.h"

#include "kivGameShell/PCMain.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/GameShell.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int kFpsFrames = 3000;

double s_readSeconds = 0.0;

// The copy of the built world, made once for the whole program.
struct WorldCopyForBench
{
    std::string m_dir;
    std::vector<std::string> m_archives;

    WorldCopyForBench()
    {
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const std::filesystem::path built = exe.parent_path().parent_path() / "gamedata";
        char pattern[] = "/tmp/kivcontentbootXXXXXX";
        const char* made = mkdtemp(pattern);
        if (ec || !made || !std::filesystem::exists(built / "BIGFILE.000.dadez"))
            return;
        std::filesystem::copy(built, made, std::filesystem::copy_options::recursive, ec);
        if (ec)
            return;
        m_dir = made;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().extension() == ".dadez")
                m_archives.push_back(entry.path().string());
    }
    ~WorldCopyForBench()
    {
        if (!m_dir.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
    }
};

WorldCopyForBench& World()
{
    static WorldCopyForBench s_world;
    return s_world;
}

void BM_ReadArchive(benchmark::State& state)
{
    WorldCopyForBench& world = World();
    if (world.m_archives.empty())
    {
        state.SkipWithError("no built world beside the program (build the target kivContent)");
        return;
    }
    std::vector<char> buffer(4u << 20);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        bytes = 0;
        for (const std::string& path : world.m_archives)
        {
            const int fd = open(path.c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            ssize_t n;
            while ((n = read(fd, buffer.data(), buffer.size())) > 0)
                bytes += uint64_t(n);
            close(fd);
        }
        s_readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s_readSeconds);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["files"] = double(world.m_archives.size());
}
BENCHMARK(BM_ReadArchive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Takes the first playing frame's time, then counts the benchmark unit's frames.
struct BootTimer : kiv::UpdateLoopCallback
{
    void Update() override
    {
        if (MainTracker::Get().GetState() != MainTracker::MS_PLAYGAME)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (m_playing == 0)
            m_firstPlay = now;
        if (++m_playing == kFpsFrames + 1)
        {
            m_last = now;
            kiv::RequestExit();
        }
    }
    int m_playing = 0;
    std::chrono::steady_clock::time_point m_firstPlay;
    std::chrono::steady_clock::time_point m_last;
};

struct BootMainLoop : kiv::IGameMainLoop
{
    void Run() override
    {
        g_pGameShell->AddUpdateLoopCallback(&m_timer);
        MAIN_MainLoop(g_pGameShell->GetCommandLine());
        g_pGameShell->RemoveUpdateLoopCallback(&m_timer);
    }
    BootTimer m_timer;
};

void BM_BootAndBenchmark(benchmark::State& state)
{
    WorldCopyForBench& world = World();
    if (world.m_dir.empty() || chdir(world.m_dir.c_str()) != 0)
    {
        state.SkipWithError("no built world beside the program (build the target kivContent)");
        return;
    }
    setenv("KIV_GAMEROOT", world.m_dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (world.m_dir + "/config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", world.m_dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (world.m_dir + "/data").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    for (auto _ : state)
    {
        BootMainLoop loop;
        kiv::SetGameMainLoop(&loop);
        const char* args[] = {"MIPO", "-ARCHIVE", "benchmark"};
        const auto start = std::chrono::steady_clock::now();
        kiv::PCMain(3, const_cast<char**>(args));
        kiv::SetGameMainLoop(nullptr);
        // The program's end armed the exit leak report; what is still live at
        // this process's exit is the benchmark library's, not the game's.
        kiv::Alloc::SetMainReturnedNormally(false);
        const BootTimer& t = loop.m_timer;
        if (t.m_playing <= kFpsFrames)
        {
            state.SkipWithError("the game did not play the benchmark unit");
            return;
        }
        const double boot = std::chrono::duration<double>(t.m_firstPlay - start).count();
        const double frames = std::chrono::duration<double>(t.m_last - t.m_firstPlay).count();
        state.SetIterationTime(boot);
        state.counters["boot_ms"] = boot * 1e3;
        state.counters["fps"] = double(kFpsFrames) / frames;
        if (s_readSeconds > 0.0)
            state.counters["of_read"] = boot / s_readSeconds;
    }
}
BENCHMARK(BM_BootAndBenchmark)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
BENCHMARK_MAIN();
