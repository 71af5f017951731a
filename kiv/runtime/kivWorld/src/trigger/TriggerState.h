#pragma once
// The trigger manager's statics, shared by its sources.

#include "kivWorld/trigger/TriggerManager.h"
#include "kivWorld/trigger/TriggerObjects.h"

#include "kivSys/Array.h"
#include "kivSys/HashMap.h"
#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace trigger
{
struct TrackedEntry
{
    Vector3 mid;
    Vector3 previous;
    Vector3 current;
    float halfLength;
    Instance* instance;
};

struct TrackedType
{
    uint32 refCount = 0;
    bool processed = false;
    Array<InstanceHandle> handles;
};

struct GroupMember
{
    ITriggerGroupNode* node;
    uint32 typeId;
};

struct Region
{
    uint32 hash;
    TriggerVolume* volume;
};

struct VolumeEvent
{
    int32 kind;
    TriggerVolume* volume;
    InstanceHandle subject;
    int32 state;
    const Array<ITriggerListenerNode*>* nodes;
};

struct TeamEvent
{
    TriggerVolume* volume;
    int32 team;
    bool allInside;
};

enum GroupNote : uint8
{
    kNoteExited = 1,
    kNoteEntered = 2,
    kNoteInside = 4,
};

struct GroupFlags
{
    uint32 key;
    uint8 flags;
};

struct State
{
    Array<TriggerPlane*> planes;
    Array<TriggerVolume*> volumes;
    Array<Region> regions;
    TriggerTracker pool[TriggerManager::kTrackerPoolSize];
    TriggerTracker* freeTrackers = nullptr;
    bool poolThreaded = false;
    Array<TrackedEntry> tracked;
    HashMap<uint32, TrackedType> types;
    HashMap<uint32, Array<GroupMember>> groups;
    HashMap<uint32, Vector3> teleports;
    HashMap<uint32, bool> refreshed;
    HashMap<uint32, Array<GroupFlags>> groupStates;
    Array<VolumeEvent> volumeEvents;
    Array<TeamEvent> teamEvents;
    bool teamCompositionChanged = true;
    ITriggerPlayers* players = nullptr;
    TriggerManager::ScriptTypeQuery scriptType = nullptr;
    TriggerManager::HeightQuery height = nullptr;
    TriggerManager::InstanceQuery remote = nullptr;
    TriggerManager::StateQuery skew = nullptr;
    TriggerManager::StateQuery networked = nullptr;
};

State& Get();
TraceLog& Log();
Option<bool>& LogPlayers();
Option<bool>& LogInstances();
Option<bool>& SkewTrips();

float HeightOf(const Instance* instance);
bool IsRemote(const Instance* instance);
bool SkewMode();
bool IsPlayerType(const Instance* instance);
// The point (0, 0, h) through the instance's current or previous world matrix.
Vector3 MatrixPoint(Instance* instance, bool previous);
void LogTrigger(const char* format, const char* subject, Instance* trigger);
} // namespace trigger
} // namespace kiv
