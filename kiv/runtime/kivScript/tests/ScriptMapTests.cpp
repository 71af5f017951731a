#include "ScriptTestSupport.h"

#include "kivScript/ScriptMap.h"
#include "kivScript/ScriptRegistrations.h"
#include "testsupport/AssertRecorder.h"

#include <string>

namespace kiv
{
namespace
{
using namespace test;

class ScriptMapTest : public CollectorTest
{
protected:
    ScriptMapImpl* NewMap(DataType::Kind kind) { return KIV_NEW(ScriptMapImpl, kMemTagMisc, DataType(kind)); }
    static void Put(ScriptMapImpl* map, const char* key, int32 value)
    {
        *static_cast<int32*>(map->FindOrCreate(key)) = value;
    }
    static std::string Keys(const ScriptMapImpl* map)
    {
        std::string keys;
        for (ScriptMapImpl::Iterator it(*map); !it.AtEnd(); it.Next())
            keys += std::string(it.GetKey()) + " ";
        return keys;
    }
};

TEST_F(ScriptMapTest, EntriesStaySortedByteWise)
{
    ScriptMapImpl* map = NewMap(DataType::INT);
    Put(map, "b", 2);
    Put(map, "a", 1);
    Put(map, "c", 3);
    EXPECT_EQ("a b c ", Keys(map));
    EXPECT_EQ(2, *static_cast<int32*>(map->GetValueAt(1)));
    Put(map, "B", 20);       // case matters: upper case sorts first
    Put(map, "ab", 12);      // a prefix comes first
    Put(map, "\xC3\xA9", 9); // above 127: after every ASCII key
    EXPECT_EQ("B a ab b c \xC3\xA9 ", Keys(map));
}

TEST_F(ScriptMapTest, PositionalCursorRestartsWhenGoingBack)
{
    ScriptMapImpl* map = NewMap(DataType::INT);
    const char* keys[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6"};
    for (int i = 0; i < 7; ++i)
        Put(map, keys[i], i);
    EXPECT_EQ(5, *static_cast<int32*>(map->GetValueAt(5)));
    EXPECT_EQ(2, *static_cast<int32*>(map->GetValueAt(2)));
    EXPECT_EQ(nullptr, map->GetValueAt(7));
    EXPECT_EQ(nullptr, map->GetValueAt(-1));
    map->Erase("k0");
    EXPECT_EQ(3, *static_cast<int32*>(map->GetValueAt(2)));
}

TEST_F(ScriptMapTest, LookupCreatesNothingFindOrCreateDefaults)
{
    ScriptMapImpl* map = NewMap(DataType::INT);
    EXPECT_EQ(nullptr, map->Lookup("missing"));
    EXPECT_EQ(0u, map->GetCount());
    int32* created = static_cast<int32*>(map->FindOrCreate("missing"));
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(0, *created);
    // Value blocks never move while their key exists.
    for (const char* key : {"a", "z", "m", "b"})
        Put(map, key, 1);
    EXPECT_EQ(created, map->Lookup("missing"));
    map->Erase("absent");
    EXPECT_EQ(5u, map->GetCount());
    map->Clear();
    map->Clear();
    EXPECT_EQ(0u, map->GetCount());
    EXPECT_EQ(nullptr, map->Lookup(nullptr));
    EXPECT_EQ(nullptr, map->FindOrCreate(nullptr));
}

TEST_F(ScriptMapTest, CopiesHaveFreshKeysAndValues)
{
    ScriptMapImpl* map = NewMap(DataType::SYMBOL);
    const char* text = "value";
    for (const char* key : {"x", "y", "z"})
        DataType(DataType::SYMBOL).AssignValue(map->FindOrCreate(key), &text);
    ScriptMapImpl* copy = KIV_NEW(ScriptMapImpl, kMemTagMisc, *map);
    ASSERT_EQ(3u, copy->GetCount());
    for (uint32 i = 0; i < 3; ++i)
    {
        EXPECT_NE(map->GetEntries()[i].key.Get(), copy->GetEntries()[i].key.Get());
        EXPECT_NE(map->GetEntries()[i].value, copy->GetEntries()[i].value);
        EXPECT_STREQ("value", *static_cast<char**>(copy->GetEntries()[i].value));
    }
}

TEST_F(ScriptMapTest, AssignmentRulesFollowTheValueType)
{
    ScriptMapImpl* ints = NewMap(DataType::INT);
    Put(ints, "one", 1);
    ScriptMapImpl* untyped = KIV_NEW(ScriptMapImpl, kMemTagMisc, ScriptConstants::Void());
    {
        test::ScopedAssertRecorder asserts;
        *untyped = *ints;
        EXPECT_EQ(0u, asserts.Count());
    }
    EXPECT_EQ(DataType::INT, untyped->GetValueType().GetType());
    EXPECT_EQ(1, *static_cast<int32*>(untyped->Lookup("one")));

    ScriptMapImpl* floats = NewMap(DataType::FLOAT);
    test::ScopedAssertRecorder asserts;
    *floats = *ints;
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("copy.m_type == m_type"));
#endif
    EXPECT_EQ(0u, floats->GetCount());
}

TEST_F(ScriptMapTest, DuplicateConstantKeysAreRefused)
{
    ScriptMapImpl* map = NewMap(DataType::INT);
    const uint32 word = 4;
    map->Insert("k", &word);
    test::ScopedAssertRecorder asserts;
    const uint32 other = 5;
    map->Insert("k", &other);
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
    EXPECT_EQ(4, *static_cast<int32*>(map->Lookup("k")));
}

TEST_F(ScriptMapTest, BuiltinsHandleNullMapsAndKeys)
{
    uint32 result = 9;
    ScriptMapImpl::BuiltinSize(nullptr, nullptr, &result);
    EXPECT_EQ(0u, result);
    ScriptMapImpl* map = NewMap(DataType::INT);
    Put(map, "here", 1);
    const uint32 here[] = {uint32(uintptr_t("here"))};
    const uint32 none[] = {0};
    ScriptMapImpl::BuiltinFind(map, here, &result);
    EXPECT_EQ(1u, result & 0xFF);
    ScriptMapImpl::BuiltinFind(map, none, &result);
    EXPECT_EQ(0u, result & 0xFF);
    ScriptMapImpl::BuiltinFind(nullptr, here, &result);
    EXPECT_EQ(0u, result & 0xFF);
    ScriptMapImpl::BuiltinErase(map, none, nullptr);
    ScriptMapImpl::BuiltinErase(map, here, nullptr);
    EXPECT_EQ(0u, map->GetCount());
}

TEST_F(ScriptMapTest, MapsOfObjectsSurviveOnlyWhileReachable)
{
    ObjectNative objects;
    TestScriptType scriptType(&objects);
    DataType script(DataType::SCRIPT);
    script.InitUser(Symbol("Thing", false), scriptType.m_type);
    GCRoot<ValueHolder> holder(KIV_NEW(ValueHolder, kMemTagMisc, MakeContainer(DataType::MAP, script)));
    ScriptMapImpl* map = holder->Get<ScriptMapImpl>();
    ASSERT_NE(nullptr, map);
    for (const char* key : {"a", "b"})
    {
        ScriptObject* object = scriptType.m_type->CreateObject(nullptr);
        script.AssignValue(map->FindOrCreate(key), &object);
    }
    GC()->Collect();
    EXPECT_EQ(0, objects.m_deaths);
    map->Erase("a");
    GC()->Collect();
    EXPECT_EQ(1, objects.m_deaths);
    holder.Set(nullptr);
    GC()->Collect();
    EXPECT_EQ(2, objects.m_deaths);
    EXPECT_EQ(0u, GC()->NumObjects());
}
} // namespace
} // namespace kiv
