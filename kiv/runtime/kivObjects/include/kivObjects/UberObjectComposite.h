#pragma once
// UberObjectComposite and UberObjectSection: one world object made of several
// physical pieces. The placed object is the main instance; it owns the
// composite (its user data, tag 0xFEA51B1E, instance flag 0x100). Each
// section is an instance of its own born from the main object's design data
// (its user data is an UberObjectSection, tag 0xF0012345, flag 0x200, parent
// = the main instance). Physics joints between sections are made from the
// design data's joint records; the composite saves and restores its sections'
// state and its joints. The composite holds handles to its sections, never
// pointers. Main thread only.
//
// The design data come from files: the version, every count, section, joint,
// set and watch index is checked before use; a bad one is reported and
// skipped.

#include "kivSys/InstanceHandle.h"
#include "kivObjects/Anchor.h"
#include "kivMath/Matrix.h"
#include "kivObjects/SaveStream.h"
#include "kivObjects/UserDataComponent.h"

#include "kivSys/Array.h"
#include "kivSys/Assert.h"

class Instance;
class UberObjectComposite;

namespace kiv
{
class PhysicsJoint;
class ParticleString;
struct ComponentDataTable;
struct SplineJointTarget;

// The drawable of a rope or pulley: its two ends (rebuilt from the joint
// each frame) and its visibility.
struct RopeDrawable
{
    Instance* m_owner = nullptr;
    Vector3 m_ends[2];
    bool m_visible = false;
    uint32 m_rebuilds = 0;
};
} // namespace kiv

// Byte layout of the uber-object design data (UberObjectProp) and its records.
namespace uberprop
{
enum : kiv::uint32
{
    kVersion = 0,       // u16, must be 1
    kSectionCount = 4,  // u32
    kSections = 8,      // 84-byte section records
    kCreationCount = 12,
    kCreationOrder = 16, // i32 section indices
    kJointCount = 20,
    kJoints = 24,       // 224-byte joint records
    kLimitCount = 28,
    kLimits = 32,       // 72-byte limit sets
    kMotorCount = 36,
    kMotors = 40,       // 32-byte motor sets
    kProfileCount = 44,
    kProfiles = 48,     // 32-byte range profiles
    kRangeCount = 52,
    kRanges = 56,       // 16-byte joint ranges
    kPropBytes = 60,

    kSecName = 4,
    kSecScript = 8,
    kSecComponentCount = 12,
    kSecComponents = 16,
    kSectionBytes = 84,

    kJointType = 0,     // u8 design type
    kJointSection0 = 4, // i32, 0xFFFFFFFF = the world
    kJointSection1 = 8,
    kJointModel = 12,   // u8 model index, then u8 marker index (generic, spline)
    kJointMarker = 13,
    kJointSpace = 16,   // i32 reference space (generic)
    kJointParams = 28,  // the parameter block (generic, spline)
    kJointLinkA = 4,    // link: pointers to joint records
    kJointLinkB = 8,
    kJointLinkRatio = 12,
    kJointSplineLimit = 108, // spline: f32 travel limit (negative: none)
    kJointSplineSpeed = 112, // f32 per frame at 30 frames per second
    kJointSplineMode = 116,  // u8 play mode
    kJointSplineDirection = 117, // u8 initial direction
    kJointRopeModel0 = 8,    // rope: u8 model, u8 marker of end 0
    kJointRopeMarker0 = 9,
    kJointRopeSpace0 = 12,   // i32
    kJointRopeSection1 = 16, // rope and pulley: section index 1
    kJointRopeModel1 = 20,
    kJointRopeMarker1 = 21,
    kJointRopeParticles = 28, // particle-string parameters: u32 particle count
    kJointRopeLength = 56,   // f32 length override (>= 0)
    kJointRopeDrawString = 60, // u8
    kJointRopeParams = 132,  // the rope's parameter block
    kJointPulleyModel0 = 8,  // pulley: u8 model, body marker, attach marker of side 0
    kJointPulleyBody0 = 9,
    kJointPulleyAttach0 = 10,
    kJointPulleySpace0 = 12,
    kJointPulleyModel1 = 20,
    kJointPulleyBody1 = 21,
    kJointPulleyAttach1 = 22,
    kJointPulleySpace1 = 24,
    kJointPulleyRatio = 56,
    kJointPulleyParams = 60, // the pulley's parameter block
    kJointFxEnable = 204,    // u8
    kJointFxLocation = 208,  // i32: 0 body 0, 1 body 1, 2 their average
    kJointFxSecondary = 212, // f32 thresholds
    kJointFxPrimary = 216,
    kJointFxEffect = 220,    // u32 effect id
    kJointBytes = 224,

    // The parameter block (offsets from its start).
    kParamGroup = 0,        // u32 constraint-group id (0: none)
    kParamLimitBits = 4,    // u8: limit enable per axis
    kParamMotorBits = 5,    // u8: motor enable per axis
    kParamSpringMode = 6,   // u8: 0 one pair, 1 six values, 2 linear and angular pairs, 3 per axis
    kParamSpringByte = 7,   // u8 copied to the joint
    kParamSpringFlags = 8,  // u8: bit 0 spring, bit 1 spring limit
    kParamLimits = 12,      // f32 low, high per axis (3 axes)
    kParamMotorSpeed = 36,  // f32 per axis
    kParamMotorForce = 48,  // f32 per axis
    kParamRestitution = 60, // f32
    kParamGroupArg = 64,    // u32
    kParamSprings = 68,     // f32 stiffness/damping values (generic joints only)
    kParamBytes = 116,
    kLimitBytes = 72,
    kMotorBytes = 32,
    kProfileBytes = 32,
    kRangeBytes = 16,

    kMaxSections = 256,
    kMaxRecords = 1024,
    kDesignLink = 11,
};
} // namespace uberprop

class UberObjectSection : public kiv::InstanceUserData
{
public:
    enum : kiv::uint32
    {
        kTag = 0xF0012345u
    };
    UberObjectSection(Instance* instance, UberObjectComposite* composite, const kiv::uint8* record);
    ~UberObjectSection();

    // A model marker on one section of an uber object: the main instance by
    // intro unique id (cached while its birth serial holds), the section by
    // index, the marker by its collision marker id. It never link-attaches.
    class ModelMarkerAnchor : public kiv::IAnchor
    {
    public:
        ModelMarkerAnchor(kiv::uint32 introUniqueId, kiv::int32 section, kiv::int32 marker);
        kiv::IAnchor* Clone() const override;
        void GetPosition(kiv::Vector3& out) const override;
        void GetRotation(kiv::Vector3& out) const override;
        kiv::uint16 GetUnitID() const override;
        bool LinkAttach(Instance* instance) const override;
        bool WarpAttach(Instance* instance) const override;
        // The section instance, or null.
        Instance* ResolveSection() const;

        kiv::uint32 m_introUniqueId;
        Instance* m_instance;
        kiv::uint32 m_serial;
        kiv::int32 m_section;
        kiv::int32 m_marker;

    private:
        // The marker's world frame (identity when it cannot be found).
        kiv::Matrix Frame() const;
    };

    // The section of a section instance, or null.
    static UberObjectSection* GetSection(Instance* instance);
    bool SaveState(kiv::SaveWriter& writer);
    bool RestoreState(kiv::SaveReader& reader);

    kiv::uint32 m_tag;
    Instance* m_instance;
    const kiv::uint8* m_record;
    UberObjectComposite* m_composite;
    kiv::int32 m_numJoints;
    kiv::uint8 m_extraFlag;

    // Spline sections: the section rides the main instance's spline through
    // the spline joint of index m_splineJoint (-1: none).
    kiv::int32 m_splineJoint;
    kiv::uint8 m_playMode;
    kiv::uint8 m_direction; // 0 forward, 1 backward, 2 stopped, 3 following the body
    kiv::uint8 m_endState;  // 1 at the start, 2 at the end, 0 between
    float m_splineSpeed;    // per second
    float m_travelLimit;
    float m_splinePosition;
    float m_pathSpeed;

    void AddJoint() { ++m_numJoints; }
    void RemoveJoint()
    {
        KIV_ASSERT_MSG(m_numJoints > 0, "m_numJoints > 0");
        if (m_numJoints > 0)
            --m_numJoints;
    }
    // Per frame: the spline position and speed from the spline joint.
    void Process();
    // The spline joint's step callback (user = the section).
    static void SplineCallback(void* user, kiv::PhysicsJoint* joint, kiv::SplineJointTarget& target);
};

class UberObjectComposite : public kiv::InstanceUserData
{
public:
    typedef kiv::uint32 uint32;
    typedef kiv::int32 int32;
    typedef kiv::uint16 uint16;
    typedef kiv::uint8 uint8;

    enum : uint32
    {
        kCookie = 0xFEA51B1Eu,
        kMsgRestore = 0x8DBA43B4u,
        kMsgShowHide = 0x3EC04619u,
        kQuerySave = 23,
        kQueryJointCount = 320,
        kQueryIsUber = 378,
    };

    // A range watch of a live joint: (kind, watching section, range index).
    struct RangeWatch
    {
        uint8 m_kind;
        uint16 m_section;
        uint16 m_range;
    };
    struct LiveJoint
    {
        const uint8* m_record;
        const uint8* m_limits;
        const uint8* m_motors;
        const uint8* m_profile;
        kiv::PhysicsJoint* m_joint; // null for a rope whose two ends are one instance
        kiv::ParticleString* m_ropeBody;
        kiv::RopeDrawable* m_drawable;
        RangeWatch m_watches[8];
        uint32 m_numWatches;
        uint8 m_external;
        uint8 m_secondaryActive;
        uint8 m_primaryActive;
    };
    // The restore message's payload (the message's data word points at it):
    // the save system's scratch record {length, buffer}, the same record the
    // save query answers.
    struct RestoreBlock
    {
        uint32 m_length;
        const void* m_buffer;
        uint32 m_unused[2];
    };
    static_assert(sizeof(RestoreBlock) == 16, "the save system's scratch record");

    UberObjectComposite(Instance* mainInstance, bool deferSections);
    ~UberObjectComposite();

    // Registers the uber-object family (2).
    static void RegisterFamily();
    // The composite of a main instance, or null.
    static UberObjectComposite* GetComposite(Instance* instance);
    // The joint events the composite sends (created 2, broken 3) go to the
    // installed observer (the game's event system; tests).
    typedef void (*JointEventObserver)(Instance* instance, uint32 event, uint32 jointIndex);
    static void SetJointEventObserver(JointEventObserver observer);

    void CreateSections();
    // Section instance `index`, or null (out of range or stale).
    Instance* GetPart(int32 index) const;
    UberObjectSection* GetSectionObject(int32 index) const;
    int32 GetSectionIndex(const Instance* instance) const;
    int32 GetNumSections() const { return m_numSections; }
    Instance* GetMainInstance() const { return m_instance; }
    // A section instance went away: its joints go; the last one takes the main instance along.
    void RemoveSection(Instance* section);

    // Joints.
    enum : uint32
    {
        kEventJointCreated = 2,
        kEventJointBroken = 3,
        kEventRangeEntered = 13,
        kEventRangeLeft = 14,
        kNoOverride = 0xFF,
        kQueryJointOfIndex = 261,
    };
    uint32 GetNumJointRecords() const;
    const uint8* GetJointRecord(uint32 index) const;
    // Creates the joint of the record unless it is live. An override
    // instance (with a model and marker other than 0xFF) replaces section 0's
    // instance and the reference frame.
    bool CreateJoint(const uint8* record, Instance* overrideInstance = nullptr, uint32 overrideModel = kNoOverride,
                     uint32 overrideMarker = kNoOverride);
    void BreakJoint(const uint8* record);
    bool EngageJoint(const uint8* record, bool engage);
    bool DisengageJoint(const uint8* record) { return EngageJoint(record, false); }
    bool SetJointLimitEnabled(const uint8* record, int32 axis, bool enable);
    // Look-ups (asserted when nothing is found).
    LiveJoint* FindJoint(uint32 jointIndex);
    int32 GetJointIndex(const uint8* record) const;
    const uint8* GetJointRecordOf(const kiv::PhysicsJoint* joint) const;
    kiv::PhysicsJoint* GetJointAt(int32 position) const;
    // A watched coordinate entered (or left) a range: events 13 / 14 to the
    // section instance and the main instance.
    void OnJointRange(uint32 kind, uint32 section, const uint8* record, const uint8* range, bool entered);
    // Per frame after physics: joint effects, rope strings, rope and pulley drawables.
    void UpdateJoints(float seconds);
    // The joints holding the section's body (and those without a joint) go.
    void DetachSectionJoints(Instance* section);
    // The composites whose update the process step queued, once per frame.
    static void RunQueuedUpdates(float seconds);
    void QueueUpdate();
    void DequeueUpdate();
    bool SetJointLimits(const uint8* record, const uint8* limits);
    bool SetJointMotor(const uint8* record, const uint8* motors);
    bool SetJointRangeProfile(const uint8* record, const uint8* profile);
    bool WatchJointRange(uint32 kind, uint32 section, const uint8* record, const uint8* range, bool enable);
    LiveJoint* FindLiveJoint(const uint8* record);
    uint32 GetNumLiveJoints() const { return m_joints.size(); }
    // Called by the multibody system when one of this composite's joints is destroyed.
    static void OnJointDestroyed(void* owner, kiv::PhysicsJoint* joint);

    // Saved state (two passes: count with a counting writer, then write).
    bool SaveState(kiv::SaveWriter& writer);
    bool RestoreState(kiv::SaveReader& reader);

    uint32 m_cookie;
    Instance* m_instance;
    uint32 m_stateWord;
    bool m_sectionsCreated;
    int32 m_firstSectionId;
    int32 m_numSections;

private:
    const uint8* Prop() const;
    const uint8* SectionRecord(int32 index) const;
    // The restore's end of the joint list: live joints of this composite that
    // the saved list does not hold are broken.
    void BreakJointsNotListed(const kiv::Array<const uint8*>& listed);
    Instance* CreateSectionInstance(const uint8* record, int32 index);
    LiveJoint* FindJointForSet(const uint8* record, const uint8* set, uint32 countAt, uint32 pointerAt, uint32 size);
    bool CreateGeneric(const uint8* record, int32 jointIndex, Instance* i0, Instance* i1, Instance* overrideInstance,
                       uint32 overrideModel, uint32 overrideMarker);
    bool CreateLink(const uint8* record);
    bool CreateSpline(const uint8* record, int32 jointIndex);
    bool CreateRope(const uint8* record, Instance* i0, Instance* i1, Instance* overrideInstance, uint32 overrideModel,
                    uint32 overrideMarker);
    bool CreatePulley(const uint8* record, Instance* i0, Instance* i1);
    void AppendLive(const uint8* record, kiv::PhysicsJoint* joint, kiv::ParticleString* rope,
                    kiv::RopeDrawable* drawable);
    void JointEffects(LiveJoint& live);
    void FreeRopeParts(LiveJoint& live);
    // The world frame of model `model`'s marker `marker` on `reference` (or
    // the main instance's placement when `placement`); false without it.
    bool MarkerFrame(Instance* reference, bool placement, uint32 model, uint32 marker, kiv::Matrix& out) const;
    kiv::Matrix PlacementOf(const Instance* instance) const;
    void Fire(const uint8* record, uint32 triggerKind, Instance* instance, const kiv::Vector3& at);
    void SendJointEvent(Instance* instance, uint32 event, uint32 a, uint32 b = 0, uint32 c = 0);
    bool m_updateQueued;
    int32 IndexOf(const uint8* base, uint32 countAt, uint32 pointerAt, uint32 size, const uint8* record) const;

    static JointEventObserver s_jointObserver;
    kiv::Array<kiv::InstanceHandle> m_sections;
    kiv::Array<LiveJoint> m_joints;
};
