#include "kivScene/SceneTimers.h"

#include "kivSys/DebugTimer.h"

namespace kiv
{
namespace
{
const char kSceneTimerGroup[] = "kivScene";

// In registration order; the display groups pick from them by name.
DebugTimeRecord s_total(kSceneTimerGroup, "Total");
DebugTimeRecord s_exclusive(kSceneTimerGroup, "Exclusive");
DebugTimeRecord s_view(kSceneTimerGroup, "View");
DebugTimeRecord s_viewJobIdle(kSceneTimerGroup, "View job idle");
DebugTimeRecord s_lightDynSunProcess(kSceneTimerGroup, "Light dyn/sun proces");
DebugTimeRecord s_lightStaticProcess(kSceneTimerGroup, "Light static process");
DebugTimeRecord s_lightJobIdle(kSceneTimerGroup, "Light job idle");
DebugTimeRecord s_jobIdleTime(kSceneTimerGroup, "Job idle time");
DebugTimeCountRecord s_viewPortals(kSceneTimerGroup, "View portals");
DebugTimeCountRecord s_viewJobs(kSceneTimerGroup, "View jobs");
DebugTimeCountRecord s_lightDynamic(kSceneTimerGroup, "Light dynamic");
DebugTimeCountRecord s_lightStatic(kSceneTimerGroup, "Light static");
DebugTimeCountRecord s_terrainSetup(kSceneTimerGroup, "Terrain setup");
DebugTimeCountRecord s_entityDraw(kSceneTimerGroup, "Entity Draw");
DebugTimeCountRecord s_cellUpdateEntity(kSceneTimerGroup, "Cell update entity");
DebugTimeCountRecord s_bspCacheHit(kSceneTimerGroup, "Update bsp cach hit");
DebugTimeCountRecord s_bspCacheMiss(kSceneTimerGroup, "Update bsp cach miss");
DebugTimeCountRecord s_totalJobCount(kSceneTimerGroup, "Total job count");
} // namespace

namespace SceneTimers
{
DebugTimeRecord& Total() { return s_total; }
DebugTimeRecord& View() { return s_view; }
DebugTimeRecord& ViewPortals() { return s_viewPortals; }
DebugTimeRecord& ViewJobs() { return s_viewJobs; }
DebugTimeRecord& ViewJobIdle() { return s_viewJobIdle; }
DebugTimeRecord& LightDynamic() { return s_lightDynamic; }
DebugTimeRecord& LightStatic() { return s_lightStatic; }
DebugTimeRecord& LightJobIdle() { return s_lightJobIdle; }
DebugTimeRecord& TerrainSetup() { return s_terrainSetup; }
DebugTimeRecord& EntityDraw() { return s_entityDraw; }
DebugTimeRecord& CellUpdateEntity() { return s_cellUpdateEntity; }
DebugTimeRecord& UpdateBspCacheHit() { return s_bspCacheHit; }
DebugTimeRecord& UpdateBspCacheMiss() { return s_bspCacheMiss; }
DebugTimeRecord& TotalJobCount() { return s_totalJobCount; }
} // namespace SceneTimers
} // namespace kiv
