#pragma once
// The cell stream prediction's list of predicted stream groups and the two
// hooks that keep it and the stream focus's cached cells honest: CSPCallback
// (a streaming callback: a unit's scene data going clears the cached cells
// in it and drops the predictions of it) and CSPSceneNotifier (a scene
// refresh dumps the stream groups predicted in the refreshed cell group and
// clears every cached cell). The command "kivScene/StreamGroups/Dump
// streamgroups NOW" clears the cached cells and dumps every prediction.
// Main thread only.

#include "kivWorld/SceneLayer.h"

namespace kiv
{
namespace CellStreamPrediction
{
enum
{
    kMaxEntries = 64,
};
struct Entry
{
    void* m_group;       // the stream group
    void* m_sceneObject; // the cell group it was predicted in
    uint8 m_state;
};
bool Add(void* group, void* sceneObject, uint8 state);
uint32 GetCount();
const Entry& Get(uint32 index);
// Dumps entry `index`'s stream group (every streaming callback is told)
// unless dumping is switched off, and takes it out of the list.
void DumpStreamGroup(uint32 index);
void Clear();
// Every focus point's cached cell and flag cleared.
void ClearFocusCaches();
// Start-up and shut-down: the callback registered with the scene layer, the
// notifier linked into its list.
void RegisterHooks();
void UnregisterHooks();
} // namespace CellStreamPrediction

class CSPCallback : public StreamingCallback
{
public:
    void OnUnitDumped(StreamUnit* unit) override;
};

class CSPSceneNotifier : public ISceneRefreshNotifier
{
public:
    ~CSPSceneNotifier() override;
    void BeforeRefresh(StreamUnit* unit, UnitCellGroup* oldGroup) override;
    void AfterRefresh(StreamUnit* unit, UnitCellGroup* newGroup) override;
};
} // namespace kiv
