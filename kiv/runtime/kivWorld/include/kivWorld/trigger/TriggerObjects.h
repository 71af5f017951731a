#pragma once
// The trigger objects as the trigger manager sees them: a trigger plane (a
// rectangle carried by an instance, reporting subjects that pass through it
// and from which side) and a trigger volume (a box or a sphere carried by an
// instance, reporting subjects that enter and leave it). The script natives
// derive from these classes and implement their events; the manager raises
// the events in the order of their declaration. Main thread only.

#include "kivMath/Quat.h"
#include "kivMath/Vector3.h"
#include "kivSys/Array.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct TriggerTracker;

// An action-graph node that listens to a trigger for instances of one script type.
class ITriggerListenerNode
{
public:
    virtual ~ITriggerListenerNode() {}
    virtual void SetInputInt(const char* input, int32 value) = 0;
};

// An action-graph node told of instances entering and leaving a trigger group.
class ITriggerGroupNode
{
public:
    virtual ~ITriggerGroupNode() {}
    // kind 4 players entered, 5 players left, 8 instances entered, 9 instances left.
    virtual void OnTriggerGroupEvent(Instance* instance, int32 kind) = 0;
};

class TriggerObject
{
public:
    struct ListenerEntry
    {
        uint32 typeId;
        Array<ITriggerListenerNode*> nodes;
    };

    explicit TriggerObject(Instance* carrier) : m_instance(carrier) {}
    virtual ~TriggerObject() {}
    TriggerObject(const TriggerObject&) = delete;
    TriggerObject& operator=(const TriggerObject&) = delete;

    Instance* GetInstance() const { return m_instance; }
    // Listener bookkeeping: each insertion and removal also counts the type
    // with the trigger manager.
    void AddListener(uint32 typeId, ITriggerListenerNode* node);
    void RemoveListener(uint32 typeId, ITriggerListenerNode* node);
    const Array<ListenerEntry>& GetListeners() const { return m_listeners; }

protected:
    Instance* m_instance;
    Array<ListenerEntry> m_listeners;
};

class TriggerPlane : public TriggerObject
{
public:
    enum Flag : uint32
    {
        kEnabled = 1u << 31,
        kPlayers = 1u << 30,
        kRemotePlayers = 1u << 29,
    };

    TriggerPlane(Instance* carrier, float halfWidth, float halfHeight);
    ~TriggerPlane() override;

    // Events (in binding slot order), each with the subject.
    virtual void OnPlayerInstanceBlue(Instance* subject) { KIV_UNUSED(subject); }
    virtual void OnPlayerInstanceOrange(Instance* subject) { KIV_UNUSED(subject); }
    virtual void OnTrackedInstanceBlue(Instance* subject) { KIV_UNUSED(subject); }
    virtual void OnTrackedInstanceOrange(Instance* subject) { KIV_UNUSED(subject); }
    virtual void OnPlayerBlue(Instance* subject) { KIV_UNUSED(subject); }
    virtual void OnPlayerOrange(Instance* subject) { KIV_UNUSED(subject); }

    uint32 m_flags;
    float m_halfWidth;
    float m_halfHeight;
    float m_radius;
};

class TriggerVolume : public TriggerObject
{
public:
    enum Flag : uint32
    {
        kPlayers = 1u << 31,
        kInstances = 1u << 30,
        kRemote = 1u << 29,
        kPlayersBefore = 1u << 28,
        kInstancesBefore = 1u << 27,
        kRemoteBefore = 1u << 26,
        kOrientationsCached = 1u << 25,
        kDeadPlayers = 1u << 24,
    };
    enum Shape : int32
    {
        kBox = 1,
        kSphere = 2,
    };
    enum : uint32
    {
        kNoGroup = 0xFFFF,
    };

    TriggerVolume(Instance* carrier, int32 shape, const Vector3& halfExtents, float sphereRadius);
    ~TriggerVolume() override;

    // The group key: the carrier's unit id, and the group number (0xFFFF: none).
    void SetGroup(uint16 unitId, uint16 group) { m_groupKey = (uint32(group) << 16) | unitId; }
    uint32 GetGroupNumber() const { return m_groupKey >> 16; }
    // Region volumes: the region's enum hash (0: not a region).
    void SetRegion(uint32 hash) { m_regionHash = hash; }
    uint32 GetRegion() const { return m_regionHash; }

    // Events (in binding slot order): subject (null when gone) and its state
    // (0 ordinary, 1 re-announced, 2 teleported this frame).
    virtual void OnPlayerInstanceEnter(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnPlayerInstanceExit(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnTrackedInstanceEnter(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnTrackedInstanceExit(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnPlayerEnter(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnPlayerExit(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnTeamPresence(int32 team, bool allInside)
    {
        KIV_UNUSED(team);
        KIV_UNUSED(allInside);
    }
    virtual void OnTypedInstanceEnter(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnTypedInstanceExit(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnDeadPlayerEnter(Instance* subject, int32 state) { Ignore(subject, state); }
    virtual void OnDeadPlayerExit(Instance* subject, int32 state) { Ignore(subject, state); }

    uint32 m_flags;
    int32 m_shape;
    float m_radius;          // bounding radius
    Vector3 m_halfExtents;   // box
    float m_sphereRadius;
    Vector3 m_rotationCopy;
    Quat m_previousOrientation;
    Quat m_currentOrientation;
    uint32 m_groupKey;
    uint32 m_regionHash;
    TriggerTracker* m_trackers; // explicitly tracked instances

private:
    static void Ignore(Instance* subject, int32 state)
    {
        KIV_UNUSED(subject);
        KIV_UNUSED(state);
    }
};
} // namespace kiv
