#include "script/ScriptGameGlobals.h"

#include "script/NsCoreBase.h"

#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptSection.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/GameShell.h"
#include "kivSys/TraceLog.h"

ScriptGameGlobals* ScriptGameGlobals::s_gameGlobals = nullptr;

void ScriptGameGlobals::Create()
{
    if (!s_gameGlobals)
        s_gameGlobals = KIV_NEW(ScriptGameGlobals, kiv::kMemTagMisc);
}

void ScriptGameGlobals::Destroy()
{
    if (!s_gameGlobals)
        return;
    s_gameGlobals->ReleaseScriptObject();
    KIV_DELETE(s_gameGlobals);
    s_gameGlobals = nullptr;
}

ScriptGameGlobals* ScriptGameGlobals::Get()
{
    KIV_ASSERT_MSG(s_gameGlobals != nullptr, "ScriptGameGlobals::s_gameGlobals != 0");
    return s_gameGlobals;
}

bool ScriptGameGlobals::CreateScriptObject(kiv::uint32 scriptId)
{
    KIV_ASSERT_MSG(m_scriptObject.Get() == nullptr, "m_scriptObject == 0");
    const int log = NsCoreBase::ScriptLog().GetIndex();
    kiv::ScriptType* type = scriptId ? kiv::ScriptSection::FindScriptById(scriptId) : nullptr;
    kiv::ScriptManager* manager = kiv::ScriptManager::TryGet();
    if (!type || !manager)
    {
        kiv::TraceLogPrintf(log, "Could not find GameGlobals script.\n");
        return false;
    }
    const kiv::NameTuple name = type->GetName();
    kiv::ScriptObject* object = manager->CreateObject(type->GetPackageName(), name.nocaseStr);
    m_scriptObject.Set(object);
    if (!object)
    {
        kiv::TraceLogPrintf(log, "Could not load script '%d' from package '%d'.\n", int(name.nocaseStr.GetID()),
                            int(type->GetPackageName().GetID()));
        return false;
    }
    object->StartObject();
    return true;
}

void ScriptGameGlobals::ReleaseScriptObject()
{
    kiv::ScriptObject* object = m_scriptObject.Get();
    if (!object)
        return;
    if (object->GetInstance())
        object->StopObject();
    m_scriptObject.Set(nullptr);
    if (g_pGameShell)
        g_pGameShell->m_fullCollectionRequested = true;
}
