#include "kivGameShell/Benchmark.h"

#include "kivGameShell/PCGameShell.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/Option.h"
#include "kivSys/SystemClock.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kiv
{
namespace
{
struct BenchmarkScene
{
    const char* m_unit;
    const char* m_layer;
};
// The benchmark unit and its stream layer (game data names).
const BenchmarkScene kBenchmarkScenes[] = {{"benchmark", "benchmark"}};

struct BenchmarkState
{
    int16 m_state = -2;
    int32 m_sceneIndex = -1;
    float m_minFps = FLT_MAX;
    float m_maxFps = -1.0f;
    double m_totalSeconds = 0.0;
    int32 m_frameCount = 0;
    uint32 m_windowMs = 0;
    int32 m_windowFrames = 0;
    float m_currentFps = 0.0f;
    uint32 m_lastTick = 0;
    bool m_quitAfter = false;
    bool m_loop = false;
    bool m_diagnostics = false;
    bool m_figuresShown = false;
    // The stand-in scene.
    int32 m_sceneFrames = 0;
    uint32 m_measureStart = 0;
    char m_resultsPath[128] = "";
};
BenchmarkState s_bench;
IBenchmarkServices s_defaultBenchmarkServices;
IBenchmarkServices* s_benchServices = &s_defaultBenchmarkServices;

uint32 DefaultTickCount()
{
    return uint32(SystemClock::GetMilliseconds());
}
uint32 (*s_tickCount)() = &DefaultTickCount;

void DeleteFigureDisplay()
{
    if (s_bench.m_figuresShown)
        s_benchServices->HideFigures();
    s_bench.m_figuresShown = false;
}

void StartFromMenu(bool quitAfter, bool loop, bool atStartup)
{
    s_bench.m_quitAfter = quitAfter;
    s_bench.m_loop = loop;
    Benchmark::Start(atStartup);
}

struct BenchmarkCommands
{
    CommandOption m_quit{"Start Benchmark (quit afterwards)", [](CommandOption*) { StartFromMenu(true, false, false); }};
    CommandOption m_menu{"Start Benchmark (main menu afterwards)",
                         [](CommandOption*) { StartFromMenu(false, false, false); }};
    CommandOption m_loop{"Start Benchmark (loop, quit when cancelled)",
                         [](CommandOption*) { StartFromMenu(true, true, false); }};
    CommandOption m_next{"Next Benchmark Scene", [](CommandOption*) { Benchmark::NextScene(false); }};
    CommandOption m_stop{"Stop Benchmark", [](CommandOption*) { Benchmark::Finish(); }};
    CommandOption m_stats{"Start Benchmark Statistics", [](CommandOption*) { Benchmark::SetState(0); }};
};
BenchmarkCommands& BenchmarkCommandSet()
{
    static BenchmarkCommands s_commands;
    return s_commands;
}
const bool s_benchmarkCommandsRegistered = (BenchmarkCommandSet(), true);
} // namespace

void IBenchmarkServices::SetStartUnit(const char* unit)
{
    if (!g_pGameShell)
        return;
    // The game's start-up makes the start unit from the world name again
    // (the argument file's step): the benchmark's unit is the world name too.
    g_pGameShell->SetWorldName(unit);
    g_pGameShell->SetStartUnit(unit);
}

void IBenchmarkServices::DescribeSettings(char* out, uint32 capacity)
{
    if (PCGameShell* shell = GetPCGameShell())
        shell->deviceSettings.Describe(out, capacity);
    else if (capacity)
        out[0] = '\0';
}

void IBenchmarkServices::Quit()
{
    if (PCGameShell* shell = GetPCGameShell())
        shell->Quit();
    else if (g_pGameShell)
        g_pGameShell->RequestQuit();
}

namespace Benchmark
{
void Start(bool atStartup)
{
    s_bench.m_minFps = 9999999.0f;
    s_bench.m_maxFps = -1.0f;
    s_bench.m_totalSeconds = 0.0;
    s_bench.m_frameCount = 0;
    s_bench.m_windowMs = 0;
    s_bench.m_windowFrames = 0;
    s_bench.m_lastTick = 0;
    s_bench.m_sceneFrames = 0;
    DeleteFigureDisplay();
    s_bench.m_sceneIndex = -1;
    s_bench.m_state = -1;
    NextScene(atStartup);
}

void NextScene(bool atStartup)
{
    if (s_bench.m_state == -2 || (s_bench.m_loop && s_bench.m_sceneIndex == 0))
        return;
    s_bench.m_state = -1;
    s_bench.m_lastTick = 0;
    s_bench.m_sceneFrames = 0;
    DeleteFigureDisplay();
    ++s_bench.m_sceneIndex;
    if (!atStartup && s_bench.m_sceneIndex == 0)
        s_benchServices->CloseMenus();
    if (s_bench.m_sceneIndex >= int32(KIV_ARRAY_COUNT(kBenchmarkScenes)))
    {
        if (s_bench.m_loop)
            s_bench.m_sceneIndex = 0;
        else
        {
            Finish();
            return;
        }
    }
    const BenchmarkScene& scene = kBenchmarkScenes[s_bench.m_sceneIndex];
    s_benchServices->SelectStreamLayer(scene.m_layer);
    if (atStartup)
        s_benchServices->SetStartUnit(scene.m_unit);
    else
    {
        s_benchServices->ResetPlayerInfo();
        s_benchServices->RequestLevelChange(scene.m_unit);
    }
}

void SetState(int16 state)
{
    s_bench.m_state = state;
}

int16 GetState()
{
    return s_bench.m_state;
}

bool IsRunning()
{
    return s_bench.m_state >= -1;
}

void Update()
{
    if (s_bench.m_state < 0)
    {
        s_bench.m_lastTick = 0;
        DeleteFigureDisplay();
        return;
    }
    const uint32 now = s_tickCount();
    if (s_bench.m_lastTick != 0)
    {
        const uint32 elapsed = now - s_bench.m_lastTick;
        ++s_bench.m_windowFrames;
        s_bench.m_windowMs += elapsed;
        if (s_bench.m_windowMs >= 500)
        {
            const float rate = float(s_bench.m_windowFrames) / (float(s_bench.m_windowMs) * 0.001f);
            if (rate < s_bench.m_minFps)
                s_bench.m_minFps = rate;
            if (rate > s_bench.m_maxFps)
                s_bench.m_maxFps = rate;
            s_bench.m_currentFps = rate;
            s_bench.m_windowMs = 0;
            s_bench.m_windowFrames = 0;
            if (!s_bench.m_loop)
            {
                char text[128];
                std::snprintf(text, sizeof(text), "fps: %.1f    min: %.1f    max: %.1f", double(s_bench.m_currentFps),
                              double(s_bench.m_minFps), double(s_bench.m_maxFps));
                s_benchServices->ShowFigures(text);
                s_bench.m_figuresShown = true;
            }
        }
        ++s_bench.m_frameCount;
        s_bench.m_totalSeconds += double(elapsed) / 1000.0;
    }
    s_bench.m_lastTick = now;
}

float GetAverageFps()
{
    if (s_bench.m_totalSeconds == 0.0 || s_bench.m_frameCount == 0)
        return 0.0f;
    return float(1.0 / (s_bench.m_totalSeconds / double(s_bench.m_frameCount)));
}

void Finish()
{
    if (s_bench.m_state == -2)
        return;
    const double minFps = s_bench.m_minFps;
    const double maxFps = s_bench.m_maxFps;
    const double average = GetAverageFps();
    if (s_bench.m_quitAfter)
    {
        char text[2048];
        int n = std::snprintf(text, sizeof(text),
                              "\r\nBenchmark Statistics:\r\n\r\nMin FPS: %.1f\r\nMax FPS: %.1f\r\nAverage FPS: "
                              "%.1f\r\n\r\n\r\n",
                              minFps, maxFps, average);
        if (n > 0 && uint32(n) < sizeof(text))
            s_benchServices->DescribeSettings(text + n, uint32(sizeof(text) - uint32(n)));
        const time_t now = time(nullptr);
        tm local;
        localtime_r(&now, &local);
        std::snprintf(s_bench.m_resultsPath, sizeof(s_bench.m_resultsPath),
                      "benchmarkresults %04i-%02i-%02i %02i-%02i-%02i.txt", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        // A results file that cannot be created is not reported to the player.
        if (FILE* file = std::fopen(s_bench.m_resultsPath, "wb"))
        {
            std::fwrite(text, 1, std::strlen(text), file);
            if (s_bench.m_diagnostics)
            {
                // No diagnostics provider exists on this platform.
                static const char kNoDiag[] = "DXDiag:\r\n\r\nDXDIAG FAILED";
                std::fwrite(kNoDiag, 1, sizeof(kNoDiag) - 1, file);
            }
            std::fclose(file);
            DebugPrintf("Benchmark results written to %s\n", s_bench.m_resultsPath);
        }
        else
            s_bench.m_resultsPath[0] = '\0';
        s_bench.m_state = -2;
        s_benchServices->Quit();
    }
    else
    {
        char text[256];
        std::snprintf(text, sizeof(text), "Benchmark Statistics:\n\nMin FPS: %.1f\nMax FPS: %.1f\nAverage FPS: %.1f",
                      minFps, maxFps, average);
        s_benchServices->ShowResultsMessage(text);
        s_bench.m_state = -2;
    }
}

Figures GetFigures()
{
    return Figures{s_bench.m_state, s_bench.m_sceneIndex, s_bench.m_minFps, s_bench.m_maxFps,
                   s_bench.m_currentFps, s_bench.m_totalSeconds, s_bench.m_frameCount};
}

void SetQuitAfter(bool on)
{
    s_bench.m_quitAfter = on;
}

void SetLoop(bool on)
{
    s_bench.m_loop = on;
}

void SetDiagnostics(bool on)
{
    s_bench.m_diagnostics = on;
}

bool GetQuitAfter()
{
    return s_bench.m_quitAfter;
}

bool GetLoop()
{
    return s_bench.m_loop;
}

const char* GetResultsPath()
{
    return s_bench.m_resultsPath;
}

void StandInSceneFrame()
{
    if (s_bench.m_state == -1)
    {
        if (++s_bench.m_sceneFrames >= kStandInLoadFrames)
        {
            s_bench.m_state = 0;
            s_bench.m_measureStart = s_tickCount();
        }
    }
    else if (s_bench.m_state >= 0 && s_tickCount() - s_bench.m_measureStart >= kStandInMeasureMs)
        NextScene(false);
}

void SetServices(IBenchmarkServices* services)
{
    s_benchServices = services ? services : &s_defaultBenchmarkServices;
}

void SetClock(uint32 (*tickCount)())
{
    s_tickCount = tickCount ? tickCount : &DefaultTickCount;
}

void Reset()
{
    s_bench = BenchmarkState();
}
} // namespace Benchmark
} // namespace kiv
