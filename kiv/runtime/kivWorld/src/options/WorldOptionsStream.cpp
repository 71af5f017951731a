// The options of the streaming units: signals, streaming, the stream
// component, terrain, the trigger manager, the user-interface drawing, the
// world representation, zones and runnables.

#include "options/WorldOptionSetup.h"

namespace kiv
{
namespace
{
using WorldOptionSetup::Describe;
using WorldOptionSetup::kF2;
} // namespace

Option<bool>& WorldOptions::ShowSignalCross()
{
    static Option<bool> s_option("Debug Draw/Show Signal Cross", false);
    return s_option;
}

Option<bool>& WorldOptions::PrintStreamSignalChecks()
{
    static Option<bool> s_option("Streaming/Print Stream Signal Collision Checks", false);
    return s_option;
}

Option<bool>& WorldOptions::IntroduceUponStreamGroupLoad()
{
    static Option<bool> s_option("Streaming/Introduce Instances Upon StreamGroup Load", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::RecenterWorldOnMainUnit()
{
    static Option<bool> s_option("Streaming/Recenter World On Main StreamUnit", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<float>& WorldOptions::IntroRemoveDistanceDiff()
{
    static Option<float> s_option("Streaming/Diff between intro and remove distances", 2000.0f);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DisplayStreamGroupMessages()
{
    static Option<bool> s_option("Streaming/Display streaming per streamgroup messages", false,
                                 WorldOptionSetup::ChangeHookContext(kHookDisplayStreamGroupMessages));
    static const bool s_done = Describe(s_option, kF2, nullptr) && WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DebugWorldRelocation()
{
    static Option<bool> s_option("Streaming/Debug World Relocation", false);
    return s_option;
}

Option<bool>& WorldOptions::DebugIntroDependencies()
{
    static Option<bool> s_option("Streaming/Debug Intro Dependencies", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<float>& WorldOptions::RelocationOffset()
{
    static Option<float> s_option("Streaming/Relocation offset", 0.0f);
    static const bool s_done = Describe(s_option, WorldOptionSetup::kRelocationFlags, nullptr);
    (void)s_done;
    return s_option;
}

Option<int>& WorldOptions::RemoveProcessTimeout()
{
    static Option<int> s_option("Experimental/Instance Remove Process: Timeout (mSec)", 4);
    static const bool s_done = Describe(s_option, kF2, nullptr, "IntroRemoveTimeoutVal");
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::ShowUnitBlendWeights()
{
    static Option<bool> s_option("Streaming/Show StreamUnit Blend Weights", false);
    return s_option;
}

Option<bool>& WorldOptions::ShowPSSMDistanceCalculation()
{
    static Option<bool> s_option("Streaming/Show PSSM Distance Calculation", false);
    return s_option;
}

Option<bool>& WorldOptions::SkewCheatingPlayerTrips()
{
    static Option<bool> s_option("Trigger/Skew cheating player triggers volumes and planes", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::LogPlayerTriggers()
{
    static Option<bool> s_option("Trigger/Log Player Triggers", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::LogInstanceTriggers()
{
    static Option<bool> s_option("Trigger/Log Instance Triggers", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DrawGamepadHints()
{
    static Option<bool> s_option("UI Menu/Draw gamepad hints", true);
    return s_option;
}

Option<const char*>& WorldOptions::ZoneName()
{
    static Option<const char*> s_option("Zone/Name", "");
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<const char*>& WorldOptions::Runnable()
{
    static Option<const char*> s_option("World State/Runnable", "");
    static const bool s_done = Describe(s_option, kF2,
                                        "Specify the runnable resource (overrides .level and .worldData defaults)",
                                        "runnable");
    (void)s_done;
    return s_option;
}

void WorldOptionSetup::RegisterStreamUnits()
{
    // Unit Signal.
    WorldOptions::ShowSignalCross();
    WorldOptions::PrintStreamSignalChecks();
    // Unit stream (its two relocation commands are with the world commands).
    WorldOptions::IntroduceUponStreamGroupLoad();
    WorldOptions::RecenterWorldOnMainUnit();
    WorldOptions::IntroRemoveDistanceDiff();
    WorldOptions::DisplayStreamGroupMessages();
    WorldOptions::DebugWorldRelocation();
    WorldOptions::DebugIntroDependencies();
    WorldOptions::RelocationOffset();
    WorldOptions::RemoveProcessTimeout();
    // Unit streamComponent.
    WorldOptions::ShowUnitBlendWeights();
    WorldOptions::ShowPSSMDistanceCalculation();
    // Unit terrain (its command is with the world commands).
    WorldOptions::SkewCheatingPlayerTrips();
    // Unit TriggerManager.
    WorldOptions::LogPlayerTriggers();
    WorldOptions::LogInstanceTriggers();
    // Unit uidraw.
    WorldOptions::DrawGamepadHints();
    // Unit WorldRep.
    static Option<bool> s_markupIntersections("Player Menu/Markup/Markup Find Primitive Intersections Draw", false);
    Describe(s_markupIntersections, kF2, nullptr);
    // Unit Zone (its commands are the zone loader's own) and RunnableManager.
    WorldOptions::ZoneName();
    WorldOptions::Runnable();
}
} // namespace kiv
