#pragma once
// kiv::ScriptManager: the process-wide owner of the script machine's run-time
// state: the loaded packages, the registry of native script types, the two
// default native descriptors, the native script threads it runs each frame
// (kivScript/ScriptThread.h), the set of live script objects, the queue of
// objects waiting to be stopped and the bookkeeping of a live reload.
//
// Per frame the shell calls Update (dt), then the collector's frame work,
// then DestroyPendingObjects. Created by the game's start-up before any
// native type is registered and deleted near the end of shut-down, after
// StopAllThreads and a full collection. Main thread only; the update lock
// guards against re-entry from code run by Update, not against threads.

#include "kivScript/GCObject.h"
#include "kivSys/Array.h"
#include "kivSys/HashSet.h"
#include "kivSys/RCObject.h"
#include "kivSys/Symbol.h"

namespace kiv
{
class IScriptGameHooks;
class IScriptWorldHooks;
class DefaultNativeScript;
class DefaultNativeType;
class NativeScriptType;
class Package;
class ScriptObject;
class ScriptThread;
class ScriptType;

class ScriptManager : public RCObject
{
public:
    enum : uint32
    {
        kReservedPackages = 400,
    };

    // Creates the instance (asserts "s_instance == 0") and the native built-in
    // registry with it. Null when out of memory.
    static ScriptManager* Create();
    // Deletes the instance (asserts "s_instance != 0"); packages still loaded
    // are reported, not freed.
    static void Delete();
    // The instance (asserts that it exists).
    static ScriptManager* Get();
    // The instance, or null before it is created (no assertion).
    static ScriptManager* TryGet();
    static ScriptManager* s_instance;

    // Files `type` under its package and name texts and takes a reference. A
    // second descriptor under the same names is a programming error (the old
    // one is released and replaced).
    void RegisterNativeType(NativeScriptType* type);
    // The descriptor registered under the texts; null when either is null or
    // nothing is registered under them.
    NativeScriptType* FindNativeType(const char* package, const char* name) const;

    NativeScriptType* GetDefaultNativeScript() const;
    NativeScriptType* GetDefaultNativeType() const;

    // Packages, sorted by name symbol. GetPackage answers null for an unknown
    // name. RegisterPackage/UnregisterPackage are the package's own calls.
    Package* GetPackage(const Symbol& name) const;
    void RegisterPackage(Package* package);
    void UnregisterPackage(Package* package);
    uint32 GetNumPackages() const { return m_packages.size(); }
    Package* GetPackageAt(uint32 index) const { return m_packages[index].m_package; }
    // The type of that package and lower-case name symbol, or null.
    ScriptType* FindType(const Symbol& package, const Symbol& name) const;

    // A new object of that package and lower-case type name, made through
    // the type with no initial values; null for an unknown package or type, a
    // type that is not valid (not linked) or a concrete type. The caller
    // reports the failure; the object is the collector's (root it to keep it).
    ScriptObject* CreateObject(const Symbol& package, const Symbol& name);

    // Threads. AddThread keeps a reference (once per thread); RemoveThread
    // drops it, the thread dying only after the removal is complete.
    void AddThread(ScriptThread* thread);
    void RemoveThread(ScriptThread* thread);
    // Pauses every pausable thread / resumes every thread.
    void PauseThreads();
    void ResumeThreads();
    // Ends and drops every thread, then flushes the deferred releases of
    // sequences.
    void StopAllThreads();
    uint32 GetNumThreads() const { return m_threads.size(); }

    // The set of live objects; objects add and remove themselves.
    void AddObject(ScriptObject* object);
    void RemoveObject(ScriptObject* object);
    uint32 GetNumObjects() const { return m_objects.size(); }
    bool HasObject(ScriptObject* object) const { return m_objects.contains(object); }
    // Queues a handle to `object` for DestroyPendingObjects (the object's
    // RequestDestroy). False when out of memory.
    bool QueueDestroy(ScriptObject* object);
    uint32 GetNumPendingDestroy() const { return m_pending.size(); }

    // One frame of the script machine: every thread is updated with `dt`,
    // and those no longer alive are ended and dropped; then the deferred
    // releases of sequences are flushed. Re-entering is fatal.
    void Update(float dt);
    // For each queued handle whose object still lives: deletes and clears its
    // refresh hook, and with instance data stops it and destroys the instance
    // data. Then empties the queue. The objects are left to the collector.
    void DestroyPendingObjects();

    // Development commands. ScriptReset type 0 restarts the script objects
    // of the world instances named by "unit/intro"; other types are asserted.
    void ScriptReset(int32 resetType, const char* text);
    // Stops every live object, collects, then re-creates the instance data
    // of every remaining object and starts it again. Sets the flag read by
    // IsObjectsReinitialised (never cleared).
    void ReinitScriptObjects();
    static bool IsObjectsReinitialised() { return s_objectsReinitialised; }
    // Writes "Handle Count" and one line per package and type to the trace
    // channel "ScriptCritical"; with `onlyWithObjects`, types without objects
    // get no line.
    void ListScripts(bool onlyWithObjects) const;

    // The two halves of a live reload of packages; the reload flag is set
    // between them. Begin stops every live object, collects and detaches the
    // survivors from their types (keyed by package and lower-case name); End
    // attaches them to the new types of the same names and restarts them.
    // Objects whose type is gone stay detached.
    void BeginPackageReload();
    void EndPackageReload();
    static bool IsReloadInProgress() { return s_reloadInProgress; }
    // Objects detached by BeginPackageReload and not yet re-attached.
    uint32 GetNumReloadObjects() const { return m_reload.size(); }

    // The game's and the world's services (kivScript/ScriptManagerHooks.h);
    // not owned, null to remove.
    void SetGameHooks(IScriptGameHooks* hooks) { m_gameHooks = hooks; }
    void SetWorldHooks(IScriptWorldHooks* hooks) { m_worldHooks = hooks; }

    // Made and deleted through Create and Delete only.
    ScriptManager();
    ~ScriptManager() override;

private:
    // The sorted position of `name` (where it is or would go).
    uint32 LowerBound(uint16 name) const;

    struct PackageEntry
    {
        uint16 m_name;
        Package* m_package;
    };
    struct NativeEntry
    {
        char* m_package; // the manager's own copies
        char* m_name;
        NativeScriptType* m_type; // one reference
    };
    struct ReloadEntry
    {
        uint16 m_package;
        uint16 m_name;
        ScriptObject* m_object;
    };
    // Stops `object` and destroys its instance data (when it has some).
    static void StopAndUninit(ScriptObject* object);
    // Stops every object of every package's types (clearing their local
    // breakpoints when asked); objects without instance data leave their type.
    void StopEveryObject(bool clearBreakpoints);
    static void ClearLocalBreakpoints(ScriptObject* object);
    static void CollectAll();

    Array<PackageEntry> m_packages;
    Array<NativeEntry> m_natives;
    DefaultNativeScript* m_defaultScript;
    DefaultNativeType* m_defaultType;
    Array<ScriptThread*> m_threads; // one reference each
    HashSet<ScriptObject*> m_objects;
    uint32 m_updateLock;
    Array<GCHandle> m_pending; // in queue order
    Array<ReloadEntry> m_reload;
    IScriptGameHooks* m_gameHooks;
    IScriptWorldHooks* m_worldHooks;
    static bool s_reloadInProgress;
    static bool s_objectsReinitialised;
};
} // namespace kiv
