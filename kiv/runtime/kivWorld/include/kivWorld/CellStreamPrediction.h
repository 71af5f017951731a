#pragma once
// Cell stream prediction: from the scene cells the stream focus points stand
// in, which stream groups must be resident: the groups of the focus cells and
// of the cells beyond their portals, or, with "kivScene/StreamGroups/Use
// radial streaming", of every cell within "Radial streaming distance" of the
// focus positions (and of the cells within it beyond their portals). It keeps
// the list of the groups it requested, requests new ones and dumps those no
// longer predicted. In portal mode the work runs only when a focus cell
// changed. Its streaming callback and refresh notifier keep the list in step
// when units and groups come and go. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
class SceneCell;
class SceneCellGroup;
struct CellStreamGroup;

namespace CellStreamPrediction
{
// Registers the streaming callback and the refresh notifier (the scene layer
// calls them when it makes and destroys the scene).
void Install();
void Uninstall();

void UpdateCellStreamPrediction();
// Runs one update and then keeps the prediction suspended.
void PredictCellStreamGroupsOnce();
bool IsSuspended();
void SetSuspended(bool suspended);
// True when every requested group has arrived.
bool AreAllStreamGroupsLoaded();

// An unnamed group is ignored; one already listed is marked used.
void RequestStreamGroup(CellStreamGroup* group, SceneCellGroup* owner);
void PredictFromCell(SceneCell* cell);
void PredictRadial(SceneCell* cell, const Vector3& position);
void MarkStreamGroupsUsed(SceneCell* cell);
// Every focus point loses its cell and every resident group is dumped.
void DumpStreamGroupsNow();

uint32 GetNumResident();
CellStreamGroup* GetResident(uint32 index);
bool IsResidentLoaded(uint32 index);
} // namespace CellStreamPrediction
} // namespace kiv
