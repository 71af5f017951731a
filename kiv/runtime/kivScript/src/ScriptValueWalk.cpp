// The value walk: only NATIVE values are acted on; containers and structs are
// searched for them, every other kind is left alone.
#include "ScriptValueWalk.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptRecords.h"

namespace kiv
{
void InitNativeValuesInScript(const DataType& type, void* value, ScriptObject* owner, const Function* ownerFunction)
{
    if (!value)
        return;
    switch (type.GetType())
    {
    case DataType::ARRAY:
    {
        const DataType* element = type.GetSubType();
        if (!element)
            return;
        const uint32 stride = element->GetByteSize();
        for (uint32 i = 0; i < type.GetArraySize(); ++i)
            InitNativeValuesInScript(*element, static_cast<uint8*>(value) + i * stride, owner, ownerFunction);
        return;
    }
    case DataType::DYNARRAY:
    {
        ScriptDynArrayImpl* array = *static_cast<ScriptDynArrayImpl**>(value);
        if (!array)
            return;
        for (int32 i = 0; i < array->GetSize(); ++i)
        {
            KIV_ASSERT_MSG(i >= 0 && i < array->GetSize(), "index >= 0 && index < m_size");
            InitNativeValuesInScript(array->GetElementType(), array->GetElement(i), owner, ownerFunction);
        }
        return;
    }
    case DataType::MAP:
    {
        ScriptMapImpl* map = *static_cast<ScriptMapImpl**>(value);
        if (!map)
            return;
        for (uint32 i = 0; i < map->GetCount(); ++i)
            InitNativeValuesInScript(map->GetValueType(), map->GetValueAt(int32(i)), owner, ownerFunction);
        return;
    }
    case DataType::STRUCT:
    {
        const StructType* structType = type.GetStruct();
        if (!structType)
            return;
        for (uint32 i = 0; i < structType->GetMemberCount(); ++i)
        {
            const VariableInfo& member = structType->GetMembers()[i];
            if (structType->Fits(member, false))
                InitNativeValuesInScript(member.m_type, static_cast<uint8*>(value) + member.GetOffset(), owner,
                                         ownerFunction);
        }
        return;
    }
    case DataType::NATIVE:
    {
        NativeScriptType* native = type.GetNativeType();
        if (native && native->InitInScript())
            native->InitValueInScript(value, owner, ownerFunction);
        return;
    }
    default:
        return;
    }
}
} // namespace kiv
