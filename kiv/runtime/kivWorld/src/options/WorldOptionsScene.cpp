// The options of the light manager, the markup units, the FX emitter
// drawables and the scene layer.

#include "options/WorldOptionSetup.h"

#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
using WorldOptionSetup::Describe;
using WorldOptionSetup::kF2;

const OptionValueName<int>* RenderPassValues()
{
    static const OptionValueName<int> s_values[] = {
        {0, DebugString("Off")}, {1, DebugString("Main")}, {2, DebugString("Reflection")}, {3, DebugString("Capture")}};
    return s_values;
}

const char* const kFxNames[WorldOptions::kNumFxDebugOptions] = {
    "FX/d01) Draw Emitter Names........", "FX/d02) Draw Alpha Bars.............",
    "FX/d03) Draw Normals..................", "FX/d04) Draw Centers (2D)..........",
    "FX/d05) Draw Outlines (2D)..........", "FX/d06) Draw Outlines (Ribbons)..",
    "FX/d07) Draw Shapes (All).............", "FX/d08) Draw Shapes (Statics)......",
    "FX/d09) Draw Shapes (Dynamics)..", "FX/d10) Draw Spheres (All).............",
    "FX/d11) Draw Fast......................"};
const char* const kFxHelps[WorldOptions::kNumFxDebugOptions] = {
    "Draw the emitter instance Names", "Draw a bar showing alpha value",     "Draw all particle normals",
    "Draw all 2D particle centers",    "Draw all 2D particle outlines",      "Draw all ribbon particle outlines",
    "Draw all emitter shapes",         "Draw the shape of all static emitters", "Draw the shape of all dynamic emitters",
    "Draw all emitter render spheres", "Draw using the dynamic vertex buffer"};
} // namespace

// --- Unit LightManager

Option<bool>& WorldOptions::DisableSunInterpolation()
{
    static Option<bool> s_option("kivScene/Lights and Entities/Disable Sun Interpolation", false);
    return s_option;
}

Option<bool>& WorldOptions::DisableLightDistanceCulling()
{
    static Option<bool> s_option("kivRender/Lighting/Disable Light Distance Culling", false);
    return s_option;
}

Option<bool>& WorldOptions::DebugLightGroupsAll()
{
    static Option<bool> s_option("kivScene/Lights and Entities/Debug Light Groups, Sunlights (All)", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DebugLightGroupsActive()
{
    static Option<bool> s_option("kivScene/Lights and Entities/Debug Light Groups, Sunlights (Active)", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DebugLightAddRemove()
{
    static Option<bool> s_option("kivScene/Lights and Entities/Debug Light Add and Remove (from units,streamlayers)",
                                 false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DebugLightSaveRestore()
{
    static Option<bool> s_option("kivSave/Lights/Debug Lighting State Save und Restore", false);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::AllowLightSaveRestore()
{
    static Option<bool> s_option("kivSave/Lights/Allow Lighting State Save und Restore", true);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::LightSaveOnlyLoadedUnits()
{
    static Option<bool> s_option("kivSave/Lights/Lighting State Save und Restore: Only Save Loaded Units", true);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

void WorldOptionSetup::RegisterLightAndMarkupUnits()
{
    WorldOptions::DisableSunInterpolation();
    WorldOptions::DisableLightDistanceCulling();
    WorldOptions::DebugLightGroupsAll();
    WorldOptions::DebugLightGroupsActive();
    WorldOptions::DebugLightAddRemove();
    WorldOptions::DebugLightSaveRestore();
    WorldOptions::AllowLightSaveRestore();
    WorldOptions::LightSaveOnlyLoadedUnits();
    // Units MarkupAABBCollision, MarkupBox, MarkupManager and MarkupTargeting
    // (the markup manager reads them; its command is with the world commands).
    static Option<float> s_expansion("Player Menu/Markup/Markup AABB Expansion", 0.1f);
    static Option<float> s_threshold("Player Menu/Markup/Rebuild Markup AABB Tree Threshold", 0.5f);
    static Option<int> s_minCount("Player Menu/Markup/Rebuild Markup AABB Tree Min Count", 8000);
    static Option<bool> s_logAABB("Player Menu/Markup/Log Markup AABB", false);
    static Option<bool> s_probeTiming("Player Menu/Markup/Log markup line probe timing", false);
    Describe(s_probeTiming, kF2, nullptr);
    static Option<bool> s_boxCalc("Player Menu/Markup/MarkupBox Calculation/Debug MarkUpBox Calculations", false);
    Describe(s_boxCalc, kF2, nullptr);
    static Option<bool> s_updateTiming("Player Menu/Markup/Log markup update timing", false);
    Describe(s_updateTiming, kF2, nullptr);
    static Option<bool> s_targeting("Debug Draw/Draw Mark Up Targeting", false);
}

// --- The FX emitter drawables

Option<bool>& WorldOptions::FxDebug(FxDebugOption which)
{
    struct FxOptions
    {
        Option<bool>* options[kNumFxDebugOptions];
        FxOptions()
        {
            for (uint32 i = 0; i < kNumFxDebugOptions; ++i)
            {
                static const uint32 s_tag = Alloc::AddMemTag("kivWorld/FX Options");
                options[i] = KIV_NEW(Option<bool>, s_tag, kFxNames[i], i == kFxDrawFast);
                options[i]->SetHelp(kFxHelps[i]);
                options[i]->SetOverrideValue(true);
            }
        }
        ~FxOptions()
        {
            for (uint32 i = 0; i < kNumFxDebugOptions; ++i)
                KIV_DELETE(options[i]);
        }
    };
    static FxOptions s_options;
    const uint32 index = uint32(which) < kNumFxDebugOptions ? uint32(which) : 0u;
    return *s_options.options[index];
}

void WorldOptionSetup::RegisterFxDrawableUnit()
{
    WorldOptions::FxDebug(WorldOptions::kFxDrawEmitterNames);
}

// --- Unit SceneLayer

Option<bool>& WorldOptions::EnableDebugLight()
{
    static Option<bool> s_option("kivScene/Lights and Entities/Enable debug light", false);
    return s_option;
}

Option<bool>& WorldOptions::ShowCellsPlayerIsIn()
{
    static Option<bool> s_option("kivScene/Cells and Portals/Show list of cells player is in", false);
    return s_option;
}

Option<float>& WorldOptions::ImfIntroRemoveDistanceDiff()
{
    static Option<float> s_option("Streaming/Diff between IMF intro and remove distances", 300.0f);
    static const bool s_done = Describe(s_option, kF2, nullptr);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::ShowWaterInteract()
{
    static Option<bool> s_option("kivWorld/Show Water Interact", false);
    return s_option;
}

Option<bool>& WorldOptions::StreamAllStreamGroups()
{
    static Option<bool> s_option("kivScene/StreamGroups/Stream ALL StreamGroups", false, WorldOptionSetup::ChangeHookContext(WorldOptions::kHookStreamAllStreamGroups));
    static const bool s_done = WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::FreezeCullingCamera()
{
    static Option<bool> s_option("kivScene/Freeze Culling Camera", false);
    return s_option;
}

Option<bool>& WorldOptions::DisableInstancedTerrainImfs()
{
    static Option<bool> s_option("kivScene/Disable Instanced Terrain IMFs", false);
    return s_option;
}

Option<bool>& WorldOptions::DisableInstancedModelImfs()
{
    static Option<bool> s_option("kivScene/Disable Instanced Model IMFs", false, WorldOptionSetup::ChangeHookContext(WorldOptions::kHookDisableInstancedModelImfs));
    static const bool s_done = WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DisableImfTreeEnableEntities()
{
    static Option<bool> s_option("kivScene/Disable IMFTree and enable IMF entities", false, WorldOptionSetup::ChangeHookContext(WorldOptions::kHookDisableImfTreeEnableEntities));
    static const bool s_done = WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::DisableWorldInstances()
{
    static Option<bool> s_option("kivScene/Disable World Instances", false);
    return s_option;
}

Option<int>& WorldOptions::ForceRenderPass()
{
    static Option<int> s_option("kivScene/Force Render Pass", 0);
    static const bool s_done = WorldOptionSetup::ListValues(s_option, RenderPassValues(), 4, false);
    (void)s_done;
    return s_option;
}

Option<int>& WorldOptions::DisablePortal()
{
    static Option<int> s_option("kivScene/Cells and Portals/Disable portal", -1, WorldOptionSetup::ChangeHookContext(WorldOptions::kHookDisablePortal));
    static const bool s_done = WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

Option<int>& WorldOptions::DisableCell()
{
    static Option<int> s_option("kivScene/Cells and Portals/Disable cell", -1, WorldOptionSetup::ChangeHookContext(WorldOptions::kHookDisableCell));
    static const bool s_done = WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

Option<bool>& WorldOptions::AlwaysInvalidateAllInstances()
{
    static Option<bool> s_option("kivScene/Lights and Entities/Always invalidate all instances", false);
    return s_option;
}

Option<bool>& WorldOptions::DisableFlushSchedule()
{
    static Option<bool> s_option("kivScene/Lights and Entities/Disable Flush schedule", false);
    return s_option;
}

Option<bool>& WorldOptions::DrawCameraInfo()
{
    static Option<bool> s_option("kivScene/Draw camera info", false);
    return s_option;
}

Option<bool>& WorldOptions::DisableExteriorCell()
{
    static Option<bool> s_option("kivScene/Cells and Portals/Disable Exterior Cell", false, WorldOptionSetup::ChangeHookContext(WorldOptions::kHookDisableExteriorCell));
    static const bool s_done = WorldOptionSetup::AppliesAtOnce(s_option);
    (void)s_done;
    return s_option;
}

void WorldOptionSetup::RegisterSceneLayerUnit()
{
    // The IMF tree commands come first in the unit; they are registered with
    // the world commands, as are the light flush and entity dumps at its end.
    WorldOptions::EnableDebugLight();
    WorldOptions::ShowCellsPlayerIsIn();
    WorldOptions::ImfIntroRemoveDistanceDiff();
    WorldOptions::ShowWaterInteract();
    WorldOptions::StreamAllStreamGroups();
    WorldOptions::FreezeCullingCamera();
    WorldOptions::DisableInstancedTerrainImfs();
    WorldOptions::DisableInstancedModelImfs();
    WorldOptions::DisableImfTreeEnableEntities();
    WorldOptions::DisableWorldInstances();
    WorldOptions::ForceRenderPass();
    WorldOptions::DisablePortal();
    WorldOptions::DisableCell();
    WorldOptions::AlwaysInvalidateAllInstances();
    WorldOptions::DisableFlushSchedule();
    WorldOptions::DrawCameraInfo();
    WorldOptions::DisableExteriorCell();
}

} // namespace kiv
