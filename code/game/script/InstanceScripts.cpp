#include "script/InstanceScripts.h"

#include "script/NsInstance.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/Instance.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivScript/ScriptComponent.h"
#include "kivScript/ScriptInstance.h"
#include "kivScript/ScriptSection.h"
#include "kivScript/ScriptType.h"
#include "kivWorld/trigger/TriggerManager.h"

#include <cstring>

namespace
{
// The class a script data record names, by the resource id of its type.
class ScriptDataClass : public kiv::IScriptClassData
{
public:
    explicit ScriptDataClass(const void* data) : m_data(data) {}
    bool FindScriptClass(const char* key, const kiv::Symbol& baseClass, kiv::Symbol& package,
                         kiv::Symbol& name) const override
    {
        KIV_UNUSED(key);
        KIV_UNUSED(baseClass);
        if (!m_data)
            return false;
        InstanceScripts::ScriptData record;
        std::memcpy(&record, m_data, sizeof(record));
        const kiv::ScriptType* type = kiv::ScriptSection::FindScriptById(record.resourceId);
        if (!type)
            return false;
        package = type->GetPackageName();
        name = type->GetName().nocaseStr;
        return true;
    }
    const void* m_data;
};

// One world instance as its script component sees it; one per instance slot.
class InstanceScriptLink : public kiv::IScriptInstance
{
public:
    InstanceScriptLink() : m_instance(nullptr), m_component(nullptr), m_objectData(nullptr) {}
    kiv::GCRoot<kiv::ScriptObject>& GetScriptObjectRef() override { return m_object; }
    kiv::ScriptComponent* GetScriptComponent() const override { return m_component; }
    void SetScriptComponent(kiv::ScriptComponent* component) override { m_component = component; }
    kiv::uint32 GetSlotIndex() const override { return m_instance ? m_instance->handle.m_index : 0; }
    kiv::uint32 GetComponentId() const override { return m_instance ? m_instance->handle.m_uniqueId : 0; }
    const kiv::IScriptClassData* GetObjectScriptData() const override
    {
        return m_objectData.m_data ? &m_objectData : nullptr;
    }
    void OnScriptAttach() override {}
    // A new script object: the triggers announce the instance again and
    // count it among the script types they track.
    void OnScriptAttached() override
    {
        kiv::TriggerManager::RefreshInstance(m_instance);
        kiv::TriggerManager::AddInstanceToTrackedTypes(m_instance);
    }
    void RegisterScriptRefresh(kiv::ScriptRefreshCallback* callback) override { KIV_UNUSED(callback); }

    Instance* m_instance;
    kiv::GCRoot<kiv::ScriptObject> m_object;
    kiv::ScriptComponent* m_component;
    ScriptDataClass m_objectData;
};

class NsInstanceBinding : public kiv::IScriptInstanceBinding
{
public:
    void SetInstance(kiv::ScriptObject* object, kiv::IScriptInstance* instance) override
    {
        if (NsInstance* native = dynamic_cast<NsInstance*>(object))
            native->SetInstance(instance ? static_cast<InstanceScriptLink*>(instance)->m_instance : nullptr);
    }
    void OnDetach(kiv::ScriptObject* object) override { KIV_UNUSED(object); }
};

InstanceScriptLink s_links[kiv::ScriptComponent::kMaxComponents];
NsInstanceBinding s_binding;

InstanceScriptLink* LinkOf(const Instance* instance)
{
    if (!instance || instance->handle.m_index >= kiv::ScriptComponent::kMaxComponents)
        return nullptr;
    return &s_links[instance->handle.m_index];
}

void* StartScriptStep(Instance* instance, const void* data)
{
    KIV_UNUSED(data);
    InstanceScripts::Start(instance);
    return nullptr;
}
} // namespace

void InstanceScripts::Install()
{
    kiv::ComponentObjectSys::SetCreator(kiv::ComponentObjectSys::kStepScript, &StartScriptStep);
    kiv::IScriptInstanceBinding::Set(&s_binding);
}

void InstanceScripts::Uninstall()
{
    kiv::ComponentObjectSys::SetCreator(kiv::ComponentObjectSys::kStepScript, nullptr);
    kiv::IScriptInstanceBinding::Set(nullptr);
}

void InstanceScripts::Start(Instance* instance)
{
    InstanceScriptLink* link = LinkOf(instance);
    if (!link || (link->m_instance == instance && link->m_component))
        return;
    const kiv::IntroComponent* ic = instance->GetIntroComponent();
    const void* introScript = ic && ic->m_intro ? ic->m_intro->scriptData : nullptr;
    const kiv::uint8* design = kiv::objdata::DesignData(instance->object);
    const void* objectScript = design ? kiv::objdata::ReadPtr(design, kiv::objdata::kScriptData) : nullptr;
    if (!introScript && !objectScript)
        return;
    link->m_instance = instance;
    link->m_objectData.m_data = objectScript;
    kiv::ScriptComponent* component = kiv::ScriptComponent::GetOrCreate(link);
    if (!component)
        return;
    ScriptDataClass introClass(introScript);
    component->InitFromData(introScript ? &introClass : nullptr);
    instance->m_scriptObject = link->m_object.Get();
}

void InstanceScripts::Release(Instance* instance)
{
    InstanceScriptLink* link = LinkOf(instance);
    if (!link || link->m_instance != instance)
        return;
    if (kiv::ScriptComponent* component = link->m_component)
    {
        component->Clear();
        kiv::ScriptComponent::Destroy(link);
    }
    link->m_object.Set(nullptr);
    link->m_objectData.m_data = nullptr;
    link->m_instance = nullptr;
    instance->m_scriptObject = nullptr;
}

kiv::ScriptObject* InstanceScripts::GetScriptObject(const Instance* instance)
{
    const InstanceScriptLink* link = LinkOf(instance);
    return link && link->m_instance == instance ? link->m_object.Get() : nullptr;
}
