#pragma once
// kiv::ScriptDynArrayImpl: the object behind every DYNARRAY script value: a
// growable array of values of one element type, reclaimed by the garbage
// collector. A DYNARRAY variable never shares its array: copying the value
// makes a new array, assigning copies the contents (kivScript/DataType.h).
//
// Elements lie inline in one block (memory tag "kivScript/ScriptInst");
// slots 0..size-1 hold constructed values, the rest raw memory. Capacity grows
// 1, 2, 4 ... 128, then by 128 slots at a time. An array whose element type is
// VOID is untyped: it holds nothing and takes the element type of the first
// array assigned to it. Main thread only.

#include "kivScript/DataType.h"
#include "kivScript/GCObject.h"
#include "kivSys/Assert.h"

namespace kiv
{
class ScriptDynArrayImpl : public GCObject
{
public:
    // Registers with the collector (marked children, finalised) and starts
    // empty with a copy of `elementType`.
    explicit ScriptDynArrayImpl(const DataType& elementType);
    // As above with `source`'s element type, holding copies of its elements in
    // storage of exactly its size (none when empty).
    ScriptDynArrayImpl(const ScriptDynArrayImpl& source);
    // Asserts "m_size == 0" (the collector clears the array first).
    ~ScriptDynArrayImpl() override;

    void MarkChildren() override;
    // Clear.
    void Finalize() override;
    const char* GetTypeName() const override { return "ScriptDynArrayImpl"; }

    const DataType& GetElementType() const { return m_type; }
    uint32 GetElemSize() const { return m_elemSize; }
    int32 GetSize() const { return m_size; }
    int32 GetCapacity() const { return m_capacity; }
    void* GetData() const { return m_data; }
    // Address of element `index` (asserts "index >= 0 && index < m_size").
    void* GetElement(int32 index) const;

    // Storage for exactly `capacity` elements when more than now; elements are
    // moved by copy-construction and destruction. False when out of memory.
    bool Reserve(int32 capacity);
    // Destroys the elements past `size` (capacity kept) or appends defaults.
    // A negative size asserts and changes nothing.
    void Resize(int32 size);
    // Appends a copy of the value at `value`.
    void PushBack(const void* value);
    // Assigns the value at `value` to element `index`, growing the array to
    // index + 1 first when needed. A negative index or null value asserts
    // "index >= 0 && inst" and changes nothing.
    void SetAt(int32 index, const void* value);
    // Building from package constants: element `index` from initialiser data,
    // defaults in the gap before it. Indices must ascend (asserted
    // "size > m_size"; an entry out of order changes nothing).
    void SetFromData(int32 index, const void* data);
    // Removes element `index`, moving the later ones down (order and capacity
    // kept). An index outside asserts and changes nothing.
    void RemoveAt(int32 index);
    // Removes the last element; nothing on an empty array.
    void PopBack();
    // Destroys every element and frees the storage.
    void Clear();
    // Takes a copy of `source`'s contents: nothing for itself; nothing when the
    // element types differ and this array is typed; an untyped array takes the
    // source's element type.
    void AssignFrom(const ScriptDynArrayImpl& source);
    ScriptDynArrayImpl& operator=(const ScriptDynArrayImpl& source)
    {
        AssignFrom(source);
        return *this;
    }

    // 0 -> 1; doubles up to 128; then + 128. Asserts "cap >= 0".
    static int32 GrowCapacity(int32 capacity);

    // The built-in functions of DYNARRAY values, called with the array (may be
    // null), the argument slots and the result slot.
    static void BuiltinSize(ScriptDynArrayImpl* array, const uint32* args, uint32* result);
    static void BuiltinClear(ScriptDynArrayImpl* array, const uint32* args, uint32* result);
    static void BuiltinResize(ScriptDynArrayImpl* array, const uint32* args, uint32* result);
    static void BuiltinRemove(ScriptDynArrayImpl* array, const uint32* args, uint32* result);
    // The slot holds the value itself for 8- and 32-bit element kinds, else the
    // value's address.
    static void BuiltinPush(ScriptDynArrayImpl* array, const uint32* args, uint32* result);
    static void BuiltinPop(ScriptDynArrayImpl* array, const uint32* args, uint32* result);

protected:
    char* Slot(int32 index) const { return static_cast<char*>(m_data) + index * m_elemSize; }

    DataType m_type;
    uint32 m_elemSize;
    int32 m_size;
    int32 m_capacity;
    void* m_data;
};

// Typed view for native code over arrays of a native element class.
template <class T>
class ScriptDynArray : public ScriptDynArrayImpl
{
public:
    explicit ScriptDynArray(const DataType& elementType) : ScriptDynArrayImpl(elementType) {}
    ~ScriptDynArray() override {}

    T& operator[](int32 index) const
    {
        KIV_ASSERT(index >= 0 && index < m_size);
        return *reinterpret_cast<T*>(Slot(index));
    }
};

// Typed view over arrays of a NATIVE element type.
template <class T>
class ScriptNativeDynArray : public ScriptDynArray<T>
{
public:
    explicit ScriptNativeDynArray(const DataType& elementType) : ScriptDynArray<T>(elementType)
    {
        KIV_ASSERT_MSG(elementType.GetType() == DataType::NATIVE, "type == DataType::NATIVE");
    }
};
} // namespace kiv
