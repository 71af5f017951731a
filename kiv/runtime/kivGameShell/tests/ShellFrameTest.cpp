#include "kivGameShell/PCGameShell.h"

#include "ShellTestSupport.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/ShellFrameServices.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivGameShell/ShellSettings.h"
#include "kivLocale/DataPaths.h"
#include "kivRender/pcshared/PCDeviceManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kiv
{
namespace
{
std::vector<std::string> g_frame;

struct NamedCallback : UpdateLoopCallback
{
    explicit NamedCallback(const char* name) : m_name(name) {}
    void Update() override { g_frame.push_back(m_name); }
    const char* m_name;
};

// Records the frame's order of work.
struct RecordingServices : IShellFrameServices
{
    void ProcessMultiplexStreams(float dt) override { g_frame.push_back(dt < 0 ? "streams idle" : "streams"); }
    void ProcessResidentCinematics() override { g_frame.push_back("cinematics"); }
    void UpdateSound(float) override { g_frame.push_back("sound"); }
    bool TriggersAllowed() override { return m_triggers; }
    void ProcessTriggers() override { g_frame.push_back("triggers"); }
    void ProcessScriptInput() override { g_frame.push_back("script input"); }
    void ProcessOnline() override { g_frame.push_back("online"); }
    void UpdateToolLink() override { g_frame.push_back("tool link"); }
    bool AdvanceFrameCapture() override { return m_captureEnds; }
    void UpdateMenus() override { g_frame.push_back("menus"); }
    bool m_triggers = true;
    bool m_captureEnds = false;
};

// A PC shell as g_pGameShell over a headless window.
class ShellFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.reset(new test::ShellGameFolder());
        UseSettingsStoreFile((m_folder->Path() + "/settings.txt").c_str());
        m_saved = g_pGameShell;
        m_shell = new PCGameShell();
        g_pGameShell = m_shell;
        SetShellFrameServices(&m_services);
        g_frame.clear();
    }
    void TearDown() override
    {
        SetShellFrameServices(nullptr);
        DestroyGameWindow();
        ShutdownVideo();
        ReleasePCDeviceManagers();
        delete m_shell;
        g_pGameShell = m_saved;
        ReleaseSettingsStore();
        m_folder.reset();
    }
    void OpenWindow()
    {
        ASSERT_TRUE(InitVideo());
        ASSERT_TRUE(CreateGameWindow(m_shell->deviceSettings));
    }

    std::unique_ptr<test::ShellGameFolder> m_folder;
    RecordingServices m_services;
    PCGameShell* m_shell = nullptr;
    GameShell* m_saved = nullptr;
};

TEST_F(ShellFrameTest, TheFrameRunsItsWorkInOrderAndCallbacksLast)
{
    OpenWindow();
    NamedCallback first("first");
    NamedCallback second("second");
    m_shell->AddUpdateLoopCallback(&first);
    m_shell->AddUpdateLoopCallback(&second);
    EXPECT_TRUE(GameShell::UpdateLoop(1.0f));
    EXPECT_EQ((std::vector<std::string>{"streams", "cinematics", "sound", "triggers", "script input", "online",
                                        "tool link", "first", "second"}),
              g_frame);
    EXPECT_TRUE(GameShell::GetLastUpdateResult());

    g_frame.clear();
    m_services.m_triggers = false; // a reset or a cinematic that forbids them
    m_shell->RemoveUpdateLoopCallback(&first);
    EXPECT_TRUE(GameShell::IdleUpdateLoop(1.0f));
    EXPECT_EQ((std::vector<std::string>{"streams idle", "cinematics", "sound", "online", "menus", "tool link"}),
              g_frame);
    m_shell->RemoveUpdateLoopCallback(&second);
}

TEST_F(ShellFrameTest, QuittingWaitsForSuspendFlags)
{
    OpenWindow();
    m_shell->SetSuspendFlags(4);
    m_shell->RequestQuit(); // ignored while a flag is set
    EXPECT_FALSE(m_shell->IsQuitRequested());
    EXPECT_TRUE(GameShell::UpdateLoop(1.0f));

    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(GetGameWindow());
    HandleWindowEvent(close); // the window's close is remembered
    EXPECT_TRUE(m_shell->IsQuitRequested());
    EXPECT_TRUE(GameShell::UpdateLoop(1.0f));
    m_shell->deviceSettings.WindowPlacement.m_showState = WindowPlacementRecord::kShowMinimized;
    m_shell->ClearSuspendFlags(4); // the last flag goes: the quit happens
    EXPECT_EQ(WindowPlacementRecord::kShowNormal, m_shell->deviceSettings.WindowPlacement.m_showState)
        << "the window's placement is taken when quitting";
    EXPECT_FALSE(GameShell::UpdateLoop(1.0f));
    EXPECT_FALSE(GameShell::GetLastUpdateResult());
}

TEST_F(ShellFrameTest, TheFrameCaptureCanEndTheProgram)
{
    OpenWindow();
    m_services.m_captureEnds = true;
    EXPECT_FALSE(GameShell::UpdateLoop(1.0f));
    EXPECT_TRUE(IsExitRequested());
    ClearExitRequestForTests();
}

TEST_F(ShellFrameTest, WindowMessagesFeedCharactersAndSwitchModes)
{
    OpenWindow();
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof(text.text.text), "a\xC3\xA9\xE2\x82\xAC");
    HandleWindowEvent(text);
    EXPECT_EQ(uint32('a'), PopChar());
    EXPECT_EQ(0xE9u, PopChar());
    EXPECT_EQ(0x20ACu, PopChar());
    EXPECT_EQ(0u, PopChar());
    for (int i = 0; i < 130; ++i)
        EXPECT_EQ(i < 128, PushChar('x')); // a full queue drops characters
    ClearCharQueue();

    SDL_Event altEnter = {};
    altEnter.type = SDL_KEYDOWN;
    altEnter.key.keysym.sym = SDLK_RETURN;
    altEnter.key.keysym.mod = KMOD_LALT;
    SetAltEnterEnabled(false);
    HandleWindowEvent(altEnter);
    EXPECT_EQ(0, m_shell->deviceSettings.Fullscreen);
    SetAltEnterEnabled(true);
    HandleWindowEvent(altEnter);
    EXPECT_EQ(1, m_shell->deviceSettings.Fullscreen);
    // The new mode went to the settings store.
    DeviceSettings stored;
    ReadDeviceSettings(stored);
    EXPECT_EQ(1, stored.Fullscreen);

    SDL_Event f3 = {};
    f3.type = SDL_KEYDOWN;
    f3.key.keysym.sym = SDLK_F3;
    EXPECT_FALSE(GetMouseEnabledFlag()) << "the mouse waits for F3";
    EXPECT_EQ(1, GetCursorMode());
    HandleWindowEvent(f3);
    EXPECT_TRUE(GetMouseEnabledFlag());
    HandleWindowEvent(f3);
    EXPECT_FALSE(GetMouseEnabledFlag());
}

TEST(ShellMonitorTest, MonitorShapesSnapOnlyNearTheCommonOnes)
{
    struct Case
    {
        float measured;
        float snapped;
    } kCases[] = {
        {1.22f, 1.22f}, {1.23f, 1.25f},     {1.27f, 1.25f}, {1.3f, 1.3f},   {1.31f, 1.333333f},
        {1.35f, 1.333333f}, {1.5f, 1.5f}, {1.6f, 1.6f},   {1.62f, 1.6f},  {1.7f, 1.7f},
        {1.7778f, 1.78f}, {1.8f, 1.78f},    {2.37f, 2.37f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.measured);
        EXPECT_FLOAT_EQ(c.snapped, SnapMonitorAspectRatio(c.measured));
    }
}

TEST_F(ShellFrameTest, SavedPlacementsAreKeptOnTheScreen)
{
    const ScreenRect area = {0, 0, 1920, 1040};
    struct Case
    {
        const char* m_name;
        WindowPlacementRecord m_in;
        WindowPlacementRecord m_out;
        bool m_changed;
    } kCases[] = {
        {"inside", {24, 1, 100, 100, 900, 700}, {24, 1, 100, 100, 900, 700}, false},
        {"minimised comes back normal", {24, 2, 100, 100, 900, 700}, {24, 1, 100, 100, 900, 700}, true},
        {"forced minimise too", {24, 11, 100, 100, 900, 700}, {24, 1, 100, 100, 900, 700}, true},
        {"left of the screen moves in", {24, 1, -300, 50, 500, 650}, {24, 1, 0, 50, 800, 650}, true},
        {"too wide is cut", {24, 1, 1500, 0, 2500, 600}, {24, 1, 1500, 0, 1920, 600}, true},
        {"upside down is normalised", {24, 1, 900, 700, 100, 100}, {24, 1, 100, 100, 900, 700}, true},
        {"taller than the area", {24, 3, 0, -100, 800, 1200}, {24, 3, 0, 0, 800, 1040}, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.m_name);
        WindowPlacementRecord p = c.m_in;
        EXPECT_EQ(c.m_changed, ClampPlacementToWorkArea(p, area));
        EXPECT_EQ(0, std::memcmp(&c.m_out, &p, sizeof(p)));
    }
}

TEST_F(ShellFrameTest, AspectRatioSettingWinsOverTheMonitor)
{
    OpenWindow();
    m_shell->deviceSettings.AspectRatio = 17778;
    m_shell->InvalidateAspectRatio();
    EXPECT_FLOAT_EQ(1.7778f, m_shell->GetAspectRatio());
    EXPECT_FLOAT_EQ(1.7778f * 0.75f, m_shell->GetAspectScale());
    EXPECT_TRUE(m_shell->IsWidescreen());
    m_shell->deviceSettings.AspectRatio = 0;
    EXPECT_FLOAT_EQ(1.7778f, m_shell->GetAspectRatio()); // cached until invalidated
    m_shell->InvalidateAspectRatio();
    EXPECT_GT(m_shell->GetAspectRatio(), 0.0f);
}

TEST_F(ShellFrameTest, DrmPathsFollowTheDataRoot)
{
    char out[64];
    SetPlatformConfig("PC-W", true);
    EXPECT_EQ(uint32(std::strlen("PC-W\\globalenum_database.drm")),
              m_shell->GetDRMPath(out, sizeof(out), "globalenum_database"));
    EXPECT_STREQ("PC-W\\globalenum_database.drm", out);
    EXPECT_EQ(0u, m_shell->GetDRMPath(out, 8, "globalenum_database"));
    EXPECT_STREQ("", out);
}
} // namespace
} // namespace kiv
