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

class Instance;
class UberObjectComposite;

namespace kiv
{
class PhysicsJoint;
struct ComponentDataTable;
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
    kJointLinkA = 4,    // link: pointers to joint records
    kJointLinkB = 8,
    kJointLinkRatio = 12,
    kJointBytes = 224,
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
        // Restore: the message's data word points at the save area's scratch
        // record ({size, data}, kiv::SaveInfo::ScratchRecord) holding the
        // bytes the save query answered.
        kMsgRestore = 0x8DBA43B4u,
        kMsgShowHide = 0x3EC04619u,
        // Save: answers the scratch record (kiv::SaveInfo::ReserveScratch)
        // filled with SaveState's bytes, valid until the next reservation.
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
        kiv::PhysicsJoint* m_joint;
        RangeWatch m_watches[8];
        uint32 m_numWatches;
        uint8 m_external;
    };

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
    uint32 GetNumJointRecords() const;
    const uint8* GetJointRecord(uint32 index) const;
    bool CreateJoint(const uint8* record);
    void BreakJoint(const uint8* record);
    bool EngageJoint(const uint8* record, bool engage);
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
    Instance* CreateSectionInstance(const uint8* record, int32 index);
    LiveJoint* FindJointForSet(const uint8* record, const uint8* set, uint32 countAt, uint32 pointerAt, uint32 size);
    int32 IndexOf(const uint8* base, uint32 countAt, uint32 pointerAt, uint32 size, const uint8* record) const;

    static JointEventObserver s_jointObserver;
    kiv::Array<kiv::InstanceHandle> m_sections;
    kiv::Array<LiveJoint> m_joints;
};
