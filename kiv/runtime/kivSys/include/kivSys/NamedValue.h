#pragma once
// Named values: the blackboard that scripts, action graphs, animation graphs,
// state control and game code share. Values of a few simple types are stored
// under a name symbol, once for the whole game (global scope) or per instance
// (instance scope); the option scope reads registered options. A
// kiv::NamedValue is a small reference (scope, name, instance) through which
// the value is read with conversions, written with optional change logging
// ("Named Values/Log..." options, "NamedValue" channel), cleared, tested
// against a constant and set from a typed constant.
//
// Main thread only: the tables have no lock.

#include "kivSys/HashMap.h"
#include "kivSys/InstanceHandle.h"
#include "kivSys/Symbol.h"
#include "kivSys/Types.h"

namespace kiv
{
// Four floats; what vector reads return (the math types live above this module).
struct NamedValueVector
{
    float x, y, z, w;
};

class NamedValue
{
public:
    enum Scope : uint32
    {
        kScopeGlobal = 0,
        kScopeIntro = 1, // not supported: reads give neutral values, writes do nothing
        kScopeInstance = 2,
        kScopeOption = 3,
    };

    // Stored value types. 0-4 are plain values; 5-9 call a function with the
    // slot's argument word whenever they are read.
    enum Type : uint32
    {
        kTypeVector3 = 0,
        kTypeVector4 = 1,
        kTypeInt = 2,
        kTypeFloat = 3,
        kTypeBool = 4,
        kTypeComputedVector3 = 5, // const NamedValueVector* fn(arg)
        kTypeComputedVector4 = 6, // void fn(arg, NamedValueVector* out)
        kTypeComputedInt = 7,     // int32 fn(arg)
        kTypeComputedFloat = 8,   // float fn(arg)
        kTypeComputedBool = 9,    // bool fn(arg)
    };

    typedef const NamedValueVector* (*VectorFn)(uint32 arg);
    typedef void (*Vector4Fn)(uint32 arg, NamedValueVector* out);
    typedef int32 (*IntFn)(uint32 arg);
    typedef float (*FloatFn)(uint32 arg);
    typedef bool (*BoolFn)(uint32 arg);

    // A stored value: its type and 16 bytes of payload.
    struct ValueSlot
    {
        uint32 type;
        union
        {
            float v[4];
            int32 i;
            float f;
            uint8 b;
            struct
            {
                uint32 arg;
                void* fn;
            } computed;
        };
    };
    static_assert(sizeof(ValueSlot) == 20, "type word and 16 bytes of payload");

    // Where a value lives: scope, name symbol, instance (instance scope only).
    struct Descriptor
    {
        uint32 scope;
        uint16 name;
        InstanceHandle instance;
    };

    // Kinds of the condition and constant records.
    enum Kind : uint32
    {
        kKindBool = 0,
        kKindInt = 1,
        kKindFloat = 2,
        kKindVector = 3,
    };
    union Constant
    {
        uint8 b;
        int32 i;
        float f;
        int32 xyz[3]; // whole units, converted to floats when used
    };
    // A test of a named value against a constant: operator 0 "<", 1 "<=",
    // 2 "==", 3 "!=", 4 ">", 5 ">=" (vectors: 2 "within 50 units", 3 "not").
    struct Condition
    {
        const char* name;
        uint32 scope;
        uint32 kind;
        uint32 op;
        Constant constant;
    };
    // A typed value to write into a named value.
    struct ConstantValue
    {
        const char* name;
        uint32 scope;
        uint32 kind;
        Constant constant;
    };
    struct InstanceInt
    {
        uint16 name;
        int32 value;
    };

    typedef HashMap<uint16, ValueSlot> Table;

    // Global scope, no name.
    NamedValue();
    // Takes its own count on the descriptor's name.
    explicit NamedValue(const Descriptor& desc);
    NamedValue(const NamedValue& other);
    NamedValue& operator=(const NamedValue& other);
    ~NamedValue() {}

    // Instance scope on `instance`, the name interned from `name`.
    void InitForInstance(const InstanceHandle& instance, const char* name);
    // Clears the name, then by a prefix (ASCII case ignored): "global." and
    // "option." set the scope and intern the rest as the name; "intro." and
    // "instance." set scope 1 or 2 and assert "0" without a name; any other text
    // leaves the scope as it was and no name.
    void Parse(const char* text);
    // Copies scope, name and (instance scope) the handle.
    void Assign(const Descriptor& desc);

    uint32 GetScope() const { return m_scope; }
    uint16 GetName() const { return m_name.GetID(); }
    const InstanceHandle& GetInstance() const { return m_instance; }

    // The value's slot, or null. Global: inserted (float 0.0) when missing,
    // whatever `create` says; null before CreateGlobals. Instance: null when
    // the instance has no named-value component and `create` is false;
    // otherwise the component is made and the slot found or inserted. Intro and
    // option scopes: null.
    ValueSlot* GetStorage(bool create) const;

    // Reads with conversions; with no value: false, 0, 0.0, the zero vector or
    // (0, 0, 0, 1) for GetVector4.
    bool GetBool() const;
    int32 GetInt() const;
    float GetFloat() const;
    NamedValueVector GetVector() const; // w = 0
    NamedValueVector GetVector4() const;

    // Writes (global and instance scopes only), with change logging.
    void SetBool(bool value) const;
    void SetInt(int32 value) const;
    void SetFloat(float value) const;
    void SetVector3(float x, float y, float z) const;
    void SetVector4(float x, float y, float z, float w) const;

    // Removes every value of this name from its table; returns how many.
    uint32 Clear() const;

    // Compares the named value (built from the record, on `instance` when not
    // null) with the record's constant. An operator above 5 or a kind above 3
    // gives false.
    static bool TestCondition(const Condition& condition, const InstanceHandle* instance);
    // Writes the record's constant; `negate` writes the logical negation of
    // bools, ints (0 -> 1, else 0) and floats (0.0 -> 1.0, else 0.0).
    static void SetFromConstant(const ConstantValue& constant, const InstanceHandle* instance, bool negate);
    // SetInt of each entry in the instance scope of `instance`.
    static void InitInstanceInts(const InstanceHandle& instance, const InstanceInt* list, uint32 count);

    // The global table's life: CreateGlobals asserts "s_globalVar == 0",
    // DestroyGlobals "s_globalVar != 0".
    static void CreateGlobals();
    static void DestroyGlobals();
    static Table* GetGlobals() { return s_globalVar; }

    // Removes every node named `name` from `table` (releasing their symbol
    // counts); returns how many. Also used by the instance component.
    static uint32 RemoveFromTable(Table& table, uint16 name);
    // Releases the symbol count of every name in `table` and empties it.
    static void ReleaseTable(Table& table);
    // Capacity request and buckets in use of every value table.
    enum
    {
        kTableCapacity = 100,
        kTableBuckets = 17,
    };

private:
    // The slot of an option-scope reference: built from the option's value.
    bool ReadOption(ValueSlot& out) const;
    // The slot to read: the stored one, the option's, or null.
    const ValueSlot* ReadSlot(ValueSlot& scratch) const;
    // The slot a setter writes (global and instance scopes), or null.
    ValueSlot* GetWritableSlot() const;
    // True when the change log is on and its filter lets this name through.
    bool IsLogged() const;
    // Writes "'name' (scope) = valueText" to the "NamedValue" channel.
    void LogLine(const char* valueText) const;

    uint32 m_scope;
    Symbol m_name;
    InstanceHandle m_instance;

    static Table* s_globalVar;
};
} // namespace kiv
