// Script types: look-ups by name along the base chain. Indices read from the
// look-up entries come from files and are checked before they are used; an
// entry that points outside its table is reported and skipped.
#include "kivScript/ScriptType.h"

#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// ASCII case-insensitive equality; other bytes compare as they are.
bool EqualNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b))
            return false;
    return *a == *b;
}

[[maybe_unused]] const char* LookupSymbolText(uint16 id)
{
    return id ? Symbol(id).c_str() : "";
}
} // namespace

Function* ScriptType::FindFunction(const Symbol& name) const
{
    return FindFunction(name.GetID());
}

Function* ScriptType::FindFunction(uint16 nameId) const
{
    for (const ScriptType* t = this; t; t = t->GetSuper())
    {
        const StreamData* data = t->m_streamData;
        for (const FunctionIndexEntry& entry : data->m_functionIndex)
        {
            if (entry.m_name != nameId)
                continue;
            if (!KIV_VERIFY(entry.m_index < data->m_functions.Size()))
                continue;
            return &data->m_functions[entry.m_index];
        }
    }
    // Symbol(id) keeps each text alive while the message is formatted.
    Symbol name(nameId);
    Symbol typeName(m_streamData->m_name.nocaseStr);
    Symbol package(m_streamData->m_packageName);
    KIV_ASSERTF(false, "Failed to look up function for symbol %s in script %s in package %s", name.c_str(),
                typeName.c_str(), package.c_str());
    return nullptr;
}

VariableInfo* ScriptType::FindVariable(const char* name) const
{
    for (const ScriptType* t = this; t; t = t->GetSuper())
    {
        const StreamData* data = t->m_streamData;
        for (const DataMemberInfo& info : data->m_dataMemberInfos)
        {
            if (!EqualNoCase(info.m_text, name))
                continue;
            if (!KIV_VERIFY(info.m_index < data->m_dataMembers.Size()))
                continue;
            return &data->m_dataMembers[info.m_index];
        }
    }
    KIV_ASSERTF(false, "Failed to look up Script Variable \"%s\" in script \"%s\"", name ? name : "",
                LookupSymbolText(m_streamData->m_name.nocaseStr));
    return nullptr;
}

DataMemberInfo* ScriptType::GetDataMemberInfo(const Symbol& name) const
{
    for (const ScriptType* t = this; t; t = t->GetSuper())
    {
        const StreamData* data = t->m_streamData;
        for (DataMemberInfo& info : data->m_dataMemberInfos)
            if (info.m_name == name.GetID() && KIV_VERIFY(info.m_index < data->m_dataMembers.Size()))
                return &info;
    }
    KIV_ASSERTF(false, "Failed to look up data member info for symbol %d in script %d", int(name.GetID()),
                int(m_streamData->m_name.nocaseStr));
    return nullptr;
}

VariableInfo* ScriptType::GetDataMember(const Symbol& name) const
{
    for (const ScriptType* t = this; t; t = t->GetSuper())
    {
        const StreamData* data = t->m_streamData;
        for (const DataMemberInfo& info : data->m_dataMemberInfos)
            if (info.m_name == name.GetID() && KIV_VERIFY(info.m_index < data->m_dataMembers.Size()))
                return &data->m_dataMembers[info.m_index];
    }
    KIV_ASSERTF(false, "Failed to look up data member for symbol %d in script %d", int(name.GetID()),
                int(m_streamData->m_name.nocaseStr));
    return nullptr;
}

bool ScriptType::FindStateIndex(const Symbol& name, uint32& index) const
{
    const ScriptArray<NameIds>& states = m_streamData->m_stateNames;
    for (uint32 i = 0; i < states.Size(); ++i)
    {
        if (states[i].nocaseStr == name.GetID())
        {
            index = i;
            return true;
        }
    }
    return false;
}

uint32 ScriptType::GetStateIndex(const Symbol& name) const
{
    if (name.empty())
        return 0;
    uint32 index = 0;
    return FindStateIndex(name, index) ? index : kNoState;
}

bool ScriptType::FindVTableIndex(const Symbol& name, uint32& index) const
{
    for (const ScriptType* t = this; t; t = t->GetSuper())
    {
        for (const Prototype& prototype : t->m_streamData->m_prototypes)
        {
            if (prototype.m_name.nocaseStr == name.GetID())
            {
                index = prototype.m_vtableIndex;
                return true;
            }
        }
    }
    return false;
}

bool ScriptType::FindMemberOffset(const Symbol& name, uint32& offset) const
{
    for (const ScriptType* t = this; t; t = t->GetSuper())
    {
        for (const VariableInfo& member : t->m_streamData->m_dataMembers)
        {
            if (member.m_name == name.GetID())
            {
                offset = member.GetOffset();
                return true;
            }
        }
    }
    return false;
}
} // namespace kiv
