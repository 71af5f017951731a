#pragma once
// The world module's registrations: its options and commands, trace logs,
// debug timers and memory tags. Every one of them is registered before main,
// in the order of its unit's declarations, so the command line, the argument
// file, the debug menu and the tool link find them from the start; each
// accessor also builds its object on first use, so code running in another
// static initialiser may call it safely.
//
// Options that no world code reads (the debug displays of other subsystems)
// are registered too and are found by name through the option registry.
// Options marked "clamped" carry ClampIntOptionToLimits as pre-modify check.
// Main thread only.

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
class DebugTimeRecord;

namespace WorldOptions
{
// Keeps the registrations in every program that calls it (STREAM_Init does);
// true once they ran.
bool LinkRegistrations();

// The pre-modify check of the module's limited int options: a value outside
// the range moves to the nearer end; with a value list, a value that is not
// listed becomes the first entry's value. Always accepts.
bool ClampIntOptionToLimits(Option<int>* option, int* value);

// --- Cell stream prediction
Option<bool>& UseRadialStreaming();        // "kivScene/StreamGroups/Use radial streaming"
Option<float>& RadialStreamingDistance();  // "kivScene/StreamGroups/Radial streaming distance" (12800)

// --- Debug drawing
Option<bool>& DrawSignals();               // "Debug Draw/Draw Signals"
Option<bool>& DrawStreamSignals();         // "Debug Draw/Draw Stream Signals"
Option<bool>& DrawTriggers();              // "Debug Draw/Draw Triggers"
Option<bool>& DrawTriggerNames();          // "Debug Draw/Draw Triggers: Show Names"
Option<const char*>& DrawTriggerFilter();  // "Debug Draw/Draw Trigger Filter"
Option<int>& DebugTextNearDistance();      // "Debug Draw/Debug Text Near Distance" (0..100000, clamped)
Option<int>& DebugTextFarDistance();       // "Debug Draw/Debug Text Far Distance" (0..100000, clamped)
Option<int>& MaxPersistentDrawables();     // "Debug Draw/Max Persistent Drawables" (500)

// --- IMF drawables and the IMF tree process
Option<bool>& MakeImfModelsDynamic();          // "kivScene/Make IMF models dynamic"
Option<bool>& IdentifyImfObjectDrawable();     // "kivScene/IMF Tree/Identify IMFObjectDrawable"
Option<bool>& ImfTreeImmediateFlush();         // "kivScene/IMF Tree/Process/Immediate Flush"
Option<bool>& ImfTreeTraceMessages();          // "kivScene/IMF Tree/Trace/Trace Messages"
Option<bool>& ImfTreeSlowProcessing();         // "kivScene/IMF Tree/Process/Use Slow Processing"
Option<bool>& ImfTreeOneStatePerUpdate();      // "kivScene/IMF Tree/Process/Advance One State Per Update" (on)
Option<bool>& ImfTreeProcessDuringSceneLayer(); // "kivScene/IMF Tree/Process/Process During SceneLayer Update"
Option<int>& ImfTreeTimeoutDuringLoad();       // "kivScene/IMF Tree/Process/Process Timeout During Load" (25)
Option<int>& ImfTreeTimeoutDuringPlay();       // "kivScene/IMF Tree/Process/Process Timeout During Play" (4)

// --- Instances
Option<bool>& UseMasterInstanceFunctions();    // "Instance/Use Master Instance Functions"
Option<bool>& UseSkeletonCalculationJob();     // "Experimental/Optimizations/Use Skeleton Calculation Job" (true)
Option<bool>& IntroManagerDebugMessages();     // "Streaming/IntroManager Debugging Messages"
Option<bool>& RemoveForceIncremental();        // "Experimental/Instance Remove Process: Force Incremental" (true)
Option<bool>& RemoveForceImmediate();          // "Experimental/Instance Remove Process: Force Immediate"
Option<bool>& RemoveForceIncrementalOnExcluded(); // "... Force Incremental On Excluded Objects"

// --- Lights
Option<bool>& DisableSunInterpolation();       // "kivScene/Lights and Entities/Disable Sun Interpolation"
Option<bool>& DisableLightDistanceCulling();   // "kivRender/Lighting/Disable Light Distance Culling"
Option<bool>& DebugLightGroupsAll();           // "kivScene/Lights and Entities/Debug Light Groups, Sunlights (All)"
Option<bool>& DebugLightGroupsActive();        // "kivScene/Lights and Entities/Debug Light Groups, Sunlights (Active)"
Option<bool>& DebugLightAddRemove();           // "... Debug Light Add and Remove (from units,streamlayers)"
Option<bool>& DebugLightSaveRestore();         // "kivSave/Lights/Debug Lighting State Save und Restore"
Option<bool>& AllowLightSaveRestore();         // "kivSave/Lights/Allow Lighting State Save und Restore" (true)
Option<bool>& LightSaveOnlyLoadedUnits();      // "kivSave/Lights/Lighting State Save und Restore: Only Save Loaded Units" (true)

// --- FX emitter drawables (each becomes true when named without a value)
enum FxDebugOption
{
    kFxDrawEmitterNames = 0,  // "FX/d01) Draw Emitter Names........"
    kFxDrawAlphaBars,         // "FX/d02) Draw Alpha Bars............."
    kFxDrawNormals,           // "FX/d03) Draw Normals.................."
    kFxDrawCenters2D,         // "FX/d04) Draw Centers (2D).........."
    kFxDrawOutlines2D,        // "FX/d05) Draw Outlines (2D).........."
    kFxDrawOutlinesRibbons,   // "FX/d06) Draw Outlines (Ribbons).."
    kFxDrawShapesAll,         // "FX/d07) Draw Shapes (All)............."
    kFxDrawShapesStatics,     // "FX/d08) Draw Shapes (Statics)......"
    kFxDrawShapesDynamics,    // "FX/d09) Draw Shapes (Dynamics).."
    kFxDrawSpheresAll,        // "FX/d10) Draw Spheres (All)............."
    kFxDrawFast,              // "FX/d11) Draw Fast......................" (true)
    kNumFxDebugOptions
};
Option<bool>& FxDebug(FxDebugOption which);

// --- Scene layer
Option<bool>& EnableDebugLight();              // "kivScene/Lights and Entities/Enable debug light"
Option<bool>& ShowCellsPlayerIsIn();           // "kivScene/Cells and Portals/Show list of cells player is in"
Option<float>& ImfIntroRemoveDistanceDiff();   // "Streaming/Diff between IMF intro and remove distances" (300)
Option<bool>& ShowWaterInteract();             // "kivWorld/Show Water Interact"
Option<bool>& StreamAllStreamGroups();         // "kivScene/StreamGroups/Stream ALL StreamGroups"
Option<bool>& FreezeCullingCamera();           // "kivScene/Freeze Culling Camera"
Option<bool>& DisableInstancedTerrainImfs();   // "kivScene/Disable Instanced Terrain IMFs"
Option<bool>& DisableInstancedModelImfs();     // "kivScene/Disable Instanced Model IMFs"
Option<bool>& DisableImfTreeEnableEntities();  // "kivScene/Disable IMFTree and enable IMF entities"
Option<bool>& DisableWorldInstances();         // "kivScene/Disable World Instances"
Option<int>& ForceRenderPass();                // "kivScene/Force Render Pass" (0 Off, 1 Main, 2 Reflection, 3 Capture)
Option<int>& DisablePortal();                  // "kivScene/Cells and Portals/Disable portal" (-1)
Option<int>& DisableCell();                    // "kivScene/Cells and Portals/Disable cell" (-1)
Option<bool>& AlwaysInvalidateAllInstances();  // "kivScene/Lights and Entities/Always invalidate all instances"
Option<bool>& DisableFlushSchedule();          // "kivScene/Lights and Entities/Disable Flush schedule"
Option<bool>& DrawCameraInfo();                // "kivScene/Draw camera info"
Option<bool>& DisableExteriorCell();           // "kivScene/Cells and Portals/Disable Exterior Cell"

// --- Signals
Option<bool>& ShowSignalCross();               // "Debug Draw/Show Signal Cross"
Option<bool>& PrintStreamSignalChecks();       // "Streaming/Print Stream Signal Collision Checks"

// --- Streaming
Option<bool>& IntroduceUponStreamGroupLoad();  // "Streaming/Introduce Instances Upon StreamGroup Load"
Option<bool>& RecenterWorldOnMainUnit();       // "Streaming/Recenter World On Main StreamUnit"
Option<float>& IntroRemoveDistanceDiff();      // "Streaming/Diff between intro and remove distances" (2000)
Option<bool>& DisplayStreamGroupMessages();    // "Streaming/Display streaming per streamgroup messages"
Option<bool>& DebugWorldRelocation();          // "Streaming/Debug World Relocation"
Option<bool>& DebugIntroDependencies();        // "Streaming/Debug Intro Dependencies"
Option<float>& RelocationOffset();             // "Streaming/Relocation offset" (flags 0x40)
Option<int>& RemoveProcessTimeout();           // "Experimental/Instance Remove Process: Timeout (mSec)" (4)
Option<bool>& ShowUnitBlendWeights();          // "Streaming/Show StreamUnit Blend Weights"
Option<bool>& ShowPSSMDistanceCalculation();   // "Streaming/Show PSSM Distance Calculation"
Option<bool>& SkewCheatingPlayerTrips();       // "Trigger/Skew cheating player triggers volumes and planes"
Option<bool>& LogPlayerTriggers();             // "Trigger/Log Player Triggers"
Option<bool>& LogInstanceTriggers();           // "Trigger/Log Instance Triggers"
Option<bool>& DrawGamepadHints();              // "UI Menu/Draw gamepad hints" (true)
Option<const char*>& ZoneName();               // "Zone/Name"
Option<const char*>& Runnable();               // "World State/Runnable" (also "runnable")

// Commands whose work lies in other units of the module: each runs the
// handler installed here (none: nothing happens).
enum WorldCommand
{
    kCmdDumpStreamGroupsNow = 0,   // "kivScene/StreamGroups/Dump streamgroups NOW"
    kCmdSetGameCompleted,          // "Debug/Set Game Completed"
    kCmdUnitScriptCheat1,          // "Debug/Trigger Unit Script's Cheat 1"
    kCmdUnitScriptCheat2,          // "Debug/Trigger Unit Script's Cheat 2"
    kCmdUnitScriptCheat3,          // "Debug/Trigger Unit Script's Cheat 3"
    kCmdSyncRigidBodyProp,         // "GUIDebug/Sync RigidBody Prop"
    kCmdLogMarkupInfo,             // "Player Menu/Markup/Log markup info"
    kCmdDumpImfTreeList,           // "kivScene/IMF Tree/Dump IMF Tree List"
    kCmdPixCaptureTreeConstruction, // "kivScene/IMF Tree/PIX Capture Tree Construction"
    kCmdFlushStaticLightData,      // "kivScene/Lights and Entities/Flush static light data"
    kCmdDumpSceneEntityList,       // "kivScene/Dump Scene Entity List"
    kCmdDumpVerboseSceneEntityList, // "kivScene/Dump Verbose Scene Entity List"
    kCmdDumpVerboseEntitiesAtCursor, // "kivScene/Dump Verbose Entities at cursor"
    kCmdLogTerrainGroupInfo,       // "Streaming/Log TerrainGroup Info"
    kNumWorldCommands
};
typedef void (*CommandHandler)();
void SetCommandHandler(WorldCommand command, CommandHandler handler);
// Runs the command as if it were chosen (the command's option is set).
void RunCommand(WorldCommand command);
// How often the command ran (development statistics, tests).
uint32 GetCommandRuns(WorldCommand command);

// Post-modify handlers of the "applies at once" options: the unit that owns
// the behaviour installs its handler (none: the value only changes).
enum WorldChangeHook
{
    kHookMakeImfModelsDynamic = 0,
    kHookStreamAllStreamGroups,
    kHookDisableInstancedModelImfs,
    kHookDisableImfTreeEnableEntities,
    kHookDisablePortal,
    kHookDisableCell,
    kHookDisableExteriorCell,
    kHookDisplayStreamGroupMessages,
    kNumWorldChangeHooks
};
void SetChangeHook(WorldChangeHook hook, CommandHandler handler);
} // namespace WorldOptions

namespace WorldLogs
{
TraceLog& CellPrediction();        // "CellPrediction" (below "SceneLayer")
TraceLog& SceneLayer();            // "SceneLayer"
TraceLog& ResetIntros();           // "ResetIntros" (on)
TraceLog& Markup();                // "Markup" (on)
TraceLog& StreamGroupStreaming();  // "StreamGroup Streaming" (off)
TraceLog& WayPoints();             // "WayPoints" (on)
} // namespace WorldLogs

namespace WorldTimers
{
DebugTimeRecord& InstancesAdd();   // "Streaming", "Instances Add"
DebugTimeRecord& FxDrawTotal();    // "FXNG Timer", "FXDraw) Total"
DebugTimeRecord& FxDraw3d();       // "FXNG Timer", "FXDraw) 3d"
DebugTimeRecord& FxDrawDebug();    // "FXNG Timer", "FXDraw) Debug"
DebugTimeRecord& DirtyInstances(); // "kivScene Stats", "dirty instances"
DebugTimeRecord& ImfTreeProcess(); // "IMFTree", "Process"
} // namespace WorldTimers

namespace WorldMemTags
{
// The module's memory tags by their names ("kivWorld/MSG_QUEUE", "LightManager", ...).
uint32 Get(const char* name);
} // namespace WorldMemTags
} // namespace kiv
