#include "kivScript/ScriptComponent.h"

#include "kivScript/ScriptInstance.h"
#include "kivScript/ScriptManager.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
ScriptComponentArrayType ScriptComponentArray;

namespace
{
class NullInstanceBinding : public IScriptInstanceBinding
{
public:
    void SetInstance(ScriptObject*, IScriptInstance*) override {}
    void OnDetach(ScriptObject*) override {}
};
NullInstanceBinding s_nullBinding;
IScriptInstanceBinding* s_binding = &s_nullBinding;

const char* Text(const Symbol& symbol)
{
    const char* text = symbol.empty() ? nullptr : symbol.c_str();
    return text ? text : "";
}
} // namespace

IScriptInstanceBinding* IScriptInstanceBinding::Get()
{
    return s_binding;
}

void IScriptInstanceBinding::Set(IScriptInstanceBinding* binding)
{
    s_binding = binding ? binding : &s_nullBinding;
}

ScriptGameInfo& ScriptGameInfo::Get()
{
    static ScriptGameInfo s_info;
    return s_info;
}

bool InstanceScriptRefresh::OnReloadEnd()
{
    ScriptObject* object = m_object.Get();
    if (object)
    {
        object->SetRestarting(true);
        object->StartObject();
        object->SetRestarting(false);
    }
    return true;
}

ScriptComponent::ScriptComponent() : m_instance(nullptr), m_flags(0) {}

ScriptComponent::~ScriptComponent()
{
    Clear();
    m_scriptObject.Set(nullptr);
}

ScriptComponent* ScriptComponent::GetOrCreate(IScriptInstance* instance)
{
    if (!instance)
        return nullptr;
    const uint32 slot = instance->GetSlotIndex();
    ScriptComponent* component = ScriptComponentArray.Get(slot);
    // An entry left by an earlier owner of the slot is not this instance's.
    if (component && ScriptComponentArray.GetOwner(slot) != instance->GetComponentId())
        component = nullptr;
    if (!component)
        component = ScriptComponentArray.Create(slot, instance->GetComponentId());
    if (!component)
        return nullptr;
    component->m_instance = instance;
    instance->SetScriptComponent(component);
    return component;
}

void ScriptComponent::Destroy(IScriptInstance* instance)
{
    if (!instance || !instance->GetScriptComponent())
        return;
    ScriptComponentArray.Destroy(instance->GetScriptComponent(), instance->GetComponentId());
    instance->SetScriptComponent(nullptr);
}

ScriptObject* ScriptComponent::CreateChosen(const IScriptClassData* introData,
                                            const IScriptInitialValues* initialValues)
{
    const ScriptGameInfo& info = ScriptGameInfo::Get();
    Symbol package;
    Symbol name;
    // First match wins: the intro's class, the object type's, the default.
    bool found = introData && introData->FindScriptClass("intro", info.m_instanceBaseName, package, name);
    if (!found && m_instance)
    {
        const IScriptClassData* objectData = m_instance->GetObjectScriptData();
        found = objectData && objectData->FindScriptClass("object", info.m_instanceBaseName, package, name);
    }
    if (!found)
    {
        if (info.m_defaultPackage.empty() || info.m_defaultName.empty())
        {
            TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Could not find script game/script/game/instance\n");
            FatalError("Could not find script game/script/game/instance");
            return nullptr;
        }
        package = info.m_defaultPackage;
        name = info.m_defaultName;
    }
    ScriptType* type = ScriptManager::Get()->FindType(package, name);
    ScriptObject* object = nullptr;
    if (type && type->IsValid() && !type->IsConcrete())
        object = type->CreateObject(initialValues);
    if (!object)
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Could not instantiate script %s/%s\n", Text(package),
                       Text(name));
    return object;
}

ScriptObject* ScriptComponent::Init(const IScriptClassData* introData, ScriptObject* existing,
                                    const IScriptInitialValues* initialValues)
{
    KIV_ASSERT_MSG(m_scriptObject.Get() == nullptr, "m_scriptObject == 0");
    IScriptInstanceBinding* binding = IScriptInstanceBinding::Get();
    if (existing)
    {
        // The instance's reference is set too: Clear relies on both agreeing.
        if (existing != m_scriptObject.Get())
            SetScriptObject(existing);
        binding->SetInstance(existing, m_instance);
        if (m_instance)
            m_instance->RegisterScriptRefresh(existing->GetRefreshCallback());
        return existing;
    }

    ScriptObject* object = CreateChosen(introData, initialValues);
    if (!object)
        return nullptr;
    SetScriptObject(object);
    binding->SetInstance(object, m_instance);
    object->StartObject();
    if (m_instance)
    {
        m_instance->OnScriptAttach();
        m_instance->OnScriptAttached();
    }
    InstanceScriptRefresh* refresh = KIV_NEW(InstanceScriptRefresh, kMemTagMisc, object);
    if (refresh)
    {
        if (m_instance)
            m_instance->RegisterScriptRefresh(refresh);
        object->SetRefreshCallback(refresh);
    }
    return object;
}

void ScriptComponent::InitWithObject(IScriptInstance* instance, const IScriptClassData* introData,
                                     ScriptObject* object)
{
    m_instance = instance;
    Init(introData, object, nullptr);
}

ScriptObject* ScriptComponent::InitFromData(const IScriptClassData* introData)
{
    return Init(introData, nullptr, nullptr);
}

void ScriptComponent::InitWithGameScript()
{
    const ScriptGameInfo& info = ScriptGameInfo::Get();
    if (info.m_gameScriptPackage.empty() || info.m_gameScriptName.empty())
        return;
    ScriptType* type = ScriptManager::Get()->FindType(info.m_gameScriptPackage, info.m_gameScriptName);
    if (!type || !type->IsValid() || type->IsConcrete())
        return;
    ScriptObject* object = type->CreateObject(nullptr);
    if (!object)
        return;
    IScriptInstanceBinding::Get()->SetInstance(object, m_instance);
    SetScriptObject(object);
}

void ScriptComponent::SetScriptObject(ScriptObject* object)
{
    if (m_instance)
        m_instance->GetScriptObjectRef().Set(object);
    m_scriptObject.Set(object);
}

void ScriptComponent::Clear()
{
    ScriptObject* object = m_scriptObject.Get();
    if (!object)
        return;
    if (!m_instance || !m_instance->GetScriptObjectRef().Get())
        KIV_ASSERT_MSG(0, "ScriptComponent::Clear(): the instance is out of sync with the component\n");
    if (!(m_flags & kFlagNotOwner))
    {
        KIV_ASSERT_MSG(object->GetInstance() != nullptr, "m_self && m_self->IsConstructed()");
        IScriptInstanceBinding* binding = IScriptInstanceBinding::Get();
        binding->OnDetach(object);
        object->SetRefreshCallback(nullptr);
        if (object->GetInstance())
        {
            object->StopObject();
            object->UninitInstance();
        }
        binding->SetInstance(object, nullptr);
    }
    // The object may lose its last root here.
    m_scriptObject.Set(nullptr);
    if (m_instance)
        m_instance->GetScriptObjectRef().Set(nullptr);
    m_flags = 0;
}
} // namespace kiv
