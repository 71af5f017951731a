#include "kivScene/SceneOptions.h"

#include "kivSys/Alloc.h"
#include "kivSys/Option.h"
#include "kivSys/SysRegistrations.h"

namespace kiv
{
namespace
{
Option<bool> s_disableSubCells("kivScene/Cells and Portals/Disable subcells", false);
Option<bool> s_disablePortalCulling("kivScene/Cells and Portals/Disable portal culling (for view)", false);
Option<bool> s_parallelPortalTraversal("kivScene/Cells and Portals/Parallel portal traversal", true);
Option<bool> s_adHocCellCulling("kivScene/Cells and Portals/ad hoc cell culling", false);
Option<bool> s_drawPortals("kivScene/Cells and Portals/Draw portals", false);
Option<bool> s_disableFrustumCullingEntities("kivScene/Lights and Entities/Disable frustum-culling-entity feature",
                                             false);
Option<int> s_maxCombinedPortals("kivScene/Occluders/Max combined portals", 0);
Option<bool> s_disableOccluderObjects("kivScene/Occluders/Disable occluder objects", false);
Option<bool> s_disableOccluderDistCull("kivScene/Occluders/Disable occluder dist cull", false);
Option<float> s_occluderDistCullOverride("kivScene/Occluders/Occluder dist cull override", 0.0f);
Option<bool> s_enablePortalClippingFix("kivScene/Occluders/Enable portal clipping fix", true);
Option<bool> s_disableLights("kivRender/Lighting/Disable lights", false);
Option<bool> s_makeLightsDynamic("kivScene/Lights and Entities/Make lights dynamic", false);
Option<bool> s_disableEntityBSPCache("kivScene/Lights and Entities/Disable entity BSP cache", false);
Option<int> s_debugSpecificLight("kivScene/Lights and Entities/Debug specific light", -1);
Option<int> s_debugSpecificEntity("kivScene/Lights and Entities/Debug specific entity", -1);
Option<bool> s_debugToolActive("kivScene/DebugTool/Active", false);
Option<bool> s_debugToolNoText("kivScene/DebugTool/Private/NoDebugText", false);
Option<int> s_testsPerJob("kivScene/Jobs/Num intersection tests per job", 256);
Option<int> s_lookahead("kivScene/Jobs/Job availability lookahead", 32);
Option<bool> s_outputDuringTraversal("kivScene/Jobs/Do output processing during traversal", false);
Option<bool> s_useWaitUntilDone("kivScene/Jobs/Use WaitUntilDone() (busy wait otherwise)", false);
Option<bool> s_addSyncAfterStart("kivScene/Jobs/Add Sync immediately after start", false);
Option<bool> s_waitAfterStart("kivScene/Jobs/Wait for job to finish immediately after start", false);
Option<bool> s_ignoreForcedCameraCell("kivScene/Ignore Forced Camera Cell", false);
Option<bool> s_enableClipPlaneCulling("kivScene/Enable clip plane culling", true);
Option<bool> s_smallerViewport("kivScene/Smaller viewport", false);
Option<bool> s_disableSceneDraw("kivScene/Disable Scene Draw", false);
Option<bool> s_useJobsForStaticShadows("kivScene/Lights and Entities/Use jobs for static light shadows", true);
Option<int> s_threadAffinity("kivScene/Jobs/Force thread affinity (-1 for all)", -1);
// The choices of "kivScene/Show Timer Group" (made first, gone last): each
// value names a timer display group.
const OptionValueName<const char*> s_showTimerGroupNames[] = {
    {"None", DebugString("None")},
    {"kivScene", DebugString("All")},
    {"kivScene summary", DebugString("Summary")},
    {"kivScene TH Stats", DebugString("TH Stats")},
    {"kivScene view", DebugString("View")},
    {"kivScene lights", DebugString("Lights")},
    {"kivScene terrain", DebugString("Terrain")},
    {"kivScene entities", DebugString("Entities")},
};
Option<const char*> s_showTimerGroup("kivScene/Show Timer Group", "None");

// The timing display shows the chosen group.
void OnShowTimerGroupChanged(Option<const char*>* option)
{
    const char* group = option->Get();
    SysOptions::TimerGroup().Set(group ? group : "None");
}

// The job options keep their values within their limits.
struct SceneJobOptionLimits
{
    SceneJobOptionLimits()
    {
        s_testsPerJob.SetLimits(OptionLimits<int>(16, 1024, 16));
        s_lookahead.SetLimits(OptionLimits<int>(1, 128, 1));
        s_threadAffinity.SetLimits(OptionLimits<int>(-1, 7, 1));
        s_disableLights.AddName("kivScene/Lights and Entities/Disable lights");
        s_showTimerGroup.SetLimits(OptionLimits<const char*>(
            s_showTimerGroupNames, int32(sizeof(s_showTimerGroupNames) / sizeof(s_showTimerGroupNames[0]))));
        s_showTimerGroup.SetOnPostModify(&OnShowTimerGroupChanged);
    }
};
SceneJobOptionLimits s_jobOptionLimits;

int ClampSceneInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

namespace SceneOptions
{
bool DisableSceneDraw() { return s_disableSceneDraw.Get(); }
bool DisableSubCells() { return s_disableSubCells.Get(); }
bool DisablePortalCulling() { return s_disablePortalCulling.Get(); }
bool ParallelPortalTraversal() { return s_parallelPortalTraversal.Get(); }
bool AdHocCellCulling() { return s_adHocCellCulling.Get(); }
bool DisableFrustumCullingEntities() { return s_disableFrustumCullingEntities.Get(); }
int MaxCombinedPortals() { return s_maxCombinedPortals.Get(); }
bool DisableOccluderObjects() { return s_disableOccluderObjects.Get(); }
bool DisableOccluderDistCull() { return s_disableOccluderDistCull.Get(); }
float OccluderDistCullOverride() { return s_occluderDistCullOverride.Get(); }
bool EnablePortalClippingFix() { return s_enablePortalClippingFix.Get(); }
bool DisableLights() { return s_disableLights.Get(); }
bool MakeLightsDynamic() { return s_makeLightsDynamic.Get(); }
bool DisableEntityBSPCache() { return s_disableEntityBSPCache.Get(); }
int DebugSpecificLight() { return s_debugSpecificLight.Get(); }
void SetDebugSpecificLight(int index) { s_debugSpecificLight.Set(index); }
int DebugSpecificEntity() { return s_debugSpecificEntity.Get(); }
void SetDebugSpecificEntity(int index) { s_debugSpecificEntity.Set(index); }
bool DebugToolActive() { return s_debugToolActive.Get(); }
void SetDebugToolActive(bool on) { s_debugToolActive.Set(on); }
// The job options keep their values inside their limits.
int IntersectionTestsPerJob() { return ClampSceneInt(s_testsPerJob.Get(), 16, 1024); }
int JobAvailabilityLookahead() { return ClampSceneInt(s_lookahead.Get(), 1, 128); }
bool DoOutputProcessingDuringTraversal() { return s_outputDuringTraversal.Get(); }
bool UseWaitUntilDone() { return s_useWaitUntilDone.Get(); }
bool AddSyncAfterStart() { return s_addSyncAfterStart.Get(); }
bool WaitAfterStart() { return s_waitAfterStart.Get(); }
bool IgnoreForcedCameraCell() { return s_ignoreForcedCameraCell.Get(); }
bool EnableClipPlaneCulling() { return s_enableClipPlaneCulling.Get(); }
bool SmallerViewport() { return s_smallerViewport.Get(); }
bool UseJobsForStaticLightShadows() { return s_useJobsForStaticShadows.Get(); }
int ForceThreadAffinity() { return ClampSceneInt(s_threadAffinity.Get(), -1, 7); }
const char* ShowTimerGroup() { return s_showTimerGroup.Get(); }
bool DrawPortals() { return s_drawPortals.Get(); }
void SetDrawPortals(bool on) { s_drawPortals.Set(on); }
bool NoDebugText() { return s_debugToolNoText.Get(); }
void SetNoDebugText(bool on) { s_debugToolNoText.Set(on); }
} // namespace SceneOptions

namespace SceneMemTags
{
namespace
{
struct SceneTagTable
{
    uint32 m_occlusionTree, m_scene, m_cellGroup, m_cell, m_entity, m_light, m_terrain;
    SceneTagTable()
    {
        m_occlusionTree = Alloc::AddMemTag("kivScene - OcclusionTree");
        Alloc::AddMemTag("kivScene/Container/Array");
        Alloc::AddMemTag("kivScene/Container/ArrayMap");
        Alloc::AddMemTag("kivScene/Container/SList");
        m_scene = Alloc::AddMemTag("kivScene");
        m_cellGroup = Alloc::AddMemTag("kivScene/CellGroup data");
        m_cell = Alloc::AddMemTag("kivScene/Cell data");
        m_entity = Alloc::AddMemTag("kivScene/Entity data");
        m_light = Alloc::AddMemTag("kivScene/Light data");
        m_terrain = Alloc::AddMemTag("kivScene/Terrain data");
    }
};
const SceneTagTable& Tags()
{
    static SceneTagTable s_tags;
    return s_tags;
}
} // namespace
uint32 OcclusionTree() { return Tags().m_occlusionTree; }
uint32 Scene() { return Tags().m_scene; }
uint32 CellGroupData() { return Tags().m_cellGroup; }
uint32 CellData() { return Tags().m_cell; }
uint32 EntityData() { return Tags().m_entity; }
uint32 LightData() { return Tags().m_light; }
uint32 TerrainData() { return Tags().m_terrain; }
} // namespace SceneMemTags
} // namespace kiv
