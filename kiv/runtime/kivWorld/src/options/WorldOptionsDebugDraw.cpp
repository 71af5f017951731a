// The debug-drawing options of the world module ("Debug Draw/...", a few of the
// physics and statistics menus). Most of them steer the debug displays of
// other subsystems, which find them by name.

#include "options/WorldOptionSetup.h"

#include "kivObjects/InstanceDebugDisplay.h"
#include "kivSys/OptionBase.h"
#include "kivSys/OptionManager.h"

namespace kiv
{
namespace
{
using WorldOptionSetup::Describe;
using WorldOptionSetup::kF2;
using WorldOptionSetup::ListValues;
using WorldOptionSetup::Range;

const OptionValueName<int>* GeometriesInfoValues()
{
    static const OptionValueName<int> s_values[] = {
        {0, DebugString("None")},         {1, DebugString("Name")},          {2, DebugString("HPrim Num")},
        {3, DebugString("Segment")},      {4, DebugString("Collision Type")}, {5, DebugString("Hit Material")},
        {6, DebugString("Hit Mat ID")},   {7, DebugString("Ropeattach Ascender")}};
    return s_values;
}

const OptionValueName<int>* GeomFilterValues()
{
    static const OptionValueName<int> s_values[] = {
        {0, DebugString("None")},      {1, DebugString("Offensive")},         {2, DebugString("Defensive")},
        {3, DebugString("Proxy")},     {6, DebugString("Offensive Defensive")}, {4, DebugString("Offensive Enabled")},
        {5, DebugString("Offensive Defensive Enabled")}, {7, DebugString("Ragdoll")}};
    return s_values;
}

const OptionValueName<int>* MarkupTextValues()
{
    static const OptionValueName<int> s_values[] = {
        {0, DebugString("None")},          {1, DebugString("Numbers")},
        {2, DebugString("IDs")},           {3, DebugString("IDs and Numbers")},
        {4, DebugString("Types")},         {5, DebugString("Types and Numbers")},
        {6, DebugString("Types and IDs")}, {7, DebugString("Types, IDs and Numbers")}};
    return s_values;
}

const OptionValueName<int>* MarkupTypeValues()
{
    static const OptionValueName<int> s_values[] = {
        {0, DebugString("None")},          {1, DebugString("Ledge")},
        {2, DebugString("Balance Beam")},  {3, DebugString("Rope")},
        {4, DebugString("Edge Stop")},     {5, DebugString("Constrained Ground")},
        {6, DebugString("Combat Cover")},  {7, DebugString("All (Color Coded)")},
        {8, DebugString("All")}};
    return s_values;
}

const OptionValueName<int>* TextColourValues()
{
    static const OptionValueName<int> s_values[] = {
        {0, DebugString("Default")}, {1, DebugString("White")}, {2, DebugString("Black")}, {3, DebugString("Gray")},
        {4, DebugString("Red")},     {5, DebugString("Green")}, {6, DebugString("Blue")}};
    return s_values;
}

} // namespace

Option<bool>& WorldOptions::DrawSignals()
{
    static Option<bool> s_option("Debug Draw/Draw Signals", false);
    static const bool s_done = Describe(s_option, 0, "Turns on Display of Signals.", "Signals", "Draw_Signals");
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DrawStreamSignals()
{
    static Option<bool> s_option("Debug Draw/Draw Stream Signals", false);
    static const bool s_done =
        Describe(s_option, kF2, "Turns on Display of Stream Signals.", "StreamSignals", "DrawStreamSignals");
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DrawTriggerNames()
{
    static Option<bool> s_option("Debug Draw/Draw Triggers: Show Names", false);
    static const bool s_done = Describe(s_option, kF2, "Turns on Display of Trigger Names.", "TriggersShowNames",
                                        "Draw_Triggers_Show_Names");
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DrawTriggers()
{
    static Option<bool> s_option("Debug Draw/Draw Triggers", false);
    static const bool s_done = Describe(s_option, kF2, "Turns on Display of Triggers.", "Triggers", "Draw_Triggers");
    (void)s_done;
    return s_option;
}

Option<const char*>& WorldOptions::DrawTriggerFilter()
{
    static Option<const char*> s_option("Debug Draw/Draw Trigger Filter", "");
    static const bool s_done = Describe(s_option, kF2, "Use this to filter triggervolumels by name");
    (void)s_done;
    return s_option;
}

Option<int>& WorldOptions::DebugTextNearDistance()
{
    static Option<int> s_option("Debug Draw/Debug Text Near Distance", 0);
    static const bool s_done = Describe(s_option, kF2, "Debug_Text_Distance") && Range(s_option, 0, 100000, true);
    (void)s_done;
    return s_option;
}

Option<int>& WorldOptions::DebugTextFarDistance()
{
    static Option<int> s_option("Debug Draw/Debug Text Far Distance", 0);
    static const bool s_done = Describe(s_option, kF2, "Debug_Text_Distance") && Range(s_option, 0, 100000, true);
    (void)s_done;
    return s_option;
}

Option<int>& WorldOptions::MaxPersistentDrawables()
{
    static Option<int> s_option("Debug Draw/Max Persistent Drawables", 500);
    return s_option;
}

namespace
{
// An option another module registered under `name`, when it has the type.
template <class T>
Option<T>* RegisteredOption(const char* name, OptionType type)
{
    OptionBase* o = OptionManager::Get()->FindOptionByName(name);
    return o && o->GetType() == type ? static_cast<Option<T>*>(o) : nullptr;
}
} // namespace

void WorldOptionSetup::RegisterDebugDrawUnit()
{
    static Option<int> s_geometriesInfo("Debug Draw/Draw Geometries Info", 0);
    Describe(s_geometriesInfo, kF2, "Display additional geometry info");
    ListValues(s_geometriesInfo, GeometriesInfoValues(), 8, true);
    static Option<int> s_geomFilter("Debug Draw/Draw Geometries Geom Filter", 0);
    Describe(s_geomFilter, kF2, "Geometry Filtery By Geom");
    ListValues(s_geomFilter, GeomFilterValues(), 8, true);
    // "Debug Draw/Instance Stats" and the other instance display options are
    // registered by the object module's instance display, which reads them;
    // DescribeObjectModuleOptions adds this module's names and flags.
    WorldOptions::DrawSignals();
    WorldOptions::DrawStreamSignals();
    WorldOptions::DrawTriggerNames();
    WorldOptions::DrawTriggers();
    WorldOptions::DrawTriggerFilter();
    static Option<int> s_markupText("Debug Draw/Draw Markup/Debug Markup Text", 0);
    Describe(s_markupText, kF2, "Debug Markup Text");
    ListValues(s_markupText, MarkupTextValues(), 8, true);
    static Option<int> s_markupType("Debug Draw/Draw Markup/Show Markup Type", 7);
    Describe(s_markupType, kF2, "Debug Draw Markups of This Type");
    ListValues(s_markupType, MarkupTypeValues(), 9, true);
    static Option<bool> s_markupNames("Debug Draw/Draw Markup/Show Names", false);
    Describe(s_markupNames, kF2, "Turns on Display of Markup Names.", "MarkupsShowNames", "Draw_Markups_Show_Names");
    static Option<bool> s_markupDebug("Debug Draw/Draw Markup/Draw Mark Up: Debug", false);
    Describe(s_markupDebug, kF2, "Turns on Display of Debug.", "MarkupsDebug", "Draw_Markups_Debug");
    static Option<bool> s_markupFlags("Debug Draw/Draw Markup/Debug Markup Flags", false);
    Describe(s_markupFlags, kF2, nullptr);
    static Option<bool> s_markup("Debug Draw/Draw Mark Up", false);
    Describe(s_markup, kF2, "Draw Mark Up", "markup");
    static Option<float> s_markupCull("Debug Draw/Draw Markup/Culling by Distance", 3000.0f);
    Describe(s_markupCull, kF2, "Sets a maximum distance (from camera) to draw markup");
    static Option<bool> s_playerBox("Debug Draw/Draw Markup/Draw Player Box", false);
    Describe(s_playerBox, kF2, "draw markup player box used for detection");
    static Option<bool> s_boxes("Debug Draw/Draw Markup/Draw Bounding Boxes", false);
    Describe(s_boxes, kF2, "draw SAP boxes used for detection");
    static Option<bool> s_preViz("Debug Draw/Draw Markup/Draw Pre Viz Prototype", false);
    Describe(s_preViz, kF2, "Pre viz of destination mark up");
    static Option<bool> s_modelMarkers("Debug Draw/Draw ModelMarkers", false);
    Describe(s_modelMarkers, kF2, "Draw ModelMarkers", "ModelMarkers");
    static Option<int> s_markerFilter("Debug Draw/Draw Markers NumFilter", -1);
    Describe(s_markerFilter, 0, "Filters Draw Markers and Draw ModelMarkers", "marker NumFilter");
    static Option<bool> s_joints("Physics/MultiBody/Draw MB Joints", false);
    Describe(s_joints, 0, "Turns on Display of Joints.", "Joints", "Draw_Joints");
    static Option<bool> s_awake("Physics/MultiBody/Draw Awake Bodies", false);
    Describe(s_awake, kF2, "Turns on Display of Awake Bodies.", "Awake_Bodies", "Draw_Awake_Bodies");
    static Option<bool> s_sleeping("Physics/MultiBody/Draw Sleeping Bodies", false);
    Describe(s_sleeping, kF2, "Turns on Display of Sleeping Bodies.", "Sleeping_Bodies", "Draw_Sleeping_Bodies");
    WorldOptions::DebugTextNearDistance();
    WorldOptions::DebugTextFarDistance();
    static Option<int> s_textColour("Debug Draw/Debug Text Color", 0);
    Describe(s_textColour, kF2, "Debug Text Color", "debug_text_color");
    ListValues(s_textColour, TextColourValues(), 7, true);
    static Option<int> s_textAlpha("Debug Draw/Debug Text Alpha", 128);
    Describe(s_textAlpha, kF2, "Debug Text Alpha");
    static Option<bool> s_showDebugData("Debug Draw/Show Debug Data", true);
    Describe(s_showDebugData, kF2, "Show Debug Text on Screen", "ShowDebugData");
    static Option<const char*> s_buildName("Debug Draw/Build Name", "");
    Describe(s_buildName, kF2, "The name of the current build.", "BuildName");
    static Option<bool> s_terrainCollision("Debug Draw/Terrain Collision/Terrain Collision", false);
    Describe(s_terrainCollision, kF2, "Terrain Collision", "tcollision");
    static Option<bool> s_slowSlope("Debug Draw/Terrain Collision/Reveal 'Slow Slope' Polys", false);
    Describe(s_slowSlope, kF2, nullptr);
    static Option<float> s_terrainDistance("Debug Draw/Terrain Collision/Terrain Collision View Distance", 600.0f);
    Describe(s_terrainDistance, kF2, "Only terrain within this distance from camera will be drawn");
    static Option<bool> s_collisionWith("Debug Draw/Terrain Collision/Terrain 'Collision With'", false);
    Describe(s_collisionWith, kF2, "Terrain Collision based on 'Collide With' Flags");
    static Option<bool> s_collisionBox("Debug Draw/Terrain Collision/Terrain Collision BBox", false);
    Describe(s_collisionBox, 0, "Terrain Collision BBox", "tcollisionBBox");
    static Option<bool> s_density("Debug Draw/Terrain Collision/Terrain Density", false);
    Describe(s_density, 0, "Terrain Density Mode", "tdensity");
    static Option<int> s_densityMin("Debug Draw/Terrain Collision/Terrain Density Min Size", 5);
    Describe(s_densityMin, 0, nullptr, "tdensitymin");
    static Option<int> s_densityMax("Debug Draw/Terrain Collision/Terrain Density Max Size", 200);
    Describe(s_densityMax, 0, nullptr, "tdensitymax");
    static Option<bool> s_introCounts("Stats Menu/Introduction counts", false);
    Describe(s_introCounts, kF2, nullptr);
    static Option<int> s_primaryPlayer("Debug/Primary Debug Player", 0);
    Range(s_primaryPlayer, 0, 8, false);
    static Option<bool> s_cameraSplines("Camera Menu/Visual Debug/Draw All Camera Splines", false);
    Describe(s_cameraSplines, kF2, "Draw all camera splines loaded");
    static Option<bool> s_distanceCull("Debug Draw/Distance Cull", false);
    static Option<float> s_distanceCullRange("Debug Draw/Distance Cull Range", 4000.0f);
    // Unit DebugDrawPersistent.
    WorldOptions::MaxPersistentDrawables();
}

void WorldOptionSetup::DescribeObjectModuleOptions()
{
    struct Entry
    {
        const char* name;
        const char* help; // set where the display gave none
        const char* name2;
    };
    static const Entry kEntries[] = {
        {"Debug Draw/Instance Names", nullptr, nullptr},
        {"Debug Draw/Instance Stats", "Instance Stats", nullptr},
        {"Debug Draw/Stats filter", nullptr, nullptr},
        {"Debug Draw/Stats object name filter", nullptr, "StatsTextFilter"},
        {"Debug Draw/Stats intro name filter", nullptr, "StatsIntroTextFilter"},
        {"Debug Draw/Stats filters use wildcards", nullptr, nullptr},
        {"Debug Draw/Instance Stats Include Invisible", nullptr, nullptr},
        {"Debug Draw/Instance Stats Short Names", nullptr, nullptr},
        {"Debug Draw/Instance Physics Stats", "Instance Physics Stats", nullptr},
        {"Debug Draw/Log Instance Animations", nullptr, nullptr},
    };
    // The display's options exist once, whatever order the static
    // initialisers ran in.
    InstanceDebugDisplay::RegisterOptions();
    OptionManager* manager = OptionManager::Get();
    for (const Entry& e : kEntries)
    {
        OptionBase* o = manager ? manager->FindOptionByName(e.name) : nullptr;
        if (!o)
            continue;
        if (e.help)
            o->SetHelp(e.help);
        if (e.name2 && !manager->FindOptionByName(e.name2))
            o->AddName(e.name2);
        o->SetFlags(kF2);
    }
}
} // namespace kiv
