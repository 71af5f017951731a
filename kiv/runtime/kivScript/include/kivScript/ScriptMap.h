#pragma once
// kiv::ScriptMapImpl: the object behind every MAP script value: a dictionary
// from SYMBOL texts to values of one value type, kept as an array sorted by key
// (byte-wise, unsigned; a prefix first) and reclaimed by the garbage collector.
// A MAP variable never shares its map: copying the value makes a new map,
// assigning copies the entries (kivScript/DataType.h).
//
// Each value lives in its own block, which never moves while its key exists:
// an address a look-up returns stays valid until that key is erased or the
// map cleared. Positional access walks a cursor that restarts at 0 on every
// insertion, erasure and assignment. A map whose value type is VOID is untyped
// and takes the value type of the first map assigned to it. Main thread only.

#include "kivScript/DataType.h"
#include "kivScript/GCObject.h"
#include "kivScript/ScriptSymbol.h"
#include "kivSys/Array.h"

namespace kiv
{
class Allocator;

class ScriptMapImpl : public GCObject
{
public:
    struct Entry
    {
        ScriptSymbol key;
        void* value; // block of the value size
    };

    // Registers with the collector (marked children, finalised); no entries.
    explicit ScriptMapImpl(const DataType& valueType);
    // As above with `source`'s value type and copies of its entries.
    ScriptMapImpl(const ScriptMapImpl& source);
    // Asserts "m_map.empty()" (the collector clears the map first).
    ~ScriptMapImpl() override;

    void MarkChildren() override;
    // Clear.
    void Finalize() override;
    const char* GetTypeName() const override { return "ScriptMapImpl"; }

    const DataType& GetValueType() const { return m_type; }
    uint32 GetCount() const { return m_map.size(); }
    const Entry* GetEntries() const { return m_map.begin(); }

    // The value block of `key`, or null (null key: null).
    void* Lookup(const char* key) const;
    // The value block of `key`, creating the entry with the default value when
    // absent; null for a null key or when out of memory.
    void* FindOrCreate(const char* key);
    // Building from package constants: a new entry built from initialiser
    // data. The key must be absent (asserted; a duplicate changes nothing).
    void Insert(const char* key, const void* data);
    // Destroys and removes the entry of `key`; an absent key changes nothing.
    void Erase(const char* key);
    // The value block of the entry at `position` in key order, or null outside
    // 0..count-1. Positions above 65535 are served too (the cursor is 32-bit).
    void* GetValueAt(int32 position);
    // Destroys every value and key; the entry array's storage stays.
    void Clear();
    // Appends copies of `source`'s entries (keys and values).
    void CopyEntries(const ScriptMapImpl& source);
    // Takes a copy of `source`'s entries: nothing for itself; asserts
    // "copy.m_type == m_type" and changes nothing when the value types differ
    // and this map is typed; an untyped map takes the source's value type.
    void AssignFrom(const ScriptMapImpl& source);
    ScriptMapImpl& operator=(const ScriptMapImpl& source)
    {
        AssignFrom(source);
        return *this;
    }

    // Iteration for native code.
    class Iterator
    {
    public:
        explicit Iterator(const ScriptMapImpl& map) : m_it(map.m_map.begin()), m_end(map.m_map.end()) {}
        bool AtEnd() const { return m_it == m_end; }
        void Next();
        const char* GetKey() const;
        void* GetValue() const;

    private:
        const Entry* m_it;
        const Entry* m_end;
    };

    // The built-in functions of MAP values, called with the map (may be null),
    // the argument slots and the result slot. Find and Erase take a SYMBOL
    // argument (a text pointer in the slot).
    static void BuiltinSize(ScriptMapImpl* map, const uint32* args, uint32* result);
    static void BuiltinClear(ScriptMapImpl* map, const uint32* args, uint32* result);
    static void BuiltinFind(ScriptMapImpl* map, const uint32* args, uint32* result);
    static void BuiltinErase(ScriptMapImpl* map, const uint32* args, uint32* result);

private:
    // Bisection: true and the entry's index when found, else the insertion index.
    bool Search(const char* key, uint32* index) const;
    // A new entry at `index` with a copy of `key` and an uninitialised value
    // block; null when out of memory.
    Entry* InsertEntry(uint32 index, const char* key);
    void FreeEntry(Entry& entry);
    void ResetCursor()
    {
        m_cursorIndex = 0;
        m_cursorEntry = m_map.begin();
    }

    uint32 m_valueSize; // wider than a value type can need, so large struct values fit
    uint32 m_cursorIndex;
    Entry* m_cursorEntry;
    DataType m_type;
    Allocator* m_allocator;
    Array<Entry> m_map;

    friend class Iterator;
};
} // namespace kiv
