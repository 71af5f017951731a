#pragma once
// The scene module's options (registered at start-up) as the scene code reads
// them. Each accessor reads the option's current value.

#include "kivSys/Types.h"

namespace kiv
{
namespace SceneOptions
{
bool DisableSceneDraw();
bool DisableSubCells();
bool DisablePortalCulling();
bool ParallelPortalTraversal();
bool AdHocCellCulling();
bool DisableFrustumCullingEntities();
int MaxCombinedPortals();
bool DisableOccluderObjects();
bool DisableOccluderDistCull();
float OccluderDistCullOverride();
bool EnablePortalClippingFix();
bool DisableLights();
bool MakeLightsDynamic();
bool DisableEntityBSPCache();
int DebugSpecificLight();
void SetDebugSpecificLight(int index);
int DebugSpecificEntity();
void SetDebugSpecificEntity(int index);
bool DebugToolActive();
void SetDebugToolActive(bool on);
int IntersectionTestsPerJob();
int JobAvailabilityLookahead();
bool DoOutputProcessingDuringTraversal();
bool UseWaitUntilDone();
bool AddSyncAfterStart();
bool WaitAfterStart();
bool IgnoreForcedCameraCell();
bool EnableClipPlaneCulling();
bool SmallerViewport();
bool UseJobsForStaticLightShadows();
int ForceThreadAffinity();
const char* ShowTimerGroup();
bool DrawPortals();
void SetDrawPortals(bool on);
bool NoDebugText();
void SetNoDebugText(bool on);

// Development displays and aids (each has a setter for the debug tool and tests).
int DrawPolyPart();
int DrawFinalTreeInCell();
int DrawIterativeTree();
// Runs of "Capture camera occlusion volume NOW!" so far.
uint32 GetCaptureRequestCount();
// Whether "Debug next entity at cursor" was run since the last call (clears it).
bool TakeEntityAtCursorRequest();
bool DrawLightOcclusionVolume();
void SetDrawLightOcclusionVolume(bool on);
bool DrawCameraOcclusionVolume();
void SetDrawCameraOcclusionVolume(bool on);
bool DrawOccluders();
void SetDrawOccluders(bool on);
bool DrawCapturedOcclusionVolume();
void SetDrawCapturedOcclusionVolume(bool on);
bool DrawSunReversePoly();
void SetDrawSunReversePoly(bool on);
bool DrawTerrainImfNames();
void SetDrawTerrainImfNames(bool on);
bool DrawTerrainNodeVolumes();
void SetDrawTerrainNodeVolumes(bool on);
bool DrawTerrainJobBranchVolumes();
void SetDrawTerrainJobBranchVolumes(bool on);
bool DrawTerrainVolumes();
void SetDrawTerrainVolumes(bool on);
bool DisableEntityDistanceCulling();
void SetDisableEntityDistanceCulling(bool on);
bool DrawEntityCaches();
void SetDrawEntityCaches(bool on);
bool DrawEntityNames();
void SetDrawEntityNames(bool on);
bool HideSpheresWhenDrawingEntityVolumes();
void SetHideSpheresWhenDrawingEntityVolumes(bool on);
bool DrawEntityVolumes();
void SetDrawEntityVolumes(bool on);
bool DrawLightEntityVolumes();
void SetDrawLightEntityVolumes(bool on);
bool DisableShadowTestingOptimization();
void SetDisableShadowTestingOptimization(bool on);
bool DrawLightNames();
void SetDrawLightNames(bool on);
bool DrawLightVolumes();
void SetDrawLightVolumes(bool on);
bool DebugLightOnEntities();
void SetDebugLightOnEntities(bool on);
bool DebugLightOnTerrain();
void SetDebugLightOnTerrain(bool on);
bool OnlyDrawLitObjects();
void SetOnlyDrawLitObjects(bool on);
bool DrawSunReverseAndViewFrustumVolumes();
void SetDrawSunReverseAndViewFrustumVolumes(bool on);
bool EnableSunBacktrace();
void SetEnableSunBacktrace(bool on);
bool EnableLightAlternativeCellProbing();
void SetEnableLightAlternativeCellProbing(bool on);
bool DisableTerrainShadowFix();
void SetDisableTerrainShadowFix(bool on);
bool DisableAccurateTerrainPolytopeTest();
void SetDisableAccurateTerrainPolytopeTest(bool on);
bool ForceRegionMasks();
void SetForceRegionMasks(bool on);
bool DisableCellMeshShadows();
void SetDisableCellMeshShadows(bool on);
bool ShowCustomSHSamplePoint();
void SetShowCustomSHSamplePoint(bool on);
bool DrawListOfStreamGroups();
void SetDrawListOfStreamGroups(bool on);
bool BreakOnIntersectionJob();
void SetBreakOnIntersectionJob(bool on);
bool DrawActiveCellInfo();
void SetDrawActiveCellInfo(bool on);
bool DrawPortalCellIds();
void SetDrawPortalCellIds(bool on);
bool DrawListOfCells();
void SetDrawListOfCells(bool on);
bool DrawBSP();
void SetDrawBSP(bool on);
bool DrawCellMesh();
void SetDrawCellMesh(bool on);
bool DrawSubCellBoxes();
void SetDrawSubCellBoxes(bool on);
} // namespace SceneOptions

// Memory tags of the scene module.
namespace SceneMemTags
{
uint32 OcclusionTree();
uint32 Scene();
uint32 CellGroupData();
uint32 CellData();
uint32 EntityData();
uint32 LightData();
uint32 TerrainData();
} // namespace SceneMemTags
} // namespace kiv
