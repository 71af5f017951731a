#pragma once
// The game root's options: every option of the game's top folder and its core
// is registered by the static initialisers of GameOptions.cpp (and a few by the
// file that owns them), before the command line is parsed. The accessors below
// are the ones the game root reads; options that other subsystems read are
// registered here all the same and found by name.
//
// Options registered by other modules are read through ReadBool / ReadInt /
// ReadFloat / ReadString: a name nobody registered gives the default passed in,
// so the game keeps working while the subsystem that owns the option is absent.

#include "kivSys/Option.h"

namespace GameOptions
{
// Debug switches of the main loop, the state machine and the game loop.
kiv::Option<bool>& MainDebug();             // "Main/Debug"
kiv::Option<bool>& GameloopDebug();         // "Gameloop/Debug"
kiv::Option<bool>& LogFrameTime();          // "Gameloop/Log frame time"
kiv::Option<bool>& NoCheatMode();           // "Gameloop/No Cheat Mode"
kiv::Option<bool>& HardCheat();             // "Gameloop/hardCheat"
kiv::Option<bool>& PlayerDeathReset();      // "Gameloop/Player Death Reset"
kiv::Option<bool>& CheckMemoryCorruption(); // "Debug/CheckMemoryCorruption"
kiv::Option<bool>& ValidateObjects();       // "Object/Validate Objects"
kiv::Option<bool>& FrameCountOnScreen();    // "Debug/Frame Count On Screen"
kiv::Option<bool>& GoToMainMenu();          // "Main/Main Menu/Go to main menu on start up"
kiv::Option<bool>& DlcMapsOnDisk();         // "Main/Main Menu/DLC Maps on disk"
kiv::Option<bool>& DebugNearestNpc();       // "AI/NPC/Debug Nearest Npc automatically"
kiv::Option<bool>& ExplicitRenderCameraUpdate();    // "FX/Gameloop Update/Do Explicit Render Camera Update After"
kiv::Option<bool>& ExtraStaticProcessAfterCut();    // "FX/Gameloop Update/Do Extra Static Process After Camera Cut Detected"
kiv::Option<bool>& LogPixelShaderUsage();   // "GameLoop/LogPixelShaderUsage"
kiv::Option<bool>& RecordGameMetrics();     // "GameMetrics/Record Game Metrics"
kiv::Option<bool>& EnableDPadOptions();     // "Debug/Enable D-Pad Options"
kiv::Option<bool>& ProcessExpectedNoOpLogs(); // "Player Menu/Movement/Tracking/Process Expected-NoOp Logs"
kiv::Option<bool>& WaterVolumeDebug();      // "Player Menu/Swimming/Water Volume Debug"
kiv::Option<bool>& DrawWaterSplines();      // "Physics/Water/Debug Draw Current Splines"
kiv::Option<bool>& UseMatchmaking();        // "Network/Session/UseMatchmaking"
kiv::Option<int>& NetworkGameMode();        // "Network/GameMode"
kiv::Option<int>& ComponentDebug();         // "Stats Menu/Component Debug"
kiv::Option<int>& Difficulty();             // "Debug/Difficulty"
kiv::Option<float>& TimeMult();             // "Timers/TimeMult"

// The frame debug displays.
kiv::Option<bool>& BuildIdDisplay();              // "Debug/Build ID display"
kiv::Option<bool>& ShowCurrentUnitName();         // "Debug/Show Current Unit Name"
kiv::Option<bool>& ShowFreeMemoryData();          // "Debug/Show Free Memory Data"
kiv::Option<bool>& ShowArtFriendlyFpsAndMemory(); // "Debug/Show Art Friendly FPS and Free Memory Data"
kiv::Option<bool>& ShowDetailedFreeMemory();      // "Debug/Show Detailed Free Memory Data"
kiv::Option<bool>& ShowFramerate();               // "Debug/Show Framerate"
kiv::Option<bool>& ShowMiniUnitName();            // "Debug/Show Mini Unit Name"
kiv::Option<bool>& DrawMarkupBone();              // "Player Menu/MarkupDet/Draw Markup Bone"
kiv::Option<bool>& NoticeableActionDebugDraw();   // "Player Menu/NoticeableActionManager/Debug Draw"
kiv::Option<bool>& PrintGoalsToTargetLog();       // "Player Menu/AnimGraph/Output Log/Print Goals To Target Log"

// Named-value display.
kiv::Option<const char*>& NamedValuePattern(int index); // "Named Values/Onscreen Show (1)" .. "(3)", index 0..2
kiv::Option<bool>& NamedValueShowAnimCallback();        // "Named Values/Onscreen Show: show AnimCallback"
kiv::Option<bool>& NamedValueUseWildcards();            // "Named Values/Onscreen Show Use Wildcards"

// Save and load test commands.
kiv::Option<int>& LoadFileNumber(); // "kivSave/Load File #"
kiv::Option<int>& LoadFileType();   // "kivSave/Load File Type"
kiv::Option<bool>& LoadLastSaveBeforeChapterSelect(); // "kivSave/Load last saved game data before chapter select"

// Universal controller.
kiv::Option<bool>& UcOnScreenDebugs();          // "Universal Controller/On-Screen Debugs"
kiv::Option<bool>& UcShowCurrentActions();      // ".../On-Screen Debug/Show Current Actions"
kiv::Option<bool>& UcShowCurrentActionTimes();  // ".../On-Screen Debug/Show Current Action Times"
kiv::Option<bool>& UcShowRawButtons();          // ".../On-Screen Debug/Show Raw Buttons"
kiv::Option<bool>& UcOutputLogDebugs();         // "Universal Controller/Output Log Debugs"
kiv::Option<bool>& UcLogAnalogActions();        // ".../Output Log Debug Show Analog Actions"
kiv::Option<bool>& UcLogActionDirections();     // ".../Output Log Debug Show Action Directions"
kiv::Option<int>& UcShowOnlyAction();           // ".../Show Only Specified Action (-1 = show all)"
kiv::Option<bool>& UcTransportAcrossNetwork();  // ".../Networking/Transport Input Actions Across Network"

// Texts.
kiv::Option<const char*>& SrConfig();           // "Main/SRConfig"
kiv::Option<const char*>& HeaptraceCustomLabel(); // "Debug/Heaptrace: Custom Label"

// Options of other modules, found by name (cached); `fallback` when absent.
bool ReadBool(const char* name, bool fallback);
int ReadInt(const char* name, int fallback);
float ReadFloat(const char* name, float fallback);
const char* ReadString(const char* name, const char* fallback);

// Forces this file's registrations into the program (the start-up calls it).
void Register();
} // namespace GameOptions

// The start-up flag of the main menu: set from "Main/Main Menu/Go to main menu
// on start up" (also whenever that option changes) and read by the start-up and
// the main state machine.
extern bool g_goToMainMenu;
