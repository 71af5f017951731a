#pragma once
// kiv::RigidbodyComponent: an instance's rigid body for the multibody system
// (the physics components are not built yet: this is the body, its movable
// bit and its saved state, as far as the object code needs them).

#include "kivPhysics/PhysicsJoint.h"

namespace kiv
{
class RigidbodyComponent
{
public:
    RigidbodyComponent() : m_body() {}
    PhysicsBody* GetBody() { return &m_body; }
    // State: position (16 bytes) and the movable byte.
    enum
    {
        kStateBytes = 17
    };

    PhysicsBody m_body;
};
} // namespace kiv
