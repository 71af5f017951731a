#pragma once
// InstanceScripts: world instances and their script objects. Installed at
// start-up as the script step of the component object system's births, it
// gives an instance whose intro or object type names a script class (the
// script data: {u32 resource id of the class}) a script component that
// creates, binds and starts an object of that class; the instance's removal
// clears the component, which stops the object and unbinds it. Instances
// whose intro and object name no class run without a script object (the
// design data names no default instance class). Main thread only.

#include "kivSys/Types.h"

class Instance;
namespace kiv
{
class ScriptObject;
}

class InstanceScripts
{
public:
    // The script data record of an intro or object type.
    struct ScriptData
    {
        kiv::uint32 resourceId; // of the script class's type
    };

    static void Install();
    static void Uninstall();
    // The script step of a birth (also the uber-object init's).
    static void Start(Instance* instance);
    // Clears and destroys the instance's script component; nothing without one.
    static void Release(Instance* instance);
    // The instance's script object, or null.
    static kiv::ScriptObject* GetScriptObject(const Instance* instance);
};
