#pragma once
// kiv::Benchmark: loads the benchmark scene, measures frames per second in
// half-second windows while the scene says so, shows the running figures, and
// at the end writes "benchmarkresults <date> <time>.txt" in the current folder
// and quits, or shows the figures and returns to the main menu.
//
// State: -2 idle or finished, -1 running but not measuring, 0 and above
// measuring. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
// What the benchmark asks of the world, the user interface and the game loop.
// Until those exist the default stands in: its scene is ready after a few
// frames and ends after a fixed measuring time (see Benchmark::StandInSceneFrame).
class IBenchmarkServices
{
public:
    virtual ~IBenchmarkServices() {}
    virtual void SelectStreamLayer(const char* layer) { (void)layer; }
    virtual void ClearStreamLayer() {}
    virtual void SetStartUnit(const char* unit);
    virtual void RequestLevelChange(const char* unit) { (void)unit; }
    virtual void ResetPlayerInfo() {}
    virtual void CloseMenus() {}
    virtual void RequestMainMenu() {}
    // The running figures ("fps: ..."); Hide deletes the display.
    virtual void ShowFigures(const char* text) { (void)text; }
    virtual void HideFigures() {}
    // The closing figures as a dismissable message.
    virtual void ShowResultsMessage(const char* text) { (void)text; }
    // The graphics values for the results file.
    virtual void DescribeSettings(char* out, uint32 capacity);
    // Posts the quit message.
    virtual void Quit();
};

namespace Benchmark
{
struct Figures
{
    int16 m_state;
    int32 m_sceneIndex;
    float m_minFps;
    float m_maxFps;
    float m_currentFps;
    double m_totalSeconds;
    int32 m_frameCount;
};

void Start(bool atStartup);
void NextScene(bool atStartup);
void SetState(int16 state);
int16 GetState();
bool IsRunning();
// Once per frame from the game loop.
void Update();
void Finish();
// 1 / (total seconds / frames), 0 when either is 0.
float GetAverageFps();
Figures GetFigures();

void SetQuitAfter(bool on);
void SetLoop(bool on);
void SetDiagnostics(bool on);
bool GetQuitAfter();
bool GetLoop();

// The results file of the last Finish that wrote one ("" when none).
const char* GetResultsPath();

// The stand-in scene: ready (state 0) after kStandInLoadFrames frames, then
// measures for kStandInMeasureMs and ends the scene. The game loop calls it
// after Update until the world's benchmark unit exists.
enum
{
    kStandInLoadFrames = 5,
    kStandInMeasureMs = 2000,
};
void StandInSceneFrame();

// Services and clock (tests and the later world).
void SetServices(IBenchmarkServices* services);
void SetClock(uint32 (*tickCount)());
// Back to the program's start values.
void Reset();
} // namespace Benchmark
} // namespace kiv
