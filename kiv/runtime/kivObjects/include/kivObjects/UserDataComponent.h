#pragma once
// kiv::UserDataComponent: where game code hangs its own per-instance object
// (player record, uber-object composite or section, squad, ...). The extra
// data points at the kiv::InstanceUserData part of that object; its owner
// class is recognised by a tag word of the derived object. The component does
// not own the block. kiv::BallisticComponent: the projectile state every
// plain-family instance gets at initialisation.

#include "kivObjects/ISavableComponent.h"

#include "kivMath/Vector3.h"

class Instance;

namespace kiv
{
template <class T>
class Option;
struct InstanceUserData
{
    InstanceUserData() : m_flags(0), m_handler(nullptr), m_float(0.0f) {}
    uint32 m_flags;
    // The instance's process-state handler: called with {message id, data}.
    uint32 (*m_handler)(Instance* instance, uint32 messageId, uint32 data);
    float m_float;
    uint32 m_entries[8];
};

class UserDataComponent : public ISavableComponent
{
public:
    explicit UserDataComponent(Instance* instance) : m_instance(instance), m_extraData(nullptr) {}
    // Replaces the extra data (the old block stays with its owner).
    void SetExtraData(InstanceUserData* block);
    InstanceUserData* GetExtraData() const { return m_extraData; }
    // "Object/UserData Component Logging": reports replaced blocks.
    static Option<bool>& LoggingOption();

    Instance* m_instance;

private:
    InstanceUserData* m_extraData;
};

class BallisticComponent : public ISavableComponent
{
public:
    BallisticComponent() : m_velocity(0.0f, 0.0f, 0.0f, 0.0f), m_acceleration(0.0f, 0.0f, 0.0f, 0.0f) {}
    Vector3 m_velocity;
    Vector3 m_acceleration;
};
} // namespace kiv
