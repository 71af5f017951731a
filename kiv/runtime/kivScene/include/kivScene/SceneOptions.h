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
} // namespace SceneMemTags
} // namespace kiv
