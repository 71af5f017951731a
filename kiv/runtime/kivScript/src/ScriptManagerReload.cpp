// The script manager's development commands: the live reload of packages,
// re-initialising every object, resetting the objects of named instances and
// the listing of all scripts.
#include "kivScript/Package.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptManagerHooks.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Assert.h"
#include "kivSys/RCObject.h"
#include "kivSys/TraceLog.h"

#include <string.h>
#include <strings.h>

namespace kiv
{
namespace
{
// Creates the instance data of `object` again and starts its extension.
void Reinit(ScriptObject* object, const IScriptInitialValues* values)
{
    if (!object->GetInstance() && !object->InitInstance(values))
    {
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Out of memory re-creating a script object\n");
        return;
    }
    object->ExpansionStart();
}

void Restart(ScriptObject* object)
{
    if (!object->GetInstance())
        return;
    object->SetRestarting(true);
    object->StartObject();
    object->SetRestarting(false);
}
} // namespace

void ScriptManager::BeginPackageReload()
{
    s_reloadInProgress = true;
    if (m_gameHooks)
        m_gameHooks->ShutdownIntrosForReload();
    CollectAll();
    StopEveryObject(true);
    CollectAll();
    // The survivors let go of their old types; the reload table finds them
    // again by package and lower-case name once the new types are linked.
    for (uint32 p = 0; p < m_packages.size(); ++p)
    {
        Package* package = m_packages[p].m_package;
        for (uint32 t = 0; t < package->GetNumTypes(); ++t)
        {
            ScriptType* type = package->GetTypeAt(t);
            const ReloadEntry key = {type->GetPackageName().GetID(), type->GetName().nocaseStr.GetID(), nullptr};
            while (!type->m_objects.empty())
            {
                ScriptObject* object = type->m_objects.front();
                ReloadEntry entry = key;
                entry.m_object = object;
                if (!m_reload.push_back(entry))
                    FatalError("Out of memory during a script package reload");
                if (object->GetRefreshCallback())
                    object->GetRefreshCallback()->OnReloadBegin();
                object->DetachScriptType(); // also leaves the object list
            }
        }
    }
}

void ScriptManager::EndPackageReload()
{
    ScriptObject* globals = m_gameHooks ? m_gameHooks->GetGameGlobalsObject() : nullptr;
    Array<ScriptObject*> attached(ScriptMemTags::ContainerArray());
    for (int pass = 0; pass < 2; ++pass)
    {
        for (uint32 p = 0; p < m_packages.size(); ++p)
        {
            Package* package = m_packages[p].m_package;
            for (uint32 t = 0; t < package->GetNumTypes(); ++t)
            {
                ScriptType* type = package->GetTypeAt(t);
                const uint16 pkg = type->GetPackageName().GetID();
                const uint16 name = type->GetName().nocaseStr.GetID();
                attached.clear();
                for (uint32 i = 0; i < m_reload.size();)
                {
                    const ReloadEntry& e = m_reload[i];
                    const bool isGlobals = e.m_object == globals;
                    if (e.m_package != pkg || e.m_name != name || isGlobals != (pass == 0))
                    {
                        ++i;
                        continue;
                    }
                    ScriptObject* object = e.m_object;
                    m_reload.erase(m_reload.begin() + i);
                    object->AttachScriptType(type);
                    Reinit(object, nullptr);
                    object->CopyLocalBreakpoints(type->m_breakpoints);
                    attached.push_back(object);
                }
                for (ScriptObject* object : attached)
                {
                    ScriptRefreshCallback* hook = object->GetRefreshCallback();
                    if (!hook)
                        Restart(object);
                    else if (!hook->OnReloadEnd())
                    {
                        if (object->GetInstance())
                            object->UninitInstance();
                        object->SetRefreshCallback(nullptr);
                        object->LeaveTypeObjectList();
                    }
                }
            }
        }
    }
    if (m_gameHooks)
        m_gameHooks->RestartIntros();
    s_reloadInProgress = false;
}

void ScriptManager::ReinitScriptObjects()
{
    s_objectsReinitialised = true;
    CollectAll();
    StopEveryObject(false);
    CollectAll();
    Array<ScriptObject*> objects(ScriptMemTags::ContainerArray());
    for (uint32 p = 0; p < m_packages.size(); ++p)
    {
        Package* package = m_packages[p].m_package;
        for (uint32 t = 0; t < package->GetNumTypes(); ++t)
            for (ScriptObject* object : package->GetTypeAt(t)->m_objects)
                if (!objects.push_back(object))
                    FatalError("Out of memory re-initialising script objects");
    }
    ScriptObject* globals = m_gameHooks ? m_gameHooks->GetGameGlobalsObject() : nullptr;
    bool hasGlobals = false;
    for (ScriptObject* object : objects)
        hasGlobals = hasGlobals || object == globals;
    if (hasGlobals)
        Reinit(globals, nullptr);
    for (ScriptObject* object : objects)
        if (object != globals)
            Reinit(object, nullptr);
    if (hasGlobals)
        Restart(globals);
    for (ScriptObject* object : objects)
        if (object != globals)
            Restart(object);
}

void ScriptManager::ScriptReset(int32 resetType, const char* text)
{
    if (resetType != 0)
    {
        KIV_ASSERTF(false, "ScriptManager::ScriptReset called on unknown reset type %d.", int(resetType));
        return;
    }
    // "unit/intro": both halves must be present and fit.
    const char* slash = text ? strchr(text, '/') : nullptr;
    char unit[128];
    if (!slash || size_t(slash - text) >= sizeof(unit) || !m_worldHooks)
        return;
    memcpy(unit, text, size_t(slash - text));
    unit[slash - text] = 0;
    Array<ScriptResetTarget> targets(ScriptMemTags::ContainerArray());
    m_worldHooks->FindResetTargets(unit, slash + 1, targets);
    for (const ScriptResetTarget& target : targets)
    {
        ScriptObject* object = target.m_object;
        if (!object || !object->GetScriptType())
            continue;
        ClearLocalBreakpoints(object);
        StopAndUninit(object);
        Reinit(object, target.m_initialValues);
        object->CopyLocalBreakpoints(object->GetScriptType()->m_breakpoints);
        if (object->GetInstance())
            object->StartObject();
    }
}

void ScriptManager::ListScripts(bool onlyWithObjects) const
{
    const uint32 log = ScriptTraceLogs::Critical().GetIndex();
    TraceLogPrintf(log, "Handle Count: %d\n", int(HandleData::GetHandleCount()));
    for (uint32 p = 0; p < m_packages.size(); ++p)
    {
        Package* package = m_packages[p].m_package;
        for (uint32 t = 0; t < package->GetNumTypes(); ++t)
        {
            ScriptType* type = package->GetTypeAt(t);
            uint32 count = 0;
            for (ScriptObject* object : type->m_objects)
                count += object ? 1 : 0;
            if (onlyWithObjects && count == 0)
                continue;
            TraceLogPrintf(log, "Package: %s\tScript:%s\tObjects:%d\n", package->GetName().c_str(),
                           type->GetName().nocaseStr.c_str(), int(count));
        }
    }
}
} // namespace kiv
