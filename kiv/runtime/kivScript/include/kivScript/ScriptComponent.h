#pragma once
// kiv::ScriptComponent: the link between a world instance and its script
// object. It picks the instance's script class (the intro's, else the object
// type's, else the game's default instance class), creates and starts the
// object, binds it to the instance, restarts it after a live reload of the
// packages and unbinds it again. Components live in ScriptComponentArray,
// one per instance slot. Main thread only.

#include "kivScript/ComponentArray.h"
#include "kivScript/GCObject.h"
#include "kivScript/ScriptObject.h"

namespace kiv
{
class IScriptClassData;
class IScriptInstance;

class ScriptComponent : public ISavableComponent
{
public:
    enum : uint32
    {
        // The object is shared, not owned: Clear only drops the references.
        kFlagNotOwner = 1u << 0,
        kMaxComponents = 3000,
    };

    ScriptComponent();
    // Clear, then the references are dropped.
    ~ScriptComponent() override;

    // The entry of ScriptComponentArray at the instance's slot, created when
    // absent; sets the component's and the instance's links. Null (reported
    // by the array) for a slot out of range or an instance without id.
    static ScriptComponent* GetOrCreate(IScriptInstance* instance);
    // Destroys the instance's component through the array and clears the
    // instance's link. Nothing when it has none.
    static void Destroy(IScriptInstance* instance);

    // Creates or adopts the instance's script object. With `existing`: binds
    // it without creating or starting anything. Otherwise creates an object
    // of the chosen class with `initialValues` (may be null), starts it and
    // registers its refresh hook. Answers the object, or null when no class
    // could be instantiated (logged to "ScriptCritical"). Asserts that the
    // component has no object yet.
    ScriptObject* Init(const IScriptClassData* introData, ScriptObject* existing,
                       const IScriptInitialValues* initialValues);
    void InitWithObject(IScriptInstance* instance, const IScriptClassData* introData, ScriptObject* object);
    ScriptObject* InitFromData(const IScriptClassData* introData);
    // Creates an object of the game info record's game-script class and makes
    // it the script object without starting it. Nothing when that class is
    // missing, not valid or concrete.
    void InitWithGameScript();
    // Makes `object` both the instance's and the component's script object.
    void SetScriptObject(ScriptObject* object);
    // Unbinds: unless the object is shared, detaches, stops it and destroys
    // its instance data; then both references are dropped.
    void Clear();

    IScriptInstance* GetInstance() const { return m_instance; }
    void SetInstance(IScriptInstance* instance) { m_instance = instance; }
    ScriptObject* GetScriptObject() const { return m_scriptObject.Get(); }
    uint32 GetFlags() const { return m_flags; }
    void SetFlags(uint32 flags) { m_flags = flags; }

private:
    // The chosen class's object, or null (logged).
    ScriptObject* CreateChosen(const IScriptClassData* introData, const IScriptInitialValues* initialValues);

    IScriptInstance* m_instance;
    GCRoot<ScriptObject> m_scriptObject;
    uint32 m_flags;
};

typedef ComponentArray<ScriptComponent, ScriptComponent::kMaxComponents> ScriptComponentArrayType;
// The process-wide array; the game's start-up initialises it under the name
// "ScriptComponentArray" and its shut-down calls Shutdown.
extern ScriptComponentArrayType ScriptComponentArray;

// Restarts the object after a live reload once its class has been re-created.
class InstanceScriptRefresh : public ScriptRefreshCallback
{
public:
    explicit InstanceScriptRefresh(ScriptObject* object) : m_object(object) {}
    void OnReloadBegin() override {}
    // Sets the object's restarting flag around StartObject; answers true.
    bool OnReloadEnd() override;

private:
    GCRoot<ScriptObject> m_object;
};
} // namespace kiv
