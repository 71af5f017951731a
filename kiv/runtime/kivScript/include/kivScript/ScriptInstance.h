#pragma once
// What script components need of the world's instances, of the native
// instance base of script objects and of the game's global info record.
// Those subsystems sit above the script machine; they implement these
// interfaces (and register their implementations) when they are built. The
// defaults registered here do the least: no binding, no detach handling and
// an empty info record. Main thread only.

#include "kivScript/GCObject.h"
#include "kivSys/Symbol.h"
#include "kivSys/Types.h"

namespace kiv
{
class ScriptComponent;
class ScriptObject;
class ScriptRefreshCallback;

// Script data of an intro or of an object type: names the script class to
// use. FindScriptClass looks under `key` ("intro" or "object") for a class
// derived from `baseClass` and answers its package and lower-case name
// symbols; false when the data names none.
class IScriptClassData
{
public:
    virtual ~IScriptClassData() {}
    virtual bool FindScriptClass(const char* key, const Symbol& baseClass, Symbol& package, Symbol& name) const = 0;
};

// A world instance as its script component sees it.
class IScriptInstance
{
public:
    virtual ~IScriptInstance() {}
    // The instance's own rooted reference to its script object.
    virtual GCRoot<ScriptObject>& GetScriptObjectRef() = 0;
    virtual ScriptComponent* GetScriptComponent() const = 0;
    virtual void SetScriptComponent(ScriptComponent* component) = 0;
    // The index of the instance's slot (and of its script component).
    virtual uint32 GetSlotIndex() const = 0;
    // The instance's component id (0: it has none, so no component).
    virtual uint32 GetComponentId() const = 0;
    // The script data of the instance's object type, or null.
    virtual const IScriptClassData* GetObjectScriptData() const = 0;
    // The two notifications given once a script object has been started.
    virtual void OnScriptAttach() = 0;
    virtual void OnScriptAttached() = 0;
    // Registers the object's refresh hook (not owned; the object owns it).
    virtual void RegisterScriptRefresh(ScriptRefreshCallback* callback) = 0;
};

// The native instance base of script objects: binds an object to its
// instance and runs the generated detach handler.
class IScriptInstanceBinding
{
public:
    virtual ~IScriptInstanceBinding() {}
    // Binds `object` to `instance` (null unbinds).
    virtual void SetInstance(ScriptObject* object, IScriptInstance* instance) = 0;
    // The object's detach handler, before it is unbound.
    virtual void OnDetach(ScriptObject* object) = 0;

    // The registered binding (never null: a default that does nothing).
    static IScriptInstanceBinding* Get();
    // Installs `binding`; null restores the default.
    static void Set(IScriptInstanceBinding* binding);
};

// The script classes the game's global info record names. Empty symbols mean
// "not named". The game's start-up fills it from its design data.
struct ScriptGameInfo
{
    Symbol m_instanceBaseName;   // base class of intro scripts ("Instance")
    Symbol m_defaultPackage;     // the default instance class
    Symbol m_defaultName;
    Symbol m_gameScriptPackage;  // the class of InitWithGameScript
    Symbol m_gameScriptName;

    static ScriptGameInfo& Get();
};
} // namespace kiv
