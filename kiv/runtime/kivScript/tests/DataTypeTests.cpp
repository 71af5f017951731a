#include "ScriptTestSupport.h"

#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptSymbol.h"
#include "kivScript/ScriptVuvStructRef.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

// A struct {INT at 0, SYMBOL at 4}: 8 bytes, members need destroying.
struct IntSymbolStruct
{
    IntSymbolStruct()
    {
        m_members.m_items[0].m_type = DataType(DataType::INT);
        m_members.m_items[0].m_offset = 0;
        m_members.m_items[0].m_default = 5;
        m_members.m_items[1].m_type = DataType(DataType::SYMBOL);
        m_members.m_items[1].m_offset = 4;
        m_members.m_items[1].m_default = uint32(uintptr_t("dflt"));
        m_struct.m_owner = nullptr;
        m_struct.m_flags = StructType::kNeedsDestroy;
        m_struct.m_size = 8;
        m_struct.m_align = 4;
        m_struct.m_reserved = 0;
        m_struct.m_members.Set(m_members.m_items);
    }
    CountedArray<VariableInfo, 2> m_members;
    StructType m_struct;
};

class DataTypeTest : public CollectorTest
{
protected:
    CountingNative m_native;
    TestScriptType m_nativeScript{&m_native};
    ObjectNative m_objects;
    TestScriptType m_objectScript{&m_objects};
    IntSymbolStruct m_intSymbol;

    DataType Native() const
    {
        DataType type(DataType::NATIVE);
        type.InitNative(Symbol("Pair", false), nullptr, m_nativeScript.m_type);
        return type;
    }
    DataType Script() const
    {
        DataType type(DataType::SCRIPT);
        type.InitUser(Symbol("Thing", false), m_objectScript.m_type);
        return type;
    }
    DataType Struct() const
    {
        DataType type(DataType::STRUCT);
        type.InitUser(Symbol("IntSymbol", false), const_cast<StructType*>(&m_intSymbol.m_struct));
        return type;
    }
};

TEST_F(DataTypeTest, SizesAlignmentsAndPredicates)
{
    const DataType intType(DataType::INT);
    struct Case
    {
        const char* name;
        DataType type;
        uint32 size;
        uint32 align;
        bool needsDestroy;
        bool is32;
        bool address;
        bool gc;
        bool mayHold;
    } const kCases[] = {
        {"VOID", DataType(DataType::VOID), 0, 1, false, false, false, false, false},
        {"BOOL", DataType(DataType::BOOL), 1, 1, false, false, false, false, false},
        {"INT", intType, 4, 4, false, true, false, false, false},
        {"FLOAT", DataType(DataType::FLOAT), 4, 4, false, true, false, false, false},
        {"SYMBOL", DataType(DataType::SYMBOL), 4, 4, true, true, false, false, false},
        {"BYTE", DataType(DataType::BYTE), 1, 1, false, false, false, false, false},
        {"ARRAY 3x4 INT", MakeContainer(DataType::ARRAY, MakeContainer(DataType::ARRAY, intType, 4), 3), 48, 4, false,
         false, true, false, true},
        {"ARRAY 2 SYMBOL", MakeContainer(DataType::ARRAY, DataType(DataType::SYMBOL), 2), 8, 4, true, false, true,
         false, true},
        {"DYNARRAY", MakeContainer(DataType::DYNARRAY, intType), 4, 4, false, true, false, true, true},
        {"MAP", MakeContainer(DataType::MAP, intType), 4, 4, false, true, false, true, true},
        {"NATIVE", Native(), 8, 4, true, false, true, false, false},
        {"SCRIPT", Script(), 4, 4, false, true, false, true, true},
        {"STRUCT", Struct(), 8, 4, true, false, true, false, true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.type.IsCompiled());
        EXPECT_EQ(c.size, c.type.GetByteSize());
        EXPECT_EQ(c.align, c.type.GetAlign());
        EXPECT_EQ(c.needsDestroy, c.type.NeedsDestroy());
        EXPECT_EQ(c.is32, c.type.Is32Bit());
        EXPECT_EQ(c.address, c.type.ValueIsAddress());
        EXPECT_EQ(c.gc, c.type.IsGCObject());
        EXPECT_EQ(c.mayHold, c.type.MayHoldGCObjects());
        const DataType copy(c.type);
        EXPECT_TRUE(copy == c.type);
        EXPECT_EQ(c.size, copy.GetByteSize());
    }
}

TEST_F(DataTypeTest, EqualityComparesStructureAndNames)
{
    const DataType intType(DataType::INT);
    const DataType floatType(DataType::FLOAT);
    DataType compound(DataType::NATIVE);
    compound.InitNative(Symbol("Pair", false), &intType, m_nativeScript.m_type);
    struct Case
    {
        const char* name;
        DataType a;
        DataType b;
        bool equal;
    } const kCases[] = {
        {"dynarrays of INT", MakeContainer(DataType::DYNARRAY, intType), MakeContainer(DataType::DYNARRAY, intType),
         true},
        {"dynarray INT/FLOAT", MakeContainer(DataType::DYNARRAY, intType),
         MakeContainer(DataType::DYNARRAY, floatType), false},
        {"array sizes", MakeContainer(DataType::ARRAY, intType, 2), MakeContainer(DataType::ARRAY, intType, 3), false},
        {"map/dynarray", MakeContainer(DataType::MAP, intType), MakeContainer(DataType::DYNARRAY, intType), false},
        {"compound/plain native", compound, Native(), false},
        {"compound copies", compound, DataType(compound), true},
        {"script names", Script(), Script(), true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.equal, c.a == c.b);
        EXPECT_EQ(c.equal, c.b == c.a);
    }
    DataType assigned(DataType::INT);
    assigned = compound;
    EXPECT_TRUE(assigned == compound);
    EXPECT_TRUE(assigned.IsCompound());
    EXPECT_NE(compound.GetSubType(), assigned.GetSubType()); // deep copy
    assigned = assigned;
    EXPECT_TRUE(assigned == compound);
    assigned.Clear();
    EXPECT_EQ(DataType::VOID, assigned.GetType());
}

TEST_F(DataTypeTest, ScalarValuesDefaultCopyAssignAndDestroy)
{
    struct Case
    {
        DataType::Kind kind;
        uint32 data;
    } const kCases[] = {
        {DataType::BOOL, 1}, {DataType::BYTE, 0xAB}, {DataType::INT, 0x12345678}, {DataType::FLOAT, 0x3F800000},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(int(c.kind));
        const DataType type(c.kind);
        const uint32 mask = type.GetByteSize() == 1 ? 0xFFu : 0xFFFFFFFFu;
        uint32 a = 0xFFFFFFFF;
        uint32 b = 0;
        type.InitValue(&a);
        EXPECT_EQ(0u, a & mask);
        type.InitValueFromData(&b, &c.data);
        EXPECT_EQ(c.data & mask, b & mask);
        type.AssignValue(&a, &b);
        EXPECT_EQ(c.data & mask, a & mask);
        uint32 d = 0;
        type.CopyConstructValue(&d, &a);
        EXPECT_EQ(c.data & mask, d & mask);
        type.DestroyValue(&d);
        EXPECT_EQ(c.data & mask, d & mask); // plain data is left alone
    }
}

TEST_F(DataTypeTest, SymbolValuesOwnTheirText)
{
    const DataType type(DataType::SYMBOL);
    char* a = reinterpret_cast<char*>(1);
    type.InitValue(&a);
    EXPECT_EQ(nullptr, a);
    const char* constant = "hello";
    type.InitValueFromData(&a, &constant);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(constant, a);
    EXPECT_STREQ("hello", a);
    char* b = nullptr;
    type.CopyConstructValue(&b, &a);
    EXPECT_NE(a, b);
    EXPECT_STREQ("hello", b);
    char* const before = a;
    type.AssignValue(&a, &a); // to itself: keeps its text
    EXPECT_EQ(before, a);
    EXPECT_EQ(6u, type.GetStringBytes(&a));
    char buffer[16] = {};
    uint32 offset = 3;
    char* const packed = b;
    type.PackString(&b, buffer, offset); // b's text is now in the buffer
    EXPECT_EQ(9u, offset);
    EXPECT_STREQ("hello", buffer + 3);
    EXPECT_EQ(3u, uint32(uintptr_t(b)));
    type.DestroyValue(&a);
    EXPECT_EQ(nullptr, a);
    ScriptSymbol::Free(packed); // a packed value no longer owns its text
}

TEST_F(DataTypeTest, FixedArraysBuildFromSparseDataAndDestroyPerElement)
{
    const DataType ints = MakeContainer(DataType::ARRAY, DataType(DataType::INT), 4);
    const uint32 list[] = {2, 1, 11, 3, 33};
    const void* data = list;
    int32 values[4] = {9, 9, 9, 9};
    ints.InitValueFromData(values, &data);
    EXPECT_EQ(0, values[0]);
    EXPECT_EQ(11, values[1]);
    EXPECT_EQ(0, values[2]);
    EXPECT_EQ(33, values[3]);
    ints.DestroyValue(values); // INT elements: nothing touched
    EXPECT_EQ(33, values[3]);

    const DataType symbols = MakeContainer(DataType::ARRAY, DataType(DataType::SYMBOL), 2);
    char* texts[2];
    symbols.InitValue(texts);
    const char* word = "w";
    DataType(DataType::SYMBOL).InitValueFromData(&texts[1], &word);
    char* copies[2];
    symbols.CopyConstructValue(copies, texts);
    EXPECT_STREQ("w", copies[1]);
    symbols.DestroyValue(texts);
    symbols.DestroyValue(copies);
    EXPECT_EQ(nullptr, texts[1]);
    EXPECT_EQ(nullptr, copies[1]);
    // A fixed array copied from nothing takes defaults.
    symbols.CopyConstructValue(copies, nullptr);
    EXPECT_EQ(nullptr, copies[0]);
}

TEST_F(DataTypeTest, StructRefsAreCounted)
{
    DataType type(DataType::STRUCT_REF);
    type.InitUser(Symbol("Ref", false), const_cast<StructType*>(&m_intSymbol.m_struct));
    ScriptVuvStructRef* a = nullptr;
    type.InitValue(&a);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(nullptr, a->GetData());
    ScriptVuvStructRef* b = nullptr;
    type.CopyConstructValue(&b, &a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->GetRefCount());
    ScriptVuvStructRef* c = nullptr;
    type.InitValue(&c);
    type.AssignValue(&c, &a); // c's own reference object goes
    EXPECT_EQ(3, a->GetRefCount());
    type.DestroyValue(&b);
    type.DestroyValue(&c);
    EXPECT_EQ(nullptr, b);
    type.DestroyValue(&a);
}

TEST_F(DataTypeTest, NativeValuesUseTheirNativeType)
{
    const DataType type = Native();
    CountingNative::Value a;
    type.InitValue(&a);
    EXPECT_EQ(7, a.m_a);
    CountingNative::Value b;
    type.CopyConstructValue(&b, &a);
    EXPECT_EQ(2, m_native.m_constructed);
    EXPECT_EQ(1, m_native.m_copied);
#if KIV_DEVELOPMENT
    EXPECT_EQ(6u, type.GetStringBytes(&b)); // "(7,7)"
#endif
    type.DestroyValue(&a);
    EXPECT_EQ(1, m_native.m_destructed);
}

TEST_F(DataTypeTest, StructValuesWalkTheirMembers)
{
    const DataType type = Struct();
    struct Value
    {
        int32 m_int;
        char* m_text;
    } a, b;
    type.InitValue(&a);
    EXPECT_EQ(5, a.m_int);
    EXPECT_STREQ("dflt", a.m_text);
    const char* other = "other";
    const uint32 init[] = {1, 1, uint32(uintptr_t(other))};
    const void* initData = init;
    type.InitValueFromData(&b, &initData);
    EXPECT_EQ(5, b.m_int); // member 0 from its default
    EXPECT_STREQ("other", b.m_text);
    type.AssignValue(&a, &b);
    EXPECT_STREQ("other", a.m_text);
    EXPECT_NE(a.m_text, b.m_text);
    type.DestroyValue(&a);
    type.DestroyValue(&b);
    EXPECT_EQ(nullptr, a.m_text);
}

TEST_F(DataTypeTest, ScriptValuesPassTheWriteBarrier)
{
    const DataType type = Script();
    ScriptObject* made = nullptr;
    ScriptType* const scriptType = m_objectScript.m_type;
    type.InitValueFromData(&made, &scriptType); // created and started
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(1, m_objects.m_starts);
    GCRoot<ScriptObject> keep(made);
    ScriptObject* loose = m_objectScript.m_type->CreateObject(nullptr);
    GC()->StartCollection();
    GC()->Step(1); // the root is scanned
    ScriptObject* slot = nullptr;
    type.CopyConstructValue(&slot, &loose);
    EXPECT_TRUE(loose->IsMarked());
    keep.Set(nullptr);
    GC()->Collect();
    GC()->Collect();
    EXPECT_EQ(2, m_objects.m_deaths);
}

TEST_F(DataTypeTest, MarkArrayValueVisitsEveryNestedElement)
{
    const DataType type = MakeContainer(DataType::ARRAY, MakeContainer(DataType::ARRAY, Script(), 4), 3);
    ScriptObject* objects[12];
    for (ScriptObject*& object : objects)
        object = m_objectScript.m_type->CreateObject(nullptr);
    GC()->StartCollection();
    type.MarkArrayValue(objects);
    for (ScriptObject* object : objects)
        EXPECT_TRUE(object->IsMarked());
    GC()->Collect();
    GC()->Collect();
    EXPECT_EQ(12, m_objects.m_deaths);
}

TEST_F(DataTypeTest, ContainerValuesAreCopiedNeverShared)
{
    const DataType ints = MakeContainer(DataType::DYNARRAY, DataType(DataType::INT));
    ValueHolder* a = KIV_NEW(ValueHolder, kMemTagMisc, ints);
    ValueHolder* b = KIV_NEW(ValueHolder, kMemTagMisc, ints);
    GCRoot<ValueHolder> ra(a);
    GCRoot<ValueHolder> rb(b);
    ScriptDynArrayImpl* arrayA = a->Get<ScriptDynArrayImpl>();
    ScriptDynArrayImpl* arrayB = b->Get<ScriptDynArrayImpl>();
    ASSERT_NE(nullptr, arrayA);
    int32 value = 42;
    arrayA->PushBack(&value);
    ints.AssignValue(b->m_value, a->m_value);
    EXPECT_EQ(arrayB, b->Get<ScriptDynArrayImpl>()); // same object, new contents
    EXPECT_EQ(1, arrayB->GetSize());
    ScriptDynArrayImpl* copy = nullptr;
    ints.CopyConstructValue(&copy, a->m_value);
    EXPECT_NE(arrayA, copy);
    EXPECT_EQ(42, *static_cast<int32*>(copy->GetElement(0)));

    const DataType map = MakeContainer(DataType::MAP, DataType(DataType::INT));
    const uint32 entries[] = {2, uint32(uintptr_t("b")), 2, uint32(uintptr_t("a")), 1};
    const void* entryData = entries;
    ScriptMapImpl* built = nullptr;
    map.InitValueFromData(&built, &entryData);
    ASSERT_EQ(2u, built->GetCount());
    EXPECT_EQ(1, *static_cast<int32*>(built->GetValueAt(0)));
    ScriptMapImpl* mapCopy = nullptr;
    map.CopyConstructValue(&mapCopy, &built);
    EXPECT_NE(built, mapCopy);
    EXPECT_EQ(2u, mapCopy->GetCount());
    ScriptMapImpl* fromNothing = nullptr;
    ScriptMapImpl* const none = nullptr;
    map.CopyConstructValue(&fromNothing, &none);
    ASSERT_NE(nullptr, fromNothing);
    EXPECT_EQ(0u, fromNothing->GetCount());

    // Only the holders keep their arrays.
    const uint32 before = GC()->NumObjects();
    GC()->Collect();
    EXPECT_EQ(before - 4, GC()->NumObjects()); // copy, built, mapCopy, fromNothing
    ra.Set(nullptr);
    rb.Set(nullptr);
}

TEST_F(DataTypeTest, GenericValueOperationsAreRefused)
{
    DataType type(DataType::GENERIC);
    type.InitUser(Symbol("T", false), nullptr);
    test::ScopedAssertRecorder asserts;
    uint32 value = 0;
    type.InitValue(&value);
    EXPECT_EQ(1u, type.GetByteSize());
#if KIV_DEVELOPMENT
    EXPECT_GE(asserts.Count(), 2u);
#endif
}
} // namespace
} // namespace kiv
