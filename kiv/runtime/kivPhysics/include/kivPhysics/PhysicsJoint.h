#pragma once
// kiv::PhysicsBody, kiv::PhysicsJoint and kiv::MultibodySystem: the least of
// the multibody system that the uber objects call until it is built: bodies
// with a position and a movable bit, joints from a fixed pool with their type,
// bodies, limit enables, flags, link coordinates and the owner's destroy
// callback, which runs whenever a joint is destroyed. No simulation.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
struct PhysicsBody
{
    Vector3 m_position;
    Vector3 m_velocity;
    bool m_movable;
    bool m_sleeping;
};

class PhysicsJoint
{
public:
    enum Type : uint8
    {
        RevoluteJoint = 1,
        CylindricalJoint = 2,
        PrismaticJoint = 3,
        PlanarJoint = 4,
        SphericalJoint = 5,
        RopeJoint = 6,
        PulleyJoint = 7,
        UniversalJoint = 8,
        SwingJoint = 9,
        CartesianJoint = 10,
        LinkJoint = 13,
        SplineJoint = 17,
    };
    enum Flag : uint32
    {
        kFlagEngaged = 0x8000,
        kFlagLinkSide0 = 0x80,
        kFlagLinkSide1 = 0x100,
    };
    typedef void (*DestroyCallback)(void* owner, PhysicsJoint* joint);

    uint8 m_type;
    PhysicsBody* m_body[2];
    uint32 m_flags;
    bool m_limitEnabled[3];
    void* m_owner;
    DestroyCallback m_destroyCallback;
    // Link joints: the two joints they tie, the ratio, the coordinates.
    PhysicsJoint* m_link[2];
    float m_linkParam;
    float m_linkCoord[2];
    bool m_live;

    void EngageLink();
    void DisengageLink() { m_flags &= ~uint32(kFlagEngaged); }
    void SetLimitEnabled(int32 axis, bool enable);
};

class MultibodySystem
{
public:
    enum
    {
        kMaxJoints = 512
    };
    // A free joint of the pool (zeroed), or null when the pool is used up.
    static PhysicsJoint* CreateJoint();
    // Unlinks the joint, runs its destroy callback and returns it to the pool.
    static void DestroyJoint(PhysicsJoint* joint);
    static uint32 GetLiveJointCount();
};
} // namespace kiv
