#pragma once
// Per-instance named values. Each instance that holds instance-scope values
// has one kiv::NamedValueComponent (its value table); the components live in
// one store of kMaxComponents, indexed by the instance's table index and keyed
// by its unique id.
//
// The instance table, the component system and the named-value display sit
// above this module; they reach in through INamedValueWorld (registered by the
// world at start-up). Without it no instance has a name or a record to link,
// and the display is not told to refresh. Main thread only.

#include "kivSys/NamedValue.h"

namespace kiv
{
class NamedValueComponent;

// The world's side of the instance scope.
class INamedValueWorld
{
public:
    virtual ~INamedValueWorld() {}
    // The instance's name, or null when the handle is stale.
    virtual const char* GetInstanceName(const InstanceHandle& instance) = 0;
    // Records the instance's named-value component in its instance record.
    virtual void LinkNamedValueComponent(const InstanceHandle& instance, NamedValueComponent* component) = 0;
    // The on-screen named-value display must rebuild its list.
    virtual void RequestNamedValueRefresh() = 0;

    // The registered world, or null.
    static INamedValueWorld* Get() { return s_instance; }
    static void Set(INamedValueWorld* world) { s_instance = world; }

private:
    static INamedValueWorld* s_instance;
};

class NamedValueComponent
{
public:
    // An empty table under the "Container/HashMap" tag.
    NamedValueComponent();
    // Releases the symbol count of every name in the table.
    virtual ~NamedValueComponent();

    NamedValue::Table& GetTable() { return m_table; }
    const InstanceHandle& GetInstance() const { return m_instance; }

private:
    friend class NamedValueComponentManager;

    uint32 m_networkObjectId; // none: named values are not replicated
    NamedValue::Table m_table;
    InstanceHandle m_instance;
};

class NamedValueComponentManager
{
public:
    enum
    {
        kMaxComponents = 500,
        kMaxInstances = 3000, // entries of the sparse table (instance indices)
    };

    // The instance's component, or null when it has none or the handle's
    // unique id does not match.
    static NamedValueComponent* GetComponent(const InstanceHandle& instance);
    // Makes the instance's component (an empty table), or null when the store
    // is full (500 components) or the index has no entry (>= 3000); both
    // failures are reported. A unique id of 0 is reported and accepted.
    static NamedValueComponent* CreateComponent(const InstanceHandle& instance);
    // Destroys the instance's component, if any (the component system's call
    // when an instance goes).
    static void DestroyComponent(const InstanceHandle& instance);
    // Destroys every component.
    static void DestroyAll();
    static uint32 GetCount();
    static uint32 GetPeak();
};
} // namespace kiv
