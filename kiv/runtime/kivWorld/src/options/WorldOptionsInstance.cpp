// The options of the instance units of the world module: cell stream
// prediction, the drawable component manager's debug commands, the IMF
// drawables and tree process, instances, instance drawables and intros.

#include "options/WorldOptionSetup.h"

#include "kivObjects/UserDataComponent.h"

namespace kiv
{
namespace
{
using WorldOptionSetup::Describe;
using WorldOptionSetup::kF2;
} // namespace

Option<bool>& WorldOptions::UseRadialStreaming()
{
    static Option<bool> s_option("kivScene/StreamGroups/Use radial streaming", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<float>& WorldOptions::RadialStreamingDistance()
{
    static Option<float> s_option("kivScene/StreamGroups/Radial streaming distance", 12800.0f);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::MakeImfModelsDynamic()
{
    static Option<bool> s_option("kivScene/Make IMF models dynamic", false,
                                 WorldOptionSetup::ChangeHookContext(kHookMakeImfModelsDynamic));
    static const bool s_done = WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::IdentifyImfObjectDrawable()
{
    static Option<bool> s_option("kivScene/IMF Tree/Identify IMFObjectDrawable", false);
    return s_option;
}

Option<bool>& WorldOptions::ImfTreeTraceMessages()
{
    static Option<bool> s_option("kivScene/IMF Tree/Trace/Trace Messages", false);
    return s_option;
}

Option<bool>& WorldOptions::ImfTreeSlowProcessing()
{
    static Option<bool> s_option("kivScene/IMF Tree/Process/Use Slow Processing", false);
    return s_option;
}

Option<bool>& WorldOptions::ImfTreeOneStatePerUpdate()
{
    static Option<bool> s_option("kivScene/IMF Tree/Process/Advance One State Per Update", true);
    return s_option;
}

Option<bool>& WorldOptions::ImfTreeImmediateFlush()
{
    static Option<bool> s_option("kivScene/IMF Tree/Process/Immediate Flush", false);
    return s_option;
}

Option<bool>& WorldOptions::ImfTreeProcessDuringSceneLayer()
{
    static Option<bool> s_option("kivScene/IMF Tree/Process/Process During SceneLayer Update", false);
    return s_option;
}

Option<int>& WorldOptions::ImfTreeTimeoutDuringLoad()
{
    static Option<int> s_option("kivScene/IMF Tree/Process/Process Timeout During Load", 25);
    return s_option;
}

Option<int>& WorldOptions::ImfTreeTimeoutDuringPlay()
{
    static Option<int> s_option("kivScene/IMF Tree/Process/Process Timeout During Play", 4);
    return s_option;
}

Option<bool>& WorldOptions::UseMasterInstanceFunctions()
{
    static Option<bool> s_option("Instance/Use Master Instance Functions", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::UseSkeletonCalculationJob()
{
    static Option<bool> s_option("Experimental/Optimizations/Use Skeleton Calculation Job", true);
    return s_option;
}

Option<bool>& WorldOptions::IntroManagerDebugMessages()
{
    static Option<bool> s_option("Streaming/IntroManager Debugging Messages", false);
    static const bool s_done =
        Describe(s_option, kF2, "Enables debug messages for the intro manager", "intromanagerdebug");
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::RemoveForceIncremental()
{
    static Option<bool> s_option("Experimental/Instance Remove Process: Force Incremental", true);
    return s_option;
}

Option<bool>& WorldOptions::RemoveForceImmediate()
{
    static Option<bool> s_option("Experimental/Instance Remove Process: Force Immediate", false);
    return s_option;
}

Option<bool>& WorldOptions::RemoveForceIncrementalOnExcluded()
{
    static Option<bool> s_option("Experimental/Instance Remove Process: Force Incremental On Excluded Objects", false);
    return s_option;
}

void WorldOptionSetup::RegisterCellStreamPredictionUnit()
{
    // The dump command is registered with the other world commands (WorldRegistrations.cpp).
    WorldOptions::UseRadialStreaming();
    WorldOptions::RadialStreamingDistance();
}

void WorldOptionSetup::RegisterInstanceUnits()
{
    // Unit DrawableComponentManager.
    static Option<bool> s_drawPaused("Debug/Debug Strings draw while paused", false);
    Describe(s_drawPaused, kF2, "Debug Strings draw while paused");
    static Option<bool> s_noTimeout("Debug/Debug Strings don't timeout while paused", false);
    Describe(s_noTimeout, kF2, "Debug Strings don't timeout while paused");
    // Unit IMFObjectDrawable.
    WorldOptions::MakeImfModelsDynamic();
    WorldOptions::IdentifyImfObjectDrawable();
    // Unit IMFTreeProcess.
    WorldOptions::ImfTreeSlowProcessing();
    WorldOptions::ImfTreeImmediateFlush();
    WorldOptions::ImfTreeOneStatePerUpdate();
    WorldOptions::ImfTreeProcessDuringSceneLayer();
    WorldOptions::ImfTreeTimeoutDuringLoad();
    WorldOptions::ImfTreeTimeoutDuringPlay();
    // Unit Instance ("Instance/Only One" is the object system's own).
    static Option<bool> s_editMode("Instance/GTModeEdit", false);
    Describe(s_editMode, 0, "Indicates GUI Edit mode", "Edit");
    // "Instance/No Process Function", "Experimental/Optimizations/Fast Instance
    // Rebuild" and "...kivAnim: Multicore Segment Transform Build" belong to the
    // instance pass of the object system, which registers them.
    // "Object/UserData Component Logging" is the user-data component's own.
    Describe(UserDataComponent::LoggingOption(), kF2, nullptr);
    WorldOptions::UseMasterInstanceFunctions();
    // Unit InstanceDrawable.
    WorldOptions::UseSkeletonCalculationJob();
    static Option<bool> s_ac2Stats("Animation/Draw AC2 Stats", false);
    // Unit Intro.
    WorldOptions::IntroManagerDebugMessages();
    WorldOptions::RemoveForceIncremental();
    WorldOptions::RemoveForceImmediate();
    WorldOptions::RemoveForceIncrementalOnExcluded();
}
} // namespace kiv
