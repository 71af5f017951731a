// Loading the enumeration tables from "globalenum_database". Every count and
// pointer comes from a file, so each is checked against the bytes it was read
// from before it is followed, in every build.

#include "kivScript/GlobalEnumDatabase.h"

#include "kivScript/ScriptRegistrations.h"

#include "kivResource/Resolve.h"
#include "kivResource/ResolveSection.h"
#include "kivResource/SectionTypes.h"
#include "kivResource/VUVDataSection.h"
#include "kivSys/Assert.h"
#include "kivSys/GameShell.h"
#include "kivSys/TraceLog.h"

#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
// The cooked record of one table, as relocated in memory.
struct TableRecord
{
    uint32 m_typeName; // pointer to text
    uint32 m_entries;  // pointer to m_count entries
    uint32 m_count;
};
struct TableEntry
{
    uint32 m_valueName; // pointer to text
    uint32 m_unused;
};
static_assert(sizeof(TableRecord) == 12, "globalenum table record: three words");
static_assert(sizeof(TableEntry) == 8, "globalenum entry: two words");

// A span of bytes read from a file.
struct Region
{
    const uint8* m_begin;
    uint32 m_size;

    // True when [address, address + bytes) lies inside the span.
    bool Holds(uint32 address, uint32 bytes) const
    {
        const uintptr_t base = uintptr_t(m_begin);
        const uintptr_t at = uintptr_t(address);
        if (at < base || at - base > m_size)
            return false;
        return bytes <= m_size - uint32(at - base);
    }
    // The text at `address` when it lies wholly inside the span (terminator
    // included) and is not longer than the limit; null otherwise.
    const char* Text(uint32 address) const
    {
        if (!Holds(address, 1))
            return nullptr;
        const uint32 offset = uint32(uintptr_t(address) - uintptr_t(m_begin));
        uint32 room = m_size - offset;
        if (room > uint32(GlobalEnumDatabase::kMaxNameLength) + 1)
            room = uint32(GlobalEnumDatabase::kMaxNameLength) + 1;
        const char* text = reinterpret_cast<const char*>(m_begin + offset);
        return std::memchr(text, 0, room) ? text : nullptr;
    }
};

// A damaged file is logged to the script channel and reported; loading goes
// on with the next table or entry.
#define KIV_GLOBALENUM_DATA_ERROR(...)                                              \
    do                                                                              \
    {                                                                               \
        TraceLogPrintf(uint32(ScriptTraceLogs::Critical().GetIndex()), __VA_ARGS__); \
        KIV_ASSERTF(false, __VA_ARGS__);                                            \
    } while (0)

// The loaded design data of `id`: its bytes, which must be the record itself
// (a record under live edit has no size we can check, and is not used).
bool LookupDesignData(uint32 id, const uint8** data, uint32* size)
{
    const void* record = VUVDataSection::GetData(id);
    ResolveSection* handler = GetSectionHandler(SECTION_VUV_DATA);
    if (!record || !handler)
        return false;
    const int32 rtr = handler->FindResource(id);
    if (rtr == INVALID_RTRID || handler->GetBaseResourcePointer(rtr) != record)
        return false;
    *data = static_cast<const uint8*>(record);
    *size = handler->GetResourceSize(rtr);
    return true;
}

// The primary resource of a loaded file and its size; false when it has none.
bool GetPrimary(ResolveObject* object, Region* out)
{
    const ResolveReleaseRecord* record = object->GetReleaseRecord();
    void* primary = object->GetPrimaryResource();
    if (!record || !primary || record->primaryEntry < 0 || uint32(record->primaryEntry) >= record->count)
        return false;
    const ResolveReleaseEntry& e = record->Entries()[record->primaryEntry];
    ResolveSection* handler = e.sectionType < NUM_SECTION_TYPES ? GetSectionHandler(e.sectionType) : nullptr;
    if (!handler)
        return false;
    out->m_begin = static_cast<const uint8*>(primary);
    out->m_size = handler->GetResourceSize(e.rtrID);
    return true;
}
} // namespace

// Fills the tables; a friend of the database for its private table operations.
struct GlobalEnumLoader
{
    static bool AddTable(GlobalEnumDatabase& db, uint32 id, const Region& data)
    {
        if (!data.Holds(uint32(uintptr_t(data.m_begin)), sizeof(TableRecord)))
        {
            KIV_GLOBALENUM_DATA_ERROR("GlobalEnum: table record %u is too short (%u bytes)", id, data.m_size);
            return false;
        }
        TableRecord record;
        std::memcpy(&record, data.m_begin, sizeof(record));
        const char* typeName = data.Text(record.m_typeName);
        if (!typeName)
        {
            KIV_GLOBALENUM_DATA_ERROR("GlobalEnum: table record %u has a bad type name", id);
            return false;
        }
        if (record.m_count > uint32(GlobalEnumDatabase::kMaxValuesPerTable) ||
            (record.m_count && !data.Holds(record.m_entries, record.m_count * uint32(sizeof(TableEntry)))))
        {
            KIV_GLOBALENUM_DATA_ERROR("GlobalEnum: table '%s' (record %u) has a bad value list (%u values)", typeName,
                                      id, record.m_count);
            return false;
        }
        const int32 table = db.AddTable(typeName);
        if (table < 0)
            return false;
        const char* typeCopy = db.GetTableTypeName(uint32(table));
        const uint8* entries = reinterpret_cast<const uint8*>(uintptr_t(record.m_entries));
        for (uint32 i = 0; i < record.m_count; ++i)
        {
            TableEntry entry;
            std::memcpy(&entry, entries + i * sizeof(TableEntry), sizeof(entry));
            const char* valueName = "";
            if (entry.m_valueName)
            {
                valueName = data.Text(entry.m_valueName);
                if (!valueName)
                {
                    KIV_GLOBALENUM_DATA_ERROR("GlobalEnum: table '%s' has a bad value name at entry %u", typeName, i);
                    continue;
                }
            }
            GlobalEnum value;
            // The hash always comes from the names, never from the file; an
            // entry without a name lands under 0, which no look-up searches.
            value.m_hash = valueName[0] ? GlobalEnum::ComputeHash(typeCopy, valueName) : 0;
            value.m_typeString = typeCopy;
            value.m_valueString = GlobalEnumDatabase::StoreName(valueName);
            if (!value.m_valueString)
                continue;
            // Stored before it is checked, so that a check made once the
            // tables are marked loaded finds it.
            db.InsertValue(uint32(table), value);
            GlobalEnum::Validate(value, true);
        }
        return true;
    }
};

uint32 GlobalEnumDatabase::LoadFromRoot(const void* root, uint32 rootSize, RecordLookup lookup)
{
    Create();
    GlobalEnumDatabase* db = s_instance;
    if (!db)
        return 0;
    if (!lookup)
        lookup = &LookupDesignData;
    const Region rootData = {static_cast<const uint8*>(root), root ? rootSize : 0};
    uint32 count = 0;
    if (!rootData.Holds(uint32(uintptr_t(root)), 4))
    {
        KIV_GLOBALENUM_DATA_ERROR("GlobalEnum: the database root is missing or too short (%u bytes)", rootData.m_size);
        return 0;
    }
    std::memcpy(&count, root, 4);
    if (count > uint32(kMaxTables) || (rootData.m_size - 4) / 4 < count)
    {
        KIV_GLOBALENUM_DATA_ERROR("GlobalEnum: the database root lists %u tables in %u bytes", count, rootData.m_size);
        return 0;
    }
    uint32 added = 0;
    for (uint32 i = 0; i < count; ++i)
    {
        uint32 id = 0;
        std::memcpy(&id, rootData.m_begin + 4 + i * 4, 4);
        Region data = {nullptr, 0};
        // A table whose record is not loaded is skipped.
        if (!lookup(id, &data.m_begin, &data.m_size) || !data.m_begin)
            continue;
        if (GlobalEnumLoader::AddTable(*db, id, data))
            ++added;
    }
    return added;
}

uint32 GlobalEnumDatabase::LoadFile(const char* name)
{
    char path[512];
    uint32 length = 0;
    if (name)
    {
        if (g_pGameShell)
            length = g_pGameShell->GetDRMPath(path, sizeof(path), name);
        else
        {
            const int n = std::snprintf(path, sizeof(path), "%s.drm", name);
            length = (n > 0 && uint32(n) < sizeof(path)) ? uint32(n) : 0;
        }
    }
    ResolveObject* object = nullptr;
    if (length && Resolve::IsInitialised())
    {
        object = Resolve::Load(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, 3);
        if (object)
            Resolve::WaitForLoad(object);
        if (object && object->HasFailed())
        {
            // The loader has logged why; our reference goes, whoever else holds one.
            Resolve::ReleaseHandle(object);
            object = nullptr;
        }
    }
    KIV_ASSERT_MSG(object != nullptr, "pResolveObject != 0");
    if (!object)
        return 0;
    uint32 added = 0;
    Region root = {nullptr, 0};
    if (object->IsLoaded() && GetPrimary(object, &root))
        added = LoadFromRoot(root.m_begin, root.m_size, nullptr);
    else
        KIV_GLOBALENUM_DATA_ERROR("GlobalEnum: '%s' holds no database root", path);
    // Every text the tables use has been copied: the file can go.
    Resolve::ReleaseHandle(object);
    return added;
}
} // namespace kiv
