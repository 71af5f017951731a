#include "kivScript/ScriptMap.h"

#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
uint32 ValueSize(const DataType& type)
{
    return type.IsCompiled() ? type.GetByteSize() : 0;
}
} // namespace

ScriptMapImpl::ScriptMapImpl(const DataType& valueType)
    : m_valueSize(ValueSize(valueType)), m_cursorIndex(0), m_cursorEntry(nullptr), m_type(valueType),
      m_allocator(Alloc::GetDefaultAllocator()), m_map(ScriptMemTags::ScriptInst())
{
    SetHasChildren(true);
    SetNeedsFinalize(true);
    ResetCursor();
}

ScriptMapImpl::ScriptMapImpl(const ScriptMapImpl& source)
    : GCObject(), m_valueSize(source.m_valueSize), m_cursorIndex(0), m_cursorEntry(nullptr), m_type(source.m_type),
      m_allocator(source.m_allocator), m_map(ScriptMemTags::ScriptInst())
{
    SetHasChildren(true);
    SetNeedsFinalize(true);
    CopyEntries(source);
    ResetCursor();
}

ScriptMapImpl::~ScriptMapImpl()
{
    KIV_ASSERT(m_map.empty());
    Clear();
}

bool ScriptMapImpl::Search(const char* key, uint32* index) const
{
    uint32 low = 0;
    uint32 high = m_map.size();
    while (low < high)
    {
        const uint32 middle = low + (high - low) / 2;
        const int order = ScriptSymbol::Compare(m_map[middle].key.Get(), key);
        if (order < 0)
            low = middle + 1;
        else if (order > 0)
            high = middle;
        else
        {
            *index = middle;
            return true;
        }
    }
    *index = low;
    return false;
}

ScriptMapImpl::Entry* ScriptMapImpl::InsertEntry(uint32 index, const char* key)
{
    Entry entry;
    entry.key = ScriptSymbol(key);
    entry.value = m_valueSize ? KIV_ALLOC(m_allocator, m_valueSize, ScriptMemTags::ScriptInst()) : nullptr;
    if (!entry.key.Get() || (m_valueSize && !entry.value))
    {
        if (entry.value)
            m_allocator->Free(entry.value);
        return nullptr;
    }
    Entry* inserted = m_map.insert(m_map.begin() + index, static_cast<const Entry&>(entry));
    if (!inserted)
    {
        if (entry.value)
            m_allocator->Free(entry.value);
        return nullptr;
    }
    ResetCursor();
    return inserted;
}

void ScriptMapImpl::FreeEntry(Entry& entry)
{
    if (entry.value)
    {
        m_type.DestroyValue(entry.value);
        m_allocator->Free(entry.value);
        entry.value = nullptr;
    }
}

void* ScriptMapImpl::Lookup(const char* key) const
{
    uint32 index;
    if (!key || !Search(key, &index))
        return nullptr;
    return m_map[index].value;
}

void* ScriptMapImpl::FindOrCreate(const char* key)
{
    if (!key)
        return nullptr;
    uint32 index;
    if (Search(key, &index))
        return m_map[index].value;
    Entry* entry = InsertEntry(index, key);
    if (!entry)
        return nullptr;
    if (entry->value)
        m_type.InitValue(entry->value);
    return entry->value;
}

void ScriptMapImpl::Insert(const char* key, const void* data)
{
    uint32 index;
    const bool present = !key || Search(key, &index);
    KIV_ASSERT_MSG(!present, "m_map.find(key) == m_map.end()");
    if (present)
        return;
    Entry* entry = InsertEntry(index, key);
    if (entry && entry->value)
        m_type.InitValueFromData(entry->value, data);
}

void ScriptMapImpl::Erase(const char* key)
{
    uint32 index;
    if (!key || !Search(key, &index))
        return;
    FreeEntry(m_map[index]);
    m_map.erase(m_map.begin() + index);
    ResetCursor();
}

void* ScriptMapImpl::GetValueAt(int32 position)
{
    if (position < 0 || uint32(position) >= m_map.size())
        return nullptr;
    if (uint32(position) < m_cursorIndex || !m_cursorEntry)
        ResetCursor();
    while (m_cursorIndex < uint32(position))
    {
        ++m_cursorIndex;
        ++m_cursorEntry;
    }
    return m_cursorEntry->value;
}

void ScriptMapImpl::Clear()
{
    for (Entry& entry : m_map)
        FreeEntry(entry);
    m_map.clear();
    ResetCursor();
}

void ScriptMapImpl::CopyEntries(const ScriptMapImpl& source)
{
    for (const Entry& from : source.m_map)
    {
        Entry* entry = InsertEntry(m_map.size(), from.key.Get());
        if (entry && entry->value)
            m_type.CopyConstructValue(entry->value, from.value);
    }
}

void ScriptMapImpl::AssignFrom(const ScriptMapImpl& source)
{
    if (this == &source)
        return;
    const bool untyped = m_type.GetType() == DataType::VOID;
    if (!untyped && m_type != source.m_type)
    {
        KIV_ASSERT_MSG(false, "copy.m_type == m_type");
        return;
    }
    Clear();
    if (untyped)
    {
        m_type = source.m_type;
        m_valueSize = source.m_valueSize;
        m_allocator = source.m_allocator;
    }
    KIV_ASSERT(m_map.empty());
    CopyEntries(source);
    ResetCursor();
}

void ScriptMapImpl::MarkChildren()
{
    if (!m_type.MayHoldGCObjects())
        return;
    for (Entry& entry : m_map)
        m_type.MarkValue(entry.value);
}

void ScriptMapImpl::Finalize()
{
    Clear();
}

void ScriptMapImpl::Iterator::Next()
{
    KIV_ASSERT_MSG(!AtEnd(), "!m_it.AtEnd()");
    if (!AtEnd())
        ++m_it;
}

const char* ScriptMapImpl::Iterator::GetKey() const
{
    KIV_ASSERT_MSG(!AtEnd(), "!m_it.AtEnd()");
    return AtEnd() ? nullptr : m_it->key.Get();
}

void* ScriptMapImpl::Iterator::GetValue() const
{
    KIV_ASSERT_MSG(!AtEnd(), "!m_it.AtEnd()");
    return AtEnd() ? nullptr : m_it->value;
}

void ScriptMapImpl::BuiltinSize(ScriptMapImpl* map, const uint32*, uint32* result)
{
    if (result)
        *result = map ? map->GetCount() : 0;
}

void ScriptMapImpl::BuiltinClear(ScriptMapImpl* map, const uint32*, uint32*)
{
    if (map)
        map->Clear();
}

void ScriptMapImpl::BuiltinFind(ScriptMapImpl* map, const uint32* args, uint32* result)
{
    const char* key = args ? reinterpret_cast<const char*>(uintptr_t(args[0])) : nullptr;
    const bool found = map && key && map->Lookup(key) != nullptr;
    if (result)
        *reinterpret_cast<uint8*>(result) = found ? 1 : 0;
}

void ScriptMapImpl::BuiltinErase(ScriptMapImpl* map, const uint32* args, uint32*)
{
    const char* key = args ? reinterpret_cast<const char*>(uintptr_t(args[0])) : nullptr;
    if (map && key)
        map->Erase(key);
}
} // namespace kiv
