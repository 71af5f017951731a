// Script types: the record block, names, type tests, virtual dispatch and
// object creation. Look-ups by name are in ScriptTypeLookup.cpp.
#include "kivScript/ScriptType.h"

#include "kivScript/DebugManager.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptInterpreter.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimer.h"

#include <stdio.h>
#include <string.h>

namespace kiv
{
ScriptType::ScriptType(uint32 recordSize)
    : m_objects(ScriptMemTags::ContainerSList()),
      m_dependents(ScriptMemTags::ContainerSList()),
      m_garbage(false),
      m_loaded(false),
      m_resourceTag(0),
      m_resourceId(0),
      m_breakpoints(ScriptMemTags::ContainerHashMap(), true, 17),
      m_preparedCode(nullptr),
      m_streamData(nullptr),
      m_native(nullptr)
{
    // The size comes with the resource; the header must lie inside the block
    // whatever it says, or every accessor would read past it.
    KIV_VERIFY(recordSize >= sizeof(StreamData));
    const uint32 size = recordSize < sizeof(StreamData) ? uint32(sizeof(StreamData)) : recordSize;
    void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), size, ScriptMemTags::Script());
    if (!block)
    {
        // The type stays without a record; its maker drops it (HasRecord).
        FatalError("Out of memory for a script type record of %u bytes", size);
        return;
    }
    m_streamData = static_cast<StreamData*>(block);
    memset(m_streamData, 0, sizeof(StreamData));
    m_streamData->m_scriptType = this;
}

ScriptType::~ScriptType()
{
    if (DebugManager* debugger = DebugManager::s_pInstance)
        if (const uint32 rid = debugger->FindRid(this))
            debugger->UnregisterScript(rid);
    DebugTimeScope timer(ScriptTimers::STDtor());
    ClearStreamData();
    KIV_ASSERT_MSG(m_objects.empty(), "m_objects.empty()");
    KIV_ASSERT_MSG(m_dependents.empty(), "m_dependents.empty()");
    KIV_ASSERT_MSG(!m_streamData || GetDependencies().empty(), "GetDependencies().empty()");
    KIV_ASSERT_MSG(m_streamData, "m_streamData");
    // An object still listed would keep a pointer to this type: it forgets it
    // (it holds no reference, or the count could not have reached 0).
    for (ScriptObject* o : m_objects)
        o->ForgetScriptType();
    m_objects.clear();
    ReleasePreparedCode(this);
    KIV_FREE(Alloc::GetDefaultAllocator(), m_streamData);
    m_streamData = nullptr;
    m_breakpoints.clear();
}

NameTuple ScriptType::GetName() const
{
    if (m_loaded)
        return NameTuple(m_streamData->m_name.nocaseStr, m_streamData->m_name.str);
    // A type whose resource is still arriving has no name yet; diagnostics get
    // one that can never equal a real type's name.
    char text[128];
    snprintf(text, sizeof(text), "NotLoaded(0x%x)", unsigned(reinterpret_cast<uintptr_t>(this)));
    Symbol symbol(text, true);
    NameTuple name;
    name.nocaseStr = symbol;
    name.str = symbol;
    return name;
}

int ScriptType::GetInheritanceDepth() const
{
    int depth = 0;
    for (const ScriptType* t = GetSuper(); t; t = t->GetSuper())
        ++depth;
    return depth;
}

bool ScriptType::IsA(const ScriptType* type, const Symbol& name)
{
    // Names of types still loading are never compared: they have none yet.
    for (const ScriptType* t = type; t; t = t->GetSuper())
        if (t->m_loaded && t->m_streamData->m_name.nocaseStr == name.GetID())
            return true;
    return false;
}

bool ScriptType::IsOfType(const ScriptType* type, const Symbol& package, const Symbol& name)
{
    for (const ScriptType* t = type; t; t = t->GetSuper())
    {
        const StreamData* data = t->m_streamData;
        if (t->m_loaded && data->m_packageName == package.GetID() && data->m_name.nocaseStr == name.GetID())
            return true;
    }
    return false;
}

bool ScriptType::IsDerivedFromResource(const ScriptType* type, uint32 resourceId)
{
    for (const ScriptType* t = type; t; t = t->GetSuper())
        if (t->m_resourceId == resourceId)
            return true;
    return false;
}

Function* ScriptType::GetVTableEntry(int state, int vtableIndex) const
{
    const VTableBlock& block = m_streamData->m_vtables;
    if (!KIV_VERIFY(vtableIndex >= 0 && uint32(vtableIndex) < block.m_count && block.m_table))
        return nullptr;
    const VTable* vtable = block.m_table[vtableIndex];
    if (!KIV_VERIFY(vtable && vtable->m_count > 0))
        return nullptr;
    // A state that does not override the function runs the default body.
    const uint32 entry = (state >= 0 && uint32(state) < vtable->m_count) ? uint32(state) : 0;
    return vtable->Entries()[entry];
}

Function* ScriptType::GetStateRun(uint32 state) const
{
    const VTableBlock& block = m_streamData->m_vtables;
    if (state >= block.m_stateCount || !block.m_stateRun)
        return nullptr;
    return block.m_stateRun[state];
}

ScriptObject* ScriptType::CreateObject(const IScriptInitialValues* initialValues)
{
    KIV_ASSERT_MSG(m_native && !IsConcrete(), "m_native && !IsConcrete()");
    if (!m_native)
    {
        NameTuple name = GetName();
        FatalError("Script type %s has no native script type: no object can be created", name.str.c_str());
        return nullptr;
    }
    // Concrete types are values, never objects.
    if (IsConcrete())
        return nullptr;
    ScriptObject* object = m_native->CreateNativeObject(this);
    if (!object)
        return nullptr;
    object->InitInstance(initialValues);
    object->ExpansionStart();
    if (DebugManager* debugger = DebugManager::s_pInstance)
        debugger->RegisterObject(object);
    return object;
}

ScriptType::MemberCursor::MemberCursor(const ScriptType* type) : m_type(type), m_it(nullptr), m_end(nullptr)
{
    if (m_type)
    {
        const ScriptArray<VariableInfo>& members = m_type->m_streamData->m_dataMembers;
        m_it = members.begin();
        m_end = members.end();
    }
    Normalise();
}

ScriptType::MemberCursor& ScriptType::MemberCursor::operator++()
{
    KIV_ASSERT(m_it != m_end);
    if (m_it != m_end)
        ++m_it;
    Normalise();
    return *this;
}

void ScriptType::MemberCursor::Normalise()
{
    while (m_it == m_end && m_type && m_type->GetSuper())
    {
        m_type = m_type->GetSuper();
        const ScriptArray<VariableInfo>& members = m_type->m_streamData->m_dataMembers;
        m_it = members.begin();
        m_end = members.end();
    }
}
} // namespace kiv
