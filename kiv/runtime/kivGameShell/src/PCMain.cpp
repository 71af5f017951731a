#include "kivGameShell/PCMain.h"

#include "ShellOptions.h"
#include "kivFile/FileSystemStack.h"
#include "kivGUIComm/Win32GUIComm.h"
#include "kivFile/FileOptions.h"
#include "kivGameShell/Benchmark.h"
#include "kivGameShell/ErrorReports.h"
#include "kivGameShell/GameWindow.h"
#include "kivGameShell/PCGameShell.h"
#include "kivGameShell/QvLauncher.h"
#include "kivGameShell/ShellGlobals.h"
#include "kivGameShell/ShellSettings.h"
#include "kivGameShell/SteamStartup.h"
#include "kivLocale/DataPaths.h"
#include "kivLocale/Locale.h"
#include "kivLocale/LocalizationTable.h"
#include "kivMulticore/JobSystem.h"
#include "kivRender/pcshared/PCDeviceManager.h"
#include "kivResource/DadezSectionFSLayer.h"
#include "kivResource/Resolve.h"
#include "kivScript/ScriptComponent.h"
#include "kivScript/ScriptSection.h"
#include "kivSys/Alloc.h"
#include "kivSys/AllocConfigure.h"
#include "kivSys/DebugLog.h"
#include "kivSys/DebugPrintf.h"
#include "kivSys/GUIComm.h"
#include "kivSys/OptionManager.h"
#include "kivSys/SystemClock.h"
#include "kivSys/TraceLog.h"
#include "platform/CrashHandler.h"
#include "platform/InstanceLock.h"
#include "platform/SystemInfo.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <unistd.h>

#ifndef KIV_VERSION_MAJOR
#define KIV_VERSION_MAJOR 1
#define KIV_VERSION_MINOR 0
#define KIV_VERSION_BUILD 1
#define KIV_VERSION_REVISION 0
#endif

namespace kiv
{
namespace
{
const char kMutexName[] = "VELMORA_MUTEX";
const uint32 kMaxBenchmarkIniName = 260;

IGameMainLoop* s_mainLoop = nullptr;
void (*s_traceHook)(const char*) = nullptr;
void (*s_messageHook)(const char*) = nullptr;
bool s_relaunch = false;

void Step(const char* name)
{
    if (s_traceHook)
        s_traceHook(name);
}

bool AcceptEveryToken(const char*)
{
    return true;
}

// The configurations tried, in order, until one holds the localisation table.
const char* const kFallbackConfigs[] = {"PC-W", "PC-RUSS", "PC-PCH", "PCENGLISH", "PCDX11-DEV", "PC-DEV"};

void PaceFrame(uint64& next)
{
    const uint64 now = SystemClock::GetMilliseconds();
    if (next > now)
    {
        const uint64 wait = next - now;
        timespec pause = {time_t(wait / 1000), long(wait % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
    }
    next = (next > now ? next : now) + 33;
}

// The game's loop until the game registers its own: the argument file (which
// the game's start-up reads), then frames until the shell says stop.
void RunDefaultMainLoop(PCGameShell* shell)
{
    if (shell->ReadArgFile())
        return; // the help text was printed
    uint64 next = 0;
    for (;;)
    {
        Benchmark::Update();
        Benchmark::StandInSceneFrame();
        if (!GameShell::UpdateLoop(1.0f))
            break;
        PaceFrame(next);
    }
}

// argv[1..] joined by spaces into `out` (arguments holding blanks quoted);
// answers the length the whole line would have (longer than the buffer: cut).
uint32 JoinArguments(int argc, char** argv, char* out, uint32 capacity)
{
    uint32 length = 0;
    auto put = [&](char c) {
        if (length + 1 < capacity)
            out[length] = c;
        ++length;
    };
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            put(' ');
        const bool quote = std::strpbrk(argv[i], " \t") != nullptr;
        if (quote)
            put('"');
        for (const char* p = argv[i]; *p; ++p)
            put(*p);
        if (quote)
            put('"');
    }
    out[length < capacity ? length : capacity - 1] = '\0';
    return length;
}

void ShutDownFileSystems()
{
#if !KIV_FINAL
    Win32GUIComm::Destroy();
#endif
    if (Resolve::IsInitialised())
        Resolve::Shutdown();
    ScriptComponentArray.Shutdown();
    if (g_pFS)
        ShutdownFileSystem();
}

// An early return after the file systems are up takes down what was built
// (the shell object and the log stay, as the process ends next).
void AbandonStartup()
{
    ShutDownFileSystems();
    ReleasePCDeviceManagers();
    if (JobSystem::GetWorkerCount() > 0)
        JobSystem::Shutdown();
    ShutdownVideo();
    ShutdownSteam();
    LocalizationTable::Unload();
    OptionManager::Get()->SetOnUserSyntax(nullptr);
    // The settings store and the log belong to this run's folders: a later start-up
    // in the same process (another folder) must not write into them.
    ReleaseSettingsStore();
    DebugLog::Close();
}
} // namespace

void SetGameMainLoop(IGameMainLoop* loop)
{
    s_mainLoop = loop;
}

void SetStartupTraceHook(void (*hook)(const char* step))
{
    s_traceHook = hook;
}

void SetStartupMessageHook(void (*hook)(const char* text))
{
    s_messageHook = hook;
}

bool IsRelaunchRequested()
{
    return s_relaunch;
}

bool RelaunchMediaCenter()
{
    DebugLog::Print("[Main] -relaunchmce: no media-center shell exists on this system");
    return false;
}

void ShowStartupMessage(const char* text)
{
    DebugLog::Print("[Main] %s", text);
    if (s_messageHook)
    {
        s_messageHook(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
    if (SDL_WasInit(SDL_INIT_VIDEO) && !IsHeadlessVideo())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, LocalizationTable::GetFixedString(0), text, nullptr);
}

void GetProgramVersion(uint32* major, uint32* minor, uint32* build, uint32* revision)
{
    *major = KIV_VERSION_MAJOR;
    *minor = KIV_VERSION_MINOR;
    *build = KIV_VERSION_BUILD;
    *revision = KIV_VERSION_REVISION;
}

void ParseBenchmarkIni(const char* commandLine, char* out, uint32 capacity)
{
    if (!out || capacity == 0)
        return;
    out[0] = '\0';
    const char* at = commandLine ? std::strstr(commandLine, "-benchmarkini") : nullptr;
    if (!at)
        return;
    const char* p = at + std::strlen("-benchmarkini");
    const char* run = p;
    bool quoted = false;
    while (*p == ' ' || *p == '\t' || *p == '"')
    {
        quoted = quoted || *p == '"';
        ++p;
    }
    uint32 n = 0;
    if (p != run)
    {
        while (*p && (quoted ? *p != '"' : (*p != ' ' && *p != '\t')))
        {
            if (n + 1 < capacity)
                out[n++] = *p;
            ++p;
        }
    }
    out[n] = '\0';
    if (n == 0)
        std::snprintf(out, capacity, "%s", "no filename specified");
}

void ParseSrConfig(const char* commandLine, char* out, uint32 capacity)
{
    if (!out || capacity == 0)
        return;
    out[0] = '\0';
    const char* at = commandLine ? std::strstr(commandLine, "-srconfig=") : nullptr;
    if (!at)
        return;
    const char* p = at + std::strlen("-srconfig=");
    uint32 n = 0;
    const uint32 maxChars = kMaxPlatformConfigChars;
    const uint32 limit = capacity - 1 < maxChars ? capacity - 1 : maxChars;
    while (*p && *p != ' ' && n < limit)
        out[n++] = *p++;
    out[n] = '\0';
}

int PCMain(int argc, char** argv)
{
    InstallExitSignals();

    // 1. Version texts.
    Step("ReadVersionInfo");
    uint32 major, minor, build, revision;
    GetProgramVersion(&major, &minor, &build, &revision);
    SetVersion(major, minor, build, revision);

    // 2. The crash handler: reports and dumps beside the program.
    Step("InstallCrashFilter");
    char exePath[512];
    if (!platform::GetExecutablePath(exePath, sizeof(exePath)))
        std::snprintf(exePath, sizeof(exePath), "MIPO");
    platform::InstallCrashHandler(exePath, &OnCrashReported);

    // 3. Debug log and banner.
    Step("OpenDebugLog");
    SetGraphicsSettingsDialogVersion(GetVersionText());
    DebugLog::Open();
    DebugLog::Print("Starting Velmora %s", GetVersionText());

    // 4. The platform client.
    Step("StartSteam");
    StartSteam();

    // 5. The shell.
    Step("CreateShell");
    PCGameShell* shell = KIV_NEW(PCGameShell, kMemTagMisc);
    g_pGameShell = shell;
    shell->m_gameFrameDrawn = false;

    // 6-7. Sockets need no start here; crash reports are written by the handler.
    Step("StartSockets");
    Step("CrashSymbols");
    DebugPrintf("Crash reports go to <%s>_<time>_report.txt\n", exePath);

    // 8. The command line, lower-cased.
    Step("LowerCaseCommandLine");
    static char s_commandLine[GameShell::MAX_CMD_LINE_LENGTH];
    const uint32 commandLength = JoinArguments(argc, argv, s_commandLine, sizeof(s_commandLine));
    if (commandLength >= GameShell::MAX_CMD_LINE_LENGTH)
        DebugLog::Print("[Main] command line of %u characters cut to %u", unsigned(commandLength),
                        unsigned(GameShell::MAX_CMD_LINE_LENGTH - 1));
    for (char* c = s_commandLine; *c; ++c)
        *c = char(std::tolower(static_cast<unsigned char>(*c)));
    const char* cmd = s_commandLine;

    // 9. The main thread.
    Step("MainThread");
    SetMainThread();

    // 10. Parental controls: nothing restricts a program here.
    Step("VerifyParentalAccess");

    // 11-12. The shell's copy and the first option pass.
    Step("SetCommandLine");
    shell->SetCommandLine(cmd);
    Step("FirstOptionPass");
    OptionManager::Get()->SetOnUserSyntax(&AcceptEveryToken);
    OptionManager::Get()->ParseCommandLine(shell->GetCommandLine(), kOptionSourceCommandLine);
    OptionManager::Get()->SetOnUserSyntax(nullptr);

    // 13. The working folder.
    Step("GameRoot");
    if (!std::strstr(cmd, "-norootchange"))
    {
        const char* root = std::getenv("KIV_GAMEROOT");
        if (root && *root && chdir(root) != 0)
            DebugLog::Print("[Main] cannot change to KIV_GAMEROOT %s", root);
    }
    char cwd[512];
    DebugLog::Print("[Main] Current directory: %s", getcwd(cwd, sizeof(cwd)) ? cwd : "?");

    // 14. "-ARCHIVE" and "-ARGFILE" tokens.
    Step("ArchiveSwitches");
    for (const char* p = cmd; *p;)
    {
        while (*p == ' ')
            ++p;
        const char* end = std::strchr(p, ' ');
        const size_t length = end ? size_t(end - p) : std::strlen(p);
        if (length >= 8 && strncasecmp(p, "-ARCHIVE", 8) == 0)
            shell->m_archive = true;
        if (length >= 8 && strncasecmp(p, "-ARGFILE", 8) == 0)
            shell->m_argFile = true;
        p += length;
    }

    // 15-16. Graphics settings, the benchmark's settings file over them.
    Step("ReadGraphicsSettings");
    char benchmarkIni[kMaxBenchmarkIniName];
    ParseBenchmarkIni(cmd, benchmarkIni, sizeof(benchmarkIni));
    ReadDeviceSettings(shell->deviceSettings);
    if (benchmarkIni[0] && !shell->deviceSettings.ApplyFile(benchmarkIni))
        DebugLog::Print("[Main] cannot open the graphics settings file %s", benchmarkIni);

    // 17. Benchmark mode.
    Step("BenchmarkSwitches");
    if (shell->deviceSettings.Benchmark || (std::strstr(cmd, "-benchmark") && !std::strstr(cmd, "-benchmarkini")))
    {
        shell->deviceSettings.Benchmark = true;
        if (std::strstr(cmd, "-loop"))
        {
            shell->deviceSettings.Loop = true;
            Benchmark::SetLoop(true);
        }
        if (std::strstr(cmd, "-dxdiag"))
            Benchmark::SetDiagnostics(true);
        Benchmark::SetQuitAfter(true);
    }

    // 18-19.
    s_relaunch = std::strstr(cmd, "-relaunchmce") != nullptr;
    const bool toolLaunched = strcasecmp(cmd, "gui") == 0;

    // 20. File systems, clock, tool link.
    Step("InitFileSystem");
    InitFileSystem();
    SystemClock::Init();
#if !KIV_FINAL
    Win32GUIComm::Create();
#endif

    // 21. Tool-launched: one copy at a time.
    platform::InstanceLock instanceLock;
    if (toolLaunched)
    {
        Step("ToolMutex");
        TraceSetToolLaunched();
        if (instanceLock.TryAcquire(kMutexName) != platform::InstanceLock::kAcquired)
        {
            DebugPrintf("GUI launched executable is waiting for debugger launched exectable to terminate...\n");
            platform::InstanceLock waiter;
            while (waiter.TryAcquire(kMutexName) != platform::InstanceLock::kAcquired && !IsExitRequested())
            {
                timespec pause = {0, 100 * 1000000L};
                nanosleep(&pause, nullptr);
            }
            waiter.Release();
            DebugPrintf("Game terminated.\n");
            AbandonStartup();
            return 1;
        }
        // The tool sends the game's command line; the link stores it in the shell.
        char ignored[1] = {0};
        if (g_guiComm)
            g_guiComm->Connect(ignored);
    }

    // 22. Archives.
    Step("MountArchives");
    if (!MountArchives(shell->m_archive))
        DebugLog::Print("[Main] the archive could not be mounted");
    InitUpperFileSystem();
    if (shell->m_archive && FileOptions::AllowDadezArchive().Get())
        InitDadezSectionLayer(DadezSectionFSLayer::Create(g_pFS));

    // 23. Platform configuration.
    Step("PlatformConfig");
    if (!shell->m_archive)
    {
        char config[kMaxPlatformConfigChars + 1];
        ParseSrConfig(shell->GetCommandLine(), config, sizeof(config));
        if (config[0])
            SetPlatformConfig(config, false);
        for (uint32 i = 0; i < KIV_ARRAY_COUNT(kFallbackConfigs) && !LocalizationTable::Exists(); ++i)
            SetPlatformConfig(kFallbackConfigs[i], false);
    }

    // 24. Language and the localisation table.
    Step("Language");
    const char* clientLanguage = nullptr;
    const int32 language =
        platform::GetPlatformClient()->GetCurrentGameLanguage(&clientLanguage) ? LanguageFromSteamName(clientLanguage) : 0;
    Locale::SetSystemLanguage(language);
    Locale::SelectLanguage(language, -1);

    // The resource loader and the script sections over the file system.
    Step("InitResources");
    Resolve::Init(GetDataRoot());
    ScriptComponentArray.Init("ScriptComponentArray");
    ScriptSection::Install();

    // 26. Second option pass; its user syntax stays installed.
    Step("SecondOptionPass");
    DebugPrintf("Command line: %s\n", shell->GetCommandLine());
    OptionManager::Get()->SetOnUserSyntax(&StartupUserSyntax);
    OptionManager::Get()->ParseCommandLine(shell->GetCommandLine(), kOptionSourceCommandLine);

    // 27. Processor.
    Step("ProcessorCheck");
    if (!__builtin_cpu_supports("sse"))
    {
        ShowStartupMessage(LocalizationTable::GetFixedString(9));
        AbandonStartup();
        return 0;
    }

    // 28. Device managers.
    Step("DeviceManagers");
    const bool allowD3D11 = strcasecmp(GetPlatformConfig(), "PC-W") == 0 || strcasecmp(GetPlatformConfig(), "PCDX11-DEV") == 0;
    if (!CreatePCDeviceManagers(allowD3D11))
    {
        const char* remote = std::getenv("SSH_CONNECTION");
        ShowStartupMessage(LocalizationTable::GetFixedString(remote && *remote ? 7 : 8));
        AbandonStartup();
        return 0;
    }

    // 29. Operating system.
    Step("OSVersionCheck");
    platform::OSVersion os;
    platform::GetOSVersion(&os);
    if (os.m_family == platform::OSVersion::kFamilyWindows && os.m_major < 5)
    {
        ShowStartupMessage(LocalizationTable::GetFixedString(11));
        AbandonStartup();
        return 0;
    }

    // 30.
    if (IPCDeviceManagerPtr()->IsDebugRuntime())
        ShowStartupMessage(LocalizationTable::GetFixedString(14));

    // 31. The launcher.
    if (!toolLaunched)
    {
        Step("Launcher");
        QvLauncher launcher;
        if (!launcher.Run())
        {
            Step("LauncherLeft");
            AbandonStartup();
            return 0;
        }
    }

    // 32-34.
    Step("FloatingPointMode");
    SetFloatingPointMode();
    Step("StartJobs");
    CPUCount(true);
    Step("StickyKeys");

    // 35. Window and device, until they work or the user gives up.
    Step("WindowAndDevice");
    for (;;)
    {
        bool ok = CreateGameWindow(shell->deviceSettings);
        if (ok)
        {
            ApplyDeviceSettings(shell->deviceSettings, false);
            ok = IPCDeviceManagerPtr()->CreateDevice(GetGameWindow(), shell->deviceSettings);
        }
        if (ok)
        {
            // Presents with v-sync keep the pace of the display the window is on.
            const uint32 refreshHz = GetGameWindowRefreshRate();
            IPCDeviceManagerPtr()->SetDisplayRefreshRate(refreshHz);
            DebugPrintf("display refresh rate: %u Hz\n", refreshHz);
            break;
        }
        DestroyGameWindow();
        ShowStartupMessage(LocalizationTable::GetFixedString(12));
        if (RunGraphicsSettingsDialog(nullptr, shell->deviceSettings))
        {
            WriteDeviceSettings(shell->deviceSettings);
            continue;
        }
        Step("WindowAbandoned");
        AbandonStartup();
        return 0;
    }

    // 36-37. Back-end, title, specialisation masks.
    Step("BackEnd");
    IPCDeviceManager* manager = IPCDeviceManagerPtr();
    const bool d3d11 = manager->GetBackEnd() == IPCDeviceManager::kBackEndD3D11;
    DebugLog::Print("[Render] Using back-end %d", manager->GetBackEnd());
    SetGameWindowTitle(!d3d11 ? "Velmora (D3D9)" : manager->GetFeatureLevel() == 0xB000 ? "Velmora (D3D11)"
                                                                                         : "Velmora (D3D10)");
    uint32 mask = g_pFS ? g_pFS->GetSpecMask() : 0x7FFFFFFFu;
    mask = d3d11 ? ((mask & ~(1u << 30)) | (1u << 31)) : ((mask | (1u << 30)) & ~(1u << 31));
    Locale::SetSpecMasks(mask, mask);

    // 39. The game.
    Step("MainLoop");
    if (Benchmark::GetQuitAfter() && shell->deviceSettings.Benchmark)
        Benchmark::Start(true);
    if (s_mainLoop)
        s_mainLoop->Run();
    else
        RunDefaultMainLoop(shell);

    // Shut-down, in reverse.
    Step("ShutdownFileSystem");
    ShutDownFileSystems();
    Step("ReleaseDevice");
    IPCDeviceManagerPtr()->DestroyDevice();
    ReleasePCDeviceManagers();
    Step("StopJobs");
    JobSystem::Shutdown();
    Step("WriteGraphicsSettings");
    WriteDeviceSettings(shell->deviceSettings);
    ReleaseSettingsStore();
    DestroyGameWindow();
    ShutdownVideo();
    Step("ShutdownSteam");
    ShutdownSteam();
    instanceLock.Release();
    if (const char* results = Benchmark::GetResultsPath(); results[0])
    {
        char where[600];
        std::printf("Benchmark results: %s/%s\n", getcwd(where, sizeof(where)) ? where : ".", results);
    }
    if (s_relaunch)
        RelaunchMediaCenter();
    Step("DeleteShell");
    LocalizationTable::Unload();
    FreeArgFileText();
    OptionManager::Get()->SetOnUserSyntax(nullptr);
    Alloc::SetMainReturnedNormally(true);
    KIV_DELETE(shell);
    g_pGameShell = nullptr;
    Step("CloseDebugLog");
    DebugLog::Close();
    return 0;
}
} // namespace kiv
