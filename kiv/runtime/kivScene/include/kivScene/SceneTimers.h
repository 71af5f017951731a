#pragma once
// The scene's debug timers and counters (group "kivScene", shown through the
// display groups "kivScene summary", "kivScene view", "kivScene lights",
// "kivScene terrain" and "kivScene entities"), as the scene code times its stages.

namespace kiv
{
class DebugTimeRecord;

namespace SceneTimers
{
DebugTimeRecord& Total();
DebugTimeRecord& Exclusive();
DebugTimeRecord& View();
DebugTimeRecord& ViewJobIdle();
DebugTimeRecord& LightDynSunProces();
DebugTimeRecord& LightStaticProcess();
DebugTimeRecord& LightJobIdle();
DebugTimeRecord& CallbackTerrain();
DebugTimeRecord& CallbackEntity();
DebugTimeRecord& TerrainView();
DebugTimeRecord& TerrainLights();
DebugTimeRecord& TerrainJobIdle();
DebugTimeRecord& JobIdleTime();
DebugTimeRecord& DebugStuff();
DebugTimeRecord& SceneLayerUpdate();
DebugTimeRecord& IrradianceUpdate();
DebugTimeRecord& ActiveLights();
DebugTimeRecord& TotalLights();
DebugTimeRecord& Callbacks();
DebugTimeRecord& Terrain();
DebugTimeRecord& Entities();
DebugTimeRecord& ViewPortals();
DebugTimeRecord& ViewJobs();
DebugTimeRecord& ViewAddOccluders();
DebugTimeRecord& ViewGatherSubcells();
DebugTimeRecord& ViewGatherLights();
DebugTimeRecord& ViewGatherTerrains();
DebugTimeRecord& ViewGatherStcligts();
DebugTimeRecord& ViewProcess();
DebugTimeRecord& LightSetupCallback();
DebugTimeRecord& LightCreateShadow();
DebugTimeRecord& LightAddOccluders();
DebugTimeRecord& LightSunBacktrace();
DebugTimeRecord& LightSunPortalTrv();
DebugTimeRecord& LightSunJobs();
DebugTimeRecord& LightSunGthrSubcs();
DebugTimeRecord& LightSunGthrTrrns();
DebugTimeRecord& LightDynamic();
DebugTimeRecord& LightDynPortalTrv();
DebugTimeRecord& LightDynJobs();
DebugTimeRecord& LightDynGthrSubcs();
DebugTimeRecord& LightDynGthrTrrns();
DebugTimeRecord& LightDynSunShdtst();
DebugTimeRecord& LightStatic();
DebugTimeRecord& LightStaticJobs();
DebugTimeRecord& LightStcGthrSubcs();
DebugTimeRecord& LightStcShadowTst();
DebugTimeRecord& CallbackTerrainUsr();
DebugTimeRecord& CallbackEntityUser();
DebugTimeRecord& TerrainSetup();
DebugTimeRecord& TerrainViewTrnsfrm();
DebugTimeRecord& TerrainViewTrnslat();
DebugTimeRecord& TerrainViewConvert();
DebugTimeRecord& TerrainLightsSetup();
DebugTimeRecord& TerrainLightsShdow();
DebugTimeRecord& TerrainLightsSun();
DebugTimeRecord& TerrainLightsStatc();
DebugTimeRecord& TerrainLightsAllin();
DebugTimeRecord& TerrainProcess();
DebugTimeRecord& TerrainDraw();
DebugTimeRecord& EntitySetup();
DebugTimeRecord& EntitySetLights();
DebugTimeRecord& EntityIrradiance();
DebugTimeRecord& EntityDraw();
DebugTimeRecord& EntityReset();
DebugTimeRecord& CellAddEntity();
DebugTimeRecord& CellRemoveEntity();
DebugTimeRecord& CellUpdateEntity();
DebugTimeRecord& EntitesLit();
DebugTimeRecord& EntitiesShadowed();
DebugTimeRecord& EntityUpdate();
DebugTimeRecord& UpdateBspCachHit();
DebugTimeRecord& UpdateBspCachMiss();
DebugTimeRecord& TotalJobCount();
DebugTimeRecord& TransientHeapSize();
DebugTimeRecord& JobHeapSize();
} // namespace SceneTimers
} // namespace kiv
