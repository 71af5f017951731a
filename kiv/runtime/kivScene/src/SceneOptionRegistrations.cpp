// The scene module's development options that displays and debugging aids
// read; registered with the others so that menus, the command line and
// argument files know them. The options the view code reads are in SceneOptions.cpp.

#include "kivScene/SceneOptions.h"

#include "kivSys/Option.h"

namespace kiv
{
namespace
{
uint32 s_captureRequests = 0;
bool s_entityAtCursorRequest = false;

void RequestOcclusionCapture(CommandOption*)
{
    ++s_captureRequests;
}

void RequestEntityAtCursor(CommandOption*)
{
    s_entityAtCursorRequest = true;
}

Option<int> s_drawPolyPart("kivScene/Occluders/DrawPolyPart", 0);
Option<int> s_drawFinalTree("kivScene/Occluders/Draw final occlusion tree in cell #", -1);
Option<int> s_drawIterativeTree("kivScene/Occluders/Draw iterative occlusion tree #", -1);
CommandOption s_captureNow("kivScene/Occluders/Capture camera occlusion volume NOW!", &RequestOcclusionCapture);
CommandOption s_entityAtCursor("kivScene/Lights and Entities/Debug next entity at cursor", &RequestEntityAtCursor);

Option<bool> s_drawLightOcclusionVolume("kivScene/Occluders/Draw light occlusion volume", false);
Option<bool> s_drawCameraOcclusionVolume("kivScene/Occluders/Draw camera occlusion volume", false);
Option<bool> s_drawOccluders("kivScene/Occluders/Draw occluders", false);
Option<bool> s_drawCapturedOcclusionVolume("kivScene/Occluders/Draw captured occlusion volume", true);
Option<bool> s_drawSunReversePoly("kivScene/Lights and Entities/Draw Sun reverse poly", false);
Option<bool> s_drawTerrainImfNames("kivScene/Lights and Entities/Draw terrain (IMF only) names", false);
Option<bool> s_drawTerrainNodeVolumes("kivScene/Lights and Entities/Draw terrain node volumes", false);
Option<bool> s_drawTerrainJobBranchVolumes("kivScene/Lights and Entities/Draw terrain jobbranch volumes", false);
Option<bool> s_drawTerrainVolumes("kivScene/Lights and Entities/Draw terrain volumes", false);
Option<bool> s_disableEntityDistanceCulling("kivScene/Lights and Entities/Disable entity distance culling", false);
Option<bool> s_drawEntityCaches("kivScene/Lights and Entities/Draw entity caches", false);
Option<bool> s_drawEntityNames("kivScene/Lights and Entities/Draw entity names", false);
Option<bool> s_hideSpheresWhenDrawingEntityVolumes("kivScene/Lights and Entities/Hide spheres when drawing entity volumes", false);
Option<bool> s_drawEntityVolumes("kivScene/Lights and Entities/Draw entity volumes", false);
Option<bool> s_drawLightEntityVolumes("kivScene/Lights and Entities/Draw light entity volumes", false);
Option<bool> s_disableShadowTestingOptimization("kivScene/Lights and Entities/Disable shadow testing optimization", false);
Option<bool> s_drawLightNames("kivScene/Lights and Entities/Draw light names", false);
Option<bool> s_drawLightVolumes("kivScene/Lights and Entities/Draw light volumes", false);
Option<bool> s_debugLightOnEntities("kivScene/Lights and Entities/Debug light on entities", false);
Option<bool> s_debugLightOnTerrain("kivScene/Lights and Entities/Debug light on terrain", false);
Option<bool> s_onlyDrawLitObjects("kivScene/Lights and Entities/Only draw lit objects", false);
Option<bool> s_drawSunReverseAndViewFrustumVolumes("kivScene/Lights and Entities/Draw Sun reverse and view frustum volumes", false);
Option<bool> s_enableSunBacktrace("kivScene/Lights and Entities/Enable sun backtrace", true);
Option<bool> s_enableLightAlternativeCellProbing("kivScene/Lights and Entities/Enable light alternative cell probing", true);
Option<bool> s_disableTerrainShadowFix("kivScene/Disable terrain shadow fix", false);
Option<bool> s_disableAccurateTerrainPolytopeTest("kivScene/Disable accurate terrain polytope test", false);
Option<bool> s_forceRegionMasks("kivScene/Force region masks to 0xf", false);
Option<bool> s_disableCellMeshShadows("kivScene/Disable Cell Mesh Shadows", false);
Option<bool> s_showCustomSHSamplePoint("kivScene/Show Custom SH Sample Point", false);
Option<bool> s_drawListOfStreamGroups("kivScene/StreamGroups/Draw list of streamgroups", false);
Option<bool> s_breakOnIntersectionJob("kivScene/Jobs/Break on intersection job", false);
Option<bool> s_drawActiveCellInfo("kivScene/Cells and Portals/Draw active cell info", false);
Option<bool> s_drawPortalCellIds("kivScene/Cells and Portals/Draw portal cell IDs", false);
Option<bool> s_drawListOfCells("kivScene/Cells and Portals/Draw list of cells", false);
Option<bool> s_drawBSP("kivScene/Cells and Portals/Draw BSP", false);
Option<bool> s_drawCellMesh("kivScene/Cells and Portals/Draw cell mesh", false);
Option<bool> s_drawSubCellBoxes("kivScene/Cells and Portals/Draw subcell bboxes", false);
} // namespace

namespace SceneOptions
{
int DrawPolyPart() { return s_drawPolyPart.Get(); }
int DrawFinalTreeInCell() { return s_drawFinalTree.Get(); }
int DrawIterativeTree() { return s_drawIterativeTree.Get(); }
uint32 GetCaptureRequestCount() { return s_captureRequests; }
bool TakeEntityAtCursorRequest()
{
    const bool was = s_entityAtCursorRequest;
    s_entityAtCursorRequest = false;
    return was;
}
bool DrawLightOcclusionVolume() { return s_drawLightOcclusionVolume.Get(); }
void SetDrawLightOcclusionVolume(bool on) { s_drawLightOcclusionVolume.Set(on); }
bool DrawCameraOcclusionVolume() { return s_drawCameraOcclusionVolume.Get(); }
void SetDrawCameraOcclusionVolume(bool on) { s_drawCameraOcclusionVolume.Set(on); }
bool DrawOccluders() { return s_drawOccluders.Get(); }
void SetDrawOccluders(bool on) { s_drawOccluders.Set(on); }
bool DrawCapturedOcclusionVolume() { return s_drawCapturedOcclusionVolume.Get(); }
void SetDrawCapturedOcclusionVolume(bool on) { s_drawCapturedOcclusionVolume.Set(on); }
bool DrawSunReversePoly() { return s_drawSunReversePoly.Get(); }
void SetDrawSunReversePoly(bool on) { s_drawSunReversePoly.Set(on); }
bool DrawTerrainImfNames() { return s_drawTerrainImfNames.Get(); }
void SetDrawTerrainImfNames(bool on) { s_drawTerrainImfNames.Set(on); }
bool DrawTerrainNodeVolumes() { return s_drawTerrainNodeVolumes.Get(); }
void SetDrawTerrainNodeVolumes(bool on) { s_drawTerrainNodeVolumes.Set(on); }
bool DrawTerrainJobBranchVolumes() { return s_drawTerrainJobBranchVolumes.Get(); }
void SetDrawTerrainJobBranchVolumes(bool on) { s_drawTerrainJobBranchVolumes.Set(on); }
bool DrawTerrainVolumes() { return s_drawTerrainVolumes.Get(); }
void SetDrawTerrainVolumes(bool on) { s_drawTerrainVolumes.Set(on); }
bool DisableEntityDistanceCulling() { return s_disableEntityDistanceCulling.Get(); }
void SetDisableEntityDistanceCulling(bool on) { s_disableEntityDistanceCulling.Set(on); }
bool DrawEntityCaches() { return s_drawEntityCaches.Get(); }
void SetDrawEntityCaches(bool on) { s_drawEntityCaches.Set(on); }
bool DrawEntityNames() { return s_drawEntityNames.Get(); }
void SetDrawEntityNames(bool on) { s_drawEntityNames.Set(on); }
bool HideSpheresWhenDrawingEntityVolumes() { return s_hideSpheresWhenDrawingEntityVolumes.Get(); }
void SetHideSpheresWhenDrawingEntityVolumes(bool on) { s_hideSpheresWhenDrawingEntityVolumes.Set(on); }
bool DrawEntityVolumes() { return s_drawEntityVolumes.Get(); }
void SetDrawEntityVolumes(bool on) { s_drawEntityVolumes.Set(on); }
bool DrawLightEntityVolumes() { return s_drawLightEntityVolumes.Get(); }
void SetDrawLightEntityVolumes(bool on) { s_drawLightEntityVolumes.Set(on); }
bool DisableShadowTestingOptimization() { return s_disableShadowTestingOptimization.Get(); }
void SetDisableShadowTestingOptimization(bool on) { s_disableShadowTestingOptimization.Set(on); }
bool DrawLightNames() { return s_drawLightNames.Get(); }
void SetDrawLightNames(bool on) { s_drawLightNames.Set(on); }
bool DrawLightVolumes() { return s_drawLightVolumes.Get(); }
void SetDrawLightVolumes(bool on) { s_drawLightVolumes.Set(on); }
bool DebugLightOnEntities() { return s_debugLightOnEntities.Get(); }
void SetDebugLightOnEntities(bool on) { s_debugLightOnEntities.Set(on); }
bool DebugLightOnTerrain() { return s_debugLightOnTerrain.Get(); }
void SetDebugLightOnTerrain(bool on) { s_debugLightOnTerrain.Set(on); }
bool OnlyDrawLitObjects() { return s_onlyDrawLitObjects.Get(); }
void SetOnlyDrawLitObjects(bool on) { s_onlyDrawLitObjects.Set(on); }
bool DrawSunReverseAndViewFrustumVolumes() { return s_drawSunReverseAndViewFrustumVolumes.Get(); }
void SetDrawSunReverseAndViewFrustumVolumes(bool on) { s_drawSunReverseAndViewFrustumVolumes.Set(on); }
bool EnableSunBacktrace() { return s_enableSunBacktrace.Get(); }
void SetEnableSunBacktrace(bool on) { s_enableSunBacktrace.Set(on); }
bool EnableLightAlternativeCellProbing() { return s_enableLightAlternativeCellProbing.Get(); }
void SetEnableLightAlternativeCellProbing(bool on) { s_enableLightAlternativeCellProbing.Set(on); }
bool DisableTerrainShadowFix() { return s_disableTerrainShadowFix.Get(); }
void SetDisableTerrainShadowFix(bool on) { s_disableTerrainShadowFix.Set(on); }
bool DisableAccurateTerrainPolytopeTest() { return s_disableAccurateTerrainPolytopeTest.Get(); }
void SetDisableAccurateTerrainPolytopeTest(bool on) { s_disableAccurateTerrainPolytopeTest.Set(on); }
bool ForceRegionMasks() { return s_forceRegionMasks.Get(); }
void SetForceRegionMasks(bool on) { s_forceRegionMasks.Set(on); }
bool DisableCellMeshShadows() { return s_disableCellMeshShadows.Get(); }
void SetDisableCellMeshShadows(bool on) { s_disableCellMeshShadows.Set(on); }
bool ShowCustomSHSamplePoint() { return s_showCustomSHSamplePoint.Get(); }
void SetShowCustomSHSamplePoint(bool on) { s_showCustomSHSamplePoint.Set(on); }
bool DrawListOfStreamGroups() { return s_drawListOfStreamGroups.Get(); }
void SetDrawListOfStreamGroups(bool on) { s_drawListOfStreamGroups.Set(on); }
bool BreakOnIntersectionJob() { return s_breakOnIntersectionJob.Get(); }
void SetBreakOnIntersectionJob(bool on) { s_breakOnIntersectionJob.Set(on); }
bool DrawActiveCellInfo() { return s_drawActiveCellInfo.Get(); }
void SetDrawActiveCellInfo(bool on) { s_drawActiveCellInfo.Set(on); }
bool DrawPortalCellIds() { return s_drawPortalCellIds.Get(); }
void SetDrawPortalCellIds(bool on) { s_drawPortalCellIds.Set(on); }
bool DrawListOfCells() { return s_drawListOfCells.Get(); }
void SetDrawListOfCells(bool on) { s_drawListOfCells.Set(on); }
bool DrawBSP() { return s_drawBSP.Get(); }
void SetDrawBSP(bool on) { s_drawBSP.Set(on); }
bool DrawCellMesh() { return s_drawCellMesh.Get(); }
void SetDrawCellMesh(bool on) { s_drawCellMesh.Set(on); }
bool DrawSubCellBoxes() { return s_drawSubCellBoxes.Get(); }
void SetDrawSubCellBoxes(bool on) { s_drawSubCellBoxes.Set(on); }
} // namespace SceneOptions
} // namespace kiv
