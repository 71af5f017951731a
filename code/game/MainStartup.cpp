#include "MainStartup.h"

#include "GameEventInstances.h"
#include "GameFlow.h"
#include "GameInput.h"
#include "GameNotify.h"
#include "GameOptions.h"
#include "GameShellServices.h"
#include "GameSymbols.h"
#include "GameTracker.h"
#include "GameWorld.h"
#include "GameloopLoad.h"
#include "GameloopModes.h"
#include "MainPaths.h"
#include "MainTracker.h"
#include "MainTrackerStates.h"
#include "SaveLoad/SaveLoad.h"
#include "UniversalController/UniversalController.h"
#include "core/CoreSystems.h"
#include "debug/DebugCommandLine.h"
#include "debug/DebugMenus.h"
#include "GUIComm/GUIGameMessageHandler.h"
#include "network/NetManager.h"
#include "render/GameRender.h"
#include "script/InstanceScripts.h"
#include "script/NativeScriptTypes.h"
#include "script/ScriptGameGlobals.h"
#include "ui/MenuManager.h"
#include "ui/NotificationDisplayManager.h"
#include "ui/UiMenuStateManager.h"
#include "UserManagement/UserManager.h"
#include "zk8save/SaveManager.h"
#if KIV_DEVELOPMENT
#include "core/comm/RemComm/RemoteTestCommands.h"
#include "debug/DebugDisplays.h"
#include "player/GameRemoteTest.h"
#endif

#include "kivFile/FileSystemStack.h"
#include "kivGameShell/GameWindow.h"
#include "kivMovie/Movie.h"
#include "kivMovie/MovieQueue.h"
#include "kivGameShell/PCGameShell.h"
#include "kivLocale/DataPaths.h"
#include "kivLocale/LocalizationTable.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/InstanceToolLink.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectManager.h"
#include "kivResource/MaterialViewer.h"
#include "kivResource/ResourceViewManager.h"
#include "kivResource/TextureViewer.h"
#include "kivScript/GarbageCollector.h"
#include "kivScript/GlobalEnumDatabase.h"
#include "kivScript/ScriptManager.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocTrace.h"
#include "kivSys/DebugFont.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/DebugTimeDatabase.h"
#include "kivSys/ErrorManager.h"
#include "kivSys/GUIComm.h"
#include "kivSys/GameShell.h"
#include "kivSys/NamedValue.h"
#include "kivSys/PauseQueue.h"
#include "kivSys/SymbolManager.h"
#include "kivSys/TraceBackend.h"
#include "kivWorld/RunnableManager.h"
#include "kivWorld/trigger/TriggerManager.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <time.h>

namespace
{
// ---- Asset roots ----
struct AssetRoots
{
    char config[33];
    char dataRoot[80];
    char cookedRoot[80];
    char audioStreams[112];
    char cinematicStreams[112];
    bool directData;
};
AssetRoots s_roots = {};

// ---- What the start-up made, for the tear-down ----
bool s_errorManagerCreated = false;
bool s_debugTimeDatabaseCreated = false;
bool s_objectManagerCreated = false;
bool s_instancesStarted = false;
bool s_symbolsLoaded = false;
bool s_runnablesCreated = false;
bool s_viewersCreated = false;
char* s_buildId = nullptr;
StartupFailureHook s_failureHook = nullptr;

// The universal controllers' view of the input system.
class ControllerInput : public IUniversalControllerInput
{
public:
    void UpdateDevice(kiv::int32 device) override { GameInput::UpdateDevice(device); }
    void ReadAction(kiv::int32 device, kiv::int32 action, bool* held, float* analog, kiv::Vector3* direction) override
    {
        *held = GameInput::DebugActionState(device, action, -1);
        *analog = GameInput::DebugActionAnalog(device, action, -1);
        *direction = GameInput::DebugActionDirection(device, action, -1);
    }
    const char* GetActionName(kiv::int32 action) override { return GameInput::GetActionName(action); }
};
ControllerInput s_controllerInput;

// Debug text to the screen as a second trace back-end.
class TraceBackend_UILog : public kiv::TraceBackend
{
public:
    void Write(const char* text) override { FONT_Print("%s", text); }
};

const char kDefaultUnit[] = "survival_den97";

void RenderSceneFrame()
{
    GameRender::GetInstance()->RenderSceneLayerFrame();
}

void StartupSleepMs(long ms)
{
    timespec pause = {0, ms * 1000000L};
    nanosleep(&pause, nullptr);
}

int ToolLinkCommandLine(const kiv::SkarnGuiMsg* header, const void* payload)
{
    return DebugCommandLine::Execute(header, payload);
}

int ToolLinkGameMessages(const kiv::SkarnGuiMsg* header, const void* payload)
{
    return GUIGameMessageHandler(header, payload);
}

void ReadBuildId()
{
    const char kPath[] = "tools\\Buildwright\\BuildID.txt";
    if (!g_pFS || !kiv::GetFileSystem()->FileExists(kPath))
    {
        kiv::DebugPrintf("BuildID: %s not found\n", kPath);
        return;
    }
    kiv::uint32 size = 0;
    kiv::uint8* text = kiv::LoadFile(kPath, nullptr, kiv::kMemTagMisc, &size);
    if (!text)
        return;
    // A build id is one short line; anything longer is cut.
    const kiv::uint32 keep = size < 255 ? size : 255;
    s_buildId = static_cast<char*>(KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), keep + 1, kiv::kMemTagMisc));
    if (s_buildId)
    {
        std::memcpy(s_buildId, text, keep);
        s_buildId[keep] = '\0';
        for (char* p = s_buildId; *p; ++p)
        {
            if (*p == '\r' || *p == '\n')
                *p = '\0';
        }
        kiv::DebugPrintf("BuildID: %s\n", s_buildId);
    }
    kiv::Alloc::GetDefaultAllocator()->Free(text);
}

int s_exitCode = 0;

// Shows the message (the localised caption, OK only, no owner) and keeps the
// exit code; the main loop then ends without a pass and the program exits
// with it once the shell has taken everything down.
void FailStartup(const char* text, int exitCode)
{
    kiv::DebugPrintf("%s\n", text);
    s_exitCode = exitCode;
    if (s_failureHook)
    {
        s_failureHook(text, exitCode);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
    if (SDL_WasInit(SDL_INIT_VIDEO) && !kiv::IsHeadlessVideo())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kiv::LocalizationTable::GetString(0), text, nullptr);
}

// Waits for the profile load: a frame, 5 ms, the requests and the save
// manager, until the load has finished one way or the other.
void WaitForProfileLoad()
{
    SaveManager* saves = SaveManager::Get();
    KIV_ASSERT_MSG(saves != nullptr, "0 != s_ptr");
    if (!saves || !SaveLoad::Get())
        return;
    for (;;)
    {
        RenderSceneFrame();
        StartupSleepMs(5);
        SaveLoad::Get()->Process();
        saves->Update();
        const bool busy = SaveLoad::Get()->GetCurrentAction() == SaveLoad::kActionLoadProfile ||
                          saves->GetStatus() != SaveManager::kStatusReady;
        if (!busy || saves->IsProfileLoaded())
            break;
        if (g_pGameShell && !kiv::GameShell::UpdateLoop(0.5f))
            break;
    }
}
} // namespace

// ---- Asset roots --------------------------------------------------------------

void MAIN_SetAssetRoots(const char* configName)
{
    std::snprintf(s_roots.config, sizeof(s_roots.config), "%s", configName ? configName : "");
    if (s_roots.directData)
    {
        std::snprintf(s_roots.dataRoot, sizeof(s_roots.dataRoot), "%s", s_roots.config);
        std::snprintf(s_roots.cookedRoot, sizeof(s_roots.cookedRoot), "%s\\", s_roots.config);
    }
    else
    {
        std::snprintf(s_roots.dataRoot, sizeof(s_roots.dataRoot), "GeneratedData\\GameAssets\\%s", s_roots.config);
        std::snprintf(s_roots.cookedRoot, sizeof(s_roots.cookedRoot), "GeneratedData\\GameAssets\\cooked_%s\\",
                      s_roots.config);
    }
    std::snprintf(s_roots.audioStreams, sizeof(s_roots.audioStreams), "%saudio\\streams\\", s_roots.cookedRoot);
    std::snprintf(s_roots.cinematicStreams, sizeof(s_roots.cinematicStreams), "%scinstream\\", s_roots.cookedRoot);
}

void MAIN_SetDirectData(bool on)
{
    s_roots.directData = on;
    MAIN_SetAssetRoots(s_roots.config);
}

const char* MAIN_GetConfigName()
{
    return s_roots.config;
}

const char* MAIN_GetDataRoot()
{
    return s_roots.dataRoot;
}

const char* MAIN_GetCookedDataRoot()
{
    return s_roots.cookedRoot;
}

const char* MAIN_GetAudioStreamFolder()
{
    return s_roots.audioStreams;
}

const char* MAIN_GetCinematicStreamFolder()
{
    return s_roots.cinematicStreams;
}

namespace
{
void OnSrConfigChanged(kiv::Option<const char*>* option)
{
    // Mounting the archive sets the configuration from the archive's index:
    // the archive names its files "<config>\...", so the configuration's
    // name is the root itself, for the game's roots and the shell's alike.
    const bool archive = g_pGameShell && g_pGameShell->m_archive;
    if (archive)
        s_roots.directData = true;
    MAIN_SetAssetRoots(option->Get());
    kiv::SetPlatformConfig(option->Get(), archive);
    kiv::DebugPrintf("SRCONFIG = %s\n", MAIN_GetCookedDataRoot());
}

struct AssetRootOptions
{
    AssetRootOptions() { GameOptions::SrConfig().SetOnPostModify(&OnSrConfigChanged); }
} s_assetRootOptions;
} // namespace

// ---- Helpers of the tear-down -------------------------------------------------

void MAIN_SetStartupFailureHook(StartupFailureHook hook)
{
    s_failureHook = hook;
}

int MAIN_GetExitCode()
{
    return s_exitCode;
}

void MAIN_ClearExitCodeForTests()
{
    s_exitCode = 0;
}

void MAIN_RemoveToolLinkCallbacks()
{
    if (kiv::GUIComm* link = g_guiComm)
    {
        link->RemoveCallback(&ToolLinkCommandLine);
        link->RemoveCallback(&ToolLinkGameMessages);
    }
    kiv::InstanceToolLink::Unregister();
}

void MAIN_DestroyRunnablesAndViewers()
{
    if (s_runnablesCreated)
    {
        kiv::RunnableManager::DestroyInstance();
        s_runnablesCreated = false;
    }
    if (s_viewersCreated)
    {
        kiv::MaterialViewer::Destroy();
        kiv::TextureViewer::Destroy();
        kiv::ResourceViewManager::Destroy();
        s_viewersCreated = false;
    }
}

const char* MAIN_GetBuildId()
{
    return s_buildId ? s_buildId : "";
}

void MAIN_FreeBuildId()
{
    if (s_buildId)
        kiv::Alloc::GetDefaultAllocator()->Free(s_buildId);
    s_buildId = nullptr;
}

void MAIN_ShutdownObjectSystems()
{
    if (s_instancesStarted)
    {
        InstanceManager::Get().Shutdown();
        s_instancesStarted = false;
    }
    if (s_objectManagerCreated)
    {
        kiv::ObjectManager::Destroy();
        s_objectManagerCreated = false;
    }
    EventSystem_RemoveGameInstanceAccess();
    UniversalController::SetInput(nullptr);
}

void MAIN_DestroyEngineManagers()
{
    if (s_symbolsLoaded)
    {
        // The game's symbols, the references the symbol file took on its
        // ids, then the reference it took on the manager.
        MAIN_ReleaseGameSymbols();
        if (kiv::SymbolManager::s_instance)
            kiv::SymbolManager::s_instance->ReleaseFileReferences();
        kiv::SymbolManager::ReleaseInstance();
        s_symbolsLoaded = false;
    }
    if (s_errorManagerCreated)
    {
        kiv::ErrorManager::Destroy();
        s_errorManagerCreated = false;
    }
    if (s_debugTimeDatabaseCreated)
    {
        kiv::DebugTimeDatabase::Destroy();
        s_debugTimeDatabaseCreated = false;
    }
}

// ---- Object systems ---------------------------------------------------------

void MAIN_InitObjectSystems()
{
    if (!kiv::ObjectManager::GetManager())
    {
        kiv::ObjectManager::Create();
        kiv::ObjectManager::RegisterStandardFamilies();
        s_objectManagerCreated = true;
        kiv::ObjectManager::Init();
    }
    if (!InstanceManager::Get().IsInitialised())
    {
        InstanceManager::Get().Init();
        s_instancesStarted = true;
    }
    GAMELOOP_InitGameTracker();
    // The trigger manager's tracker records; instances' scripts.
    kiv::TriggerManager::InitTrackerPool();
    InstanceScripts::Install();
    if (!kiv::NamedValue::GetGlobals())
        kiv::NamedValue::CreateGlobals();
    if (!kiv::PauseQueue::Exists())
        kiv::PauseQueue::Create();
    kiv::PauseQueue::Get()->Clear();
    GAMELOOP_InstallPauseListener();
}

void MAIN_LoadGlobalObjects()
{
    kiv::AllocTraceLabel("Loading Global Objects (GeneralBank)");
    kiv::DebugPrintf("Loading Global Objects (GeneralBank)\n");
    static const char* const kGlobalObjects[] = {"generalbank", "globalsoundinfo", "globalaniminfo", "fx_weather",
                                                 "globaluiinfo", "globaldebuginfo"};
    if (!kiv::ObjectManager::GetManager())
        return;
    for (const char* name : kGlobalObjects)
    {
        const kiv::uint32 id = kiv::ObjectManager::FindObjectIDByName(name);
        if (id != 0)
            kiv::ObjectManager::RequestObjectLoad(id);
    }
    while (GameWorld::PollLoadQueue())
    {
    }
    if (g_pFS)
        kiv::GetFileSystem()->Synchronize();
}

kiv::uint32 GeneralBankScriptId()
{
    const kiv::uint32 id = kiv::ObjectManager::GetManager() ? kiv::ObjectManager::FindObjectIDByName("generalbank") : 0;
    const kiv::Object* bank = id ? kiv::ObjectManager::GetLoadedObject(id) : nullptr;
    const kiv::uint8* design = kiv::objdata::DesignData(bank);
    const kiv::uint8* script = design ? kiv::objdata::ReadPtr(design, kiv::objdata::kScriptData) : nullptr;
    InstanceScripts::ScriptData data = {0};
    if (script)
        std::memcpy(&data, script, sizeof(data));
    return data.resourceId;
}

void MAIN_SyncProfileLanguage(bool force)
{
    // Player profiles come with the progression system: there is no primary
    // profile whose language could differ.
    KIV_UNUSED(force);
}

// ---- MAIN_DoMainInit ------------------------------------------------------------

bool MAIN_DoMainInit()
{
    // 1.
    kiv::AllocTraceLabel("Starting MAIN_DoMainInit()");
    // 2. The automated test tool's commands.
#if KIV_DEVELOPMENT
    RegisterRemoteTestCommands();
    GameRemoteTest::Install();
    DebugNamedValues::InstallToolSelection();
#endif
    // 3. Symbols.
    char path[256];
    std::snprintf(path, sizeof(path), "%s\\symbol.ids", MAIN_GetDataRoot());
    kiv::SymbolManager::LoadIdFile(path);
    s_symbolsLoaded = true;
    MAIN_RegisterGameSymbols();
    // 4. Managers.
    NotificationDisplayManager::Create();
    kiv::ErrorManager::Create();
    s_errorManagerCreated = true;
    if (!kiv::GarbageCollector::s_instance)
        kiv::GarbageCollector::Init();
    if (!kiv::ScriptManager::TryGet())
    {
        kiv::ScriptManager::Create();
        RegisterNativeScriptTypes();
    }
    if (!kiv::RunnableManager::GetInstance())
    {
        kiv::RunnableManager::CreateInstance();
        s_runnablesCreated = true;
    }
    // 5. Streaming with the unit list.
    GameWorld::StreamInit(true);
    // 7. The stream layers, the world's render scene, the births of intros.
    GameWorld::CreateWorldModules();
    // 11.
    MAIN_LoadGlobalObjects();
    // 13.
    kiv::DebugPrintf("DEMO_Init()\n");
    kiv::DebugPrintf("SAVE_Init()\n");
    GameWorld::SaveInit();
    std::srand(0);
    // 14. Input.
    kiv::DebugPrintf("INPUT_Init()\n");
    if (!GameInput::Init())
        return false;
    UniversalController::SetInput(&s_controllerInput);
    // The shell's frame now runs the game's sound, trigger and script work.
    GameShellServices::Install();
    // 16. Network (offline), the save manager, menus, users, save requests, game flow.
    NetManager::Create();
    if (!SaveManager::Get())
        SaveManager::Create();
    GameWorld::InstallSaveFileHooks(SaveManager::Get());
    kiv::DebugPrintf("[Save/Load] SaveManager::Init\n");
    kiv::MovieQueue::Create();
    MenuManager::Get();
    UiMenuStateManager::Create();
    UserManager::Create();
    SaveLoad::Init();
    SaveLoad::Get()->RegisterSaveFileTypes();
    GameFlow::LoadGameFlowObject();
    // The game-globals script: the class the general bank's script data names.
    ScriptGameGlobals::Create();
    if (ScriptGameGlobals* globals = ScriptGameGlobals::TryGet())
        globals->CreateScriptObject(GeneralBankScriptId());
    // 17. The main-menu flag: the option, inverted while debug action 14 is held.
    g_goToMainMenu = g_goToMainMenu || GameOptions::GoToMainMenu().Get();
    if (GameInput::DebugActionPressed(0, 14, -1))
        g_goToMainMenu = !g_goToMainMenu;
    // 19. The main tracker's first state.
    MainTracker& tracker = MainTracker::Get();
    kiv::uint32 first;
    if (g_goToMainMenu)
    {
        if (g_pGameShell)
        {
            g_pGameShell->m_listen = false;
            g_pGameShell->m_connect = false;
            g_pGameShell->SetStartUnit("");
        }
        if (SaveManager::Get()->HasProfile())
        {
            SaveLoad::Get()->RequestLoadProfile();
            WaitForProfileLoad();
        }
        tracker.GetMainMenuState().SetStartupSequence(1);
        first = MainTracker::MS_DISPLAY_MAIN_MENU;
    }
    else if (g_pGameShell && g_pGameShell->m_listen)
        first = MainTracker::MS_CREATE_NET_GAME;
    else if (g_pGameShell && g_pGameShell->m_connect)
        first = MainTracker::MS_JOIN_NET_GAME;
    else
        first = MainTracker::MS_LOADLEVEL;
    tracker.ChangeState(first);
    // 20. The design data's enumerations. A data set without them runs with
    // none (events and design-data constants then resolve to nothing).
    char enumPath[256];
    if (g_pGameShell && g_pGameShell->GetDRMPath(enumPath, sizeof(enumPath), "globalenum_database") && g_pFS &&
        kiv::GetFileSystem()->FileExists(enumPath))
        kiv::GlobalEnumDatabase::Load("globalenum_database");
    else
        kiv::DebugPrintf("globalenum_database: not found, no design-data enumerations\n");
    // 21. The event system's view of world instances.
    EventSystem_InstallGameInstanceAccess();
    // 22.
    kiv::AllocTraceLabel("Done MAIN_DoMainInit()");
    return true;
}

// ---- MAIN_StartUp ---------------------------------------------------------------

bool MAIN_StartUp(const char* commandLine)
{
    KIV_UNUSED(commandLine);
    // The shell has chosen the configuration; the game's data roots follow it.
    if (!MAIN_GetConfigName()[0])
        MAIN_SetAssetRoots(kiv::GetPlatformConfig());
    // 1. Sizes of record types as built.
    kiv::DebugPrintf("uint128:%d bool:%d\n", 16, int(sizeof(bool)));
    kiv::DebugPrintf("AnimProcessor:%d AnimFragmentProcessor:%d AnimBlend:%d Instance:%d\n", 0, 0, 0,
                     int(sizeof(Instance)));
    // 2. The game's notifier.
    kiv::SetGameNotifier(&GetGameNotifier());
    // 3.
    kiv::DebugPrintf("Starting \"MIPO\" built at %s on %s\n", __TIME__, __DATE__);
    // 4. The shell has built the file-system stack from the same option.
    if (GameOptions::ReadBool("kivFile/Use threaded filesystem", true))
        kiv::DebugPrintf("*** USING MULTI THREADED FILE SYSTEM\n");
    else
        kiv::DebugPrintf("*** USING NON THREADED FILE SYSTEM\n");
    // 6. Core systems.
    CoreSystems::Init();
    // 9. Object systems.
    GameOptions::Register();
    MAIN_InitObjectSystems();
    // 11. The debug-time database and the tool link's callbacks.
    if (!kiv::DebugTimeDatabase::GetIfCreated())
    {
        kiv::DebugTimeDatabase::Create();
        s_debugTimeDatabaseCreated = true;
    }
    // 12. The argument file (the "Help" option ends the start-up).
    if (kiv::PCGameShell* shell = kiv::GetPCGameShell())
    {
        if (shell->ReadArgFile())
            return false; // the help text was printed
    }
    // 13. Debug text to the screen.
    if (GameOptions::ReadBool("Debug/Debug output/Log debug text to screen", false))
    {
        kiv::TraceBackend* old = kiv::TraceDetachBackend();
        kiv::TraceBackend* screen = KIV_NEW(TraceBackend_UILog, kiv::kMemTagMisc);
        kiv::TraceSetBackend(KIV_NEW(kiv::TraceBackend_Chain, kiv::kMemTagMisc, old, screen));
    }
    // 15. The file system's specialisation mask to the tool.
    if (kiv::GUIComm* link = kiv::GUIComm::GetConnected())
        link->SendMessage(57, g_pFS ? kiv::GetFileSystem()->GetSpecMask() : 0u);
    // 16. The main tracker starts from nothing.
    MainTracker::Get().ResetForStartup();
    // 17. A black frame.
    GameRender::GetInstance()->SetFadeColour(0, 0, 0);
    RenderSceneFrame();
    // 18.
    const bool initialised = MAIN_DoMainInit();
    // 19. Input device 0; without input the game cannot be played.
    if (!initialised || !GameInput::InitDevice(0))
    {
        char text[1024];
        std::snprintf(text, sizeof(text), "%s", kiv::LocalizationTable::GetString(13));
        FailStartup(text[0] ? text : "Input could not be initialised.", -1);
        return false;
    }
    // 20. The release menu of the debug menus; the build id.
    DEBUG_BuildReleaseMenu();
    ReadBuildId();
#if KIV_DEVELOPMENT
    // 21. The resource viewers the tool shows resources through.
    if (!kiv::ResourceViewManager::TryGet())
    {
        kiv::ResourceViewManager::Create();
        kiv::TextureViewer::Create();
        kiv::MaterialViewer::Create();
        s_viewersCreated = true;
    }
#endif
    // 23. The tool link's game callbacks: the command line, the game
    // messages, the tool's instance selection.
    if (kiv::GUIComm* link = g_guiComm)
    {
        link->AddCallback(&ToolLinkCommandLine);
        link->AddCallback(&ToolLinkGameMessages);
    }
    kiv::InstanceToolLink::Register();
    // 24-25. The start unit: the command line's, else the runnable's.
    if (g_pGameShell)
    {
        if (std::strlen(g_pGameShell->GetStartUnit()) < 2 && !g_goToMainMenu && kiv::RunnableManager::GetInstance())
        {
            kiv::RunnableManager::GetInstance()->LoadRunnable();
            g_pGameShell->SetStartUnit(kiv::RunnableManager::GetInstance()->GetUnitName());
        }
        const char* unit = g_pGameShell->GetStartUnit();
        if (std::strlen(unit) < 2 && !g_goToMainMenu)
        {
            g_pGameShell->SetStartUnit(kDefaultUnit);
            kiv::DebugPrintf("No mainmenu and no start unit specified!!! Defaulting to \"%s\"!\n", kDefaultUnit);
        }
        std::snprintf(gameTrackerX.levelName, sizeof(gameTrackerX.levelName), "%s", g_pGameShell->GetStartUnit());
    }
    // 26. The start movie (when "Movie/Name" names one).
    kiv::Movie::PlayStartupMovie();
    // 27. One pass of the shell's frame loop.
    kiv::GameShell::UpdateLoop(0.5f);
    return true;
}
