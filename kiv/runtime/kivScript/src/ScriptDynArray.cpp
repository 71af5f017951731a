#include "kivScript/ScriptDynArray.h"

#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
Allocator* Heap()
{
    return Alloc::GetDefaultAllocator();
}

uint32 ElementSize(const DataType& type)
{
    // An untyped (VOID) array holds nothing; a type without its descriptors
    // cannot hold values either.
    return type.IsCompiled() ? type.GetByteSize() : 0;
}
} // namespace

ScriptDynArrayImpl::ScriptDynArrayImpl(const DataType& elementType)
    : m_type(elementType), m_elemSize(ElementSize(elementType)), m_size(0), m_capacity(0), m_data(nullptr)
{
    SetHasChildren(true);
    SetNeedsFinalize(true);
}

ScriptDynArrayImpl::ScriptDynArrayImpl(const ScriptDynArrayImpl& source)
    : GCObject(), m_type(source.m_type), m_elemSize(source.m_elemSize), m_size(0), m_capacity(0), m_data(nullptr)
{
    SetHasChildren(true);
    SetNeedsFinalize(true);
    if (source.m_size > 0 && Reserve(source.m_size))
    {
        for (int32 i = 0; i < source.m_size; ++i)
            m_type.CopyConstructValue(Slot(i), source.Slot(i));
        m_size = source.m_size;
    }
}

ScriptDynArrayImpl::~ScriptDynArrayImpl()
{
    KIV_ASSERT(m_size == 0);
    // A safe end even when the collector did not clear the array first.
    Clear();
}

int32 ScriptDynArrayImpl::GrowCapacity(int32 capacity)
{
    KIV_ASSERT_MSG(capacity >= 0, "cap >= 0");
    if (capacity <= 0)
        return 1;
    return capacity <= 128 ? capacity * 2 : capacity + 128;
}

void* ScriptDynArrayImpl::GetElement(int32 index) const
{
    KIV_ASSERT(index >= 0 && index < m_size);
    if (index < 0 || index >= m_size)
        return nullptr;
    return Slot(index);
}

bool ScriptDynArrayImpl::Reserve(int32 capacity)
{
    if (capacity <= m_capacity)
        return true;
    if (m_elemSize == 0)
        return false;
    // Refuse sizes whose byte count would not fit 32 bits.
    if (uint64(capacity) * m_elemSize > 0x7FFFFFFFu)
        return false;
    void* data = KIV_ALLOC(Heap(), uint32(capacity) * m_elemSize, ScriptMemTags::ScriptInst());
    if (!data)
        return false;
    char* target = static_cast<char*>(data);
    for (int32 i = 0; i < m_size; ++i)
    {
        m_type.CopyConstructValue(target + i * m_elemSize, Slot(i));
        m_type.DestroyValue(Slot(i));
    }
    if (m_data)
        Heap()->Free(m_data);
    m_data = data;
    m_capacity = capacity;
    return true;
}

void ScriptDynArrayImpl::Resize(int32 size)
{
    KIV_ASSERT(size >= 0);
    if (size < 0 || size == m_size)
        return;
    if (size < m_size)
    {
        for (int32 i = size; i < m_size; ++i)
            m_type.DestroyValue(Slot(i));
        m_size = size;
        return;
    }
    if (size > m_capacity)
    {
        int32 grown = GrowCapacity(m_capacity);
        if (!Reserve(grown > size ? grown : size))
            return;
    }
    for (int32 i = m_size; i < size; ++i)
        m_type.InitValue(Slot(i));
    m_size = size;
}

void ScriptDynArrayImpl::PushBack(const void* value)
{
    if (!value)
        return;
    if (m_size == m_capacity && !Reserve(GrowCapacity(m_capacity)))
        return;
    m_type.CopyConstructValue(Slot(m_size), value);
    ++m_size;
}

void ScriptDynArrayImpl::SetAt(int32 index, const void* value)
{
    KIV_ASSERT_MSG(index >= 0 && value, "index >= 0 && inst");
    if (index < 0 || !value)
        return;
    if (index >= m_size)
    {
        Resize(index + 1);
        if (index >= m_size)
            return; // out of memory
    }
    m_type.AssignValue(Slot(index), value);
}

void ScriptDynArrayImpl::SetFromData(int32 index, const void* data)
{
    const int32 size = index + 1;
    KIV_ASSERT(size > m_size);
    if (index < 0 || size <= m_size)
        return;
    if (index >= m_capacity)
    {
        int32 grown = GrowCapacity(m_capacity);
        if (!Reserve(grown > size ? grown : size))
            return;
    }
    for (int32 i = m_size; i < index; ++i)
        m_type.InitValue(Slot(i));
    m_type.InitValueFromData(Slot(index), data);
    m_size = size;
}

void ScriptDynArrayImpl::RemoveAt(int32 index)
{
    KIV_ASSERT(index >= 0 && index < m_size);
    if (index < 0 || index >= m_size)
        return;
    --m_size;
    for (int32 i = index; i < m_size; ++i)
        m_type.AssignValue(Slot(i), Slot(i + 1));
    m_type.DestroyValue(Slot(m_size));
}

void ScriptDynArrayImpl::PopBack()
{
    if (m_size <= 0)
        return;
    --m_size;
    m_type.DestroyValue(Slot(m_size));
}

void ScriptDynArrayImpl::Clear()
{
    for (int32 i = 0; i < m_size; ++i)
        m_type.DestroyValue(Slot(i));
    if (m_data)
        Heap()->Free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void ScriptDynArrayImpl::AssignFrom(const ScriptDynArrayImpl& source)
{
    if (this == &source)
        return;
    const bool untyped = m_type.GetType() == DataType::VOID;
    if (!untyped && m_type != source.m_type)
        return;
    if (untyped)
    {
        Clear();
        m_type = source.m_type;
        m_elemSize = source.m_elemSize;
    }
    else
    {
        Clear();
    }
    KIV_ASSERT(m_data == 0);
    if (source.m_size > 0 && Reserve(source.m_size))
    {
        for (int32 i = 0; i < source.m_size; ++i)
            m_type.CopyConstructValue(Slot(i), source.Slot(i));
        m_size = source.m_size;
    }
}

void ScriptDynArrayImpl::MarkChildren()
{
    if (!m_type.MayHoldGCObjects())
        return;
    for (int32 i = 0; i < m_size; ++i)
        m_type.MarkValue(Slot(i));
}

void ScriptDynArrayImpl::Finalize()
{
    Clear();
}

void ScriptDynArrayImpl::BuiltinSize(ScriptDynArrayImpl* array, const uint32*, uint32* result)
{
    if (result)
        *result = array ? uint32(array->m_size) : 0;
}

void ScriptDynArrayImpl::BuiltinClear(ScriptDynArrayImpl* array, const uint32*, uint32*)
{
    if (array)
        array->Clear();
}

void ScriptDynArrayImpl::BuiltinResize(ScriptDynArrayImpl* array, const uint32* args, uint32*)
{
    if (array && args && int32(args[0]) >= 0)
        array->Resize(int32(args[0]));
}

void ScriptDynArrayImpl::BuiltinRemove(ScriptDynArrayImpl* array, const uint32* args, uint32*)
{
    if (!array || !args)
        return;
    const int32 index = int32(args[0]);
    if (index >= 0 && index < array->m_size)
        array->RemoveAt(index);
}

void ScriptDynArrayImpl::BuiltinPush(ScriptDynArrayImpl* array, const uint32* args, uint32*)
{
    if (!array || !args)
        return;
    const DataType& type = array->m_type;
    if (type.Is8Bit() || type.Is32Bit())
    {
        array->PushBack(&args[0]);
        return;
    }
    KIV_ASSERT(type.ValueIsAddress());
    if (type.ValueIsAddress())
        array->PushBack(reinterpret_cast<const void*>(uintptr_t(args[0])));
}

void ScriptDynArrayImpl::BuiltinPop(ScriptDynArrayImpl* array, const uint32*, uint32*)
{
    if (array)
        array->PopBack();
}
} // namespace kiv
