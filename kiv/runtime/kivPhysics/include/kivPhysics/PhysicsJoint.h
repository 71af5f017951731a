#pragma once
// kiv::PhysicsBody, kiv::PhysicsJoint, kiv::MultibodySystem, kiv::ParticleString
// and kiv::IslandManager: the least of the multibody system that the uber
// objects call until it is built: bodies with a position, velocities and a
// movable bit; joints from a fixed pool with their type, bodies, frame,
// anchors, per-axis limits, motors and limit springs, the link, rope, pulley
// and spline set-ups, flags and the owner's destroy callback (run whenever a
// joint is destroyed); particle strings for ropes; the time-step island
// manager's constraint groups. No simulation: velocities and the spline
// coordinate are what the caller (or a test) sets.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
struct PhysicsBody
{
    Vector3 m_position; // also its centre of mass
    Vector3 m_velocity;
    Vector3 m_angularVelocity;
    bool m_movable;
    bool m_sleeping;
};

class PhysicsJoint;

// What the spline joint asks of its owner each step: the target on the path,
// the tangent there, the orientation, and the coordinate limits.
struct SplineJointTarget
{
    Vector3 m_position;
    Vector3 m_tangent;
    Matrix m_orientation;
    float m_lower;
    float m_upper;
    float m_coordinate; // the joint's coordinate, which the owner may clamp
};
typedef void (*SplineJointCallback)(void* user, PhysicsJoint* joint, SplineJointTarget& target);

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
        kFlagSpring = 0x1,
        kFlagLinkSide0 = 0x80,
        kFlagLinkSide1 = 0x100,
        kFlagGrouped = 0x800,
        kFlagSpringLimit = 0x1000,
        kFlagEngaged = 0x8000,
    };
    enum
    {
        kMaxAxes = 3,
    };
    typedef void (*DestroyCallback)(void* owner, PhysicsJoint* joint);

    uint8 m_type;
    PhysicsBody* m_body[2];
    uint32 m_flags;
    bool m_limitEnabled[kMaxAxes];
    float m_limitLow[kMaxAxes];
    float m_limitHigh[kMaxAxes];
    bool m_motorEnabled[kMaxAxes];
    float m_motorSpeed[kMaxAxes];
    float m_motorForce[kMaxAxes];
    float m_speedScale; // 1 unless the joint says otherwise
    float m_forceScale;
    uint8 m_springMode;
    float m_stiffness[6];
    float m_damping[6];
    float m_restitution;
    uint8 m_springByte;
    void* m_owner;
    DestroyCallback m_destroyCallback;
    Matrix m_frame; // the joint frame in the world at creation
    // Link joints: the two joints they tie, the ratio, the coordinates.
    PhysicsJoint* m_link[2];
    float m_linkParam;
    float m_linkCoord[2];
    // Ropes and pulleys: the anchors on the bodies (world), the pulley's
    // fixed attach points, the rope's length, the pulley's ratio.
    Vector3 m_anchor[2];
    Vector3 m_anchorOffset[2]; // from each body's position
    Vector3 m_attach[2];
    float m_length;
    float m_ratio;
    // Spline joints: the owner's callback, the coordinate along the path and
    // the two spline values the joint reports.
    SplineJointCallback m_splineCallback;
    void* m_splineUser;
    float m_splineCoordinate;
    float m_splineValue[2];
    bool m_live;

    void EngageLink();
    void DisengageLink() { m_flags &= ~uint32(kFlagEngaged); }
    void SetLimitEnabled(int32 axis, bool enable);
    // The set-ups of the kinds (the joint's frame, bodies and parameters).
    void InitJoint(uint8 type, PhysicsBody* body0, PhysicsBody* body1, const Matrix& frame);
    void InitLink(PhysicsJoint* a, PhysicsJoint* b, float ratio);
    void InitRope(PhysicsBody* body0, PhysicsBody* body1, const Vector3& anchor0, const Vector3& anchor1, float length);
    void InitPulley(PhysicsBody* body0, PhysicsBody* body1, const Vector3& anchor0, const Vector3& anchor1,
                    const Vector3& attach0, const Vector3& attach1, float ratio);
    void InitSpline(PhysicsBody* body, const Matrix& frame, SplineJointCallback callback, void* user);
    // The joint's anchor on side 0 or 1 in the world (an end without a body
    // keeps its anchor where it was made).
    Vector3 GetWorldAnchor(int32 side) const;
    // Velocities of body 1 relative to body 0 (the world without one).
    Vector3 GetRelativeLinearVelocity() const;
    Vector3 GetRelativeAngularVelocity() const;
    // Their components along axis `axis` of the joint frame.
    float GetAxisLinearVelocity(int32 axis) const;
    float GetAxisAngularVelocity(int32 axis) const;
    // The number of coordinate axes of the joint's type.
    uint32 GetNumAxes() const;
    // Asks the spline joint's owner for this step's target.
    bool StepSpline(SplineJointTarget& target);

private:
    void TakeAnchorOffsets();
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

// The particles of a rope between two points.
class ParticleString
{
public:
    enum
    {
        kMaxParticles = 16,
    };
    // `count` particles (2..kMaxParticles) laid from `from` to `to`.
    ParticleString(const Vector3& from, const Vector3& to, uint32 count);
    void Advance(float seconds);
    // Lays the particles on the straight line between the two points.
    void LayStraight(const Vector3& from, const Vector3& to);
    // Pins the first particle to `from` and the last to `to` with their velocities.
    void Pin(const Vector3& from, const Vector3& fromVelocity, const Vector3& to, const Vector3& toVelocity);
    uint32 GetCount() const { return m_count; }
    const Vector3& GetParticle(uint32 i) const { return m_particles[i]; }
    float GetSimulatedTime() const { return m_time; }

private:
    Vector3 m_particles[kMaxParticles];
    Vector3 m_velocity[2];
    uint32 m_count;
    float m_time;
};

// The time-step island manager's constraint groups.
class IslandManager
{
public:
    // Puts the joint into group `group` with `argument`; false when refused
    // (group 0, or a group already holding 8 joints).
    static bool Register(PhysicsJoint* joint, uint32 group, uint32 argument);
    static void Unregister(PhysicsJoint* joint);
    static uint32 GetGroupSize(uint32 group);
};
} // namespace kiv
