#pragma once
// kiv::PortableComponent: an object the player can carry ("PortableComponent
// Array", 200; position 16). The engine makes it for rigid bodies with
// portable data and keeps the data and the body's geometry; carrying and
// throwing are the game's (it registers its behaviour through the hooks).

#include "kivObjects/ISavableComponent.h"

class Instance;

namespace kiv
{
class PortableComponent : public ISavableComponent
{
public:
    // The game's side: told when a portable comes and goes, and asked to make
    // its network object.
    struct Hooks
    {
        void (*m_register)(PortableComponent* component);
        void (*m_unregister)(PortableComponent* component);
        void (*m_createDM)(PortableComponent* component);
    };

    PortableComponent() : m_instance(nullptr), m_data(nullptr), m_geometry(nullptr) {}
    ~PortableComponent() override;
    void CreateDM() override;

    Instance* m_instance;
    const void* m_data;
    const void* m_geometry;

    static void SetHooks(const Hooks& hooks);
};

class PortableComponentManager
{
public:
    enum : uint32
    {
        kCapacity = 200
    };
    static void Build();
    static void Shutdown();
    static PortableComponent* CreateComponent(Instance* instance, const void* portableData);
    static void* CreateFromData(Instance* instance, const void* data);
    static void Destroy(Instance* instance);
    static PortableComponent* Get(const Instance* instance);
};
} // namespace kiv
