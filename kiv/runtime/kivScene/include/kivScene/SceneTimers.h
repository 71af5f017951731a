#pragma once
// The scene's debug timers and counters (group "kivScene"), as the scene code
// times its stages.

namespace kiv
{
class DebugTimeRecord;

namespace SceneTimers
{
DebugTimeRecord& Total();
DebugTimeRecord& View();
DebugTimeRecord& ViewPortals();
DebugTimeRecord& ViewJobs();
DebugTimeRecord& ViewJobIdle();
DebugTimeRecord& LightDynamic();
DebugTimeRecord& LightStatic();
DebugTimeRecord& LightJobIdle();
DebugTimeRecord& TerrainSetup();
DebugTimeRecord& EntityDraw();
DebugTimeRecord& CellUpdateEntity();
DebugTimeRecord& UpdateBspCacheHit();
DebugTimeRecord& UpdateBspCacheMiss();
DebugTimeRecord& TotalJobCount();
} // namespace SceneTimers
} // namespace kiv
