#pragma once
// The records a script type's record block holds: member and local variable
// records, look-up entries, function declarations and bodies, struct types and
// vtables. They arrive inside one block with the type's resource and are read
// in place: nothing here is constructed, copied or freed one by one (the only
// exception is the native built-in table, which builds its own prototypes and
// function records). Sizes and offsets are fixed by the package format and
// pinned below; symbol ids stored in records hold no references.

#include "kivScript/DataType.h"
#include "kivScript/ScriptArray.h"

namespace kiv
{
class GCObject;
class NativeScriptType;
class ScriptSequence;
class ScriptType;
struct Prototype;

// A name as the records hold it: the lower-case form first (compared), then
// the name as written (shown). Raw ids, no references.
struct NameIds
{
    uint16 nocaseStr;
    uint16 str;
};
static_assert(sizeof(NameIds) == 4, "name pairs are two 16-bit ids");

// A name pair handed out by value: each copy holds its own references.
struct NameTuple
{
    NameTuple() {}
    NameTuple(uint16 nocase, uint16 written) : nocaseStr(nocase), str(written) {}
    Symbol nocaseStr;
    Symbol str;
};

// Native entry of functions and events: (self, argument count, argument slots,
// result address or null). `self` is the script object, or the container for
// the built-in functions of dynamic arrays and maps.
typedef void (*NativeFunction)(GCObject* self, int32 argc, uint32* args, void* result);
// Native entry of sequence functions: answers the new sequence (or null).
typedef ScriptSequence* (*NativeSequenceFunction)(GCObject* self, int32 argc, uint32* args);

// The record of one member variable, function argument or local (20 bytes).
struct VariableInfo
{
    DataType m_type;
    uint16 m_offset;  // within the instance data, frame or struct value
    uint16 m_name;    // symbol id of the name (lower-case form)
    uint32 m_default; // constant initialiser data word (InitValueFromData)

    uint32 GetOffset() const { return m_offset; }
};
static_assert(sizeof(VariableInfo) == 20, "member records are 20 bytes");

// Look-up entry of a member variable (8 bytes).
struct DataMemberInfo
{
    uint16 m_name;      // symbol id (lower-case form)
    uint16 m_index;     // into the type's m_dataMembers
    const char* m_text; // the name as written
};
static_assert(sizeof(DataMemberInfo) == 8, "member look-up entries are 8 bytes");

// Look-up entry of a function body (4 bytes).
struct FunctionIndexEntry
{
    uint16 m_name;  // symbol id of the function name
    uint16 m_index; // into the type's m_functions
};
static_assert(sizeof(FunctionIndexEntry) == 4, "function look-up entries are 4 bytes");

// Start-list entry: a native member to initialise in script. Arrives naming a
// script type; linking replaces that by the type's native script type.
struct StartEntry
{
    union
    {
        ScriptType* m_scriptType; // before linking
        NativeScriptType* m_type; // after linking
    };
    uint32 m_offset; // of the member in the instance data
};
static_assert(sizeof(StartEntry) == 8, "start-list entries are 8 bytes");

// The declaration of one function (28 bytes).
struct Prototype
{
    enum CallType : uint8
    {
        FUNCTION = 0,
        EVENT = 1,
        SEQUENCE = 2,
    };
    enum Flags : uint8
    {
        kFinal = 1u << 0,
        kPrivate = 1u << 1,
        kProtected = 1u << 2,
    };

    CallType GetCallType() const { return CallType(m_callType); }

    ScriptType* m_declaringType; // null for the native built-in functions
    uint8 m_flags;
    uint8 m_callType;
    uint16 m_vtableIndex;
    NameIds m_name;
    ScriptArray<VariableInfo> m_arguments; // offsets within the function frame
    DataType m_returnType;                 // VOID for no result
};
static_assert(sizeof(Prototype) == 28, "prototypes are 28 bytes");

// One body of a function (28 bytes).
struct Function
{
    enum Flags : uint8
    {
        NATIVE = 1u << 0, // the body is a native entry, not byte code
    };

    const Prototype* GetPrototype() const { return m_prototype; }
    uint8 GetFlags() const { return m_flags; }
    bool IsNative() const { return (m_flags & NATIVE) != 0; }
    uint32 GetInstanceSize() const { return m_frameSize; }
    uint32 GetInstanceAlign() const { return m_frameAlign; }
    uint32 GetStackSize() const { return m_stackSize; }

    Prototype* m_prototype; // null only for a placeholder left by a compile error
    uint8 m_flags;
    uint8 m_state; // the state whose body this is; 0 for the default state
    uint16 m_frameSize;
    uint16 m_frameAlign;
    uint16 m_stackSize; // operand stack depth in 32-bit slots
    ScriptArray<VariableInfo> m_locals;
    ScriptArray<StartEntry> m_startList; // always empty
    union
    {
        NativeFunction m_nativeFunction; // functions and events
        NativeSequenceFunction m_nativeSequence; // sequence functions
    };
    ScriptArray<uint32> m_code; // byte code of a non-native body
};
static_assert(sizeof(Function) == 28, "function records are 28 bytes");

// A struct type declared by a script type (16 bytes). STRUCT and STRUCT_REF
// data types point at one.
class StructType
{
public:
    enum : uint16
    {
        kHasReferences = 1u << 0, // some member holds objects the collector must mark
        kNeedsDestroy = 1u << 1,  // some member needs destroying
    };

    uint16 GetFlags() const { return m_flags; }
    uint32 GetSize() const { return m_size; }
    uint32 GetAlign() const { return m_align; }
    uint32 GetMemberCount() const { return m_members.Size(); }
    const VariableInfo* GetMembers() const { return m_members.Data(); }

    // Value operations over the members in record order; each member's value
    // lies at the value's address plus the member's offset. A member that does
    // not fit the struct's size or alignment (the records come from files) is
    // reported in every build when values are built and skipped by every
    // operation: it is neither built nor touched.
    void Construct(void* value) const;
    // `init`: u32 count (> 0) then count x {u32 member index, u32 word}, member
    // indices ascending; members not named take their default. A pair out of
    // order is never used. An empty or null list is reported and every member
    // takes its default.
    void InitFromData(void* value, const void* init) const;
    void CopyConstruct(void* value, const void* other) const;
    void Assign(void* value, const void* other) const;
    void Destroy(void* value) const;
    void Mark(void* value) const;

    ScriptType* m_owner;
    uint16 m_flags;
    uint16 m_size;
    uint16 m_align;
    uint16 m_reserved;
    ScriptArray<VariableInfo> m_members;

    // Whether a member lies inside a value of this struct; `report` raises
    // the failure (in every build) for the operations that build values.
    bool Fits(const VariableInfo& member, bool report) const;
};
static_assert(sizeof(StructType) == 16, "struct type records are 16 bytes");

// A vtable: a 16-bit count, then at the next 4-byte boundary that many body
// pointers; entry s is the body in state s, entry 0 the default-state body.
struct VTable
{
    uint16 m_count;
    uint16 m_pad;

    Function* const* Entries() const { return reinterpret_cast<Function* const*>(this + 1); }
};
static_assert(sizeof(VTable) == 4, "vtable entries start 4 bytes in");

// The vtable block of a type record (12 bytes).
struct VTableBlock
{
    enum : uint8
    {
        kOwn = 1u << 0,    // the block owns m_table
        kRunOwn = 1u << 1, // the block owns m_stateRun
    };

    uint16 m_count;      // entries of m_table
    uint8 m_stateCount;  // states of the type, the default state included
    uint8 m_ownership;
    Function** m_stateRun; // body of each state, or null
    VTable** m_table;
};
static_assert(sizeof(VTableBlock) == 12, "the vtable block is 12 bytes");
} // namespace kiv
