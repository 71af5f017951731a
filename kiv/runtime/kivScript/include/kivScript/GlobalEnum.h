#pragma once
// kiv::GlobalEnum: one value of a design-data enumeration ("ThreatMood" :
// "panicked", "event" : "ObjTrans_3"). A value is its 32-bit hash of the type
// name, ":" and the value name; two values are equal when their hashes are.
// The two names only serve messages, traces and debugging.
//
//   GlobalEnum mood;
//   mood.InitFromNames("ThreatMood", "panicked");   // hash + names from the tables
//   if (mood == other) ...                          // one 32-bit compare
//
// Names: a value has both names or neither. A resolved value's names point
// into the global-enumeration name store, which keeps every text it was given
// until the program ends, so they stay valid across GlobalEnumDatabase::Destroy
// and a later load. Names a caller passes in and that the tables do not hold
// are kept as given: they must outlive the value (literals do).
//
// Look-ups made before the database is loaded drop the names and queue the
// value for a check once the tables are in (GlobalEnumDatabase.h). Main thread
// only for everything that resolves or validates; copying and comparing are
// plain data.

#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
class GlobalEnum
{
public:
    enum
    {
        // Bytes of the buffer a numbered value name is formatted into,
        // terminator included; longer names are cut.
        kNumberedNameBytes = 512,
    };

    // The default value: hash 0, no names.
    constexpr GlobalEnum() : m_hash(0), m_valueString(nullptr), m_typeString(nullptr) {}
    // InitFromNames(typeName, valueName).
    GlobalEnum(const char* typeName, const char* valueName);
    // InitFromNamesOptional(typeName, valueName, keepNames).
    GlobalEnum(const char* typeName, const char* valueName, bool keepNames);
    // InitFromNumberedName(typeName, valueBase, number, keepNames).
    GlobalEnum(const char* typeName, const char* valueBase, int32 number, bool keepNames);

    // The hash of type name T and value name V, without regard to the case of
    // ASCII letters: a = HashStringNoCase(T, 0); b = a + HashStringNoCase(":", a);
    // result b + HashStringNoCase(V, b), all modulo 2^32. Null counts as "".
    static uint32 ComputeHash(const char* typeName, const char* valueName);

    // All three words 0.
    void Reset();
    // Null or empty valueName: the default value. Otherwise the hash of the two
    // names, the names as given, then ResolveNames (which replaces them by the
    // stored names when the tables hold the hash).
    void InitFromNames(const char* typeName, const char* valueName);
    // keepNames true: InitFromNames. False: the hash of the two names and both
    // names "" (a value that carries only its hash); nothing is looked up.
    void InitFromNamesOptional(const char* typeName, const char* valueName, bool keepNames);
    // The value name is valueBase followed by the decimal number (cut to
    // kNumberedNameBytes - 1 characters), then as InitFromNamesOptional. With
    // keepNames, a value the tables do not hold keeps only its hash (no names):
    // the formatted name lives in a temporary buffer.
    void InitFromNumberedName(const char* typeName, const char* valueBase, int32 number, bool keepNames);
    // The given hash, no names, then ResolveNames over every table.
    void InitFromHash(uint32 hash);
    // Hash 0: the default value. Otherwise the given hash with typeName as its
    // type (null: any table) and no value name, then ResolveNames, which then
    // searches only that type's table.
    void InitFromHashInType(uint32 hash, const char* typeName);

    // Fills both names from the tables by the hash (see GlobalEnumDatabase).
    // Creates the database when there is none.
    static void ResolveNames(GlobalEnum& value);
    // True when the value agrees with the tables; each failure is reported
    // when `report` is set. Before the tables are loaded: queues a copy and
    // answers true. Creates the database when there is none.
    static bool Validate(const GlobalEnum& value, bool report);
    // True when `hash` is in the table of typeName (any table for null), when
    // hash is 0, and before the tables are loaded. The database must exist
    // (asserted; false without one). Reports nothing.
    static bool Exists(uint32 hash, const char* typeName);

    // The one default value (hash 0, no names).
    static const GlobalEnum& GetDefault();

    uint32 GetHash() const { return m_hash; }
    // Null when not set.
    const char* GetValueString() const { return m_valueString; }
    const char* GetTypeString() const { return m_typeString; }
    bool IsSet() const { return m_hash != 0; }

    bool operator==(const GlobalEnum& other) const { return m_hash == other.m_hash; }
    bool operator!=(const GlobalEnum& other) const { return m_hash != other.m_hash; }

    uint32 m_hash;
    const char* m_valueString;
    const char* m_typeString;
};

// Design data and cooked records store values as these three words.
static_assert(sizeof(GlobalEnum) == 12, "GlobalEnum: three 32-bit words");
static_assert(offsetof(GlobalEnum, m_hash) == 0, "GlobalEnum layout");
static_assert(offsetof(GlobalEnum, m_valueString) == 4, "GlobalEnum layout");
static_assert(offsetof(GlobalEnum, m_typeString) == 8, "GlobalEnum layout");
} // namespace kiv
