#include "kivScript/GlobalEnumDatabase.h"

#include "kivScript/ScriptRegistrations.h"
#include "GlobalEnumText.h"

#include "kivSys/Alloc.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/HashMap.h"
#include "kivSys/StringHash.h"

#include <cstring>

namespace kiv
{
GlobalEnumDatabase* GlobalEnumDatabase::s_instance = nullptr;

namespace
{
// The name store. Values handed out hold bare pointers to their names and
// live anywhere (static tables, design-data records, script state), so no
// text they may point at is freed while the program runs: not when the
// resource file is released, and not when the database is destroyed and
// loaded again. Each distinct text (exact bytes) is kept once, so loading the
// same tables again costs nothing.
struct StoredName
{
    StoredName* m_next; // same bucket key, other text
    char m_text[1];     // the text, terminated
};

class NameStore
{
public:
    NameStore() : m_index(ScriptMemTags::GlobalEnum(), true, 97) {}
    ~NameStore()
    {
        for (auto it = m_index.begin(); it != m_index.end(); ++it)
        {
            StoredName* n = it.value();
            while (n)
            {
                StoredName* next = n->m_next;
                KIV_FREE(Alloc::GetDefaultAllocator(), n);
                n = next;
            }
        }
    }

    const char* Store(const char* text)
    {
        const uint32 key = StringHash(text);
        auto it = m_index.find(key);
        StoredName* head = it != m_index.end() ? it.value() : nullptr;
        for (StoredName* n = head; n; n = n->m_next)
        {
            if (std::strcmp(n->m_text, text) == 0)
                return n->m_text;
        }
        const uint32 length = uint32(std::strlen(text));
        void* block = KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(StoredName) + length, ScriptMemTags::GlobalEnum());
        if (!KIV_VERIFY(block != nullptr))
            return nullptr;
        StoredName* stored = static_cast<StoredName*>(block);
        std::memcpy(stored->m_text, text, length + 1);
        stored->m_next = head;
        if (it != m_index.end())
            it.value() = stored;
        else if (m_index.insert(key, stored) == m_index.end())
        {
            KIV_FREE(Alloc::GetDefaultAllocator(), block);
            KIV_VERIFY(false && "GlobalEnum name store out of memory");
            return nullptr;
        }
        return stored->m_text;
    }

private:
    HashMap<uint32, StoredName*> m_index;
};

NameStore& GetNameStore()
{
    // Made on first use and freed at exit, after every value is done with.
    static NameStore s_store;
    return s_store;
}

struct EnumTable
{
    EnumTable() : m_typeName(nullptr), m_values(ScriptMemTags::GlobalEnum(), true, GlobalEnumDatabase::kInitialBuckets) {}

    const char* m_typeName; // in the name store
    HashMap<uint32, GlobalEnum> m_values;
};
} // namespace

struct GlobalEnumDatabase::Impl
{
    Impl() : m_tables(ScriptMemTags::GlobalEnum()), m_pending(ScriptMemTags::GlobalEnum()) {}

    Array<EnumTable*> m_tables;
    Array<GlobalEnum> m_pending;
};

GlobalEnumDatabase::GlobalEnumDatabase() : m_impl(KIV_NEW(Impl, ScriptMemTags::GlobalEnum())), m_loaded(false)
{
}

GlobalEnumDatabase::~GlobalEnumDatabase()
{
    if (!m_impl)
        return;
    for (EnumTable* table : m_impl->m_tables)
    {
        // Every stored value carries a name (an empty one for an entry
        // without a name); the texts themselves stay in the name store.
        for (auto it = table->m_values.begin(); it != table->m_values.end(); ++it)
            KIV_ASSERT_MSG(it.value().m_valueString, "(*git).second.m_valueString");
        KIV_DELETE(table);
    }
    KIV_DELETE(m_impl);
}

void GlobalEnumDatabase::Create()
{
    if (s_instance)
        return;
    GlobalEnumDatabase* db = KIV_NEW(GlobalEnumDatabase, ScriptMemTags::GlobalEnum());
    if (!KIV_VERIFY(db != nullptr))
        return;
    if (!KIV_VERIFY(db->m_impl != nullptr))
    {
        KIV_DELETE(db);
        return;
    }
    s_instance = db;
}

void GlobalEnumDatabase::Destroy()
{
    KIV_ASSERT_MSG(s_instance, "s_instance");
    if (!s_instance)
        return;
    GlobalEnumDatabase* db = s_instance;
    s_instance = nullptr;
    KIV_DELETE(db);
}

void GlobalEnumDatabase::Load(const char* name)
{
    Create();
    if (!s_instance)
        return;
    LoadFile(name);
    SetLoaded();
    ValidatePending();
}

void GlobalEnumDatabase::SetLoaded()
{
    if (s_instance)
        s_instance->m_loaded = true;
}

void GlobalEnumDatabase::ValidatePending()
{
    GlobalEnumDatabase* db = s_instance;
    if (!db)
        return;
    Array<GlobalEnum>& pending = db->m_impl->m_pending;
    // Checks made before the tables are in would queue again: take only the
    // entries present now, by copy, since the list may grow meanwhile.
    const uint32 count = pending.size();
    for (uint32 i = 0; i < count; ++i)
    {
        GlobalEnum value = pending[i];
        GlobalEnum::ResolveNames(value);
        GlobalEnum::Validate(value, true);
    }
    if (count)
        pending.erase(pending.begin(), pending.begin() + count);
}

uint32 GlobalEnumDatabase::GetNumTables() const
{
    return m_impl->m_tables.size();
}

const char* GlobalEnumDatabase::GetTableTypeName(uint32 index) const
{
    return index < m_impl->m_tables.size() ? m_impl->m_tables[index]->m_typeName : nullptr;
}

uint32 GlobalEnumDatabase::GetNumPending() const
{
    return m_impl->m_pending.size();
}

const GlobalEnum* GlobalEnumDatabase::Find(uint32 hash, const char* typeName) const
{
    for (EnumTable* table : m_impl->m_tables)
    {
        if (typeName && !GlobalEnumText::EqualNoCase(table->m_typeName, typeName))
            continue;
        auto it = table->m_values.find(hash);
        if (it != table->m_values.end())
            return &it.value();
    }
    return nullptr;
}

int32 GlobalEnumDatabase::FindTable(const char* typeName) const
{
    const uint32 count = m_impl->m_tables.size();
    for (uint32 i = 0; i < count; ++i)
    {
        if (GlobalEnumText::EqualNoCase(m_impl->m_tables[i]->m_typeName, typeName))
            return int32(i);
    }
    return -1;
}

const GlobalEnum* GlobalEnumDatabase::FindInTable(uint32 tableIndex, uint32 hash) const
{
    if (tableIndex >= m_impl->m_tables.size())
        return nullptr;
    HashMap<uint32, GlobalEnum>& values = m_impl->m_tables[tableIndex]->m_values;
    auto it = values.find(hash);
    return it != values.end() ? &it.value() : nullptr;
}

void GlobalEnumDatabase::QueuePending(const GlobalEnum& value)
{
    // The caller's names may be gone by the time the queue is checked.
    GlobalEnum copy = value;
    copy.m_typeString = StoreName(value.m_typeString);
    copy.m_valueString = StoreName(value.m_valueString);
    if (!copy.m_typeString || !copy.m_valueString)
        copy.m_typeString = copy.m_valueString = nullptr;
    KIV_VERIFY(m_impl->m_pending.push_back(copy));
}

const char* GlobalEnumDatabase::StoreName(const char* text)
{
    return text ? GetNameStore().Store(text) : nullptr;
}

int32 GlobalEnumDatabase::AddTable(const char* typeName)
{
    const char* name = StoreName(typeName ? typeName : "");
    if (!name)
        return -1;
    EnumTable* table = KIV_NEW(EnumTable, ScriptMemTags::GlobalEnum());
    if (!KIV_VERIFY(table != nullptr))
        return -1;
    table->m_typeName = name;
    if (!KIV_VERIFY(m_impl->m_tables.push_back(table)))
    {
        KIV_DELETE(table);
        return -1;
    }
    return int32(m_impl->m_tables.size() - 1);
}

void GlobalEnumDatabase::InsertValue(uint32 tableIndex, const GlobalEnum& value)
{
    if (tableIndex >= m_impl->m_tables.size())
        return;
    HashMap<uint32, GlobalEnum>& values = m_impl->m_tables[tableIndex]->m_values;
    // The map keeps the first value of a hash; a later one is dropped.
    if (values.find(value.m_hash) != values.end())
        return;
    KIV_VERIFY(values.insert(value.m_hash, value) != values.end());
}
} // namespace kiv
