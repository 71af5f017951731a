#include "ScriptTestSupport.h"

#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptRegistrations.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

class ScriptDynArrayTest : public CollectorTest
{
protected:
    ScriptDynArrayImpl* NewArray(DataType::Kind kind)
    {
        return KIV_NEW(ScriptDynArrayImpl, kMemTagMisc, DataType(kind));
    }
    void PushInts(ScriptDynArrayImpl* array, int count, int first = 0)
    {
        for (int i = 0; i < count; ++i)
        {
            int32 value = first + i;
            array->PushBack(&value);
        }
    }
    static int32 IntAt(const ScriptDynArrayImpl* array, int32 index)
    {
        return *static_cast<int32*>(array->GetElement(index));
    }
};

TEST_F(ScriptDynArrayTest, GrowthDoublesToOneTwentyEightThenAddsOneTwentyEight)
{
    const struct
    {
        int32 from;
        int32 to;
    } kCases[] = {{0, 1}, {1, 2}, {64, 128}, {128, 256}, {256, 384}, {384, 512}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.to, ScriptDynArrayImpl::GrowCapacity(c.from)) << c.from;
    ScriptDynArrayImpl* array = NewArray(DataType::INT);
    PushInts(array, 300);
    EXPECT_EQ(300, array->GetSize());
    EXPECT_EQ(384, array->GetCapacity());
    EXPECT_EQ(299, IntAt(array, 299));
}

TEST_F(ScriptDynArrayTest, ResizeKeepsStorageAndClearFreesIt)
{
    ScriptDynArrayImpl* array = NewArray(DataType::SYMBOL);
    const char* texts[] = {"a", "b", "c", "d", "e"};
    for (const char*& text : texts)
    {
        char* value = const_cast<char*>(text);
        array->PushBack(&value); // copied
    }
    const int32 capacity = array->GetCapacity();
    array->Resize(2);
    EXPECT_EQ(2, array->GetSize());
    EXPECT_EQ(capacity, array->GetCapacity());
    array->Resize(4);
    EXPECT_EQ(nullptr, *static_cast<char**>(array->GetElement(3))); // defaults
    array->Resize(0);
    EXPECT_NE(nullptr, array->GetData());
    array->Clear();
    EXPECT_EQ(nullptr, array->GetData());
    EXPECT_EQ(0, array->GetCapacity());
}

TEST_F(ScriptDynArrayTest, RemoveKeepsOrderAndIgnoresBadIndexes)
{
    ScriptDynArrayImpl* array = NewArray(DataType::INT);
    PushInts(array, 4, 10); // 10 11 12 13
    const int32 capacity = array->GetCapacity();
    for (int32 bad : {-1, 4})
    {
        const uint32 args[] = {uint32(bad)};
        ScriptDynArrayImpl::BuiltinRemove(array, args, nullptr);
        EXPECT_EQ(4, array->GetSize());
    }
    array->RemoveAt(1);
    ASSERT_EQ(3, array->GetSize());
    EXPECT_EQ(10, IntAt(array, 0));
    EXPECT_EQ(12, IntAt(array, 1));
    EXPECT_EQ(13, IntAt(array, 2));
    EXPECT_EQ(capacity, array->GetCapacity());
    array->PopBack();
    EXPECT_EQ(2, array->GetSize());
    test::ScopedAssertRecorder asserts;
    array->RemoveAt(7);
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
    EXPECT_EQ(2, array->GetSize());
}

TEST_F(ScriptDynArrayTest, SetAtGrowsWithDefaults)
{
    ScriptDynArrayImpl* array = NewArray(DataType::INT);
    int32 value = 99;
    array->SetAt(5, &value);
    ASSERT_EQ(6, array->GetSize());
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(0, IntAt(array, i));
    EXPECT_EQ(99, IntAt(array, 5));
    test::ScopedAssertRecorder asserts;
    array->SetAt(-1, &value);
    EXPECT_EQ(6, array->GetSize());
}

TEST_F(ScriptDynArrayTest, AssignmentCopiesOnlyBetweenMatchingOrUntypedArrays)
{
    ScriptDynArrayImpl* ints = NewArray(DataType::INT);
    PushInts(ints, 3, 1);
    ScriptDynArrayImpl* floats = NewArray(DataType::FLOAT);
    floats->AssignFrom(*ints);
    EXPECT_EQ(0, floats->GetSize());
    EXPECT_EQ(DataType::FLOAT, floats->GetElementType().GetType());

    ScriptDynArrayImpl* untyped = KIV_NEW(ScriptDynArrayImpl, kMemTagMisc, ScriptConstants::Void());
    *untyped = *ints;
    EXPECT_EQ(DataType::INT, untyped->GetElementType().GetType());
    ASSERT_EQ(3, untyped->GetSize());
    EXPECT_EQ(3, IntAt(untyped, 2));
    EXPECT_NE(ints->GetData(), untyped->GetData());

    ScriptDynArrayImpl* other = NewArray(DataType::INT);
    PushInts(other, 5);
    *other = *ints; // replaces the contents
    EXPECT_EQ(3, other->GetSize());
    *other = *other;
    EXPECT_EQ(3, other->GetSize());
}

TEST_F(ScriptDynArrayTest, CopiesHoldExactlyTheSourceSize)
{
    ScriptDynArrayImpl* empty = NewArray(DataType::INT);
    ScriptDynArrayImpl* emptyCopy = KIV_NEW(ScriptDynArrayImpl, kMemTagMisc, *empty);
    EXPECT_EQ(nullptr, emptyCopy->GetData());
    ScriptDynArrayImpl* three = NewArray(DataType::INT);
    three->Reserve(8);
    PushInts(three, 3);
    ScriptDynArrayImpl* copy = KIV_NEW(ScriptDynArrayImpl, kMemTagMisc, *three);
    EXPECT_EQ(3, copy->GetCapacity());
    EXPECT_EQ(3, copy->GetSize());
    EXPECT_EQ(2, IntAt(copy, 2));
}

TEST_F(ScriptDynArrayTest, BuiltinsHandleNullArraysAndSlots)
{
    uint32 result = 77;
    ScriptDynArrayImpl::BuiltinSize(nullptr, nullptr, &result);
    EXPECT_EQ(0u, result);
    ScriptDynArrayImpl::BuiltinPop(nullptr, nullptr, nullptr);
    ScriptDynArrayImpl::BuiltinClear(nullptr, nullptr, nullptr);

    ScriptDynArrayImpl* bytes = NewArray(DataType::BYTE);
    const uint32 pushed[] = {0x1234AB};
    ScriptDynArrayImpl::BuiltinPush(bytes, pushed, nullptr);
    EXPECT_EQ(0xAB, *static_cast<uint8*>(bytes->GetElement(0)));
    const uint32 size[] = {uint32(-3)};
    ScriptDynArrayImpl::BuiltinResize(bytes, size, nullptr);
    ScriptDynArrayImpl::BuiltinSize(bytes, nullptr, &result);
    EXPECT_EQ(1u, result);
}

TEST_F(ScriptDynArrayTest, FromDataFillsGapsAndRejectsDescendingIndexes)
{
    const DataType type = MakeContainer(DataType::DYNARRAY, DataType(DataType::INT));
    const uint32 list[] = {2, 1, 11, 4, 44};
    const void* data = list;
    ScriptDynArrayImpl* array = nullptr;
    type.InitValueFromData(&array, &data);
    ASSERT_NE(nullptr, array);
    ASSERT_EQ(5, array->GetSize());
    EXPECT_EQ(0, IntAt(array, 0));
    EXPECT_EQ(11, IntAt(array, 1));
    EXPECT_EQ(44, IntAt(array, 4));
    test::ScopedAssertRecorder asserts;
    const uint32 word = 5;
    array->SetFromData(2, &word);
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
    EXPECT_EQ(0, IntAt(array, 2));
}

TEST_F(ScriptDynArrayTest, ArraysSurviveOnlyWhileReachable)
{
    // An array of arrays held by a rooted value: the inner arrays are reached
    // through the outer one's MarkChildren.
    const DataType inner = MakeContainer(DataType::DYNARRAY, DataType(DataType::INT));
    const DataType outer = MakeContainer(DataType::DYNARRAY, inner);
    GCRoot<ValueHolder> holder(KIV_NEW(ValueHolder, kMemTagMisc, outer));
    ScriptDynArrayImpl* outerArray = holder->Get<ScriptDynArrayImpl>();
    ASSERT_NE(nullptr, outerArray);
    outerArray->Resize(3); // three new inner arrays
    EXPECT_EQ(5u, GC()->NumObjects());
    for (int i = 0; i < 3; ++i)
        GC()->UpdateFrame(false);
    GC()->Collect();
    EXPECT_EQ(5u, GC()->NumObjects());
    outerArray->PopBack(); // the popped inner array is left to the collector
    GC()->Collect();
    EXPECT_EQ(4u, GC()->NumObjects());
    holder.Set(nullptr);
    GC()->Collect();
    EXPECT_EQ(0u, GC()->NumObjects());
}
} // namespace
} // namespace kiv
