#pragma once
// kiv::GlobalEnumDatabase: the process-wide tables of every design-data
// enumeration, loaded once from the resource file "globalenum_database".
//
//   GlobalEnumDatabase::Create();
//   GlobalEnumDatabase::Load("globalenum_database");  // synchronous
//   ...
//   GlobalEnumDatabase::Destroy();                    // at shut-down
//
// One table per enumeration type, in load order; each maps a value's hash to
// the value with its names. Until Load has run, look-ups queue the values
// they are given (the pending list) and Load checks them all once the tables
// are in, reporting every value the tables do not hold.
//
// Texts: every name the tables use, and the names of queued values, are copied
// into the name store (memory tag "kivScript/GlobalEnum"), which keeps each
// distinct text once and frees them only when the program ends. Values handed
// out therefore never point into a released resource file or into a database
// that was destroyed and loaded again.
//
// Root data of the resource file: u32 count, then count design-data ids; each
// id's record is {type name pointer, entries pointer, u32 entry count} and an
// entry is {value name pointer, u32 unused}. The data are checked in every
// build: a root or record too short for its counts, or a pointer to an entries
// array or a text that does not lie wholly inside its record's data, is
// logged, reported and skipped (the whole table for a bad record, the entry
// for a bad name).
//
// Main thread only; no lock.

#include "kivScript/GlobalEnum.h"

namespace kiv
{
class GlobalEnumDatabase
{
public:
    enum
    {
        kInitialBuckets = 17,
        // Limits on counts read from the file.
        kMaxTables = 65536,
        kMaxValuesPerTable = 1 << 20,
        // Longest name accepted from the file, terminator excluded.
        kMaxNameLength = 1023,
    };

    // The design-data record of one id: its bytes and their count. Answers
    // false when the record is not loaded.
    typedef bool (*RecordLookup)(uint32 id, const uint8** data, uint32* size);

    // Makes the instance when there is none (empty, not loaded).
    static void Create();
    // Frees the tables and the pending list and deletes the instance. Without
    // an instance: assertion "s_instance", nothing else. Names handed out stay
    // valid (the name store keeps them).
    static void Destroy();
    static GlobalEnumDatabase* Get() { return s_instance; }

    // LoadFile(name), marks the tables loaded, then ValidatePending. Creates
    // the instance when there is none.
    static void Load(const char* name);
    // Reads the resource file `name` (a short name; the shell builds the path)
    // synchronously through the resource loader and adds its tables, then
    // releases the file. A file that cannot be loaded is reported ("pResolveObject
    // != 0") and adds nothing. Returns the number of tables added.
    static uint32 LoadFile(const char* name);
    // Adds the tables of already loaded root data of `rootSize` bytes, taking
    // each table's record from `lookup` (null: the loaded design data).
    // Returns the number of tables added; damaged parts are skipped as above.
    static uint32 LoadFromRoot(const void* root, uint32 rootSize, RecordLookup lookup);
    // Marks the tables loaded (Load does this after LoadFile).
    static void SetLoaded();
    // Resolves and validates (reporting) every queued value in queue order,
    // then empties the queue.
    static void ValidatePending();

    // --- look-ups (called through GlobalEnum) ---

    bool IsLoaded() const { return m_loaded; }
    uint32 GetNumTables() const;
    // Name of table `index` (null past the end).
    const char* GetTableTypeName(uint32 index) const;
    uint32 GetNumPending() const;

    // The stored value of `hash` in the first table of type `typeName` (any
    // table, first hit in load order, for null), or null.
    const GlobalEnum* Find(uint32 hash, const char* typeName) const;
    // The first table of that type (case-insensitive), as an index, or -1.
    int32 FindTable(const char* typeName) const;
    const GlobalEnum* FindInTable(uint32 tableIndex, uint32 hash) const;
    // Appends a copy of `value` whose names are copied into the name store.
    void QueuePending(const GlobalEnum& value);

    // Copies `text` into the name store (or finds the copy made before) and
    // returns the copy, which lives until the program ends. Null for null, and
    // null with a report when out of memory.
    static const char* StoreName(const char* text);

    // Use Create and Destroy; these are public only for the allocator.
    GlobalEnumDatabase();
    ~GlobalEnumDatabase();
    GlobalEnumDatabase(const GlobalEnumDatabase&) = delete;
    GlobalEnumDatabase& operator=(const GlobalEnumDatabase&) = delete;

private:
    struct Impl;

    // Appends an empty table of that type; its index, or -1 when out of memory.
    int32 AddTable(const char* typeName);
    // Adds `value` to table `tableIndex` unless its hash is there already.
    void InsertValue(uint32 tableIndex, const GlobalEnum& value);
    friend struct GlobalEnumLoader;

    static GlobalEnumDatabase* s_instance;

    Impl* m_impl;
    bool m_loaded;
};
} // namespace kiv
