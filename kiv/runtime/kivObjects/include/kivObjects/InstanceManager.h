#pragma once
// InstanceManager: the table of kMaxInstances instance records
// ("InstanceArray"), the map from intro unique id to instance, the removal
// set, and the per-frame pass over all live instances. One global object;
// main thread only.
//
// Records are taken by the birth paths (ComponentObjectSys, Instance::Init)
// and never freed directly: code requests removal (Instance::QueueForRemoval)
// and RemoveQueuedInstances releases them outside the walks over the live list.
// A full table makes TakeRecord answer null (the birth fails and is logged)
// instead of stopping the program.

#include "kivObjects/Instance.h"
#include "kivObjects/ObjectFamily.h"

#include "kivSys/HashMap.h"
#include "kivSys/Array.h"

struct Intro;

namespace kiv
{
// What the instance pass needs of the world above it (streaming, intros).
// The world installs its implementation; without one the pass works on its own.
class IInstanceWorld
{
public:
    virtual ~IInstanceWorld() {}
    // A radial-intro instance left its radius: the world saves it and queues
    // its intro again (the instance is already queued for removal).
    virtual void OnRadialRemoval(Instance* instance, Intro* intro, int32 unitId) = 0;
    // The fall-out height of the level (instances below it are removed).
    virtual float GetFallOutHeight() const = 0;
    // The stream layers take the frame time (before and after the pass).
    virtual void OnStreamFrameTime() {}
};

// Optional game decision on deactivation outside the activation distance:
// true deactivates, false keeps (re)activated.
typedef bool (*DeactivationCallback)(Instance* instance);
} // namespace kiv

class InstanceManager
{
public:
    typedef kiv::uint32 uint32;
    typedef kiv::int32 int32;

    enum
    {
        kAdditionalListSize = 128,
    };

    static InstanceManager& Get();

    // Builds the instance table and the component arrays; the birth counter
    // restarts at 1. Shutdown releases every live instance and tears down.
    void Init();
    void Shutdown();
    bool IsInitialised() const;

    // A zeroed record with its handle, birth serial and component-table row,
    // or null when the table is full (logged with the instance list).
    Instance* TakeRecord();

    // Resolution of a handle's two halves (null when stale).
    static Instance* Resolve(uint32 slot, uint32 uniqueId);

    Instance* FindByIntroUniqueID(uint32 uniqueId) const;
    // First live instance after `previous` (or from the head) whose object name
    // equals `name` (any case) and, for a non-zero unit id, whose intro unit is it.
    Instance* FindByObjectName(int32 unitId, const char* name, Instance* previous) const;
    void EnterUniqueId(Instance* instance);
    void EraseUniqueId(uint32 uniqueId);

    // The live list, newest first.
    Instance* GetFirst() const;
    Instance* GetNext(const Instance* instance) const;
    uint32 GetCount() const;
    uint32 GetHighWater() const { return m_highWater; }
    // Prints one line per live instance.
    void DumpInstances() const;

    // Next intro unique id for instances born without an intro; the save
    // system stores and restores the counter so ids stay unique across saves.
    uint32 TakeUniqueId();
    uint32 GetUniqueIdCounter() const { return m_nextUniqueId; }
    void SetUniqueIdCounter(uint32 next) { m_nextUniqueId = next ? next : 1; }

    // Removal set.
    bool InsertRemoval(Instance* instance);
    void UnqueueRemoval(Instance* instance);
    bool IsQueuedForRemoval(const Instance* instance) const;
    uint32 GetRemovalCount() const { return m_removalSet.size(); }
    // Releases every instance in the removal set (the record leaves the table).
    void RemoveQueuedInstances();
    // Tears one instance down and frees its record. `keepSaveRecord` keeps the
    // save data's record of it; `leaveRemovalSet` takes it out of the set.
    void ReleaseComponents(Instance* instance, bool keepSaveRecord, bool leaveRemovalSet);
    // The last step of a removal: a handle that names no live record is
    // reported and nothing is freed.
    void RemoveInstance(kiv::InstanceHandle handle);

    // The per-frame pass over the live list: activation by distance, radial
    // removal, the object families' process functions, the fall-out check,
    // and with the fast rebuild option the transform builds in hierarchy
    // order (roots first, then their children; players the game holds back
    // last). Without it the game loop builds later (BuildTransformsForList).
    void ProcessInstances(const kiv::MessageParams& frame);
    static bool IsFastRebuild();
    // The development build's instance statistics next to each visible
    // instance (InstanceDebugDisplay.h); nothing while its options are off.
    void DrawInstanceStats(const kiv::MessageParams& frame);
    // The NPC movement step run for NPC instances the pass processes.
    typedef void (*NpcStep)(Instance* instance, const kiv::MessageParams& frame);
    void SetNpcStep(NpcStep step) { m_npcStep = step; }
    // The per-frame display pass: the display function of every live instance
    // in list order whose animation is not halted and that is not deactivated.
    void DisplayInstances(const kiv::MessageParams& frame);
    // Runs the objects' collide / additional-animation functions of the
    // instances that the pass listed, then empties the lists.
    void ProcessAdditionalCollide(const kiv::MessageParams& frame);
    void ProcessAdditionalAnim(const kiv::MessageParams& frame);

    // The stream focus the activation distances are measured from.
    void SetFocus(const kiv::Vector3& focus) { m_focus = focus; }
    void SetWorld(kiv::IInstanceWorld* world) { m_world = world; }
    // Called first when an instance is released (the world's save blocks,
    // dead marks and waiting cross references follow it).
    typedef void (*ReleaseHook)(Instance* instance, bool keepSaveRecord);
    void SetReleaseHook(ReleaseHook hook) { m_releaseHook = hook; }
    kiv::IInstanceWorld* GetWorld() const { return m_world; }
    void SetDeactivationCallback(kiv::DeactivationCallback callback) { m_deactivation = callback; }
    // The game's processing state: in main state 2 with suppression set only
    // flagged instances are processed.
    void SetProcessingState(bool mainState2, bool suppressed)
    {
        m_mainState2 = mainState2;
        m_suppressed = suppressed;
    }

private:
    InstanceManager();
    void ProcessOne(Instance* instance, kiv::ObjectComponent* oc, kiv::TransformComponent* tc, uint32 family,
                    uint32 f1, bool deactivated, const kiv::MessageParams& frame);

    kiv::HashMap<uint32, Instance*> m_uniqueIds;
    // The removal set: an instance enters it once (its removal flag is set
    // first) and leaves it when released or unqueued.
    kiv::Array<kiv::InstanceHandle> m_removalSet;
    kiv::Array<kiv::InstanceHandle> m_removalBatch;
    int32 m_birthSerial;
    uint32 m_highWater;
    uint32 m_nextUniqueId;
    kiv::Vector3 m_focus;
    kiv::IInstanceWorld* m_world;
    ReleaseHook m_releaseHook;
    kiv::DeactivationCallback m_deactivation;
    NpcStep m_npcStep;
    float m_componentFallOut; // the component objects' fall-out height during a pass
    bool m_mainState2;
    bool m_suppressed;
    kiv::InstanceHandle m_additionalCollide[kAdditionalListSize];
    uint32 m_numAdditionalCollide;
    kiv::InstanceHandle m_additionalAnim[kAdditionalListSize];
    uint32 m_numAdditionalAnim;
};
