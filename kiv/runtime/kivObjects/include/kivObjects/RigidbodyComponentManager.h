#pragma once
// kiv::RigidbodyComponentManager: the instances' rigid bodies
// ("RigidbodyComponentArray", 1200), made by the physical step when the
// physical data ask for a rigid body (flag byte bit 1), and switched on and
// off with the instance's physics.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class RigidbodyComponent;

class RigidbodyComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 1200,
        kPhysicalRigidBody = 1u << 1,
    };
    static void Build();
    static void Shutdown();
    static RigidbodyComponent* Create(Instance* instance);
    static void Destroy(Instance* instance);
    static RigidbodyComponent* GetComponent(const Instance* instance);
};
} // namespace kiv
