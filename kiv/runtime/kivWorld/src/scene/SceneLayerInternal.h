#pragma once
// The scene layer's units talk to each other through these (one module, no
// public contract).

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class CellGroupUserData;
class ISceneRefreshNotifier;
class SceneCellGroup;
struct CellStreamGroup;
struct StreamUnit;
struct TerrainGroup;

namespace scenelayer
{
ISceneRefreshNotifier* FirstRefreshNotifier();
void CallUnitLoaded(StreamUnit* unit);
void CallUnitDumped(StreamUnit* unit);
void CallStreamGroupLoaded(CellStreamGroup* group);
void CallStreamGroupDumped(CellStreamGroup* group);
bool TakeStaticLightDirty();

// Portals (SceneLayerPortals.cpp).
void CreateStreamPortals(StreamUnit* unit, CellGroupUserData* data);
// Queued portals and pairs of the unit, its stream-portal records and the
// connections of other units' records into its group.
void DropPortalStateOf(StreamUnit* unit);
// The unit's own portals are destroyed.
void ReleaseUnitPortals(StreamUnit* unit);
void ClearPortalState();
CellGroupUserData* UserDataOfGroup(const SceneCellGroup* group);

// Entities placed in a group that is going: instances lose theirs (they get
// new ones when their unit is back), every other entity and light moves to
// the global group.
void ReleaseEntitiesOfGroup(SceneCellGroup* group);

// Stream groups (SceneLayerStreamGroups.cpp).
void DumpStreamGroupsOf(StreamUnit* unit);

// Terrain, IMFs and the frame (their units).
void ReleaseWaterSurface(TerrainGroup* group);
void InstallTerrainCallback(bool install);
void RelocateUnitImfDrawables(StreamUnit* unit, const Vector3& offset);
void CreateImfStreaming(int32 mode);
void DestroyImfStreaming();
void OnSceneCreated();
void OnSceneDestroying();
// One slice of the IMF tree process within `budgetMicroseconds`.
void ProcessImfTrees(uint32 budgetMicroseconds);
// The render layer's deferred draws and the frame's water distortion.
void FlushRenderLayer();
void ClearWaterDistortion();
// The frame's time step in 1/30 s units (0 while the game's time is paused).
float FrameTimeStep();
} // namespace scenelayer
} // namespace kiv
