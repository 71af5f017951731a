#include "kivGameShell/Benchmark.h"

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
uint32 g_now = 1000;
uint32 TestTicks()
{
    return g_now;
}

// Records what the benchmark asks of the world and the user interface.
struct RecordingBenchmarkServices : IBenchmarkServices
{
    void SelectStreamLayer(const char* layer) override { m_calls.push_back(std::string("layer ") + layer); }
    void SetStartUnit(const char* unit) override { m_calls.push_back(std::string("unit ") + unit); }
    void RequestLevelChange(const char* unit) override { m_calls.push_back(std::string("level ") + unit); }
    void CloseMenus() override { m_calls.push_back("close menus"); }
    void ShowFigures(const char* text) override { m_figures.push_back(text); }
    void ShowResultsMessage(const char* text) override { m_results.push_back(text); }
    void DescribeSettings(char* out, uint32 capacity) override { std::snprintf(out, capacity, "Quality settings:\r\n"); }
    void Quit() override { ++m_quits; }
    std::vector<std::string> m_calls;
    std::vector<std::string> m_figures;
    std::vector<std::string> m_results;
    int m_quits = 0;
};

class BenchmarkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Benchmark::Reset();
        Benchmark::SetServices(&m_services);
        Benchmark::SetClock(&TestTicks);
        g_now = 1000;
    }
    void TearDown() override
    {
        Benchmark::SetServices(nullptr);
        Benchmark::SetClock(nullptr);
        Benchmark::Reset();
    }
    // Measures frames `step` ms apart.
    void Frames(int count, uint32 step)
    {
        for (int i = 0; i < count; ++i)
        {
            g_now += step;
            Benchmark::Update();
        }
    }
    RecordingBenchmarkServices m_services;
};

TEST_F(BenchmarkTest, HalfSecondWindowsGiveMinMaxAndAverage)
{
    struct Phase
    {
        int m_frames;
        uint32 m_stepMs;
    };
    struct Case
    {
        const char* m_name;
        std::vector<Phase> m_phases;
        float m_min, m_max, m_average;
        size_t m_figureUpdates;
    } kCases[] = {
        {"15 frames in 500 ms is 30 fps", {{16, 33}}, 30.30303f, 30.30303f, 30.30303f, 1},
        {"slow then fast", {{5, 100}, {50, 10}}, 10.0f, 100.0f, 55.0f / 1.0f, 2},
        {"no full window yet", {{3, 100}}, 9999999.0f, -1.0f, 10.0f, 0},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        Benchmark::Reset();
        m_services = RecordingBenchmarkServices();
        Benchmark::Start(true);
        Benchmark::SetState(0);
        Benchmark::Update(); // the first measured frame only takes the tick
        for (const Phase& p : c.m_phases)
            Frames(p.m_frames, p.m_stepMs);
        const Benchmark::Figures f = Benchmark::GetFigures();
        EXPECT_NEAR(c.m_min, f.m_minFps, 0.01f);
        EXPECT_NEAR(c.m_max, f.m_maxFps, 0.01f);
        EXPECT_NEAR(c.m_average, Benchmark::GetAverageFps(), 0.01f);
        EXPECT_EQ(c.m_figureUpdates, m_services.m_figures.size());
    }
}

TEST_F(BenchmarkTest, QuitAfterWritesOneResultsFileAndQuits)
{
    test::ShellGameFolder folder;
    Benchmark::SetQuitAfter(true);
    Benchmark::SetDiagnostics(true);
    Benchmark::Start(true);
    EXPECT_EQ((std::vector<std::string>{"layer benchmark", "unit benchmark"}), m_services.m_calls);
    EXPECT_EQ(-1, Benchmark::GetState());
    Benchmark::SetState(0);
    Benchmark::Update();
    Frames(30, 20); // 50 fps
    Benchmark::NextScene(false); // the scene's end: the only scene, so finish
    EXPECT_EQ(-2, Benchmark::GetState());
    EXPECT_EQ(1, m_services.m_quits);
    const std::string name = Benchmark::GetResultsPath();
    ASSERT_EQ(0u, name.find("benchmarkresults "));
    const std::string text = folder.Read(name);
    EXPECT_EQ(0u, text.find("\r\nBenchmark Statistics:\r\n\r\nMin FPS: 50.0\r\nMax FPS: 50.0\r\nAverage FPS: 50.0\r\n"
                            "\r\n\r\nQuality settings:\r\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("DXDIAG FAILED"));
    Benchmark::Finish(); // finishing twice writes nothing more
    EXPECT_EQ(1, m_services.m_quits);
}

TEST_F(BenchmarkTest, WithoutQuitTheFiguresAreShownAndLoopingDrawsNothing)
{
    Benchmark::Start(false);
    EXPECT_EQ("close menus", m_services.m_calls[0]);
    EXPECT_EQ("level benchmark", m_services.m_calls.back());
    Benchmark::SetState(0);
    Benchmark::Update();
    Frames(60, 10);
    Benchmark::Finish();
    ASSERT_EQ(1u, m_services.m_results.size());
    EXPECT_EQ(0u, m_services.m_results[0].find("Benchmark Statistics:\n\nMin FPS: 100.0\nMax FPS: 100.0"));
    EXPECT_EQ(0, m_services.m_quits);

    // Looping: the scene restarts, no figures, no file, no quit.
    m_services = RecordingBenchmarkServices();
    Benchmark::SetLoop(true);
    Benchmark::SetQuitAfter(true);
    Benchmark::Start(false);
    Benchmark::SetState(0);
    Frames(200, 10);
    Benchmark::NextScene(false); // looping at scene 0: nothing happens
    EXPECT_EQ(0, Benchmark::GetState());
    EXPECT_TRUE(m_services.m_figures.empty());
    EXPECT_EQ(0, m_services.m_quits);
}

TEST_F(BenchmarkTest, TheStandInSceneLoadsMeasuresAndEnds)
{
    test::ShellGameFolder folder;
    Benchmark::SetQuitAfter(true);
    Benchmark::Start(true);
    for (int i = 0; i < Benchmark::kStandInLoadFrames; ++i)
    {
        EXPECT_EQ(-1, Benchmark::GetState());
        Benchmark::StandInSceneFrame();
    }
    EXPECT_EQ(0, Benchmark::GetState());
    while (Benchmark::GetState() >= 0)
    {
        g_now += 33;
        Benchmark::Update();
        Benchmark::StandInSceneFrame();
    }
    EXPECT_EQ(1, m_services.m_quits);
    EXPECT_NEAR(30.3f, Benchmark::GetAverageFps(), 0.1f);
}
} // namespace
} // namespace kiv
