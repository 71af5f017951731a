#pragma once
// kiv::DataType: the type of every value script code can hold (variables,
// members, arguments, locals, return values, elements of fixed arrays, dynamic
// arrays and maps). It answers questions about the type (kind, size,
// alignment, equality, what it is made of) and performs the value operations
// on a value given only its address: default, build from constant data,
// copy-construct, assign, destroy, and mark for the garbage collector. Callers
// never switch on a value's kind themselves.
//
// A DataType is a value type: a copy deep-copies the owned sub-type and
// compound record and shares every descriptor (script, struct, enumeration
// type). The types stored in script packages (12 bytes each) are read in place
// and never copied, cleared or destroyed one by one.
//
// Values by kind: BOOL/BYTE one byte; INT/ENUM/NTENUM 32 bits; FLOAT a float;
// SYMBOL a kiv::ScriptSymbol (owned text or null); ARRAY the elements back to
// back; DYNARRAY/MAP/SCRIPT a pointer to a collected object (or null);
// NATIVE/STRUCT laid out by their descriptors; STRUCT_REF a counted pointer to
// a kiv::ScriptVuvStructRef. Container values behave as values: copying makes
// a new container, assigning copies the contents, only the collector ends one;
// every store of an object pointer passes the collector's write barrier.
//
// Value operations assert a non-null address and a compiled type. Main thread.

#include "kivSys/Symbol.h"

namespace kiv
{
class ScriptType;
class StructType;
class NativeScriptType;
class EnumType;

class DataType
{
public:
    enum Kind
    {
        VOID = 0,
        BOOL = 1,
        INT = 2,
        FLOAT = 3,
        SYMBOL = 4,
        BYTE = 5,
        ARRAY = 6,
        DYNARRAY = 7,
        MAP = 8,
        GENERIC = 9,
        NATIVE = 10,
        SCRIPT = 11,
        STRUCT = 12,
        STRUCT_REF = 13,
        ENUM = 14,
        NTENUM = 15,
    };
    enum : uint32
    {
        kMaxInitObjectDepth = 32, // objects made from initialiser data inside one another
    };

    // A generic native or script type instantiated with one type argument.
    struct Compound
    {
        ScriptType* m_script; // shared
        DataType* m_subType;  // owned
    };

    // An empty type of `kind`: kinds VOID..MAP are compiled at once; the user
    // kinds wait for their descriptor.
    explicit DataType(Kind kind = VOID);
    DataType(const DataType& other);
    // Copies through a temporary; assigning a type to itself changes nothing.
    DataType& operator=(const DataType& other);
    ~DataType();

    // Copies `other` into this record, which must be empty (VOID, nothing owned).
    void CopyFrom(const DataType& other);
    // Frees what the record owns; the kind becomes VOID (the name is kept).
    void Clear();

    // Completes an empty NATIVE type: name, optional type argument (makes the
    // type compound), and the script type (compiled exactly when non-null).
    void InitNative(const Symbol& userType, const DataType* subType, ScriptType* script);
    // Completes an empty ARRAY (with `arraySize` elements, at most 255),
    // DYNARRAY or MAP (`arraySize` ignored) with a copy of its element type.
    void InitContainer(const DataType& subType, uint32 arraySize = 0);
    // Completes an empty GENERIC (bound type or null), SCRIPT (script type),
    // STRUCT or STRUCT_REF (struct type), ENUM (enumeration) or NTENUM (script
    // type) with its name and descriptor; compiled when the descriptor is given.
    void InitUser(const Symbol& userType, void* descriptor);

    bool operator==(const DataType& other) const;
    bool operator!=(const DataType& other) const { return !(*this == other); }

    Kind GetType() const { return Kind(m_type); }
    uint32 GetArraySize() const;
    const Symbol& GetUserType() const { return m_userType; }
    bool HasSubType() const;
    const DataType* GetSubType() const;
    ScriptType* GetScriptType() const;
    StructType* GetStruct() const;
    NativeScriptType* GetNativeType() const;
    EnumType* GetEnum() const { return m_type == ENUM ? m_enum : nullptr; }
    bool IsCompound() const { return m_isCompound != 0; }
    bool IsGenericArg() const { return m_isGenericArg != 0; }
    // Compiled, and so is every sub-type.
    bool IsCompiled() const;
    // The type's own compiled flag: IsCompiled() for the kinds without a
    // sub-type or descriptor (BOOL, BYTE, INT, FLOAT), without the call.
    bool HasCompiledFlag() const { return m_compiled != 0; }
    // The byte size (= alignment) of a plain value — INT, FLOAT 4; BOOL, BYTE
    // 1 — whose bytes are the whole value: built by copying, never destroyed
    // or marked. 0 for every other kind.
    uint32 GetPlainBytes() const
    {
        const Kind kind = GetType();
        if (kind == INT || kind == FLOAT)
            return 4;
        return kind == BOOL || kind == BYTE ? 1u : 0u;
    }

    // Byte size and alignment of a value; both assert "IsCompiled()". GENERIC
    // has none (asserted; the answer is then 1).
    uint32 GetByteSize() const;
    uint32 GetAlign() const;
    // Whether values own something that DestroyValue must release.
    bool NeedsDestroy() const;

    // Predicates over the kind.
    bool IsUserType() const;
    bool Is32Bit() const;
    bool Is8Bit() const;
    bool ValueIsAddress() const;
    bool IsGCObject() const;
    bool MayHoldGCObjects() const;
    bool IsContainer() const;

    // Value operations (see the top of this file).
    void InitValue(void* value) const;
    // `data` is the address of the constant's data word (of its byte for BOOL
    // and BYTE); list formats: ARRAY/DYNARRAY {u32 count, count x {u32 index,
    // u32 word}} sorted by index, MAP {u32 count, count x {key text, u32 word}}.
    // A SCRIPT value made while kMaxInitObjectDepth objects are already being
    // made from initialiser data stays null (reported): initialisers that
    // name their own type would otherwise nest without end.
    void InitValueFromData(void* value, const void* data) const;
    // For ARRAY a null `other` gives every element its default.
    void CopyConstructValue(void* value, const void* other) const;
    void AssignValue(void* value, const void* other) const;
    void DestroyValue(void* value) const;
    // ARRAY only: marks every object the (nested) elements reach.
    void MarkArrayValue(void* values) const;
    // Marks what one value reaches: object pointers, structs that hold
    // references, fixed arrays. Nothing for other kinds.
    void MarkValue(void* value) const;

    // Text of a SYMBOL value, or of a NATIVE value of a value type: its byte
    // count with the terminator (0 for none).
    uint32 GetStringBytes(const void* value) const;
    // Copies that text to buffer + offset (room for GetStringBytes bytes is the
    // caller's), overwrites the value's first word with the offset and advances
    // it. Only for a byte copy of a value that is about to be sent: the value
    // is no longer a live value afterwards.
    void PackString(void* value, char* buffer, uint32& offset) const;

private:
    uint32 m_type : 4;
    uint32 m_builtin : 1; // set and copied with m_compiled for built-in kinds; read by nothing
    uint32 m_compiled : 1;
    uint32 m_isGenericArg : 1;
    uint32 m_isCompound : 1;
    uint32 m_arraySize : 8;
    uint32 m_unused : 16;
    Symbol m_userType;
    uint16 m_reserved;
    union
    {
        DataType* m_subType;  // ARRAY, DYNARRAY, MAP, GENERIC (owned)
        ScriptType* m_script; // NATIVE, SCRIPT, NTENUM (shared)
        Compound* m_compound; // the same kinds when compound (owned)
        StructType* m_struct; // STRUCT, STRUCT_REF (shared)
        EnumType* m_enum;     // ENUM (shared)
        void* m_payload;
    };
};
static_assert(sizeof(DataType) == 12, "packages store data types as 12 bytes");
} // namespace kiv
