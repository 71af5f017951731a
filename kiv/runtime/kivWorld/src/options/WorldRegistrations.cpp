// The world module's registrations that run before main: its options unit by
// unit, its commands, trace logs, debug timers, memory tags and global-enum
// constants. STREAM_Init refers to WorldOptions::LinkRegistrations, which keeps
// this file (and with it every unit's registrations) in every program that
// uses the stream module.

#include "kivWorld/WorldOptions.h"

#include "options/WorldOptionSetup.h"

#include "kivWorld/Stream.h"
#include "kivWorld/ZoneLoader.h"

#include "kivScript/GlobalEnum.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimer.h"

#include <cstdint>
#include <cstring>

namespace kiv
{
namespace
{
WorldOptions::CommandHandler s_commandHandlers[WorldOptions::kNumWorldCommands];
uint32 s_commandRuns[WorldOptions::kNumWorldCommands];
WorldOptions::CommandHandler s_changeHandlers[WorldOptions::kNumWorldChangeHooks];

const char* const kCommandNames[WorldOptions::kNumWorldCommands] = {
    "kivScene/StreamGroups/Dump streamgroups NOW",
    "Debug/Set Game Completed",
    "Debug/Trigger Unit Script's Cheat 1",
    "Debug/Trigger Unit Script's Cheat 2",
    "Debug/Trigger Unit Script's Cheat 3",
    "GUIDebug/Sync RigidBody Prop",
    "Player Menu/Markup/Log markup info",
    "kivScene/IMF Tree/Dump IMF Tree List",
    "kivScene/IMF Tree/PIX Capture Tree Construction",
    "kivScene/Lights and Entities/Flush static light data",
    "kivScene/Dump Scene Entity List",
    "kivScene/Dump Verbose Scene Entity List",
    "kivScene/Dump Verbose Entities at cursor",
    "Streaming/Log TerrainGroup Info",
};
const char* const kCommandHelps[WorldOptions::kNumWorldCommands] = {
    nullptr,
    "Press this to set the game as being completed in script",
    "Press this to trigger the current unit script's cheat 1",
    "Press this to trigger the current unit script's cheat 2",
    "Press this to trigger the current unit script's cheat 3",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

void RunWorldCommand(CommandOption* option)
{
    const uintptr_t index = reinterpret_cast<uintptr_t>(option->GetContext());
    if (index < WorldOptions::kNumWorldCommands)
        WorldOptions::RunCommand(WorldOptions::WorldCommand(index));
}

struct WorldCommandSet
{
    CommandOption* commands[WorldOptions::kNumWorldCommands];
    CommandOption* relocation[2];
    WorldCommandSet()
    {
        static const uint32 s_tag = Alloc::AddMemTag("kivWorld/Commands");
        for (uint32 i = 0; i < WorldOptions::kNumWorldCommands; ++i)
        {
            commands[i] = KIV_NEW(CommandOption, s_tag, kCommandNames[i], &RunWorldCommand,
                                  reinterpret_cast<void*>(uintptr_t(i)));
            if (commands[i] && kCommandHelps[i])
                commands[i]->SetHelp(kCommandHelps[i]);
        }
        relocation[0] = KIV_NEW(CommandOption, s_tag, "Streaming/Request World Relocation",
                                [](CommandOption*) { STREAM_RequestWorldRelocationNow(); });
        relocation[1] = KIV_NEW(CommandOption, s_tag, "Streaming/Request World Relocation Around Player",
                                [](CommandOption*) { STREAM_RequestWorldRelocationAroundPlayer(); });
    }
    ~WorldCommandSet()
    {
        for (uint32 i = 0; i < WorldOptions::kNumWorldCommands; ++i)
            KIV_DELETE(commands[i]);
        KIV_DELETE(relocation[0]);
        KIV_DELETE(relocation[1]);
    }
};

WorldCommandSet& Commands()
{
    static WorldCommandSet s_commands;
    return s_commands;
}

template <class T>
void RunChangeHookOf(Option<T>* option)
{
    const uintptr_t hook = reinterpret_cast<uintptr_t>(option->GetContext());
    if (hook >= 1 && hook <= WorldOptions::kNumWorldChangeHooks && s_changeHandlers[hook - 1])
        s_changeHandlers[hook - 1]();
}

// The four "ThreatMood" constants that every unit including their header builds.
struct ThreatMoods
{
    GlobalEnum panicked;
    GlobalEnum aboutToPanic;
    GlobalEnum alert;
    GlobalEnum carefree;
    ThreatMoods()
        : panicked("ThreatMood", "panicked"), aboutToPanic("ThreatMood", "abouttopanic"), alert("ThreatMood", "alert"),
          carefree("ThreatMood", "carefree")
    {
    }
};

const char* const kMemTagNames[] = {
    "kivWorld/Container/List",
    "kivWorld/Container/ArrayMap",
    "kivWorld/DrawableComponentManager.h",
    "kivObjects/HierarchyComponentManager.h",
    "kivWorld/ISavable Component",
    "kivWorld/ISavable Component/Container/Array",
    "kivObjects/InstanceManager.h",
    "kivWorld/Render Bone Constants",
    "kivObjects/IntroComponentManager.h",
    "kivObjects/MeshComponentManager.h",
    "LightManager",
    "LightManager/Lights array",
    "LightManager/UnitLightGroups array",
    "MaxStats",
    "kivWorld/MSG_QUEUE",
    "kivWorld/UNITOBJECTLIST",
    "kivObjects/StreamComponentManager.h",
};
const uint32 kNumMemTags = sizeof(kMemTagNames) / sizeof(kMemTagNames[0]);

uint32* MemTagIndices()
{
    static uint32 s_indices[kNumMemTags];
    return s_indices;
}

// The debug timers of the module that no unit times yet are registered here
// so the statistics display lists them from the start.
void RegisterTimers()
{
    static DebugTimeRecord s_imfTree[] = {{"IMFTree", "Process Update"},
                                          {"IMFTree", "Process AddJob"},
                                          {"IMFTree", "Process Cancel"},
                                          {"IMFTree", "Process Finish"}};
    WorldTimers::ImfTreeProcess();
    static DebugTimeHistoryRecord s_query("Instance", "Query", 0.0f, 0.0f, 0.0f, 0.0f);
    static DebugTimeHistoryRecord s_post("Instance", "Post", 0.0f, 0.0f, 0.0f, 0.0f);
    static DebugTimeHistoryRecord s_birth("Instance", "BirthObject", 0.0f, 0.0f, 0.0f, 0.0f);
    static DebugTimeRecord s_instance[] = {{"Instance", "Instance Activation"}, {"Instance", "Activation Loop"}};
    static DebugTimeRecord s_animation[] = {{"Animation", "BuildXFormsForList"},
                                            {"Animation", "IG2BuildTransforms"},
                                            {"Animation", "IG2 RebuildTransforms"}};
    static DebugTimeRecord s_markup[] = {{"MarkupManager", "CreateBox"},
                                         {"MarkupManager", "MoveBox"},
                                         {"MarkupManager", "GetMarkUpDetected"},
                                         {"MarkupManager", "AssociateInstance"},
                                         {"MarkupManager", "DisAssociateInstance"}};
    static DebugTimeHistoryRecord s_processTime("Misc", "Process Time", 0.0f, 0.0f, 0.0f, 0.0f);
    static DebugTimeRecord s_misc[] = {{"Misc", "CIRC_Alloc"}, {"Misc", "CIRC_AllocPeak"}};
    WorldTimers::FxDrawTotal();
    static DebugTimeRecord s_fx[] = {{"FXNG Timer", "FXDraw) Ribbon"},
                                     {"FXNG Timer", "FXDraw) 2d"},
                                     {"FXNG Timer", "FXDraw) Rectangle"}};
    WorldTimers::FxDraw3d();
    WorldTimers::FxDrawDebug();
    WorldTimers::DirtyInstances();
    WorldTimers::InstancesAdd();
    (void)s_imfTree;
    (void)s_instance;
    (void)s_animation;
    (void)s_markup;
    (void)s_misc;
    (void)s_fx;
}

bool RegisterWorldModule()
{
    WorldOptionSetup::RegisterCellStreamPredictionUnit();
    WorldOptionSetup::RegisterDebugDrawUnit();
    WorldOptionSetup::RegisterInstanceUnits();
    WorldOptionSetup::RegisterLightAndMarkupUnits();
    WorldOptionSetup::RegisterFxDrawableUnit();
    WorldOptionSetup::RegisterSceneLayerUnit();
    WorldOptionSetup::RegisterStreamUnits();
    Commands();
    ZONE_RegisterOptions();
    WorldLogs::CellPrediction();
    WorldLogs::ResetIntros();
    WorldLogs::Markup();
    WorldLogs::StreamGroupStreaming();
    WorldLogs::WayPoints();
    RegisterTimers();
    for (uint32 i = 0; i < kNumMemTags; ++i)
        MemTagIndices()[i] = Alloc::AddMemTag(kMemTagNames[i]);
    static ThreatMoods s_moods;
    (void)s_moods;
    return true;
}

const bool s_worldModuleRegistered = RegisterWorldModule();
} // namespace

bool WorldOptions::ClampIntOptionToLimits(Option<int>* option, int* value)
{
    const OptionLimits<int>* limits = option ? option->GetLimits() : nullptr;
    if (!limits || !value)
        return true;
    if (limits->isRange)
    {
        if (*value < limits->min)
            *value = limits->min;
        else if (*value > limits->max)
            *value = limits->max;
        return true;
    }
    if (limits->count <= 0 || !limits->values)
        return true;
    for (int32 i = 0; i < limits->count; ++i)
        if (limits->values[i].value == *value)
            return true;
    *value = limits->values[0].value;
    return true;
}

void WorldOptions::SetCommandHandler(WorldCommand command, CommandHandler handler)
{
    if (uint32(command) < kNumWorldCommands)
        s_commandHandlers[command] = handler;
}

void WorldOptions::RunCommand(WorldCommand command)
{
    if (uint32(command) >= kNumWorldCommands)
        return;
    ++s_commandRuns[command];
    if (s_commandHandlers[command])
        s_commandHandlers[command]();
}

uint32 WorldOptions::GetCommandRuns(WorldCommand command)
{
    return uint32(command) < kNumWorldCommands ? s_commandRuns[command] : 0u;
}

void WorldOptions::SetChangeHook(WorldChangeHook hook, CommandHandler handler)
{
    if (uint32(hook) < kNumWorldChangeHooks)
        s_changeHandlers[hook] = handler;
}

bool WorldOptions::LinkRegistrations()
{
    static bool s_described = false;
    if (!s_described)
    {
        s_described = true;
        WorldOptionSetup::DescribeObjectModuleOptions();
    }
    return s_worldModuleRegistered;
}

void* WorldOptionSetup::ChangeHookContext(WorldOptions::WorldChangeHook hook)
{
    return reinterpret_cast<void*>(uintptr_t(hook) + 1u);
}

bool WorldOptionSetup::AppliesAtOnce(Option<bool>& option)
{
    option.SetOnPostModify(&RunChangeHookOf<bool>);
    return true;
}

bool WorldOptionSetup::AppliesAtOnce(Option<int>& option)
{
    option.SetOnPostModify(&RunChangeHookOf<int>);
    return true;
}

TraceLog& WorldLogs::SceneLayer()
{
    static TraceLog s_log("SceneLayer", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

TraceLog& WorldLogs::CellPrediction()
{
    static TraceLog s_log("CellPrediction", &SceneLayer(), TraceLog::kInherit);
    return s_log;
}

TraceLog& WorldLogs::ResetIntros()
{
    static TraceLog s_log("ResetIntros", nullptr, TraceLog::kOn);
    return s_log;
}

TraceLog& WorldLogs::Markup()
{
    static TraceLog s_log("Markup", &g_defaultLog, TraceLog::kOn);
    return s_log;
}

TraceLog& WorldLogs::StreamGroupStreaming()
{
    static TraceLog s_log("StreamGroup Streaming", &g_defaultLog, TraceLog::kOff);
    return s_log;
}

TraceLog& WorldLogs::WayPoints()
{
    static TraceLog s_log("WayPoints", &g_defaultLog, TraceLog::kOn);
    return s_log;
}

DebugTimeRecord& WorldTimers::InstancesAdd()
{
    static DebugTimeRecord s_record("Streaming", "Instances Add");
    return s_record;
}

DebugTimeRecord& WorldTimers::FxDrawTotal()
{
    static DebugTimeRecord s_record("FXNG Timer", "FXDraw) Total");
    return s_record;
}

DebugTimeRecord& WorldTimers::FxDraw3d()
{
    static DebugTimeRecord s_record("FXNG Timer", "FXDraw) 3d");
    return s_record;
}

DebugTimeRecord& WorldTimers::FxDrawDebug()
{
    static DebugTimeRecord s_record("FXNG Timer", "FXDraw) Debug");
    return s_record;
}

DebugTimeRecord& WorldTimers::DirtyInstances()
{
    static DebugTimeRecord s_record("kivScene Stats", "dirty instances");
    return s_record;
}

DebugTimeRecord& WorldTimers::ImfTreeProcess()
{
    static DebugTimeRecord s_record("IMFTree", "Process");
    return s_record;
}

uint32 WorldMemTags::Get(const char* name)
{
    for (uint32 i = 0; name && i < kNumMemTags; ++i)
        if (std::strcmp(kMemTagNames[i], name) == 0)
        {
            if (MemTagIndices()[i] == 0)
                MemTagIndices()[i] = Alloc::AddMemTag(kMemTagNames[i]);
            return MemTagIndices()[i];
        }
    return name ? Alloc::AddMemTag(name) : 0u;
}
} // namespace kiv
