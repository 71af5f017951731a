#include "kivPhysics/PhysicsJoint.h"

#include <cstring>

namespace kiv
{
namespace
{
PhysicsJoint s_joints[MultibodySystem::kMaxJoints];
uint32 s_liveJoints;
} // namespace

void PhysicsJoint::EngageLink()
{
    if (m_type != LinkJoint || (m_flags & kFlagEngaged))
        return;
    m_flags |= kFlagEngaged;
}

void PhysicsJoint::SetLimitEnabled(int32 axis, bool enable)
{
    for (int32 i = 0; i < 3; ++i)
    {
        if (axis < 0 || axis == i)
            m_limitEnabled[i] = enable;
    }
}

PhysicsJoint* MultibodySystem::CreateJoint()
{
    for (uint32 i = 0; i < kMaxJoints; ++i)
    {
        if (!s_joints[i].m_live)
        {
            std::memset(static_cast<void*>(&s_joints[i]), 0, sizeof(PhysicsJoint));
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
    if (joint->m_destroyCallback)
        joint->m_destroyCallback(joint->m_owner, joint);
    joint->m_live = false;
    --s_liveJoints;
}

uint32 MultibodySystem::GetLiveJointCount()
{
    return s_liveJoints;
}
} // namespace kiv
