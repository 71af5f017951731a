// Data types as value operations: each acts on a value given by address.
#include "kivScript/DataType.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptSymbol.h"
#include "kivScript/ScriptType.h"
#include "kivScript/ScriptVuvStructRef.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <string.h>

namespace kiv
{
namespace
{
template <class T>
T& As(void* value)
{
    return *static_cast<T*>(value);
}

template <class T>
const T& As(const void* value)
{
    return *static_cast<const T*>(value);
}

// The data word at `data`, read as a pointer.
const void* PointerWord(const void* data)
{
    return As<const void*>(data);
}

// Initialiser lists {u32 count, count x {u32 index or key, u32 word}}.
struct InitList
{
    uint32 m_count;
    struct Pair
    {
        uint32 m_first; // element index, or the address of a key text
        uint32 m_word;
    } m_pairs[1];
};

ScriptDynArrayImpl* NewArray(const DataType* elementType)
{
    const DataType& type = elementType ? *elementType : ScriptConstants::Void();
    return KIV_NEW(ScriptDynArrayImpl, ScriptMemTags::ScriptInst(), type);
}

ScriptMapImpl* NewMap(const DataType* valueType)
{
    const DataType& type = valueType ? *valueType : ScriptConstants::Void();
    return KIV_NEW(ScriptMapImpl, ScriptMemTags::ScriptInst(), type);
}

// Stores an object pointer into a script value through the write barrier.
template <class T>
void StoreObject(void* value, T* object)
{
    GCObject::WriteBarrier(object);
    As<T*>(value) = object;
}

void StoreStructRef(void* value, ScriptVuvStructRef* ref)
{
    if (ref)
        ref->AddRef();
    ScriptVuvStructRef* old = As<ScriptVuvStructRef*>(value);
    As<ScriptVuvStructRef*>(value) = ref;
    if (old)
        old->Release();
}

ScriptVuvStructRef* NewStructRef()
{
    ScriptVuvStructRef* ref = KIV_NEW(ScriptVuvStructRef, ScriptMemTags::Script());
    if (ref)
        ref->AddRef();
    return ref;
}
} // namespace

void DataType::InitValue(void* value) const
{
    KIV_ASSERT(value);
    KIV_ASSERT(IsCompiled());
    if (!value || !IsCompiled())
        return;
    switch (m_type)
    {
    case VOID:
        break;
    case BOOL:
    case BYTE:
        As<uint8>(value) = 0;
        break;
    case INT:
    case ENUM:
    case NTENUM:
        As<int32>(value) = 0;
        break;
    case FLOAT:
        As<float>(value) = 0.0f;
        break;
    case SYMBOL:
        As<char*>(value) = nullptr;
        break;
    case ARRAY:
    {
        const uint32 step = m_subType->GetByteSize();
        for (uint32 i = 0; i < m_arraySize; ++i)
            m_subType->InitValue(static_cast<char*>(value) + i * step);
        break;
    }
    case DYNARRAY:
        As<ScriptDynArrayImpl*>(value) = nullptr;
        StoreObject(value, NewArray(m_subType));
        break;
    case MAP:
        As<ScriptMapImpl*>(value) = nullptr;
        StoreObject(value, NewMap(m_subType));
        break;
    case GENERIC:
        KIV_ASSERT_MSG(false, "0");
        break;
    case NATIVE:
        if (NativeScriptType* native = GetNativeType())
            native->ConstructValue(value, nullptr);
        break;
    case SCRIPT:
        As<ScriptObject*>(value) = nullptr;
        break;
    case STRUCT:
        KIV_ASSERT(m_struct);
        if (m_struct)
            m_struct->Construct(value);
        break;
    case STRUCT_REF:
        As<ScriptVuvStructRef*>(value) = NewStructRef();
        break;
    }
}

void DataType::InitValueFromData(void* value, const void* data) const
{
    KIV_ASSERT_MSG(value && data, "value && other");
    KIV_ASSERT(IsCompiled());
    if (!value || !data || !IsCompiled())
        return;
    switch (m_type)
    {
    case VOID:
    case GENERIC:
        KIV_ASSERT_MSG(false, "0");
        break;
    case BOOL:
    case BYTE:
        As<uint8>(value) = As<uint8>(data);
        break;
    case INT:
    case ENUM:
    case NTENUM:
        As<int32>(value) = As<int32>(data);
        break;
    case FLOAT:
        As<float>(value) = As<float>(data);
        break;
    case SYMBOL:
        As<char*>(value) = ScriptSymbol::Duplicate(static_cast<const char*>(PointerWord(data)));
        break;
    case ARRAY:
    {
        const InitList* list = static_cast<const InitList*>(PointerWord(data));
        const uint32 count = list ? list->m_count : 0;
        const uint32 step = m_subType->GetByteSize();
        uint32 next = 0;
        for (uint32 i = 0; i < m_arraySize; ++i)
        {
            char* element = static_cast<char*>(value) + i * step;
            if (next < count && list->m_pairs[next].m_first == i)
            {
                m_subType->InitValueFromData(element, &list->m_pairs[next].m_word);
                ++next;
            }
            else
            {
                m_subType->InitValue(element);
            }
        }
        break;
    }
    case DYNARRAY:
    {
        As<ScriptDynArrayImpl*>(value) = nullptr;
        ScriptDynArrayImpl* array = NewArray(m_subType);
        StoreObject(value, array);
        const InitList* list = static_cast<const InitList*>(PointerWord(data));
        if (array && list)
        {
            array->Reserve(int32(list->m_count));
            for (uint32 i = 0; i < list->m_count; ++i)
                array->SetFromData(int32(list->m_pairs[i].m_first), &list->m_pairs[i].m_word);
        }
        break;
    }
    case MAP:
    {
        As<ScriptMapImpl*>(value) = nullptr;
        ScriptMapImpl* map = NewMap(m_subType);
        StoreObject(value, map);
        const InitList* list = static_cast<const InitList*>(PointerWord(data));
        if (map && list)
        {
            for (uint32 i = 0; i < list->m_count; ++i)
            {
                const char* key = reinterpret_cast<const char*>(uintptr_t(list->m_pairs[i].m_first));
                ScriptSymbol temp(key);
                map->Insert(temp.Get(), &list->m_pairs[i].m_word);
            }
        }
        break;
    }
    case NATIVE:
        if (NativeScriptType* native = GetNativeType())
            native->ConstructValue(value, PointerWord(data));
        break;
    case SCRIPT:
    {
        As<ScriptObject*>(value) = nullptr;
        ScriptType* type = const_cast<ScriptType*>(static_cast<const ScriptType*>(PointerWord(data)));
        // A member whose initialiser makes an object of its own type (or of
        // one that makes one of its type) would nest without end; the chain
        // stops here with a null member.
        static uint32 s_initObjectDepth = 0;
        KIV_VERIFY(s_initObjectDepth < kMaxInitObjectDepth);
        if (type && s_initObjectDepth < kMaxInitObjectDepth)
        {
            ++s_initObjectDepth;
            ScriptObject* object = type->CreateObject(nullptr);
            StoreObject(value, object);
            if (object)
                object->StartObject();
            --s_initObjectDepth;
        }
        break;
    }
    case STRUCT:
        KIV_ASSERT(m_struct);
        if (!m_struct)
            break;
        if (PointerWord(data))
            m_struct->InitFromData(value, PointerWord(data));
        else
            m_struct->Construct(value);
        break;
    case STRUCT_REF:
        As<ScriptVuvStructRef*>(value) = NewStructRef();
        break;
    }
}

void DataType::CopyConstructValue(void* value, const void* other) const
{
    KIV_ASSERT(IsCompiled());
    if (m_type == ARRAY && !other)
    {
        // A fixed array without a source takes defaults.
        InitValue(value);
        return;
    }
    KIV_ASSERT(value && other);
    if (!value || !other || !IsCompiled())
        return;
    switch (m_type)
    {
    case VOID:
        break;
    case BOOL:
    case BYTE:
        As<uint8>(value) = As<uint8>(other);
        break;
    case INT:
    case ENUM:
    case NTENUM:
    case FLOAT:
        memcpy(value, other, 4);
        break;
    case SYMBOL:
        As<char*>(value) = ScriptSymbol::Duplicate(As<char*>(other));
        break;
    case ARRAY:
    {
        const uint32 step = m_subType->GetByteSize();
        for (uint32 i = 0; i < m_arraySize; ++i)
            m_subType->CopyConstructValue(static_cast<char*>(value) + i * step,
                                          static_cast<const char*>(other) + i * step);
        break;
    }
    case DYNARRAY:
    {
        ScriptDynArrayImpl* source = As<ScriptDynArrayImpl*>(other);
        As<ScriptDynArrayImpl*>(value) = nullptr;
        ScriptDynArrayImpl* copy = source ? KIV_NEW(ScriptDynArrayImpl, ScriptMemTags::ScriptInst(), *source)
                                          : NewArray(m_subType);
        StoreObject(value, copy);
        break;
    }
    case MAP:
    {
        ScriptMapImpl* source = As<ScriptMapImpl*>(other);
        As<ScriptMapImpl*>(value) = nullptr;
        ScriptMapImpl* copy =
            source ? KIV_NEW(ScriptMapImpl, ScriptMemTags::ScriptInst(), *source) : NewMap(m_subType);
        StoreObject(value, copy);
        break;
    }
    case GENERIC:
        KIV_ASSERT_MSG(false, "0");
        break;
    case NATIVE:
        if (NativeScriptType* native = GetNativeType())
        {
            native->ConstructValue(value, nullptr);
            native->CopyValue(value, other);
        }
        break;
    case SCRIPT:
        As<ScriptObject*>(value) = nullptr;
        StoreObject(value, As<ScriptObject*>(other));
        break;
    case STRUCT:
        KIV_ASSERT(m_struct);
        if (m_struct)
            m_struct->CopyConstruct(value, other);
        break;
    case STRUCT_REF:
        As<ScriptVuvStructRef*>(value) = nullptr;
        StoreStructRef(value, As<ScriptVuvStructRef*>(other));
        break;
    }
}

void DataType::AssignValue(void* value, const void* other) const
{
    KIV_ASSERT(value && other);
    KIV_ASSERT(IsCompiled());
    if (!value || !other || !IsCompiled())
        return;
    switch (m_type)
    {
    case VOID:
        break;
    case BOOL:
    case BYTE:
        As<uint8>(value) = As<uint8>(other);
        break;
    case INT:
    case ENUM:
    case NTENUM:
    case FLOAT:
        memmove(value, other, 4);
        break;
    case SYMBOL:
    {
        char* source = As<char*>(other);
        if (source == As<char*>(value))
            break; // a value assigned to itself keeps its text
        char* copy = ScriptSymbol::Duplicate(source);
        ScriptSymbol::Free(As<char*>(value));
        As<char*>(value) = copy;
        break;
    }
    case ARRAY:
    {
        const uint32 step = m_subType->GetByteSize();
        for (uint32 i = 0; i < m_arraySize; ++i)
            m_subType->AssignValue(static_cast<char*>(value) + i * step, static_cast<const char*>(other) + i * step);
        break;
    }
    case DYNARRAY:
    {
        ScriptDynArrayImpl* dest = As<ScriptDynArrayImpl*>(value);
        ScriptDynArrayImpl* source = As<ScriptDynArrayImpl*>(other);
        if (dest && source)
            dest->AssignFrom(*source);
        break;
    }
    case MAP:
    {
        ScriptMapImpl* dest = As<ScriptMapImpl*>(value);
        ScriptMapImpl* source = As<ScriptMapImpl*>(other);
        if (dest && source)
            dest->AssignFrom(*source);
        break;
    }
    case GENERIC:
        KIV_ASSERT_MSG(false, "0");
        break;
    case NATIVE:
        if (NativeScriptType* native = GetNativeType())
            native->CopyValue(value, other);
        break;
    case SCRIPT:
        StoreObject(value, As<ScriptObject*>(other));
        break;
    case STRUCT:
        KIV_ASSERT(m_struct);
        if (m_struct)
            m_struct->Assign(value, other);
        break;
    case STRUCT_REF:
        StoreStructRef(value, As<ScriptVuvStructRef*>(other));
        break;
    }
}

void DataType::DestroyValue(void* value) const
{
    KIV_ASSERT(value);
    KIV_ASSERT(IsCompiled());
    if (!value || !IsCompiled())
        return;
    switch (m_type)
    {
    case SYMBOL:
        ScriptSymbol::Free(As<char*>(value));
        As<char*>(value) = nullptr;
        break;
    case ARRAY:
    {
        if (!m_subType->NeedsDestroy())
            break;
        const uint32 step = m_subType->GetByteSize();
        for (uint32 i = 0; i < m_arraySize; ++i)
            m_subType->DestroyValue(static_cast<char*>(value) + i * step);
        break;
    }
    case GENERIC:
        KIV_ASSERT_MSG(false, "0");
        break;
    case NATIVE:
        if (NativeScriptType* native = GetNativeType())
            native->DestructValue(value);
        break;
    case STRUCT:
        KIV_ASSERT(m_struct);
        if (m_struct)
            m_struct->Destroy(value);
        break;
    case STRUCT_REF:
        StoreStructRef(value, nullptr);
        break;
    default:
        break; // plain data; collected objects end with the collector
    }
}

void DataType::MarkArrayValue(void* values) const
{
    KIV_ASSERT(m_type == ARRAY);
    if (m_type != ARRAY || !values)
        return;
    uint32 count = 1;
    const DataType* element = this;
    while (element && element->m_type == ARRAY)
    {
        count *= element->m_arraySize;
        element = element->m_subType;
    }
    if (!element)
        return;
    if (element->IsGCObject())
    {
        for (uint32 i = 0; i < count; ++i)
            element->MarkValue(static_cast<char*>(values) + i * 4);
    }
    else if (element->m_type == STRUCT && element->m_struct &&
             (element->m_struct->GetFlags() & StructType::kHasReferences) != 0)
    {
        const uint32 step = element->m_struct->GetSize();
        for (uint32 i = 0; i < count; ++i)
            element->m_struct->Mark(static_cast<char*>(values) + i * step);
    }
}

void DataType::MarkValue(void* value) const
{
    if (!value)
        return;
    switch (m_type)
    {
    case SCRIPT:
        GCObject::Mark(As<ScriptObject*>(value));
        break;
    case DYNARRAY:
        GCObject::Mark(As<ScriptDynArrayImpl*>(value));
        break;
    case MAP:
        GCObject::Mark(As<ScriptMapImpl*>(value));
        break;
    case STRUCT:
        if (m_struct && (m_struct->GetFlags() & StructType::kHasReferences) != 0)
            m_struct->Mark(value);
        break;
    case ARRAY:
        MarkArrayValue(value);
        break;
    default:
        break;
    }
}

uint32 DataType::GetStringBytes(const void* value) const
{
    if (!value)
        return 0;
    if (m_type == SYMBOL)
    {
        const char* text = As<char*>(value);
        return text ? uint32(strlen(text)) + 1 : 0;
    }
#if KIV_DEVELOPMENT
    // Values have a text form only where the development build keeps it.
    if (m_type == NATIVE)
    {
        NativeScriptType* native = GetNativeType();
        if (native && native->IsValueType())
            return native->GetSummaryLength(value) + 1;
    }
#endif
    return 0;
}

void DataType::PackString(void* value, char* buffer, uint32& offset) const
{
    if (!value || !buffer)
        return;
    if (m_type == SYMBOL)
    {
        const char* text = As<char*>(value);
        if (!text)
            return;
        const uint32 bytes = uint32(strlen(text)) + 1;
        memcpy(buffer + offset, text, bytes);
        As<uint32>(value) = offset;
        offset += bytes;
        return;
    }
#if KIV_DEVELOPMENT
    if (m_type == NATIVE)
    {
        NativeScriptType* native = GetNativeType();
        if (!native || !native->IsValueType())
            return;
        // The caller reserved GetStringBytes bytes; the text may be shorter
        // than the length its type announces, so advance by what was written.
        char* text = buffer + offset;
        text[0] = 0;
        native->GetSummary(text, value);
        const uint32 bytes = uint32(strlen(text)) + 1;
        As<uint32>(value) = offset;
        offset += bytes;
    }
#endif
}
} // namespace kiv
