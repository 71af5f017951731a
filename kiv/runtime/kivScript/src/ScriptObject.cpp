// Script objects: the class reference, the instance data, member access by
// name and type tests. Every member walk visits each member offset once, the
// most derived record first, so a derived record hides a base record at the
// same offset. Running (states, sequences, calls) is in ScriptObjectRun.cpp.
#include "kivScript/ScriptObject.h"

#include "kivScript/DebugManager.h"

#include "kivScript/ScriptManager.h"

#include "ScriptValueWalk.h"
#include "kivScript/DataType.h"
#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptExpansion.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/HashSet.h"

#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace
{
// Whether a member lies inside the instance data, on a boundary of its own
// alignment (the records come from files).
bool Fits(const ScriptType* type, const VariableInfo& member)
{
    const uint32 align = member.m_type.GetAlign();
    return member.GetOffset() + member.m_type.GetByteSize() <= type->GetInstanceSize() &&
           align <= type->GetInstanceAlign() && (align == 0 || member.GetOffset() % align == 0);
}

template <class Visit>
void ForEachMember(const ScriptType* type, Visit visit)
{
    HashSet<uint32> seen(ScriptMemTags::ContainerHashSet(), true, 17);
    for (ScriptType::MemberCursor it(type); !it.AtEnd(); ++it)
    {
        if (seen.contains(it->GetOffset()))
            continue;
        seen.insert(it->GetOffset());
        visit(*it);
    }
}
} // namespace

ScriptObject::ScriptObject(ScriptType* type)
    : m_scriptType(type), m_instance(nullptr), m_sequences(ScriptMemTags::ContainerSList()), m_expansion(nullptr),
      m_updatingSequences(false), m_pendingDestroy(false), m_refreshCallback(nullptr), m_restarting(false),
      m_localBPTable(ScriptMemTags::ContainerHashMap(), true, 17)
{
    SetHasChildren(true);
    SetNeedsFinalize(true);
    KIV_ASSERT_MSG(m_scriptType != 0 && m_scriptType->IsValid(), "m_scriptType != 0 && m_scriptType->IsValid()");
    if (!m_scriptType)
        return;
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->AddObject(this);
    m_scriptType->AddRef();
    for (ScriptObject* object : m_scriptType->m_objects)
        if (object == this)
            return;
    m_scriptType->m_objects.push_front(this);
}

void ScriptObject::RequestDestroy()
{
    m_pendingDestroy = true;
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->QueueDestroy(this);
}

void ScriptObject::DetachScriptType()
{
    LeaveObjectList();
    if (m_scriptType)
        m_scriptType->Release();
    m_scriptType = nullptr;
}

void ScriptObject::AttachScriptType(ScriptType* type)
{
    if (type != m_scriptType)
    {
        LeaveObjectList();
        if (type)
            type->AddRef();
        if (m_scriptType)
            m_scriptType->Release();
        m_scriptType = type;
    }
    if (!m_scriptType)
        return;
    for (ScriptObject* object : m_scriptType->m_objects)
        if (object == this)
            return;
    m_scriptType->m_objects.push_front(this);
}

ScriptObject::~ScriptObject()
{
    if (DebugManager* debugger = DebugManager::s_pInstance)
        debugger->UnregisterObject(this);
    // Deleted without being finalised (DestroyObject): the members still
    // hold what they own. The sequences are collected objects of their own.
    m_sequences.clear();
    if (m_instance)
        UninitInstance();
    if (m_expansion)
    {
        NativeScriptType* native = m_scriptType ? m_scriptType->GetNative() : nullptr;
        KIV_ASSERT_MSG(native, "nativeScriptType");
        if (native)
            native->DestroyNativeObject(m_expansion);
        m_expansion = nullptr;
    }
    if (m_refreshCallback)
        KIV_DELETE(m_refreshCallback);
    m_refreshCallback = nullptr;
    m_localBPTable.clear();
    LeaveObjectList();
    if (m_scriptType)
        m_scriptType->Release();
    if (ScriptManager::s_instance)
        ScriptManager::s_instance->RemoveObject(this);
}

void ScriptObject::LeaveObjectList()
{
    if (!m_scriptType)
        return;
    SList<ScriptObject*>& list = m_scriptType->m_objects;
    for (SList<ScriptObject*>::iterator it = list.begin(); it != list.end(); ++it)
    {
        if (*it == this)
        {
            list.erase_after(it);
            return;
        }
    }
}

void ScriptObject::MarkChildren()
{
    DebugTimeScope timer(ScriptTimers::ScriptMark());
    for (ScriptSequence* sequence : m_sequences)
        Mark(sequence);
    if (!m_instance || !m_scriptType)
        return;
    const ScriptType* type = m_scriptType;
    uint8* instance = m_instance;
    ForEachMember(type, [type, instance](const VariableInfo& member) {
        if (Fits(type, member))
            member.m_type.MarkValue(instance + member.GetOffset());
    });
}

void ScriptObject::Finalize()
{
    // Called by the collector: the sequences are stopped, and handed back to
    // it only after it has finished its step.
    if (!m_sequences.empty())
    {
        ScriptExec::HoldReleases(true);
        StopSequences();
        ScriptExec::HoldReleases(false);
    }
    if (m_instance)
        UninitInstance();
    LeaveObjectList();
}

const char* ScriptObject::GetTypeName() const
{
    static char s_text[32];
    const int id = m_scriptType ? int(m_scriptType->GetName().nocaseStr.GetID()) : 0;
    snprintf(s_text, sizeof(s_text), "Script: %d", id);
    return s_text;
}

bool ScriptObject::InitInstance(const IScriptInitialValues* initialValues)
{
    KIV_ASSERT_MSG(m_instance == 0 && !IsRunning(), "m_instance == 0 && !IsRunning()");
    if (m_instance || IsRunning() || !m_scriptType)
        return false;
    // The state byte needs one byte even when a damaged record says 0.
    const uint32 size = m_scriptType->GetInstanceSize() ? m_scriptType->GetInstanceSize() : 1u;
    m_instance = static_cast<uint8*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), size, ScriptMemTags::ScriptInst()));
    if (!m_instance)
        return false;
    memset(m_instance, 0, size);

    const ScriptType* type = m_scriptType;
    uint8* instance = m_instance;
    ForEachMember(type, [type, instance, initialValues](const VariableInfo& member) {
        const DataType& dataType = member.m_type;
        if (!KIV_VERIFY(Fits(type, member)))
            return;
        const void* source = nullptr;
        if (initialValues)
        {
            const DataMemberInfo* info = type->GetDataMemberInfo(Symbol(member.m_name));
            if (info)
                source = initialValues->FindValue(info->m_text, dataType);
        }
        if (source)
            dataType.CopyConstructValue(instance + member.GetOffset(), source);
        else
            dataType.InitValueFromData(instance + member.GetOffset(), &member.m_default);
    });
    return true;
}

void ScriptObject::UninitInstance()
{
    KIV_ASSERT_MSG(m_instance != 0 && !IsRunning(), "m_instance != 0 && !IsRunning()");
    if (!m_instance)
        return;
    // Running code reads the instance data: it stops first.
    if (IsRunning())
        StopSequences();
    ExpansionStop();
    const ScriptType* type = m_scriptType;
    uint8* instance = m_instance;
    ForEachMember(type, [type, instance](const VariableInfo& member) {
        if (Fits(type, member) && member.m_type.NeedsDestroy())
            member.m_type.DestroyValue(instance + member.GetOffset());
    });
    KIV_FREE(Alloc::GetDefaultAllocator(), m_instance);
    m_instance = nullptr;
}

void ScriptObject::StartObject()
{
    KIV_ASSERT_MSG(m_instance, "m_instance");
    if (!m_instance)
        return;
    if (m_instance[0] != 0)
    {
        TraceLogPrintf(ScriptTraceLogs::Critical().GetIndex(), "Branch occurred before ScriptObject::StartObject() called!\n");
        return;
    }
    const ScriptType* type = m_scriptType;
    for (const StartEntry& entry : type->GetStreamData()->m_startList)
    {
        NativeScriptType* native = entry.m_type;
        if (!native || !KIV_VERIFY(entry.m_offset + native->GetSize() <= type->GetInstanceSize()))
            continue;
        native->InitValueInScript(m_instance + entry.m_offset, this, nullptr);
    }
    uint8* instance = m_instance;
    ForEachMember(type, [this, type, instance](const VariableInfo& member) {
        if (member.m_type.GetType() != DataType::NATIVE && Fits(type, member))
            InitNativeValuesInScript(member.m_type, instance + member.GetOffset(), this, nullptr);
    });
    Run();
    if (!m_sequences.empty())
        UpdateSequences(0.0f);
}

void ScriptObject::StopObject()
{
    if (!m_sequences.empty())
        StopSequences();
    if (m_instance)
        m_instance[0] = 0;
}

void ScriptObject::Update(float dt)
{
    if (!m_sequences.empty())
        UpdateSequences(dt);
}

void ScriptObject::RunImmediate()
{
    Update(0.0f);
}

void ScriptObject::ExpansionStart()
{
    if (m_expansion)
        m_expansion->OnStart();
}

void ScriptObject::ExpansionStop()
{
    if (m_expansion)
        m_expansion->OnStop();
}

void ScriptObject::SetRefreshCallback(ScriptRefreshCallback* callback)
{
    if (m_refreshCallback && m_refreshCallback != callback)
        KIV_DELETE(m_refreshCallback);
    m_refreshCallback = callback;
}

void ScriptRefreshCallback::OnReloadBegin()
{
    KIV_ASSERT_MSG(0, "0");
}

bool ScriptRefreshCallback::OnReloadEnd()
{
    KIV_ASSERT_MSG(0, "0");
    return false;
}

bool ScriptObject::IsOfType(const Symbol& name) const
{
    return ScriptType::IsA(m_scriptType, name);
}

bool ScriptObject::IsOfType(const Symbol& package, const Symbol& name) const
{
    return ScriptType::IsOfType(m_scriptType, package, name);
}

ScriptValue ScriptObject::GetMemberValue(const char* name) const
{
    ScriptValue result;
    const VariableInfo* member = m_scriptType ? m_scriptType->FindVariable(name) : nullptr;
    if (!member || !m_instance || !Fits(m_scriptType, *member))
    {
        result.m_kind = DataType::GENERIC;
        return result;
    }
    uint8* address = m_instance + member->GetOffset();
    const DataType& type = member->m_type;
    const uint32 addressWord = uint32(reinterpret_cast<uintptr_t>(address));
    if (type.HasSubType())
    {
        result.m_value = addressWord;
        return result;
    }
    result.m_kind = type.GetType();
    switch (type.GetType())
    {
    case DataType::BOOL:
        result.m_value = *address != 0 ? 1 : 0;
        break;
    case DataType::INT:
    case DataType::FLOAT:
    case DataType::SCRIPT:
        memcpy(&result.m_value, address, sizeof(uint32));
        break;
    case DataType::SYMBOL:
        result.m_text = *reinterpret_cast<const ScriptSymbol*>(address);
        break;
    case DataType::NATIVE:
        result.m_value = addressWord;
        break;
    default:
        result.m_kind = 0;
        result.m_value = addressWord;
        break;
    }
    return result;
}

bool ScriptObject::SetMemberValue(const char* name, const ScriptValue& value)
{
    const VariableInfo* member = m_scriptType ? m_scriptType->FindVariable(name) : nullptr;
    if (!member || !m_instance || !Fits(m_scriptType, *member) || member->m_type.HasSubType())
        return false;
    uint8* address = m_instance + member->GetOffset();
    switch (member->m_type.GetType())
    {
    case DataType::BOOL:
        *address = uint8(value.m_value);
        return true;
    case DataType::INT:
    case DataType::FLOAT:
        memcpy(address, &value.m_value, sizeof(uint32));
        return true;
    case DataType::SYMBOL:
        *reinterpret_cast<ScriptSymbol*>(address) = value.m_text;
        return true;
    default:
        return false;
    }
}
} // namespace kiv
