#pragma once
// kiv::ScriptManager: the process-wide owner of the script machine's loaded
// packages, its registry of native script types and the two default native
// descriptors. This holds what loading and linking packages need; the
// per-frame update, threads, object set and reload bookkeeping join it here.
//
// Created by the game's start-up before any native type is registered and
// deleted near the end of shut-down. Main thread only.

#include "kivSys/Array.h"
#include "kivSys/RCObject.h"
#include "kivSys/Symbol.h"

namespace kiv
{
class DefaultNativeScript;
class DefaultNativeType;
class NativeScriptType;
class Package;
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

    // The two halves of a live reload of packages; the reload flag is set
    // between them. They move live objects to the reloaded types once the
    // object set joins the manager; here they keep the flag only.
    void BeginPackageReload();
    void EndPackageReload();
    static bool IsReloadInProgress() { return s_reloadInProgress; }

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
    Array<PackageEntry> m_packages;
    Array<NativeEntry> m_natives;
    DefaultNativeScript* m_defaultScript;
    DefaultNativeType* m_defaultType;
    static bool s_reloadInProgress;
};
} // namespace kiv
