#include "kivPhysics/PhysicsJoint.h"

#include <cmath>
#include <cstring>
#include <new>

namespace kiv
{
namespace
{
PhysicsJoint s_joints[MultibodySystem::kMaxJoints];
uint32 s_liveJoints;

struct GroupEntry
{
    PhysicsJoint* m_joint;
    uint32 m_group;
    uint32 m_argument;
};
GroupEntry s_groups[MultibodySystem::kMaxJoints];
const uint32 kMaxGroupSize = 8;
} // namespace

void PhysicsJoint::EngageLink()
{
    if (m_type != LinkJoint || (m_flags & kFlagEngaged))
        return;
    m_flags |= kFlagEngaged;
}

void PhysicsJoint::SetLimitEnabled(int32 axis, bool enable)
{
    for (int32 i = 0; i < kMaxAxes; ++i)
    {
        if (axis < 0 || axis == i)
            m_limitEnabled[i] = enable;
    }
}

void PhysicsJoint::InitJoint(uint8 type, PhysicsBody* body0, PhysicsBody* body1, const Matrix& frame)
{
    m_type = type;
    m_body[0] = body0;
    m_body[1] = body1;
    m_frame = frame;
    for (int32 side = 0; side < 2; ++side)
        m_anchor[side] = frame.GetTranslation();
    TakeAnchorOffsets();
}

void PhysicsJoint::InitLink(PhysicsJoint* a, PhysicsJoint* b, float ratio)
{
    m_type = LinkJoint;
    m_link[0] = a;
    m_link[1] = b;
    m_linkParam = ratio;
}

void PhysicsJoint::InitRope(PhysicsBody* body0, PhysicsBody* body1, const Vector3& anchor0, const Vector3& anchor1,
                            float length)
{
    m_type = RopeJoint;
    m_body[0] = body0;
    m_body[1] = body1;
    m_anchor[0] = anchor0;
    m_anchor[1] = anchor1;
    if (length <= 0.0f)
    {
        const Vector3 d = anchor1 - anchor0;
        length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    m_length = length;
    TakeAnchorOffsets();
}

void PhysicsJoint::InitPulley(PhysicsBody* body0, PhysicsBody* body1, const Vector3& anchor0, const Vector3& anchor1,
                              const Vector3& attach0, const Vector3& attach1, float ratio)
{
    m_type = PulleyJoint;
    m_body[0] = body0;
    m_body[1] = body1;
    m_anchor[0] = anchor0;
    m_anchor[1] = anchor1;
    m_attach[0] = attach0;
    m_attach[1] = attach1;
    m_ratio = ratio;
    TakeAnchorOffsets();
}

void PhysicsJoint::InitSpline(PhysicsBody* body, const Matrix& frame, SplineJointCallback callback, void* user)
{
    m_type = SplineJoint;
    m_body[0] = nullptr;
    m_body[1] = body;
    m_frame = frame;
    m_anchor[0] = m_anchor[1] = frame.GetTranslation();
    m_splineCallback = callback;
    m_splineUser = user;
    TakeAnchorOffsets();
}

void PhysicsJoint::TakeAnchorOffsets()
{
    for (int32 side = 0; side < 2; ++side)
        m_anchorOffset[side] = m_body[side] ? m_anchor[side] - m_body[side]->m_position : Vector3();
}

Vector3 PhysicsJoint::GetWorldAnchor(int32 side) const
{
    // Anchors move with their bodies (the offset taken at creation).
    const PhysicsBody* b = m_body[side & 1];
    return b ? b->m_position + m_anchorOffset[side & 1] : m_anchor[side & 1];
}

Vector3 PhysicsJoint::GetRelativeLinearVelocity() const
{
    const Vector3 v0 = m_body[0] ? m_body[0]->m_velocity : Vector3();
    const Vector3 v1 = m_body[1] ? m_body[1]->m_velocity : Vector3();
    return v1 - v0;
}

Vector3 PhysicsJoint::GetRelativeAngularVelocity() const
{
    const Vector3 w0 = m_body[0] ? m_body[0]->m_angularVelocity : Vector3();
    const Vector3 w1 = m_body[1] ? m_body[1]->m_angularVelocity : Vector3();
    return w1 - w0;
}

float PhysicsJoint::GetAxisLinearVelocity(int32 axis) const
{
    const Vector3 v = GetRelativeLinearVelocity();
    const Vector3& a = m_frame.GetRow(axis & 3);
    return v.x * a.x + v.y * a.y + v.z * a.z;
}

float PhysicsJoint::GetAxisAngularVelocity(int32 axis) const
{
    const Vector3 w = GetRelativeAngularVelocity();
    const Vector3& a = m_frame.GetRow(axis & 3);
    return w.x * a.x + w.y * a.y + w.z * a.z;
}

uint32 PhysicsJoint::GetNumAxes() const
{
    switch (m_type)
    {
    case RevoluteJoint:
    case PrismaticJoint:
    case RopeJoint:
    case PulleyJoint:
    case SplineJoint:
        return 1;
    case CylindricalJoint:
    case UniversalJoint:
        return 2;
    default:
        return 3;
    }
}

bool PhysicsJoint::StepSpline(SplineJointTarget& target)
{
    if (m_type != SplineJoint || !m_splineCallback)
        return false;
    target.m_coordinate = m_splineCoordinate;
    m_splineCallback(m_splineUser, this, target);
    m_splineCoordinate = target.m_coordinate;
    return true;
}

PhysicsJoint* MultibodySystem::CreateJoint()
{
    for (uint32 i = 0; i < kMaxJoints; ++i)
    {
        if (!s_joints[i].m_live)
        {
            std::memset(static_cast<void*>(&s_joints[i]), 0, sizeof(PhysicsJoint));
            new (&s_joints[i].m_frame) Matrix();
            s_joints[i].m_speedScale = 1.0f;
            s_joints[i].m_forceScale = 1.0f;
            s_joints[i].m_live = true;
            ++s_liveJoints;
            return &s_joints[i];
        }
    }
    return nullptr;
}

void MultibodySystem::DestroyJoint(PhysicsJoint* joint)
{
    if (!joint || !joint->m_live)
        return;
    // Link joints that tie this one lose it.
    for (uint32 i = 0; i < kMaxJoints; ++i)
    {
        for (PhysicsJoint*& l : s_joints[i].m_link)
        {
            if (s_joints[i].m_live && l == joint)
                l = nullptr;
        }
    }
    IslandManager::Unregister(joint);
    if (joint->m_destroyCallback)
        joint->m_destroyCallback(joint->m_owner, joint);
    joint->m_live = false;
    --s_liveJoints;
}

uint32 MultibodySystem::GetLiveJointCount()
{
    return s_liveJoints;
}

ParticleString::ParticleString(const Vector3& from, const Vector3& to, uint32 count) : m_count(count), m_time(0.0f)
{
    if (m_count < 2)
        m_count = 2;
    if (m_count > kMaxParticles)
        m_count = kMaxParticles;
    LayStraight(from, to);
}

void ParticleString::Advance(float seconds)
{
    m_time += seconds;
}

void ParticleString::LayStraight(const Vector3& from, const Vector3& to)
{
    for (uint32 i = 0; i < m_count; ++i)
    {
        const float t = float(i) / float(m_count - 1);
        m_particles[i] = from + (to - from) * t;
    }
    m_velocity[0] = m_velocity[1] = Vector3();
}

void ParticleString::Pin(const Vector3& from, const Vector3& fromVelocity, const Vector3& to,
                         const Vector3& toVelocity)
{
    m_particles[0] = from;
    m_particles[m_count - 1] = to;
    m_velocity[0] = fromVelocity;
    m_velocity[1] = toVelocity;
}

bool IslandManager::Register(PhysicsJoint* joint, uint32 group, uint32 argument)
{
    if (!joint || group == 0 || GetGroupSize(group) >= kMaxGroupSize)
        return false;
    for (GroupEntry& e : s_groups)
    {
        if (!e.m_joint)
        {
            e = {joint, group, argument};
            return true;
        }
    }
    return false;
}

void IslandManager::Unregister(PhysicsJoint* joint)
{
    for (GroupEntry& e : s_groups)
    {
        if (e.m_joint == joint)
            e = {nullptr, 0, 0};
    }
}

uint32 IslandManager::GetGroupSize(uint32 group)
{
    uint32 n = 0;
    for (const GroupEntry& e : s_groups)
        n += e.m_joint && e.m_group == group ? 1u : 0u;
    return n;
}
} // namespace kiv
