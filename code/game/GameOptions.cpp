#include "GameOptions.h"

#include "GameTracker.h"

#include "kivObjects/ComponentDebugDisplay.h"
#include "kivSys/OptionManager.h"

#include <cstring>

bool g_goToMainMenu = false;

namespace
{
using kiv::Option;
using kiv::OptionBase;

// Flag words as the debug menu and the PC tool read them.
const kiv::uint32 kFlagDebug = 0x2;
const kiv::uint32 kFlagCommandLineOnly = 0x22;
const kiv::uint32 kFlagHidden = 0x50;

template <class T>
Option<T>& Named(Option<T>& option, const char* name1, const char* name2 = nullptr)
{
    if (name1)
        option.AddName(name1);
    if (name2)
        option.AddName(name2);
    return option;
}

// Switches that only other subsystems read: bool, default false, flag 0x2,
// no command-line name, no help text, no callback.
Option<bool> s_plainSwitches[] = {
    {"Debug/Demo/Demo Weapon Fire", false},
    {"Debug/Show PS3 Memory Warnings", false},
    {"Components/Debug Info Component Counts", false},
    {"Player Menu/AnimGraph/Output Log/Print Goals To Target Log", false},
    {"Player Menu/Movement/Gravity Check Debug", false},
    {"Player Menu/Movement/Tracking/Draw 'Standing Upon' Platform Motion", false},
    {"Player Menu/Movement/Tracking/Cancel 'Standing Upon' Platform Motion", false},
    {"Player Menu/NoticeableActionManager/Debug Draw", false},
    {"DebugTool/CaptureMovieDepthEnable", false},
    {"Animation/AnimGraph/Debug AnimGraph History", false},
    {"Main/I know what I'm doing", false},
    {"kivSave/Load last saved game data before chapter select", false},
    {"Universal Controller/On-Screen Debugs", false},
    {"Universal Controller/On-Screen Debug/Show Current Actions", false},
    {"Universal Controller/On-Screen Debug/Show Current Action Times", false},
    {"Universal Controller/On-Screen Debug/Show Raw Buttons", false},
    {"Universal Controller/Output Log Debugs", false},
    {"Universal Controller/Output Log Debug Show Analog Actions", false},
    {"Universal Controller/Output Log Debug Show Action Directions", false},
    {"Gameloop/Debug", false},
    {"Gameloop/Log frame time", false},
    {"Physics/Water/Debug Draw Current Splines", false},
    {"Scaleform/Menus/Show Radial Select Menu", false},
    {"Combat Menu/Weapon/Projectile Celebration Debug", false},
    {"Spatial Awareness/On-Screen Debugs", false},
    {"Spatial Awareness/On-Screen Debug/Contact Points As Axis (vs Sphere)", false},
    {"Spatial Awareness/On-Screen Debug/Show Contact Normals (MAGENTA)", false},
    {"Spatial Awareness/Output Log Debugs", false},
    {"Spatial Awareness/Output Log Debug/Timing", false},
    {"Spatial Awareness/Output Log Debug/Surface Type", false},
    {"Spatial Awareness/Debug AnimIK", false},
    {"Debug/Show Free Memory Data", false},
    {"Debug/Show Detailed Free Memory Data", false},
    {"Debug/Frame Count On Screen", false},
    {"Player Menu/Swimming/Water Volume Debug", false},
    {"Player Menu/Movement/Tracking/Process Expected-NoOp Logs", false},
};

enum PlainSwitch
{
    kPrintGoals = 3,
    kNoticeableDebugDraw = 7,
    kLoadLastSave = 11,
    kUcOnScreen = 12,
    kUcShowCurrent = 13,
    kUcShowTimes = 14,
    kUcShowRaw = 15,
    kUcOutputLog = 16,
    kUcLogAnalog = 17,
    kUcLogDirections = 18,
    kGameloopDebug = 19,
    kLogFrameTime = 20,
    kWaterSplines = 21,
    kShowFreeMemory = 31,
    kShowDetailedMemory = 32,
    kFrameCount = 33,
    kWaterVolumeDebug = 34,
    kExpectedNoOpLogs = 35,
};

void OnGoToMainMenuChanged(Option<bool>* option)
{
    g_goToMainMenu = option->Get();
}

void OnPlayerDeathResetChanged(Option<bool>* option)
{
    gameTrackerX.playerDeathReset = option->Get() ? 1 : 0;
}

void OnCaptureMovieChanged(Option<bool>* option)
{
    if (option->Get())
        gameTrackerX.debugFlags3 |= GameTracker::kDebugFlag3MovieCapture;
    else
        gameTrackerX.debugFlags3 &= ~kiv::uint32(GameTracker::kDebugFlag3MovieCapture);
}

void OnRestoreSaveGameChanged(Option<bool>* option)
{
    gameTrackerX.restoreSaveGame = option->Get() ? 1 : 0;
}

void OnTimeMultChanged(Option<float>* option)
{
    gameTrackerX.fixedStepScale = kiv::int32(option->Get() * 4096.0f + 0.5f);
}

Option<bool>& CaptureMovieOption()
{
    static Option<bool> s_option("DebugTool/CaptureMovie", false);
    return s_option;
}

Option<bool>& RestoreSaveGameOption()
{
    static Option<bool> s_option("GUIDebug/RestoreSaveGame", false);
    return s_option;
}

const kiv::OptionValueName<int> kDifficultyNames[] = {
    {-1, "Invalid"}, {0, "Easy"}, {1, "Medium"}, {2, "Hard"}};
const kiv::OptionValueName<int> kComponentDebugNames[] = {
    {0, "None"}, {1, "Count and Memory Info"}, {2, "Remaining Components"}};
const kiv::OptionValueName<int> kLoadFileTypeNames[] = {{0, "Game"}, {1, "Screenshot"}, {2, "Profile"}};
const kiv::OptionValueName<int> kSpatialFilterNames[] = {
    {0, "No Filter"}, {1, "Show selected"}, {2, "Show non-selected"}};

// Options with a value that nothing of the game root reads yet, kept alive here.
struct OtherOptions
{
    OtherOptions()
        : debugMenus("UI/Enable Debug Menus", false),
          warnFragReserves("Stats Menu/Warn When Using Frag Reserves", true),
          dismountClearance("Vehicle/Vehicle Dismount Clearance", false),
          unlockAll("Player Menu/Experience/Unlock all unlockables", false),
          syncToCinematic("DebugTool/SyncToCinematic", true),
          captureDepthScale("DebugTool/CaptureMovieDepthScale", 100),
          historyGoals("Animation/AnimGraph/Debug AnimGraph History: Num Goals", 3),
          historyStates("Animation/AnimGraph/Debug AnimGraph History: Num States", 20),
          historyStateControl("Animation/AnimGraph/Debug AnimGraph History: Num StateControl", 0),
          historyFontScale("Animation/AnimGraph/Debug AnimGraph History: Font Scale", 0.4f),
          historyFragmentWeight("Animation/AnimGraph/Debug AnimGraph History: Fragment Weight", -0.999f),
          textOffsetX("Animation/AnimGraph/Debug Text Offset X", 300.0f),
          textOffsetY("Animation/AnimGraph/Debug Text Offset Y", 200.0f),
          showLoadedStreamLayers("Streaming/ShowLoadedStreamLayers", false),
          playerName("Gameloop/PlayerName", ""),
          noMemFatal("Gameloop/No Memory Fatal Error", false),
          reducedBackBuffer("Network/Optimizations/Use a reduced back buffer in MP", true),
          introTimeout("Experimental/Instance Intro Timeout", true),
          introTimeoutValue("Experimental/Instance Intro Timeout mSec Value", 4),
          recordFps("GameMetrics/Record FPS Game Metrics", false),
          fpsTrigger("GameMetrics/Record FPS Game Metrics Trigger", 30.0f),
          pollTime("GameMetrics/Poll Metrics Time (in seconds)", 1.0f),
          walkthrough("GameMetrics/Record Player Walkthrough Metric", false),
          spatialFilter("Spatial Awareness/On-Screen Debugs Filter", 0),
          spatialHistory("Spatial Awareness/On-Screen Debug/History (Frames)", 0.0f),
          spatialProbes("Spatial Awareness/On-Screen Debug/Show Probes (GREEN)", true),
          spatialContacts("Spatial Awareness/On-Screen Debug/Show Contact Points (YELLOW)", true),
          spatialContactRadius("Spatial Awareness/On-Screen Debug/Contact Points Radius (cm)", 5.0f),
          spatialNormalLength("Spatial Awareness/On-Screen Debug/Contact Normal Length (cm)", 15.0f),
          spatialOrigin("Spatial Awareness/Output Log Debug/Origin Calculations", true),
          spatialProbeDir("Spatial Awareness/Output Log Debug/Probe Dir Calculations", true),
          spatialContactLog("Spatial Awareness/Output Log Debug/Contact Point", true),
          validateListeners("Events/Validate Listeners", false)
    {
        debugMenus.AddName("DEBUGMENUS");
        debugMenus.SetHelp("Enables Debug menus");
        Named(warnFragReserves, "WarnFragReserves").SetHelp("Warn when using fragmentation reserves");
        Named(dismountClearance, "VehicleDismountClearance", "Draw_VehicleDismountClearance")
            .SetHelp("Turns on Vehicle Dismount Clearance");
        dismountClearance.SetFlags(kFlagDebug);
        Named(unlockAll, "unlockall").SetHelp("Unlock All Unlockables");
        unlockAll.SetFlags(kFlagDebug);
        syncToCinematic.SetFlags(kFlagDebug);
        captureDepthScale.SetFlags(kFlagDebug);
        historyGoals.SetFlags(kFlagDebug);
        historyStates.SetFlags(kFlagDebug);
        historyStateControl.SetFlags(kFlagDebug);
        historyFontScale.SetFlags(kFlagDebug);
        historyFragmentWeight.SetFlags(kFlagDebug);
        textOffsetX.SetFlags(kFlagDebug);
        textOffsetY.SetFlags(kFlagDebug);
        Named(playerName, "Player").SetHelp("Name of the player");
        Named(noMemFatal, "NoMemFatal").SetHelp("Turns off fatal error when out of memory.  Allows to run using the reserve.");
        Named(reducedBackBuffer, "NetUseReducedBackBufferInMP");
        Named(introTimeout, "IntroTimeout").SetFlags(kFlagDebug);
        Named(introTimeoutValue, "IntroTimeoutVal").SetFlags(kFlagDebug);
        Named(recordFps, "MetricsFPS").SetFlags(kFlagDebug);
        Named(fpsTrigger, "FPSTrigger").SetFlags(kFlagDebug);
        Named(pollTime, "PollMetricsTime").SetFlags(kFlagDebug);
        Named(walkthrough, "PlayerWalkThrough").SetFlags(kFlagDebug);
        spatialFilter.SetFlags(kFlagDebug);
        spatialFilter.SetLimits(kiv::OptionLimits<int>(kSpatialFilterNames, 3));
        spatialHistory.SetFlags(kFlagDebug);
        spatialProbes.SetFlags(kFlagDebug);
        spatialContacts.SetFlags(kFlagDebug);
        spatialContactRadius.SetFlags(kFlagDebug);
        spatialNormalLength.SetFlags(kFlagDebug);
        spatialOrigin.SetFlags(kFlagDebug);
        spatialProbeDir.SetFlags(kFlagDebug);
        spatialContactLog.SetFlags(kFlagDebug);
        Named(validateListeners, "Validate Listeners").SetHelp("Traverse listener lists and check guard bytes");
        validateListeners.SetFlags(kFlagDebug);
    }

    Option<bool> debugMenus;
    Option<bool> warnFragReserves;
    Option<bool> dismountClearance;
    Option<bool> unlockAll;
    Option<bool> syncToCinematic;
    Option<int> captureDepthScale;
    Option<int> historyGoals;
    Option<int> historyStates;
    Option<int> historyStateControl;
    Option<float> historyFontScale;
    Option<float> historyFragmentWeight;
    Option<float> textOffsetX;
    Option<float> textOffsetY;
    Option<bool> showLoadedStreamLayers;
    Option<const char*> playerName;
    Option<bool> noMemFatal;
    Option<bool> reducedBackBuffer;
    Option<bool> introTimeout;
    Option<int> introTimeoutValue;
    Option<bool> recordFps;
    Option<float> fpsTrigger;
    Option<float> pollTime;
    Option<bool> walkthrough;
    Option<int> spatialFilter;
    Option<float> spatialHistory;
    Option<bool> spatialProbes;
    Option<bool> spatialContacts;
    Option<float> spatialContactRadius;
    Option<float> spatialNormalLength;
    Option<bool> spatialOrigin;
    Option<bool> spatialProbeDir;
    Option<bool> spatialContactLog;
    Option<bool> validateListeners;
};

OtherOptions& Others()
{
    static OtherOptions s_others;
    return s_others;
}

// Lookups of other modules' options by name (static texts). A found option is
// remembered; so is a name nobody registered, together with the registry's
// newest option at the time: registering an option puts it first, so the name
// is looked up again only once the registry has grown.
struct NamedLookup
{
    const char* name;
    OptionBase* option;
    const OptionBase* newestWhenMissed;
};
enum
{
    kMaxLookups = 64,
};
NamedLookup s_lookups[kMaxLookups];
int s_lookupCount = 0;

const OptionBase* NewestOption()
{
    const kiv::SList<OptionBase*>& options = kiv::OptionManager::Get()->GetOptions();
    return options.empty() ? nullptr : options.front();
}

OptionBase* Lookup(const char* name, int type)
{
    NamedLookup* entry = nullptr;
    for (int i = 0; i < s_lookupCount && !entry; ++i)
    {
        if (s_lookups[i].name == name || std::strcmp(s_lookups[i].name, name) == 0)
            entry = &s_lookups[i];
    }
    if (entry && (entry->option || entry->newestWhenMissed == NewestOption()))
        return entry->option && entry->option->GetType() == type ? entry->option : nullptr;
    OptionBase* option = kiv::OptionManager::Get()->FindOptionByName(name);
    if (!entry && s_lookupCount < kMaxLookups)
        entry = &s_lookups[s_lookupCount++];
    if (entry)
        *entry = NamedLookup{name, option, option ? nullptr : NewestOption()};
    return option && option->GetType() == type ? option : nullptr;
}

void RegisterAll();

struct GameOptionsRegistrar
{
    GameOptionsRegistrar() { RegisterAll(); }
} s_gameOptionsRegistrar;
} // namespace

namespace GameOptions
{
#define KIV_GAME_OPTION(function, type, name, value)   \
    kiv::Option<type>& function()                      \
    {                                                  \
        static kiv::Option<type> s_option(name, value); \
        return s_option;                               \
    }

KIV_GAME_OPTION(MainDebug, bool, "Main/Debug", false)
KIV_GAME_OPTION(NoCheatMode, bool, "Gameloop/No Cheat Mode", false)
KIV_GAME_OPTION(HardCheat, bool, "Gameloop/hardCheat", false)
KIV_GAME_OPTION(PlayerDeathReset, bool, "Gameloop/Player Death Reset", true)
KIV_GAME_OPTION(CheckMemoryCorruption, bool, "Debug/CheckMemoryCorruption", false)
KIV_GAME_OPTION(ValidateObjects, bool, "Object/Validate Objects", false)
KIV_GAME_OPTION(GoToMainMenu, bool, "Main/Main Menu/Go to main menu on start up", false)
KIV_GAME_OPTION(DlcMapsOnDisk, bool, "Main/Main Menu/DLC Maps on disk", false)
KIV_GAME_OPTION(DebugNearestNpc, bool, "AI/NPC/Debug Nearest Npc automatically", false)
KIV_GAME_OPTION(ExplicitRenderCameraUpdate, bool, "FX/Gameloop Update/Do Explicit Render Camera Update After", true)
KIV_GAME_OPTION(ExtraStaticProcessAfterCut, bool,
                "FX/Gameloop Update/Do Extra Static Process After Camera Cut Detected", true)
KIV_GAME_OPTION(LogPixelShaderUsage, bool, "GameLoop/LogPixelShaderUsage", false)
KIV_GAME_OPTION(RecordGameMetrics, bool, "GameMetrics/Record Game Metrics", false)
KIV_GAME_OPTION(EnableDPadOptions, bool, "Debug/Enable D-Pad Options", false)
KIV_GAME_OPTION(UseMatchmaking, bool, "Network/Session/UseMatchmaking", false)
KIV_GAME_OPTION(NetworkGameMode, int, "Network/GameMode", 3)
// The component debug display's own option (kivObjects).
kiv::Option<int>& ComponentDebug()
{
    return kiv::ComponentDebugDisplay::ModeOption();
}
KIV_GAME_OPTION(Difficulty, int, "Debug/Difficulty", -1)
KIV_GAME_OPTION(TimeMult, float, "Timers/TimeMult", 1.0f)
KIV_GAME_OPTION(BuildIdDisplay, bool, "Debug/Build ID display", false)
KIV_GAME_OPTION(ShowCurrentUnitName, bool, "Debug/Show Current Unit Name", true)
KIV_GAME_OPTION(ShowArtFriendlyFpsAndMemory, bool, "Debug/Show Art Friendly FPS and Free Memory Data", true)
KIV_GAME_OPTION(ShowFramerate, bool, "Debug/Show Framerate", false)
KIV_GAME_OPTION(ShowMiniUnitName, bool, "Debug/Show Mini Unit Name", false)
KIV_GAME_OPTION(DrawMarkupBone, bool, "Player Menu/MarkupDet/Draw Markup Bone", false)
KIV_GAME_OPTION(NamedValueShowAnimCallback, bool, "Named Values/Onscreen Show: show AnimCallback", false)
KIV_GAME_OPTION(NamedValueUseWildcards, bool, "Named Values/Onscreen Show Use Wildcards", false)
KIV_GAME_OPTION(LoadFileNumber, int, "kivSave/Load File #", 0)
KIV_GAME_OPTION(LoadFileType, int, "kivSave/Load File Type", 0)
KIV_GAME_OPTION(UcShowOnlyAction, int, "Universal Controller/Show Only Specified Action (-1 = show all)", -1)
KIV_GAME_OPTION(UcTransportAcrossNetwork, bool,
                "Universal Controller/Networking/Transport Input Actions Across Network", true)
KIV_GAME_OPTION(SrConfig, const char*, "Main/SRConfig", "")
KIV_GAME_OPTION(HeaptraceCustomLabel, const char*, "Debug/Heaptrace: Custom Label", "")
#undef KIV_GAME_OPTION

kiv::Option<bool>& GameloopDebug() { return s_plainSwitches[kGameloopDebug]; }
kiv::Option<bool>& LogFrameTime() { return s_plainSwitches[kLogFrameTime]; }
kiv::Option<bool>& FrameCountOnScreen() { return s_plainSwitches[kFrameCount]; }
kiv::Option<bool>& ProcessExpectedNoOpLogs() { return s_plainSwitches[kExpectedNoOpLogs]; }
kiv::Option<bool>& WaterVolumeDebug() { return s_plainSwitches[kWaterVolumeDebug]; }
kiv::Option<bool>& DrawWaterSplines() { return s_plainSwitches[kWaterSplines]; }
kiv::Option<bool>& ShowFreeMemoryData() { return s_plainSwitches[kShowFreeMemory]; }
kiv::Option<bool>& ShowDetailedFreeMemory() { return s_plainSwitches[kShowDetailedMemory]; }
kiv::Option<bool>& NoticeableActionDebugDraw() { return s_plainSwitches[kNoticeableDebugDraw]; }
kiv::Option<bool>& PrintGoalsToTargetLog() { return s_plainSwitches[kPrintGoals]; }
kiv::Option<bool>& LoadLastSaveBeforeChapterSelect() { return s_plainSwitches[kLoadLastSave]; }
kiv::Option<bool>& UcOnScreenDebugs() { return s_plainSwitches[kUcOnScreen]; }
kiv::Option<bool>& UcShowCurrentActions() { return s_plainSwitches[kUcShowCurrent]; }
kiv::Option<bool>& UcShowCurrentActionTimes() { return s_plainSwitches[kUcShowTimes]; }
kiv::Option<bool>& UcShowRawButtons() { return s_plainSwitches[kUcShowRaw]; }
kiv::Option<bool>& UcOutputLogDebugs() { return s_plainSwitches[kUcOutputLog]; }
kiv::Option<bool>& UcLogAnalogActions() { return s_plainSwitches[kUcLogAnalog]; }
kiv::Option<bool>& UcLogActionDirections() { return s_plainSwitches[kUcLogDirections]; }

kiv::Option<const char*>& NamedValuePattern(int index)
{
    static kiv::Option<const char*> s_patterns[3] = {
        {"Named Values/Onscreen Show (1)", ""},
        {"Named Values/Onscreen Show (2)", ""},
        {"Named Values/Onscreen Show (3)", ""},
    };
    return s_patterns[index < 0 ? 0 : index > 2 ? 2 : index];
}

bool ReadBool(const char* name, bool fallback)
{
    OptionBase* option = Lookup(name, kiv::kOptionTypeBool);
    return option ? static_cast<kiv::Option<bool>*>(option)->Get() : fallback;
}

int ReadInt(const char* name, int fallback)
{
    OptionBase* option = Lookup(name, kiv::kOptionTypeInt);
    return option ? static_cast<kiv::Option<int>*>(option)->Get() : fallback;
}

float ReadFloat(const char* name, float fallback)
{
    OptionBase* option = Lookup(name, kiv::kOptionTypeFloat);
    return option ? static_cast<kiv::Option<float>*>(option)->Get() : fallback;
}

const char* ReadString(const char* name, const char* fallback)
{
    OptionBase* option = Lookup(name, kiv::kOptionTypeString);
    const char* value = option ? static_cast<kiv::Option<const char*>*>(option)->Get() : nullptr;
    return value ? value : fallback;
}

void Register()
{
    // The registrar object above has already run; referencing this function
    // is what keeps the file in the program.
}
} // namespace GameOptions

namespace
{
void RegisterAll()
{
    using namespace GameOptions;
    for (Option<bool>& option : s_plainSwitches)
        option.SetFlags(kFlagDebug);

    Named(EnableDPadOptions(), "EnableDPadOpts").SetHelp("Bring up the D-Pad options when left trigger is held down");
    EnableDPadOptions().SetFlags(kFlagDebug);
    ShowFramerate().SetHelp("Show Framerate info");
    ShowFramerate().SetFlags(kFlagDebug);
    Named(ShowMiniUnitName(), "ShowMiniName").SetHelp("Show small unit name in lower left");
    ShowMiniUnitName().SetFlags(kFlagDebug);
    Named(BuildIdDisplay(), "BuildID").SetFlags(0x3);
    ShowCurrentUnitName().SetFlags(kFlagDebug);
    ShowArtFriendlyFpsAndMemory().SetHelp("Display free memory in a more asthetic conscious way");
    ShowArtFriendlyFpsAndMemory().SetFlags(kFlagDebug);
    Named(CheckMemoryCorruption(), "CheckMemoryCorruption").SetHelp("Check the KIV heap for corruption every frame.");
    HeaptraceCustomLabel().SetFlags(kFlagDebug);
    Named(Difficulty(), "Difficulty").SetHelp("Game Difficulty level: 0 - easy, 1 - medium, 2 - hard");
    Difficulty().SetLimits(kiv::OptionLimits<int>(kDifficultyNames, 4));
    Difficulty().SetOnPreModify(&kiv::CheckIntOptionLimits);
    ComponentDebug().SetLimits(kiv::OptionLimits<int>(kComponentDebugNames, 3));
    DebugNearestNpc().SetHelp("Debug the nearest Npc when game loads or reset intros or current one dies");
    DebugNearestNpc().SetFlags(kFlagDebug);
    DrawMarkupBone().SetHelp("Show the position of the player's markup bone.");
    DrawMarkupBone().SetFlags(kFlagDebug);
    CaptureMovieOption().SetOnPostModify(&OnCaptureMovieChanged);
    for (int i = 0; i < 3; ++i)
    {
        NamedValuePattern(i).SetHelp("Show the named value on screen. Must select the instance using the instance list "
                                     "tool! Works with wildcards!");
        NamedValuePattern(i).SetFlags(kFlagDebug);
    }
    NamedValueShowAnimCallback().SetHelp(
        "Show the Named Value AnimCallbacks on screen. Must select the instance using the instance list tool!");
    NamedValueShowAnimCallback().SetFlags(kFlagDebug);
    NamedValueUseWildcards().SetHelp(
        "Show the Named Value AnimCallbacks on screen. Must select the instance using the instance list tool!");
    NamedValueUseWildcards().SetFlags(kFlagDebug);
    Named(SrConfig(), "SRConfig").SetHelp("Sets the build configuration");
    Named(MainDebug(), "debug_main").SetFlags(kFlagDebug);
    Named(GoToMainMenu(), "MainMenu").SetHelp("Enables the main menu");
    GoToMainMenu().SetFlags(kFlagCommandLineOnly);
    GoToMainMenu().SetOnPostModify(&OnGoToMainMenuChanged);
    Named(DlcMapsOnDisk(), "DLCMapsOnDisk").SetFlags(kFlagCommandLineOnly);
    LoadFileNumber(); // registered now, so the command line can set it
    LoadFileType().SetLimits(kiv::OptionLimits<int>(kLoadFileTypeNames, 3));
    UcShowOnlyAction().SetFlags(kFlagDebug);
    UcTransportAcrossNetwork().SetFlags(kFlagDebug);
    Named(PlayerDeathReset(), "player_death_reset").SetFlags(kFlagDebug);
    PlayerDeathReset().SetOnPostModify(&OnPlayerDeathResetChanged);
    gameTrackerX.playerDeathReset = 1;
    Named(HardCheat(), "hardCheat").SetHelp("Turns on the hard cheat feature.");
    HardCheat().SetFlags(kFlagDebug);
    Named(NoCheatMode(), "No_cheats").SetHelp("Turns off cheat codes.");
    TimeMult().SetFlags(kFlagDebug);
    TimeMult().SetLimits(kiv::FloatRange(0.0001f, 10.0f, 0.01f));
    TimeMult().SetOnPostModify(&OnTimeMultChanged);
    Named(UseMatchmaking(), "matchmaking").SetFlags(kFlagHidden);
    Named(NetworkGameMode(), "gameMode").SetFlags(kFlagHidden);
    RestoreSaveGameOption().SetFlags(kFlagDebug);
    RestoreSaveGameOption().SetOnPostModify(&OnRestoreSaveGameChanged);
    ExplicitRenderCameraUpdate().SetFlags(kFlagDebug);
    ExtraStaticProcessAfterCut().SetFlags(kFlagDebug);
    Named(LogPixelShaderUsage(), "log_shaders");
    Named(ValidateObjects(), "Validate").SetFlags(kFlagDebug);
    Named(RecordGameMetrics(), "Metrics").SetFlags(kFlagCommandLineOnly);
    Others();
}
} // namespace
