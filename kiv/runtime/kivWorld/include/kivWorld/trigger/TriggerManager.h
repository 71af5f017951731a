#pragma once
// kiv::TriggerManager: the registry of trigger planes and volumes and of the
// subjects they watch (players, tracked instances, instances a volume was
// asked to watch, instances of the script types listeners ask for), the
// geometric tests (swept points, plane crossings, volume containment, the
// frame's teleports) and the per-frame processing that turns what it finds
// into trigger events, listener inputs, team presence and trigger-group
// transitions. Statics only; main thread only.

#include "kivMath/Vector3.h"
#include "kivObjects/ISavableComponent.h"
#include "kivSys/InstanceHandle.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class ITriggerGroupNode;
class ITriggerListenerNode;
class TriggerPlane;
class TriggerVolume;

struct TriggerTracker
{
    TriggerTracker* next;        // in the volume's list
    TriggerTracker* nextOfInstance; // in the subject's trigger component list
    TriggerTracker** ownerHead;  // the volume's list head
    InstanceHandle subject;
};

// Instance component kind 15: the trackers that watch the instance.
class TriggerComponent : public ISavableComponent
{
public:
    explicit TriggerComponent(Instance* owner) : m_instance(owner), m_trackers(nullptr) {}
    // Unlinks every tracker from its volume and returns it to the pool.
    void ReleaseTrackers();

    Instance* m_instance;
    TriggerTracker* m_trackers;
};

// The players of the game as the triggers see them (the player manager).
class ITriggerPlayers
{
public:
    virtual ~ITriggerPlayers() {}
    virtual uint32 GetCount() = 0;
    virtual Instance* GetInstance(uint32 index) = 0;
    virtual bool IsDead(uint32 index) = 0;
    virtual int32 GetTeam(uint32 index) = 0;
    virtual bool IsRemote(uint32 index) { KIV_UNUSED(index); return false; }
    virtual bool IsHidden(uint32 index) { KIV_UNUSED(index); return false; }
    // The player index of a player-type instance, or -1.
    virtual int32 FindPlayer(const Instance* instance) = 0;
};

class TriggerManager
{
public:
    enum : uint32
    {
        kMaxPlanes = 512,
        kMaxVolumes = 512,
        kMaxRegions = 128,
        kTrackerPoolSize = 100,
        kMaxPlayers = 8,
        kNumTeams = 13,
        kTeamEventReserve = 8096,
        kQueryTriggerSave = 98,
    };
    enum VolumeResult : int32
    {
        kOutside = 0,
        kStay = 1,
        kEnter = 2,
        kExit = 3,
    };
    enum Side : int32
    {
        kOrange = 0,
        kBlue = 1,
    };

    // --- Registration
    static void RegisterPlane(TriggerPlane* plane);
    static void UnregisterPlane(TriggerPlane* plane);
    static void RegisterVolume(TriggerVolume* volume);
    static void UnregisterVolume(TriggerVolume* volume);
    static uint32 GetNumPlanes();
    static uint32 GetNumVolumes();
    static uint32 GetNumRegions();
    // A trigger object going away: its queued events are dropped.
    static void ForgetTrigger(const void* trigger);

    // --- Explicit tracking (volumes)
    static void InitTrackerPool();
    static bool StartTracking(TriggerTracker** head, Instance* subject);
    static void StopTracking(TriggerTracker** head, Instance* subject);
    static void StopTrackingAll(TriggerTracker** head);
    static TriggerComponent* GetTriggerComponent(Instance* instance);
    static uint32 GetFreeTrackers();

    // --- Tracked instances and types
    static void TrackInstance(Instance* instance);
    static void UntrackInstance(Instance* instance);
    static uint32 GetNumTrackedInstances();
    static void AddTrackedObjectType(uint32 typeId);
    static void RemoveTrackedObjectType(uint32 typeId);
    static bool IsTrackedObjectType(uint32 typeId);
    static void AddInstanceToTrackedTypes(Instance* instance);
    static void AddTriggerGroupNode(ITriggerGroupNode* node, uint16 unitId, uint16 group, uint32 typeId);
    static void RemoveTriggerGroupNode(ITriggerGroupNode* node, uint16 unitId, uint16 group, uint32 typeId);
    static uint32 GetTriggerGroupSize(uint16 unitId, uint16 group);
    // An instance going away: its trackers, its tracked entry.
    static void OnInstanceReleased(Instance* instance);

    // --- Queries
    static bool GetRegion(uint32* regionHash, Instance* instance);

    // --- Geometry
    static void ComputeSweptPoints(Instance* instance, Vector3* mid, float* halfLength, Vector3* previous,
                                   Vector3* current);
    static bool VolumeQuickReject(Instance* instance, const Vector3& volumeMid, float volumeRadius);
    static bool TestPlaneCrossing(Instance* instance, TriggerPlane* plane, int32* side, const Vector3& planeMid,
                                  float planeRadius, bool prechecked);
    static int32 TestVolume(Instance* instance, TriggerVolume* volume, bool enabledNow, bool enabledBefore,
                            const Vector3* previous, const Vector3* current);
    static void RecordTeleport(Instance* instance);
    static bool IsTeleported(uint32 introUniqueId);

    // --- Per frame
    static void Process();
    static void RefreshInstance(Instance* instance);
    static bool IsRefreshed(uint32 introUniqueId);
    static int32 GetSubjectState(Instance* instance);
    static void ReserveTeamEvents();
    static void SetTeamCompositionChanged() ;

    // --- The game's side
    static void SetPlayers(ITriggerPlayers* players);
    static ITriggerPlayers* GetPlayers();
    // The script type test: the instance has a script object whose type is
    // or derives from the type id (null: none has).
    typedef bool (*ScriptTypeQuery)(Instance* instance, uint32 typeId);
    static void SetScriptTypeQuery(ScriptTypeQuery query);
    // The reference height of an instance (null: 0), whether it is a network
    // copy (null: none is), the skew cheat mode (null: off), networked game.
    typedef float (*HeightQuery)(const Instance* instance);
    typedef bool (*InstanceQuery)(const Instance* instance);
    typedef bool (*StateQuery)();
    static void SetWorldQueries(HeightQuery height, InstanceQuery remote, StateQuery skew, StateQuery networked);
    // Back to the start state (registries, pool, tables).
    static void Reset();
};
} // namespace kiv
