// The script manager's packages, native type registry and default descriptors.
#include "kivScript/ScriptManager.h"

#include "kivScript/NativeBuiltIn.h"
#include "kivScript/NativeScriptType.h"
#include "kivScript/Package.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptThread.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"

#include <string.h>

namespace kiv
{
ScriptManager* ScriptManager::s_instance = nullptr;
bool ScriptManager::s_reloadInProgress = false;
bool ScriptManager::s_objectsReinitialised = false;

namespace
{
// Whether this manager made the built-in registry (tests may make their own).
bool s_ownsBuiltIns = false;

char* CopyText(const char* text)
{
    const uint32 n = uint32(strlen(text)) + 1;
    char* copy = static_cast<char*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), n, ScriptMemTags::Script()));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

// "Script/Dump info for all scripts": types with objects only.
void DumpAllScripts()
{
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->ListScripts(true);
}
} // namespace

ScriptManager* ScriptManager::Create()
{
    KIV_ASSERT_MSG(s_instance == 0, "s_instance == 0");
    if (s_instance)
        return s_instance;
    s_instance = KIV_NEW(ScriptManager, ScriptMemTags::Script());
    if (s_instance)
    {
        s_instance->AddRef();
        ScriptOptions::SetDumpAllScripts(&DumpAllScripts);
    }
    return s_instance;
}

void ScriptManager::Delete()
{
    KIV_ASSERT_MSG(s_instance != 0, "s_instance != 0");
    if (!s_instance)
        return;
    ScriptManager* manager = s_instance;
    manager->Release();
}

ScriptManager* ScriptManager::TryGet()
{
    return s_instance;
}

ScriptManager* ScriptManager::Get()
{
    KIV_ASSERT_MSG(s_instance != 0, "ScriptManager has not been created yet");
    return s_instance;
}

ScriptManager::ScriptManager()
    : m_packages(ScriptMemTags::ContainerArray()),
      m_natives(ScriptMemTags::ContainerArray()),
      m_defaultScript(KIV_NEW(DefaultNativeScript, ScriptMemTags::Script())),
      m_defaultType(KIV_NEW(DefaultNativeType, ScriptMemTags::Script())),
      m_threads(ScriptMemTags::ContainerArray()),
      m_objects(ScriptMemTags::ContainerHashSet(), true, 17),
      m_updateLock(0),
      m_pending(ScriptMemTags::ContainerArray()),
      m_reload(ScriptMemTags::ContainerArray()),
      m_gameHooks(nullptr),
      m_worldHooks(nullptr)
{
    m_packages.reserve(kReservedPackages);
    if (m_defaultScript)
        m_defaultScript->AddRef();
    if (m_defaultType)
        m_defaultType->AddRef();
    if (!NativeBuiltIn::GetInstance())
    {
        NativeBuiltIn::Create();
        s_ownsBuiltIns = true;
    }
}

ScriptManager::~ScriptManager()
{
    const uint32 log = ScriptTraceLogs::Critical().GetIndex();
    for (const PackageEntry& e : m_packages)
        TraceLogPrintf(log, "Script package '%d' not destroyed at exit!\n", int(e.m_name));
    if (s_ownsBuiltIns)
    {
        NativeBuiltIn::Destroy();
        s_ownsBuiltIns = false;
    }
    m_reload.clear();
    m_pending.clear(); // releases the handles
    m_objects.clear();
    for (ScriptThread* thread : m_threads)
        thread->Release();
    m_threads.clear();
    for (NativeEntry& e : m_natives)
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), e.m_package);
        KIV_FREE(Alloc::GetDefaultAllocator(), e.m_name);
        e.m_type->Release();
    }
    m_natives.clear();
    if (m_defaultScript)
        m_defaultScript->Release();
    if (m_defaultType)
        m_defaultType->Release();
    if (s_instance == this)
    {
        s_instance = nullptr;
        ScriptOptions::SetDumpAllScripts(nullptr);
    }
}

void ScriptManager::RegisterNativeType(NativeScriptType* type)
{
    if (!type)
        return;
    const char* package = type->GetPackage() ? type->GetPackage() : "";
    const char* name = type->GetNameText() ? type->GetNameText() : "";
    type->AddRef();
    for (NativeEntry& e : m_natives)
    {
        if (strcmp(e.m_package, package) == 0 && strcmp(e.m_name, name) == 0)
        {
            KIV_ASSERT_MSG(false, "typeMap.find(ScriptSymbol(type->GetName())) == typeMap.end()");
            e.m_type->Release();
            e.m_type = type;
            return;
        }
    }
    NativeEntry entry = {CopyText(package), CopyText(name), type};
    if (!entry.m_package || !entry.m_name || !m_natives.push_back(entry))
    {
        KIV_FREE(Alloc::GetDefaultAllocator(), entry.m_package);
        KIV_FREE(Alloc::GetDefaultAllocator(), entry.m_name);
        type->Release();
        FatalError("Out of memory registering native script type %s/%s", package, name);
    }
}

NativeScriptType* ScriptManager::FindNativeType(const char* package, const char* name) const
{
    if (!package || !name)
        return nullptr;
    for (const NativeEntry& e : m_natives)
        if (strcmp(e.m_package, package) == 0 && strcmp(e.m_name, name) == 0)
            return e.m_type;
    return nullptr;
}

NativeScriptType* ScriptManager::GetDefaultNativeScript() const
{
    return m_defaultScript;
}

NativeScriptType* ScriptManager::GetDefaultNativeType() const
{
    return m_defaultType;
}

uint32 ScriptManager::LowerBound(uint16 name) const
{
    uint32 lo = 0;
    uint32 hi = m_packages.size();
    while (lo < hi)
    {
        const uint32 mid = (lo + hi) / 2;
        if (m_packages[mid].m_name < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

Package* ScriptManager::GetPackage(const Symbol& name) const
{
    const uint32 at = LowerBound(name.GetID());
    if (at < m_packages.size() && m_packages[at].m_name == name.GetID())
        return m_packages[at].m_package;
    return nullptr;
}

void ScriptManager::RegisterPackage(Package* package)
{
    KIV_ASSERT_MSG(package && !package->GetName().empty(), "package && !package->GetName().empty()");
    if (!package || package->GetName().empty())
        return;
    KIV_ASSERT_MSG(!GetPackage(package->GetName()), "!s_instance->GetPackage(package->GetName())");
    const uint16 name = package->GetName().GetID();
    const uint32 at = LowerBound(name);
    if (at < m_packages.size() && m_packages[at].m_name == name)
        return;
    const PackageEntry entry = {name, package};
    if (!m_packages.insert(m_packages.begin() + at, entry))
        FatalError("Out of memory registering a script package");
}

void ScriptManager::UnregisterPackage(Package* package)
{
    if (!package)
        return;
    const uint32 at = LowerBound(package->GetName().GetID());
    if (at < m_packages.size() && m_packages[at].m_package == package)
        m_packages.erase(m_packages.begin() + at);
}

ScriptType* ScriptManager::FindType(const Symbol& package, const Symbol& name) const
{
    Package* p = GetPackage(package);
    return p ? p->FindType(name) : nullptr;
}
} // namespace kiv
