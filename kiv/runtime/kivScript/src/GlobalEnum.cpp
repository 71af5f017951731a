#include "kivScript/GlobalEnum.h"

#include "kivScript/GlobalEnumDatabase.h"
#include "GlobalEnumText.h"

#include "kivSys/Assert.h"
#include "kivSys/StringHash.h"

#include <cstdio>

namespace kiv
{
namespace
{
// Zero words: usable by static initialisers anywhere in the program before
// this file's own initialisers have run.
const GlobalEnum s_default;

const char* const kEmpty = "";
const char* const kMissingType = "!!missingEnumType!!";
const char* const kMissingValue = "!!missingEnumValue!!";
} // namespace

GlobalEnum::GlobalEnum(const char* typeName, const char* valueName) : GlobalEnum()
{
    InitFromNames(typeName, valueName);
}

GlobalEnum::GlobalEnum(const char* typeName, const char* valueName, bool keepNames) : GlobalEnum()
{
    InitFromNamesOptional(typeName, valueName, keepNames);
}

GlobalEnum::GlobalEnum(const char* typeName, const char* valueBase, int32 number, bool keepNames) : GlobalEnum()
{
    InitFromNumberedName(typeName, valueBase, number, keepNames);
}

const GlobalEnum& GlobalEnum::GetDefault()
{
    return s_default;
}

uint32 GlobalEnum::ComputeHash(const char* typeName, const char* valueName)
{
    // Each step adds its result to its seed; cooked data store hashes made
    // this way, so the three steps must stay exactly as they are.
    const uint32 a = HashStringNoCase(typeName ? typeName : kEmpty, 0);
    const uint32 b = a + HashStringNoCase(":", a);
    return b + HashStringNoCase(valueName ? valueName : kEmpty, b);
}

void GlobalEnum::Reset()
{
    m_hash = 0;
    m_valueString = nullptr;
    m_typeString = nullptr;
}

void GlobalEnum::InitFromNames(const char* typeName, const char* valueName)
{
    if (!valueName || !valueName[0])
    {
        *this = s_default;
        return;
    }
    m_hash = ComputeHash(typeName, valueName);
    // A null type name searches every table; the look-up then sets both
    // names (found, or the two markers).
    m_typeString = typeName;
    m_valueString = valueName;
    ResolveNames(*this);
}

void GlobalEnum::InitFromNamesOptional(const char* typeName, const char* valueName, bool keepNames)
{
    if (keepNames)
    {
        InitFromNames(typeName, valueName);
        return;
    }
    if (!valueName || !valueName[0])
    {
        *this = s_default;
        return;
    }
    m_hash = ComputeHash(typeName, valueName);
    m_typeString = kEmpty;
    m_valueString = kEmpty;
}

void GlobalEnum::InitFromNumberedName(const char* typeName, const char* valueBase, int32 number, bool keepNames)
{
    char buffer[kNumberedNameBytes];
    std::snprintf(buffer, sizeof(buffer), "%s%d", valueBase ? valueBase : kEmpty, int(number));
    InitFromNamesOptional(typeName, buffer, keepNames);
    // A value the tables did not hold still points at the buffer, which dies
    // here: keep only its hash.
    if (m_valueString == buffer)
    {
        m_valueString = nullptr;
        m_typeString = nullptr;
    }
}

void GlobalEnum::InitFromHash(uint32 hash)
{
    m_hash = hash;
    m_valueString = nullptr;
    m_typeString = nullptr;
    ResolveNames(*this);
}

void GlobalEnum::InitFromHashInType(uint32 hash, const char* typeName)
{
    if (hash == 0)
    {
        *this = s_default;
        return;
    }
    m_hash = hash;
    m_typeString = typeName;
    m_valueString = nullptr;
    ResolveNames(*this);
}

void GlobalEnum::ResolveNames(GlobalEnum& value)
{
    if (value.m_hash == 0)
    {
        value.m_valueString = nullptr;
        value.m_typeString = nullptr;
        return;
    }
    GlobalEnumDatabase::Create();
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    if (!db)
        return;
    if (!db->IsLoaded())
    {
        // Only the queued copy is checked later; the caller's names may not
        // outlive the load, so the value itself keeps none.
        value.m_valueString = nullptr;
        value.m_typeString = nullptr;
        db->QueuePending(value);
        return;
    }
    if (const GlobalEnum* stored = db->Find(value.m_hash, value.m_typeString))
    {
        value.m_typeString = stored->m_typeString;
        value.m_valueString = stored->m_valueString;
        return;
    }
    if (value.m_typeString && value.m_valueString)
    {
        KIV_ASSERT_CONTENT(false, "GlobalEnum couldn't find enum '%s' (type '%s') in your list.  Is it sync'd, in your list already?",
                           value.m_valueString, value.m_typeString);
        return;
    }
    KIV_ASSERT_CONTENT(false, "GlobalEnum couldn't find hash %x in any global enum table!  Add the new enum to an appropriate file in Design/Enumerations folder.",
                       value.m_hash);
    value.m_typeString = kMissingType;
    value.m_valueString = kMissingValue;
}

bool GlobalEnum::Validate(const GlobalEnum& value, bool report)
{
    GlobalEnumDatabase::Create();
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    if (!db)
        return false;
    if (!db->IsLoaded())
    {
        db->QueuePending(value);
        return true;
    }
    const char* type = value.m_typeString;
    const char* name = value.m_valueString;
    // A value built without names carries only its hash.
    if (type && name && !type[0] && !name[0])
        return true;
    if (!type || !name)
    {
        if (value.m_hash == 0 && !type && !name)
            return true;
        KIV_ASSERTF(!report, "GlobalEnum Validate passed a GlobalEnum without strings.");
        return false;
    }
    const int32 table = db->FindTable(type);
    if (table < 0)
    {
        KIV_ASSERTF(!report, "GlobalEnum declared with type %s does not exist in the database!  Check and make sure a database with that name exists in Design/Enumerations!",
                    type);
        return false;
    }
    const GlobalEnum* stored = db->FindInTable(uint32(table), value.m_hash);
    if (!stored)
    {
        KIV_ASSERTF(!report, "GlobalEnum type %s does not contain value %s! Check and make sure it exists in your type's database in Design/Enumerations!",
                    type, name);
        return false;
    }
    if (GlobalEnumText::EqualNoCase(stored->m_typeString, type) && GlobalEnumText::EqualNoCase(stored->m_valueString, name))
        return true;
    KIV_ASSERTF(!report, "GlobalEnum hash collision!  Hash value %x shared by %s : %s and %s : %s.  Must be renamed.",
                value.m_hash, type, name, stored->m_typeString, stored->m_valueString);
    return false;
}

bool GlobalEnum::Exists(uint32 hash, const char* typeName)
{
    GlobalEnumDatabase* db = GlobalEnumDatabase::Get();
    KIV_ASSERT_MSG(db, "s_instance");
    if (!db)
        return false;
    if (!db->IsLoaded() || hash == 0)
        return true;
    return db->Find(hash, typeName) != nullptr;
}
} // namespace kiv
