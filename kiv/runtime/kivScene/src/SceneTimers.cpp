#include "kivScene/SceneTimers.h"

#include "kivSys/DebugTimeGroup.h"
#include "kivSys/DebugTimer.h"

namespace kiv
{
namespace
{
const char kSceneTimerGroup[] = "kivScene";

// In registration order: the timers, then the timed counters. The display
// groups below pick from them.
DebugTimeRecord s_timerTotal(kSceneTimerGroup, "Total");
DebugTimeRecord s_timerExclusive(kSceneTimerGroup, "Exclusive");
DebugTimeRecord s_timerView(kSceneTimerGroup, "View");
DebugTimeRecord s_timerViewJobIdle(kSceneTimerGroup, "View job idle");
DebugTimeRecord s_timerLightDynSunProces(kSceneTimerGroup, "Light dyn/sun proces");
DebugTimeRecord s_timerLightStaticProcess(kSceneTimerGroup, "Light static process");
DebugTimeRecord s_timerLightJobIdle(kSceneTimerGroup, "Light job idle");
DebugTimeRecord s_timerCallbackTerrain(kSceneTimerGroup, "Callback terrain");
DebugTimeRecord s_timerCallbackEntity(kSceneTimerGroup, "Callback entity");
DebugTimeRecord s_timerTerrainView(kSceneTimerGroup, "Terrain view");
DebugTimeRecord s_timerTerrainLights(kSceneTimerGroup, "Terrain lights");
DebugTimeRecord s_timerTerrainJobIdle(kSceneTimerGroup, "Terrain job idle");
DebugTimeRecord s_timerJobIdleTime(kSceneTimerGroup, "Job idle time");
DebugTimeRecord s_timerDebugStuff(kSceneTimerGroup, "Debug stuff");
DebugTimeRecord s_timerSceneLayerUpdate(kSceneTimerGroup, "SceneLayer update");
DebugTimeRecord s_timerIrradianceUpdate(kSceneTimerGroup, "Irradiance update");
DebugTimeCountRecord s_timerActiveLights(kSceneTimerGroup, "Active Lights");
DebugTimeCountRecord s_timerTotalLights(kSceneTimerGroup, "Total Lights");
DebugTimeCountRecord s_timerCallbacks(kSceneTimerGroup, "Callbacks");
DebugTimeCountRecord s_timerTerrain(kSceneTimerGroup, "Terrain");
DebugTimeCountRecord s_timerEntities(kSceneTimerGroup, "Entities");
DebugTimeCountRecord s_timerViewPortals(kSceneTimerGroup, "View portals");
DebugTimeCountRecord s_timerViewJobs(kSceneTimerGroup, "View jobs");
DebugTimeCountRecord s_timerViewAddOccluders(kSceneTimerGroup, "View add occluders");
DebugTimeCountRecord s_timerViewGatherSubcells(kSceneTimerGroup, "View gather subcells");
DebugTimeCountRecord s_timerViewGatherLights(kSceneTimerGroup, "View gather lights");
DebugTimeCountRecord s_timerViewGatherTerrains(kSceneTimerGroup, "View gather terrains");
DebugTimeCountRecord s_timerViewGatherStcligts(kSceneTimerGroup, "View gather stcligts");
DebugTimeCountRecord s_timerViewProcess(kSceneTimerGroup, "View process");
DebugTimeCountRecord s_timerLightSetupCallback(kSceneTimerGroup, "Light setup callback");
DebugTimeCountRecord s_timerLightCreateShadow(kSceneTimerGroup, "Light Create Shadow");
DebugTimeCountRecord s_timerLightAddOccluders(kSceneTimerGroup, "Light add occluders");
DebugTimeCountRecord s_timerLightSunBacktrace(kSceneTimerGroup, "Light sun backtrace");
DebugTimeCountRecord s_timerLightSunPortalTrv(kSceneTimerGroup, "Light sun portal trv");
DebugTimeCountRecord s_timerLightSunJobs(kSceneTimerGroup, "Light sun jobs");
DebugTimeCountRecord s_timerLightSunGthrSubcs(kSceneTimerGroup, "Light sun gthr subcs");
DebugTimeCountRecord s_timerLightSunGthrTrrns(kSceneTimerGroup, "Light sun gthr trrns");
DebugTimeCountRecord s_timerLightDynamic(kSceneTimerGroup, "Light dynamic");
DebugTimeCountRecord s_timerLightDynPortalTrv(kSceneTimerGroup, "Light dyn portal trv");
DebugTimeCountRecord s_timerLightDynJobs(kSceneTimerGroup, "Light dyn jobs");
DebugTimeCountRecord s_timerLightDynGthrSubcs(kSceneTimerGroup, "Light dyn gthr subcs");
DebugTimeCountRecord s_timerLightDynGthrTrrns(kSceneTimerGroup, "Light dyn gthr trrns");
DebugTimeCountRecord s_timerLightDynSunShdtst(kSceneTimerGroup, "Light dyn/sun shdtst");
DebugTimeCountRecord s_timerLightStatic(kSceneTimerGroup, "Light static");
DebugTimeCountRecord s_timerLightStaticJobs(kSceneTimerGroup, "Light static jobs");
DebugTimeCountRecord s_timerLightStcGthrSubcs(kSceneTimerGroup, "Light stc gthr subcs");
DebugTimeCountRecord s_timerLightStcShadowTst(kSceneTimerGroup, "Light stc shadow tst");
DebugTimeCountRecord s_timerCallbackTerrainUsr(kSceneTimerGroup, "Callback terrain usr");
DebugTimeCountRecord s_timerCallbackEntityUser(kSceneTimerGroup, "Callback entity user");
DebugTimeCountRecord s_timerTerrainSetup(kSceneTimerGroup, "Terrain setup");
DebugTimeCountRecord s_timerTerrainViewTrnsfrm(kSceneTimerGroup, "Terrain view trnsfrm");
DebugTimeCountRecord s_timerTerrainViewTrnslat(kSceneTimerGroup, "Terrain view trnslat");
DebugTimeCountRecord s_timerTerrainViewConvert(kSceneTimerGroup, "Terrain view convert");
DebugTimeCountRecord s_timerTerrainLightsSetup(kSceneTimerGroup, "Terrain lights setup");
DebugTimeCountRecord s_timerTerrainLightsShdow(kSceneTimerGroup, "Terrain lights shdow");
DebugTimeCountRecord s_timerTerrainLightsSun(kSceneTimerGroup, "Terrain lights sun");
DebugTimeCountRecord s_timerTerrainLightsStatc(kSceneTimerGroup, "Terrain lights statc");
DebugTimeCountRecord s_timerTerrainLightsAllin(kSceneTimerGroup, "Terrain lights allin");
DebugTimeCountRecord s_timerTerrainProcess(kSceneTimerGroup, "Terrain process");
DebugTimeCountRecord s_timerTerrainDraw(kSceneTimerGroup, "Terrain draw");
DebugTimeCountRecord s_timerEntitySetup(kSceneTimerGroup, "Entity Setup");
DebugTimeCountRecord s_timerEntitySetLights(kSceneTimerGroup, "Entity SetLights");
DebugTimeCountRecord s_timerEntityIrradiance(kSceneTimerGroup, "Entity Irradiance");
DebugTimeCountRecord s_timerEntityDraw(kSceneTimerGroup, "Entity Draw");
DebugTimeCountRecord s_timerEntityReset(kSceneTimerGroup, "Entity Reset");
DebugTimeCountRecord s_timerCellAddEntity(kSceneTimerGroup, "Cell add entity");
DebugTimeCountRecord s_timerCellRemoveEntity(kSceneTimerGroup, "Cell remove entity");
DebugTimeCountRecord s_timerCellUpdateEntity(kSceneTimerGroup, "Cell update entity");
DebugTimeCountRecord s_timerEntitesLit(kSceneTimerGroup, "Entites lit");
DebugTimeCountRecord s_timerEntitiesShadowed(kSceneTimerGroup, "Entities shadowed");
DebugTimeCountRecord s_timerEntityUpdate(kSceneTimerGroup, "Entity Update");
DebugTimeCountRecord s_timerUpdateBspCachHit(kSceneTimerGroup, "Update bsp cach hit");
DebugTimeCountRecord s_timerUpdateBspCachMiss(kSceneTimerGroup, "Update bsp cach miss");
DebugTimeCountRecord s_timerTotalJobCount(kSceneTimerGroup, "Total job count");
DebugTimeCountRecord s_timerTransientHeapSize(kSceneTimerGroup, "TransientHeap size");
DebugTimeCountRecord s_timerJobHeapSize(kSceneTimerGroup, "JobHeap size");
const DebugTimeRecordEntry s_displayEntitiesEntries[] = {
    {&s_timerTotal, 0}, {&s_timerExclusive, 0}, {&s_timerView, 0}, {&s_timerTotalLights, 0}, {&s_timerActiveLights, 0}, {&s_timerCallbacks, 0}, {&s_timerTerrain, 0}, {&s_timerEntities, 0}, {&s_timerEntitySetup, 0}, {&s_timerEntitySetLights, 0}, {&s_timerEntityIrradiance, 0}, {&s_timerEntityDraw, 0}, {&s_timerEntityReset, 0}, {&s_timerCellAddEntity, 0}, {&s_timerCellRemoveEntity, 0}, {&s_timerCellUpdateEntity, 0}, {&s_timerEntitesLit, 0}, {&s_timerEntitiesShadowed, 0}, {&s_timerEntityUpdate, 0}, {&s_timerUpdateBspCachHit, 0}, {&s_timerUpdateBspCachMiss, 0}, {nullptr, 0}};
// Each display group's labels, one per entry (null: the record's own name).
const char* const s_displayEntitiesLabels[] = {
    "Scene total", "Scene exclusive", "-View", "-Lights (Total)", "-Lights (Active)", "-Callbacks", "-Terrain", "-Entities", " -Setup", " -SetLights", " -Irradiance", " -Draw", " -Reset", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
DebugTimeGroupHolder s_displayEntities("kivScene entities", s_displayEntitiesEntries, s_displayEntitiesLabels);
const DebugTimeRecordEntry s_displayTerrainEntries[] = {
    {&s_timerTotal, 0}, {&s_timerExclusive, 0}, {&s_timerView, 0}, {&s_timerTotalLights, 0}, {&s_timerActiveLights, 0}, {&s_timerCallbacks, 0}, {&s_timerCallbackTerrain, 0}, {&s_timerCallbackTerrainUsr, 0}, {&s_timerTerrain, 0}, {&s_timerTerrainSetup, 0}, {&s_timerTerrainView, 0}, {&s_timerTerrainViewTrnsfrm, 0}, {&s_timerTerrainViewTrnslat, 0}, {&s_timerTerrainViewConvert, 0}, {&s_timerTerrainLights, 0}, {&s_timerTerrainLightsSetup, 0}, {&s_timerTerrainLightsShdow, 0}, {&s_timerTerrainLightsSun, 0}, {&s_timerTerrainLightsStatc, 0}, {&s_timerTerrainLightsAllin, 0}, {&s_timerTerrainProcess, 0}, {&s_timerTerrainDraw, 0}, {&s_timerTerrainJobIdle, 0}, {&s_timerEntities, 0}, {nullptr, 0}};
const char* const s_displayTerrainLabels[] = {
    "Scene total", "Scene exclusive", "-View", "-Lights (Total)", "-Lights (Active)", "-Callbacks", " -terrain", " -terrain user", "-Terrain", " -setup", "  -view", "   -transform", "   -translate", "   -convert static", "  -lights", "   -setup", "    -shadow", "   -sun no shadow", "   -static no shadow", "   -statoc allin", " -process", " -draw", " -job idle", "-Entities"};
DebugTimeGroupHolder s_displayTerrain("kivScene terrain", s_displayTerrainEntries, s_displayTerrainLabels);
const DebugTimeRecordEntry s_displayLightsEntries[] = {
    {&s_timerTotal, 0}, {&s_timerExclusive, 0}, {&s_timerView, 0}, {&s_timerTotalLights, 0}, {&s_timerActiveLights, 0}, {&s_timerLightSetupCallback, 0}, {&s_timerLightCreateShadow, 0}, {&s_timerLightAddOccluders, 0}, {&s_timerLightSunBacktrace, 0}, {&s_timerLightSunPortalTrv, 0}, {&s_timerLightSunJobs, 0}, {&s_timerLightSunGthrSubcs, 0}, {&s_timerLightSunGthrTrrns, 0}, {&s_timerLightDynamic, 0}, {&s_timerLightDynPortalTrv, 0}, {&s_timerLightDynJobs, 0}, {&s_timerLightDynGthrSubcs, 0}, {&s_timerLightDynGthrTrrns, 0}, {&s_timerLightDynSunProces, 0}, {&s_timerLightDynSunShdtst, 0}, {&s_timerLightStatic, 0}, {&s_timerLightStaticJobs, 0}, {&s_timerLightStcGthrSubcs, 0}, {&s_timerLightStaticProcess, 0}, {&s_timerLightStcShadowTst, 0}, {&s_timerLightJobIdle, 0}, {&s_timerCallbacks, 0}, {&s_timerTerrain, 0}, {&s_timerEntities, 0}, {nullptr, 0}};
const char* const s_displayLightsLabels[] = {
    "Scene total", "Scene exclusive", "-View", "-Lights (Total)", "-Lights (Active)", " -setup callback", " -Create Shadow", " -add occluders", " -sun backtrace", "  -portal traversal", "  -jobs", "  -gather subcells", "  -gather terrains", " -dynamic", "  -portal traversal", "  -jobs", "  -gather subcells", "  -gather terrains", " -dyn/sun process", " -dyn/sun shadowtest", " -static", "  -jobs", "  -gather subcells", "  -process", "  -shadow test", " -job idle", "-Callbacks", "-Terrain", "-Entities"};
DebugTimeGroupHolder s_displayLights("kivScene lights", s_displayLightsEntries, s_displayLightsLabels);
const DebugTimeRecordEntry s_displayViewEntries[] = {
    {&s_timerTotal, 0}, {&s_timerExclusive, 0}, {&s_timerView, 0}, {&s_timerViewPortals, 0}, {&s_timerViewJobs, 0}, {&s_timerViewAddOccluders, 0}, {&s_timerViewGatherSubcells, 0}, {&s_timerViewGatherLights, 0}, {&s_timerViewGatherTerrains, 0}, {&s_timerViewGatherStcligts, 0}, {&s_timerViewProcess, 0}, {&s_timerViewJobIdle, 0}, {&s_timerTotalLights, 0}, {&s_timerActiveLights, 0}, {&s_timerCallbacks, 0}, {&s_timerTerrain, 0}, {&s_timerEntities, 0}, {nullptr, 0}};
const char* const s_displayViewLabels[] = {
    "Scene total", "Scene exclusive", "-View", " -portals", " -jobs", "  -add occluders", "  -gather subcells", "  -gather lights", "  -gather terrains", "  -gather stcligts", "  -process", " -job idle", "-Lights (Total)", "-Lights (Active)", "-Callbacks", "-Terrain", "-Entities"};
DebugTimeGroupHolder s_displayView("kivScene view", s_displayViewEntries, s_displayViewLabels);
const DebugTimeRecordEntry s_displaySummaryEntries[] = {
    {&s_timerTotal, 0}, {&s_timerExclusive, 0}, {&s_timerView, 0}, {&s_timerTotalLights, 0}, {&s_timerActiveLights, 0}, {&s_timerCallbacks, 0}, {&s_timerTerrain, 0}, {&s_timerEntities, 0}, {&s_timerDebugStuff, 0}, {&s_timerTotalJobCount, 0}, {&s_timerJobIdleTime, 0}, {&s_timerTransientHeapSize, 0}, {&s_timerJobHeapSize, 0}, {&s_timerCellAddEntity, 0}, {&s_timerCellRemoveEntity, 0}, {&s_timerCellUpdateEntity, 0}, {&s_timerEntitesLit, 0}, {&s_timerEntitiesShadowed, 0}, {&s_timerSceneLayerUpdate, 0}, {&s_timerEntityUpdate, 0}, {&s_timerUpdateBspCachHit, 0}, {&s_timerUpdateBspCachMiss, 0}, {nullptr, 0}};
const char* const s_displaySummaryLabels[] = {
    "Scene total", "Scene exclusive", "-View", "-Lights (Total)", "-Lights (Active)", "-Callbacks", "-Terrain", "-Entities", "-Debug", "Total jobs", nullptr, "Transient Heap size", "Job Trans Heap size", nullptr, nullptr, nullptr, "Entities lit", nullptr, "Update (ext)", nullptr, nullptr, nullptr};
DebugTimeGroupHolder s_displaySummary("kivScene summary", s_displaySummaryEntries, s_displaySummaryLabels);
} // namespace

namespace SceneTimers
{
DebugTimeRecord& Total() { return s_timerTotal; }
DebugTimeRecord& Exclusive() { return s_timerExclusive; }
DebugTimeRecord& View() { return s_timerView; }
DebugTimeRecord& ViewJobIdle() { return s_timerViewJobIdle; }
DebugTimeRecord& LightDynSunProces() { return s_timerLightDynSunProces; }
DebugTimeRecord& LightStaticProcess() { return s_timerLightStaticProcess; }
DebugTimeRecord& LightJobIdle() { return s_timerLightJobIdle; }
DebugTimeRecord& CallbackTerrain() { return s_timerCallbackTerrain; }
DebugTimeRecord& CallbackEntity() { return s_timerCallbackEntity; }
DebugTimeRecord& TerrainView() { return s_timerTerrainView; }
DebugTimeRecord& TerrainLights() { return s_timerTerrainLights; }
DebugTimeRecord& TerrainJobIdle() { return s_timerTerrainJobIdle; }
DebugTimeRecord& JobIdleTime() { return s_timerJobIdleTime; }
DebugTimeRecord& DebugStuff() { return s_timerDebugStuff; }
DebugTimeRecord& SceneLayerUpdate() { return s_timerSceneLayerUpdate; }
DebugTimeRecord& IrradianceUpdate() { return s_timerIrradianceUpdate; }
DebugTimeRecord& ActiveLights() { return s_timerActiveLights; }
DebugTimeRecord& TotalLights() { return s_timerTotalLights; }
DebugTimeRecord& Callbacks() { return s_timerCallbacks; }
DebugTimeRecord& Terrain() { return s_timerTerrain; }
DebugTimeRecord& Entities() { return s_timerEntities; }
DebugTimeRecord& ViewPortals() { return s_timerViewPortals; }
DebugTimeRecord& ViewJobs() { return s_timerViewJobs; }
DebugTimeRecord& ViewAddOccluders() { return s_timerViewAddOccluders; }
DebugTimeRecord& ViewGatherSubcells() { return s_timerViewGatherSubcells; }
DebugTimeRecord& ViewGatherLights() { return s_timerViewGatherLights; }
DebugTimeRecord& ViewGatherTerrains() { return s_timerViewGatherTerrains; }
DebugTimeRecord& ViewGatherStcligts() { return s_timerViewGatherStcligts; }
DebugTimeRecord& ViewProcess() { return s_timerViewProcess; }
DebugTimeRecord& LightSetupCallback() { return s_timerLightSetupCallback; }
DebugTimeRecord& LightCreateShadow() { return s_timerLightCreateShadow; }
DebugTimeRecord& LightAddOccluders() { return s_timerLightAddOccluders; }
DebugTimeRecord& LightSunBacktrace() { return s_timerLightSunBacktrace; }
DebugTimeRecord& LightSunPortalTrv() { return s_timerLightSunPortalTrv; }
DebugTimeRecord& LightSunJobs() { return s_timerLightSunJobs; }
DebugTimeRecord& LightSunGthrSubcs() { return s_timerLightSunGthrSubcs; }
DebugTimeRecord& LightSunGthrTrrns() { return s_timerLightSunGthrTrrns; }
DebugTimeRecord& LightDynamic() { return s_timerLightDynamic; }
DebugTimeRecord& LightDynPortalTrv() { return s_timerLightDynPortalTrv; }
DebugTimeRecord& LightDynJobs() { return s_timerLightDynJobs; }
DebugTimeRecord& LightDynGthrSubcs() { return s_timerLightDynGthrSubcs; }
DebugTimeRecord& LightDynGthrTrrns() { return s_timerLightDynGthrTrrns; }
DebugTimeRecord& LightDynSunShdtst() { return s_timerLightDynSunShdtst; }
DebugTimeRecord& LightStatic() { return s_timerLightStatic; }
DebugTimeRecord& LightStaticJobs() { return s_timerLightStaticJobs; }
DebugTimeRecord& LightStcGthrSubcs() { return s_timerLightStcGthrSubcs; }
DebugTimeRecord& LightStcShadowTst() { return s_timerLightStcShadowTst; }
DebugTimeRecord& CallbackTerrainUsr() { return s_timerCallbackTerrainUsr; }
DebugTimeRecord& CallbackEntityUser() { return s_timerCallbackEntityUser; }
DebugTimeRecord& TerrainSetup() { return s_timerTerrainSetup; }
DebugTimeRecord& TerrainViewTrnsfrm() { return s_timerTerrainViewTrnsfrm; }
DebugTimeRecord& TerrainViewTrnslat() { return s_timerTerrainViewTrnslat; }
DebugTimeRecord& TerrainViewConvert() { return s_timerTerrainViewConvert; }
DebugTimeRecord& TerrainLightsSetup() { return s_timerTerrainLightsSetup; }
DebugTimeRecord& TerrainLightsShdow() { return s_timerTerrainLightsShdow; }
DebugTimeRecord& TerrainLightsSun() { return s_timerTerrainLightsSun; }
DebugTimeRecord& TerrainLightsStatc() { return s_timerTerrainLightsStatc; }
DebugTimeRecord& TerrainLightsAllin() { return s_timerTerrainLightsAllin; }
DebugTimeRecord& TerrainProcess() { return s_timerTerrainProcess; }
DebugTimeRecord& TerrainDraw() { return s_timerTerrainDraw; }
DebugTimeRecord& EntitySetup() { return s_timerEntitySetup; }
DebugTimeRecord& EntitySetLights() { return s_timerEntitySetLights; }
DebugTimeRecord& EntityIrradiance() { return s_timerEntityIrradiance; }
DebugTimeRecord& EntityDraw() { return s_timerEntityDraw; }
DebugTimeRecord& EntityReset() { return s_timerEntityReset; }
DebugTimeRecord& CellAddEntity() { return s_timerCellAddEntity; }
DebugTimeRecord& CellRemoveEntity() { return s_timerCellRemoveEntity; }
DebugTimeRecord& CellUpdateEntity() { return s_timerCellUpdateEntity; }
DebugTimeRecord& EntitesLit() { return s_timerEntitesLit; }
DebugTimeRecord& EntitiesShadowed() { return s_timerEntitiesShadowed; }
DebugTimeRecord& EntityUpdate() { return s_timerEntityUpdate; }
DebugTimeRecord& UpdateBspCachHit() { return s_timerUpdateBspCachHit; }
DebugTimeRecord& UpdateBspCachMiss() { return s_timerUpdateBspCachMiss; }
DebugTimeRecord& TotalJobCount() { return s_timerTotalJobCount; }
DebugTimeRecord& TransientHeapSize() { return s_timerTransientHeapSize; }
DebugTimeRecord& JobHeapSize() { return s_timerJobHeapSize; }
} // namespace SceneTimers
} // namespace kiv
