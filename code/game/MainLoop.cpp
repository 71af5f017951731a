#include "MainLoop.h"

#include "GameBenchmarkServices.h"
#include "GameOptions.h"
#include "GameShutdown.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "MainStartup.h"
#include "MainTracker.h"
#include "SaveLoad/SaveLoad.h"
#include "network/NetManager.h"
#include "network/NetSessionManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"
#include "UserManagement/UserManager.h"
#include "zk8save/AsyncTaskManager.h"

#include "kivGameShell/Benchmark.h"
#include "kivGameShell/PCMain.h"
#include "kivMovie/MovieQueue.h"
#include "kivObjects/ObjectManager.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/ErrorManager.h"
#include "kivSys/GameShell.h"
#include "kivSys/ProfileSpan.h"

namespace
{
unsigned s_passCount = 0;

struct PassSpan
{
    explicit PassSpan(const char* name) { kiv::ProfileSpan::Enter("%s", name); }
    ~PassSpan() { kiv::ProfileSpan::Leave(); }
};

kiv::DebugTimeRecord& MaxStatsRecord()
{
    static kiv::DebugTimeRecord s_record("Unknown", "Max Stats");
    return s_record;
}

void DrawBuildName()
{
    const char* name = GameOptions::ReadString("Debug Draw/Build Name", "");
    if (!name[0])
        return;
    float sx, sy;
    kiv::Font::GetScale(sx, sy);
    const kiv::uint32 colour = kiv::Font::GetColor();
    kiv::Font::SetCursor(0.0f, 5.0f);
    kiv::Font::SetScale(0.45f, 0.45f);
    kiv::Font::SetColor(0x80FFFFFFu);
    FONT_Print("  REL %s\n", name);
    kiv::Font::SetColor(colour);
    kiv::Font::SetScale(sx, sy);
}

class GameMainLoop : public kiv::IGameMainLoop
{
public:
    void Run() override { MAIN_MainLoop(g_pGameShell ? g_pGameShell->GetCommandLine() : ""); }
};
GameMainLoop s_gameMainLoop;
} // namespace

unsigned MAIN_GetPassCount()
{
    return s_passCount;
}

void MAIN_RegisterWithShell()
{
    kiv::SetGameMainLoop(&s_gameMainLoop);
    // The benchmark selects its scene before the game starts.
    GameBenchmarkServices::Install();
}

int MAIN_MainLoop(const char* commandLine)
{
    s_passCount = 0;
    if (!MAIN_StartUp(commandLine))
    {
        // What the start-up made before it stopped goes again, so that the
        // program ends without leaks.
        MAIN_UnInit();
        return 0;
    }
    kiv::AllocTraceLabel("Entering Main Loop");
    kiv::DebugPrintf("Entering Main Loop\n");
    bool leaveRequested = false;
    MainTracker& tracker = MainTracker::Get();
    for (;;)
    {
        ++s_passCount;
        MaxStatsRecord().Start();
        {
            PassSpan span("Process SaveLoad");
            if (SaveLoad::Get())
                SaveLoad::Get()->Process();
        }
        {
            PassSpan span("Process AsyncTaskManager");
            AsyncTaskManager::Get()->Process();
        }
        tracker.Process(gameTrackerX);
        {
            PassSpan span("Process UiMenuStateManager");
            if (UiMenuStateManager::Get())
                UiMenuStateManager::Get()->Update();
        }
        {
            PassSpan span("Process UserManager");
            if (UserManager::Get())
                UserManager::Get()->Update();
        }
        {
            PassSpan span("Process MovieQueue");
            if (kiv::MovieQueue::Exists())
                kiv::MovieQueue::Get()->PlayAll();
        }
        GameWorld::PollLoadQueue();
        if (GameOptions::CheckMemoryCorruption().Get())
        {
            const bool intact = kiv::Alloc::CheckMemoryCorruption();
            KIV_ASSERT_MSG(intact, "Alloc::CheckMemoryCorruption()");
        }
        DrawBuildName();
        if (GameOptions::ValidateObjects().Get() && kiv::ObjectManager::GetManager())
            kiv::ObjectManager::ReportCurrentObjects();
        kiv::ErrorManager::Get()->Update();
        if (NotificationDisplayManager* notifications = NotificationDisplayManager::Get())
            notifications->Update();
        // Leave the network session on quit, once.
        const kiv::uint16 sessionState = NetSessionManager::Get()->GetCurrentState();
        const bool inSession = sessionState != NetSessionManager::kStateNone &&
                               sessionState != NetSessionManager::kStateIdle;
        if (g_pGameShell && g_pGameShell->IsQuitRequested() && !leaveRequested && inSession)
        {
            leaveRequested = true;
            if (tracker.GetState() == MainTracker::MS_DISPLAY_MAIN_MENU)
                NetSessionManager::Get()->LeaveSession();
            else
                tracker.ChangeState(MainTracker::MS_LEAVE_NET_GAME);
        }
        // The shell's benchmark measures its scene (the stand-in decides when
        // until the scene's action graph exists); its layer goes on once its
        // unit is in.
        GameBenchmarkServices::Update();
        kiv::Benchmark::Update();
        kiv::Benchmark::StandInSceneFrame();
        MaxStatsRecord().Stop();
        if (!kiv::GameShell::UpdateLoop(gameTrackerX.actualTimeMult))
            break;
    }
    MAIN_UnInit();
    return 0;
}
