// The joints of an uber object: physics joints between its sections (or a
// section and the world) made from the design data's joint records.
#include "kivObjects/UberObjectComposite.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Object.h"
#include "kivObjects/RigidbodyComponentManager.h"

#include "kivPhysics/PhysicsJoint.h"
#include "kivPhysics/RigidbodyComponent.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

using namespace kiv;

namespace
{
enum : uint32
{
    kEventJointCreated = 2,
    kEventJointBroken = 3,
};

// Physics type of a design type (0 for the kinds not made here).
uint8 PhysicsTypeOf(uint8 designType)
{
    static const uint8 kTypes[] = {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 17, 13, 7, 6};
    return designType < sizeof(kTypes) ? kTypes[designType] : 0;
}

PhysicsBody* BodyOf(Instance* instance)
{
    RigidbodyComponent* rb = RigidbodyComponentManager::GetComponent(instance);
    return rb ? rb->GetBody() : nullptr;
}
} // namespace

uint32 UberObjectComposite::GetNumJointRecords() const
{
    const uint8* prop = Prop();
    const uint32 n = prop ? objdata::Read<uint32>(prop, uberprop::kJointCount) : 0;
    return n <= uberprop::kMaxRecords && prop && objdata::ReadPtr(prop, uberprop::kJoints) ? n : 0;
}

const uint8* UberObjectComposite::GetJointRecord(uint32 index) const
{
    return index < GetNumJointRecords() ? objdata::ReadPtr(Prop(), uberprop::kJoints) + uberprop::kJointBytes * index
                                        : nullptr;
}

int32 UberObjectComposite::IndexOf(const uint8* base, uint32 countAt, uint32 pointerAt, uint32 size,
                                   const uint8* record) const
{
    if (!base || !record)
        return -1;
    const uint32 n = objdata::Read<uint32>(base, countAt);
    const uint8* list = objdata::ReadPtr(base, pointerAt);
    if (!list || n > uberprop::kMaxRecords || record < list || record >= list + n * size ||
        (record - list) % size != 0)
        return -1;
    return int32((record - list) / size);
}

UberObjectComposite::LiveJoint* UberObjectComposite::FindLiveJoint(const uint8* record)
{
    for (uint32 i = 0; i < m_joints.size(); ++i)
    {
        if (m_joints[i].m_record == record)
            return &m_joints[i];
    }
    return nullptr;
}

bool UberObjectComposite::CreateJoint(const uint8* record)
{
    const int32 jointIndex = IndexOf(Prop(), uberprop::kJointCount, uberprop::kJoints, uberprop::kJointBytes, record);
    if (jointIndex < 0 || FindLiveJoint(record))
        return false;
    const uint8 designType = objdata::Read<uint8>(record, uberprop::kJointType);
    PhysicsJoint* joint = nullptr;
    if (designType == uberprop::kDesignLink)
    {
        const uint8* a = objdata::ReadPtr(record, uberprop::kJointLinkA);
        const uint8* b = objdata::ReadPtr(record, uberprop::kJointLinkB);
        LiveJoint* la = FindLiveJoint(a);
        LiveJoint* lb = FindLiveJoint(b);
        if (!la || !lb || !la->m_joint || !lb->m_joint)
        {
            TraceLogPrintf(g_defaultLog.GetIndex(),
                           "UberObject: attempting to create a link joint before its joints are created. aborted.\n");
            return false;
        }
        joint = MultibodySystem::CreateJoint();
        KIV_ASSERT_MSG(joint, "linkJoint != 0");
        if (!joint)
            return false;
        joint->m_type = PhysicsJoint::LinkJoint;
        joint->m_link[0] = la->m_joint;
        joint->m_link[1] = lb->m_joint;
        joint->m_linkParam = objdata::Read<float>(record, uberprop::kJointLinkRatio);
    }
    else
    {
        const uint8 physicsType = PhysicsTypeOf(designType);
        const bool generic = (physicsType >= 1 && physicsType <= 5) || (physicsType >= 8 && physicsType <= 12);
        if (!generic)
        {
            TraceLogPrintf(g_defaultLog.GetIndex(), "UberObject: joint type %d is not made here\n", int(designType));
            return false;
        }
        const int32 s0 = objdata::Read<int32>(record, uberprop::kJointSection0);
        const int32 s1 = objdata::Read<int32>(record, uberprop::kJointSection1);
        if (!(s0 == -1 || (s0 >= 0 && s0 < m_numSections)) || s1 < 0 || s1 >= m_numSections)
        {
            KIV_ASSERTF(false, "'sectionIndex1 < m_numSections' in \"%s\"", objdata::NameOf(m_instance->object));
            return false;
        }
        Instance* i0 = s0 >= 0 ? GetPart(s0) : nullptr;
        Instance* i1 = GetPart(s1);
        PhysicsBody* body1 = BodyOf(i1);
        if (!body1)
        {
            KIV_ASSERTF(false,
                        "%s: Cannot create a joint on a section that is not set to simulate as rigid body or does "
                        "not start enabled.",
                        objdata::NameOf(m_instance->object));
            return false;
        }
        joint = MultibodySystem::CreateJoint();
        KIV_ASSERT_MSG(joint, "joint != 0");
        if (!joint)
            return false;
        joint->m_type = physicsType;
        joint->m_body[0] = BodyOf(i0);
        joint->m_body[1] = body1;
        if (s_jointObserver)
        {
            if (i0)
                s_jointObserver(i0, kEventJointCreated, uint32(jointIndex));
            s_jointObserver(i1, kEventJointCreated, uint32(jointIndex));
        }
        if (UberObjectSection* sec0 = UberObjectSection::GetSection(i0))
            ++sec0->m_numJoints;
        if (UberObjectSection* sec1 = UberObjectSection::GetSection(i1))
            ++sec1->m_numJoints;
    }
    joint->m_owner = this;
    joint->m_destroyCallback = &UberObjectComposite::OnJointDestroyed;
    LiveJoint live = {};
    live.m_record = record;
    live.m_joint = joint;
    m_joints.push_back(live);
    if (s_jointObserver)
        s_jointObserver(m_instance, kEventJointCreated, uint32(jointIndex));
    return true;
}

void UberObjectComposite::OnJointDestroyed(void* owner, PhysicsJoint* joint)
{
    UberObjectComposite* c = static_cast<UberObjectComposite*>(owner);
    KIV_ASSERT_MSG(c && c->m_cookie == kCookie, "composite->m_cookie == 0xfea51b1e");
    if (!c || c->m_cookie != kCookie)
        return;
    joint->SetLimitEnabled(-1, false);
    for (uint32 i = 0; i < c->m_joints.size(); ++i)
    {
        if (c->m_joints[i].m_joint != joint)
            continue;
        if (joint->m_type != PhysicsJoint::LinkJoint)
        {
            const int32 s0 = objdata::Read<int32>(c->m_joints[i].m_record, uberprop::kJointSection0);
            const int32 s1 = objdata::Read<int32>(c->m_joints[i].m_record, uberprop::kJointSection1);
            for (int32 s : {s0, s1})
            {
                if (UberObjectSection* sec = c->GetSectionObject(s))
                {
                    if (sec->m_numJoints > 0)
                        --sec->m_numJoints;
                }
            }
            for (PhysicsBody* b : joint->m_body)
            {
                if (b)
                    b->m_movable = true;
            }
        }
        c->m_joints.erase(c->m_joints.begin() + i, c->m_joints.begin() + i + 1);
        return;
    }
}

void UberObjectComposite::BreakJoint(const uint8* record)
{
    LiveJoint* live = FindLiveJoint(record);
    if (!live)
        return;
    const int32 jointIndex = IndexOf(Prop(), uberprop::kJointCount, uberprop::kJoints, uberprop::kJointBytes, record);
    MultibodySystem::DestroyJoint(live->m_joint);
    if (s_jointObserver)
    {
        s_jointObserver(m_instance, kEventJointBroken, uint32(jointIndex));
        for (uint32 at : {uint32(uberprop::kJointSection0), uint32(uberprop::kJointSection1)})
        {
            if (objdata::Read<uint8>(record, uberprop::kJointType) == uberprop::kDesignLink)
                break;
            if (Instance* s = GetPart(objdata::Read<int32>(record, at)))
                s_jointObserver(s, kEventJointBroken, uint32(jointIndex));
        }
    }
}

bool UberObjectComposite::EngageJoint(const uint8* record, bool engage)
{
    if (!record || objdata::Read<uint8>(record, uberprop::kJointType) != uberprop::kDesignLink)
    {
        KIV_ASSERT_MSG(false, engage ? "UberObject: Trying to engage a non-link joint"
                                     : "UberObject: Trying to disengage a non-link joint");
        return false;
    }
    LiveJoint* live = FindLiveJoint(record);
    if (!live || !live->m_joint)
        return false;
    if (engage)
        live->m_joint->EngageLink();
    else
        live->m_joint->DisengageLink();
    return true;
}

UberObjectComposite::LiveJoint* UberObjectComposite::FindJointForSet(const uint8* record, const uint8* set,
                                                                     uint32 countAt, uint32 pointerAt, uint32 size)
{
    LiveJoint* live = FindLiveJoint(record);
    // A set must be one of the design data's own records (or none).
    if (!live || (set && IndexOf(Prop(), countAt, pointerAt, size, set) < 0))
        return nullptr;
    return live;
}

bool UberObjectComposite::SetJointLimits(const uint8* record, const uint8* limits)
{
    LiveJoint* live = FindJointForSet(record, limits, uberprop::kLimitCount, uberprop::kLimits, uberprop::kLimitBytes);
    if (!live)
        return false;
    live->m_limits = limits;
    if (live->m_joint)
        live->m_joint->SetLimitEnabled(-1, limits != nullptr);
    return true;
}

bool UberObjectComposite::SetJointMotor(const uint8* record, const uint8* motors)
{
    LiveJoint* live = FindJointForSet(record, motors, uberprop::kMotorCount, uberprop::kMotors, uberprop::kMotorBytes);
    if (live)
        live->m_motors = motors;
    return live != nullptr;
}

bool UberObjectComposite::SetJointRangeProfile(const uint8* record, const uint8* profile)
{
    LiveJoint* live =
        FindJointForSet(record, profile, uberprop::kProfileCount, uberprop::kProfiles, uberprop::kProfileBytes);
    if (live)
        live->m_profile = profile;
    return live != nullptr;
}

bool UberObjectComposite::WatchJointRange(uint32 kind, uint32 section, const uint8* record, const uint8* range,
                                          bool enable)
{
    if (!record || !range)
        return false;
    LiveJoint* live = FindLiveJoint(record);
    const int32 rangeIndex = IndexOf(Prop(), uberprop::kRangeCount, uberprop::kRanges, uberprop::kRangeBytes, range);
    KIV_ASSERT_MSG(live, "false && \"PhysicsJoint was not found in the created joint list (this is skippable).\"");
    if (!live || rangeIndex < 0 || section >= uint32(m_numSections))
        return false;
    for (uint32 i = 0; i < live->m_numWatches; ++i)
    {
        RangeWatch& w = live->m_watches[i];
        if (w.m_kind == kind && w.m_section == section && w.m_range == uint32(rangeIndex))
        {
            if (!enable)
                live->m_watches[i] = live->m_watches[--live->m_numWatches];
            return true;
        }
    }
    if (enable)
    {
        if (live->m_numWatches >= sizeof(live->m_watches) / sizeof(live->m_watches[0]))
            return false;
        live->m_watches[live->m_numWatches++] = RangeWatch{uint8(kind), uint16(section), uint16(rangeIndex)};
    }
    return true;
}
