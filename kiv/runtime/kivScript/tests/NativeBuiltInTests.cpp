#include "ScriptTypeBuilder.h"

#include "kivScript/NativeBuiltIn.h"
#include "kivScript/ScriptDynArray.h"
#include "kivScript/ScriptMap.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;

enum MapIndex
{
    kMapSize,
    kMapClear,
    kMapFind,
    kMapErase
};
enum ArrayIndex
{
    kArraySize,
    kArrayClear,
    kArrayResize,
    kArrayRemove,
    kArrayPush,
    kArrayPop
};

class NativeBuiltInTest : public CollectorTest
{
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        ASSERT_NE(nullptr, NativeBuiltIn::Create());
    }
    void TearDown() override
    {
        NativeBuiltIn::Destroy();
        CollectorTest::TearDown();
    }

    static const Function& Get(DataType::Kind kind, uint32 index)
    {
        return NativeBuiltIn::GetInstance()->GetFunctions(kind)[index];
    }
    // Calls built-in `index` of `kind` on `self` with one argument slot.
    static uint32 Call(DataType::Kind kind, uint32 index, GCObject* self, uint32 arg = 0)
    {
        uint32 args[1] = {arg};
        uint32 result = 0xCDCDCDCD;
        Get(kind, index).m_nativeFunction(self, 1, args, &result);
        return result;
    }
};

TEST_F(NativeBuiltInTest, TablesHoldOneRecordPerBuiltIn)
{
    NativeBuiltIn* builtIns = NativeBuiltIn::GetInstance();
    EXPECT_EQ(4u, builtIns->GetFunctions(DataType::MAP).Size());
    EXPECT_EQ(6u, builtIns->GetFunctions(DataType::DYNARRAY).Size());
    EXPECT_EQ(0u, builtIns->GetFunctions(DataType::INT).Size());

    struct Case
    {
        DataType::Kind m_kind;
        uint32 m_index;
        DataType::Kind m_result;
        uint32 m_argc;
        DataType::Kind m_arg;
    } cases[] = {
        {DataType::MAP, kMapSize, DataType::INT, 0, DataType::VOID},
        {DataType::MAP, kMapFind, DataType::BOOL, 1, DataType::SYMBOL},
        {DataType::MAP, kMapErase, DataType::VOID, 1, DataType::SYMBOL},
        {DataType::DYNARRAY, kArrayResize, DataType::VOID, 1, DataType::INT},
        {DataType::DYNARRAY, kArrayPush, DataType::VOID, 1, DataType::GENERIC},
        {DataType::DYNARRAY, kArrayPop, DataType::VOID, 0, DataType::VOID},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.m_kind << "/" << c.m_index);
        const Function& function = Get(c.m_kind, c.m_index);
        EXPECT_TRUE(function.IsNative());
        EXPECT_EQ(0, function.m_state);
        EXPECT_NE(nullptr, function.m_nativeFunction);
        const Prototype* prototype = function.GetPrototype();
        ASSERT_NE(nullptr, prototype);
        EXPECT_EQ(nullptr, prototype->m_declaringType);
        EXPECT_EQ(Prototype::FUNCTION, prototype->GetCallType());
        EXPECT_EQ(0, prototype->m_name.nocaseStr);
        EXPECT_EQ(c.m_result, prototype->m_returnType.GetType());
        ASSERT_EQ(c.m_argc, prototype->m_arguments.Size());
        if (c.m_argc)
        {
            EXPECT_EQ(c.m_arg, prototype->m_arguments[0].m_type.GetType());
            EXPECT_EQ(0, prototype->m_arguments[0].m_name);
        }
    }
}

TEST_F(NativeBuiltInTest, RecordsAreFoundBackByAddress)
{
    NativeBuiltIn* builtIns = NativeBuiltIn::GetInstance();
    uint32 kind = 0, index = 0;
    EXPECT_TRUE(builtIns->FindFunction(&Get(DataType::DYNARRAY, kArrayPush), kind, index));
    EXPECT_EQ(uint32(DataType::DYNARRAY), kind);
    EXPECT_EQ(4u, index);
    EXPECT_TRUE(builtIns->FindFunction(&Get(DataType::MAP, kMapErase), kind, index));
    EXPECT_EQ(uint32(DataType::MAP), kind);
    EXPECT_EQ(3u, index);

    TypeBuilder script("game", "Thing");
    Function& own = script.AddFunction("Size");
    script.Finish();
    EXPECT_FALSE(builtIns->FindFunction(&own, kind, index));
    EXPECT_FALSE(builtIns->FindFunction(nullptr, kind, index));
}

TEST_F(NativeBuiltInTest, CreatingTwiceOrDestroyingNothingIsReported)
{
    NativeBuiltIn* first = NativeBuiltIn::GetInstance();
    ScopedAssertRecorder asserts;
    EXPECT_EQ(first, NativeBuiltIn::Create()); // the instance is kept
    KIV_EXPECT_ASSERTS(asserts, 1);
    NativeBuiltIn::Destroy();
    EXPECT_EQ(nullptr, NativeBuiltIn::GetInstance());
    NativeBuiltIn::Destroy();
    KIV_EXPECT_ASSERTS(asserts, 2);
    NativeBuiltIn::Create(); // for TearDown
}

TEST_F(NativeBuiltInTest, DynamicArrayBuiltIns)
{
    GCRoot<ScriptDynArrayImpl> array(KIV_NEW(ScriptDynArrayImpl, kMemTagMisc, DataType(DataType::INT)));
    GCObject* self = array.Get();
    for (uint32 value : {10u, 20u, 30u})
        Call(DataType::DYNARRAY, kArrayPush, self, value);
    EXPECT_EQ(3u, Call(DataType::DYNARRAY, kArraySize, self));

    Call(DataType::DYNARRAY, kArrayRemove, self, uint32(-1)); // out of range: nothing
    Call(DataType::DYNARRAY, kArrayRemove, self, 3);
    EXPECT_EQ(3, array->GetSize());
    Call(DataType::DYNARRAY, kArrayRemove, self, 0);
    ASSERT_EQ(2, array->GetSize());
    EXPECT_EQ(20, *static_cast<int32*>(array->GetElement(0)));

    Call(DataType::DYNARRAY, kArrayPop, self);
    ASSERT_EQ(1, array->GetSize());
    EXPECT_EQ(20, *static_cast<int32*>(array->GetElement(0)));
    Call(DataType::DYNARRAY, kArrayResize, self, 4);
    EXPECT_EQ(4, array->GetSize());
    Call(DataType::DYNARRAY, kArrayClear, self);
    EXPECT_EQ(0, array->GetSize());
    Call(DataType::DYNARRAY, kArrayPop, self); // empty: nothing
    EXPECT_EQ(0, array->GetSize());
}

TEST_F(NativeBuiltInTest, PushTakesWideElementsByAddress)
{
    DataType vectorish(DataType::ARRAY);
    vectorish.InitContainer(DataType(DataType::INT), 3);
    GCRoot<ScriptDynArrayImpl> array(KIV_NEW(ScriptDynArrayImpl, kMemTagMisc, vectorish));
    const int32 value[3] = {1, 2, 3};
    Call(DataType::DYNARRAY, kArrayPush, array.Get(), uint32(uintptr_t(value)));
    ASSERT_EQ(1, array->GetSize());
    EXPECT_EQ(3, static_cast<int32*>(array->GetElement(0))[2]);
}

TEST_F(NativeBuiltInTest, MapBuiltIns)
{
    GCRoot<ScriptMapImpl> map(KIV_NEW(ScriptMapImpl, kMemTagMisc, DataType(DataType::INT)));
    const uint32 one = 1;
    map->Insert("alpha", &one);
    map->Insert("beta", &one);
    GCObject* self = map.Get();
    const uint32 alpha = uint32(uintptr_t("alpha"));
    EXPECT_EQ(2u, Call(DataType::MAP, kMapSize, self));
    EXPECT_EQ(1u, Call(DataType::MAP, kMapFind, self, alpha) & 0xFF);
    Call(DataType::MAP, kMapErase, self, alpha);
    EXPECT_EQ(0u, Call(DataType::MAP, kMapFind, self, alpha) & 0xFF);
    EXPECT_EQ(1u, Call(DataType::MAP, kMapSize, self));
    Call(DataType::MAP, kMapClear, self);
    EXPECT_EQ(0u, Call(DataType::MAP, kMapSize, self));
}

TEST_F(NativeBuiltInTest, NullContainersChangeNothing)
{
    const uint32 key = uint32(uintptr_t("k"));
    EXPECT_EQ(0u, Call(DataType::DYNARRAY, kArraySize, nullptr));
    EXPECT_EQ(0u, Call(DataType::MAP, kMapSize, nullptr));
    EXPECT_EQ(0u, Call(DataType::MAP, kMapFind, nullptr, key) & 0xFF);
    for (uint32 index : {uint32(kArrayClear), uint32(kArrayResize), uint32(kArrayRemove), uint32(kArrayPush),
                         uint32(kArrayPop)})
        Call(DataType::DYNARRAY, index, nullptr, 1);
    Call(DataType::MAP, kMapClear, nullptr);
    Call(DataType::MAP, kMapErase, nullptr, key);
}
} // namespace
} // namespace kiv
