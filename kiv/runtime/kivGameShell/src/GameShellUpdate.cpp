// The engine's part of every frame (kiv::GameShell::UpdateLoop) and its
// reduced form while the game itself does not run.
#include "kivSys/GameShell.h"

#include "kivGameShell/ShellFrameServices.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptManager.h"
#include "kivSys/NotificationDisplayManagerBase.h"
#include "kivSys/ProfileSpan.h"

namespace kiv
{
namespace
{
bool s_lastUpdateResult = false;
const float kThirtieth = 0.033333335f;

// Scope of one profiler span.
struct ShellSpan
{
    explicit ShellSpan(const char* name) { ProfileSpan::Enter("%s", name); }
    ~ShellSpan() { ProfileSpan::Leave(); }
};

bool FinishFrame(float dt)
{
    bool result = true;
    if (g_pGameShell)
        result = g_pGameShell->PumpMessages(dt);
    result = result && !IsExitRequested();
    s_lastUpdateResult = result;
    return result;
}
} // namespace

bool GameShell::UpdateLoop(float frames)
{
    ShellSpan frameSpan("kiv::GameShell::UpdateLoop");
    IShellFrameServices* services = GetShellFrameServices();
    const float dt = frames * kThirtieth;
    {
        ShellSpan span("Process MultiplexStream");
        services->ProcessMultiplexStreams(dt);
    }
    {
        ShellSpan span("Process ResidentCinematic");
        services->ProcessResidentCinematics();
    }
    {
        ShellSpan span("Process Sound");
        services->UpdateSound(dt);
    }
    {
        ShellSpan span("Process TriggerManager");
        if (services->TriggersAllowed())
            services->ProcessTriggers();
    }
    {
        ShellSpan span("Process Script");
        services->ProcessScriptInput();
        if (ScriptManager::s_instance)
            ScriptManager::s_instance->Update(services->GetGameFrameTime() * kThirtieth);
    }
    if (GarbageCollector::s_instance)
    {
        const bool full = g_pGameShell && g_pGameShell->m_fullCollectionRequested;
        if (full)
            g_pGameShell->m_fullCollectionRequested = false;
        GarbageCollector::s_instance->UpdateFrame(full);
    }
    {
        ShellSpan span("Process Online");
        services->ProcessOnline();
        services->ProcessPendingInvites();
    }
    services->UpdateToolLink();
    if (g_pGameShell)
    {
        // By index: a callback may add or remove callbacks while the list is walked.
        for (uint32 i = 0; i < g_pGameShell->GetNumUpdateLoopCallbacks(); ++i)
        {
            UpdateLoopCallback* callback = g_pGameShell->GetUpdateLoopCallback(i);
            if (callback)
                callback->Update();
        }
    }
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->DestroyPendingObjects();
    if (services->AdvanceFrameCapture())
        RequestExit();
    return FinishFrame(dt);
}

bool GameShell::IdleUpdateLoop(float frames)
{
    IShellFrameServices* services = GetShellFrameServices();
    const float dt = frames * kThirtieth;
    services->ProcessMultiplexStreams(-100.0f);
    services->ProcessResidentCinematics();
    services->UpdateSound(dt);
    services->ProcessOnline();
    services->UpdateMenus();
    services->UpdateUserManager();
    if (NotificationDisplayManagerBase::Exists())
        NotificationDisplayManagerBase::Get()->Update();
    services->UpdateToolLink();
    return FinishFrame(dt);
}

bool GameShell::GetLastUpdateResult()
{
    return s_lastUpdateResult;
}
} // namespace kiv
