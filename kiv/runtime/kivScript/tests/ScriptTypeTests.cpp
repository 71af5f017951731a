#include "ScriptTypeBuilder.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptSymbol.h"
#include "testsupport/AssertRecorder.h"

#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace
{
using namespace test;

// game.Actor { int Health @4; bool Alive @8 } with states default/Idle/Attack
// and functions Think (states 0 and 2), Die; game.Soldier : Actor
// { float Aim @12; symbol Call @16 } overriding Think; other.Crate, unrelated.
class ScriptTypeTest : public CollectorTest
{
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        m_actor.AddState("");
        m_actor.AddState("Idle");
        m_actor.AddState("Attack");
        m_actor.AddMember("Health", DataType::INT, 4, 100);
        m_actor.AddMember("Alive", DataType::BOOL, 8, 1);
        m_actorThink = &m_actor.AddFunction("Think", 0);
        m_actorThinkAttack = &m_actor.AddFunction("Think", 2);
        m_actorDie = &m_actor.AddFunction("Die");
        m_actor.Finish(&m_native, 12, 4);
        m_actor.Type()->m_resourceId = 11;

        m_soldier.AddMember("Aim", DataType::FLOAT, 12, 0);
        m_soldier.AddMember("Call", DataType::SYMBOL, 16, uint32(uintptr_t("hut")));
        m_soldierThink = &m_soldier.AddFunction("Think");
        m_soldier.Finish(nullptr, 20, 4);
        m_soldier.Type()->m_resourceId = 22;

        m_crate.Finish(&m_crateNative, 4, 4);
    }

    ObjectNative m_native;
    ObjectNative m_crateNative;
    TypeBuilder m_actor{"game", "Actor"};
    TypeBuilder m_soldier{"game", "Soldier", &m_actor};
    TypeBuilder m_crate{"other", "Crate"};
    Function* m_actorThink = nullptr;
    Function* m_actorThinkAttack = nullptr;
    Function* m_actorDie = nullptr;
    Function* m_soldierThink = nullptr;
};

TEST_F(ScriptTypeTest, RecordsAnswerThroughTheAccessors)
{
    ScriptType* soldier = m_soldier.Type();
    EXPECT_STREQ("soldier", soldier->GetName().nocaseStr.c_str());
    EXPECT_STREQ("Soldier", soldier->GetName().str.c_str());
    EXPECT_STREQ("game", soldier->GetPackageName().c_str());
    EXPECT_EQ(m_actor.Type(), soldier->GetSuper());
    EXPECT_EQ(20, soldier->GetInstanceSize());
    EXPECT_EQ(4, soldier->GetInstanceAlign());
    EXPECT_TRUE(soldier->IsValid());
    EXPECT_FALSE(soldier->IsConcrete());
    EXPECT_EQ(1, soldier->GetInheritanceDepth());
    EXPECT_EQ(0, m_actor.Type()->GetInheritanceDepth());
    EXPECT_EQ(3u, m_actor.Type()->GetFunctions().Size());
    EXPECT_EQ(&m_native, soldier->GetNative()); // a derived type shares its base's descriptor
}

TEST_F(ScriptTypeTest, TypeStillLoadingHasAPlaceholderName)
{
    ScopedAssertRecorder asserts;
    ScriptType* loading = KIV_NEW(ScriptType, kMemTagMisc, 0u); // a short record still gets its header
    KIV_EXPECT_ASSERTS(asserts, 1);
    loading->AddRef();
    char expected[64];
    snprintf(expected, sizeof(expected), "NotLoaded(0x%x)", unsigned(reinterpret_cast<uintptr_t>(loading)));
    const NameTuple name = loading->GetName();
    EXPECT_STREQ(expected, name.nocaseStr.c_str());
    EXPECT_EQ(name.nocaseStr, name.str);
    EXPECT_FALSE(loading->IsA(m_actor.Type()->GetName().nocaseStr));
    EXPECT_FALSE(loading->IsValid());
    EXPECT_EQ(nullptr, loading->GetSuper());
    loading->Release();
}

TEST_F(ScriptTypeTest, FunctionsAreFoundAlongTheChain)
{
    const Symbol think("think", true);
    const Symbol die("die", true);
    EXPECT_EQ(m_soldierThink, m_soldier.Type()->FindFunction(think)); // the derived body hides the base's
    EXPECT_EQ(m_actorThink, m_actor.Type()->FindFunction(think));     // first entry of a type wins
    EXPECT_EQ(m_actorDie, m_soldier.Type()->FindFunction(die));       // only in the base

    ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, m_soldier.Type()->FindFunction(Symbol("fly", true)));
    KIV_EXPECT_ASSERTS(asserts, 1);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Failed to look up function for symbol fly in script soldier in package game"));
#endif
}

TEST_F(ScriptTypeTest, LookUpEntriesPointingOutsideTheirTablesAreRejected)
{
    // Entries come from files: a damaged index must not reach past the table.
    m_soldier.m_index.m_items[0].m_index = 7;
    m_soldier.m_infos.m_items[0].m_index = 9;
    ScopedAssertRecorder asserts;
    EXPECT_EQ(m_actorThink, m_soldier.Type()->FindFunction(Symbol("think", true))); // falls through to the base
    EXPECT_EQ(nullptr, m_soldier.Type()->FindVariable("aim"));
    KIV_EXPECT_ASSERTS(asserts, 3); // two bad entries, then the miss
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("entry.m_index < data->m_functions.Size()"));
    EXPECT_TRUE(asserts.Contains("info.m_index < data->m_dataMembers.Size()"));
#endif
}

TEST_F(ScriptTypeTest, MembersAreFoundByTextIgnoringCaseAndBySymbol)
{
    ScriptType* soldier = m_soldier.Type();
    VariableInfo* health = soldier->FindVariable("Health");
    ASSERT_NE(nullptr, health);
    EXPECT_EQ(health, soldier->FindVariable("hEALTH"));
    EXPECT_EQ(4u, health->GetOffset());
    EXPECT_EQ(health, soldier->GetDataMember(Symbol("health", true)));
    DataMemberInfo* info = soldier->GetDataMemberInfo(Symbol("aim", true));
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("Aim", info->m_text);

    ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, soldier->GetDataMember(Symbol("Health", true))); // a different id: no match
    EXPECT_EQ(nullptr, soldier->FindVariable("Speed"));
    EXPECT_EQ(nullptr, soldier->GetDataMemberInfo(Symbol("speed", true)));
    KIV_EXPECT_ASSERTS(asserts, 3);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("Failed to look up data member for symbol"));
    EXPECT_TRUE(asserts.Contains("Failed to look up Script Variable \"Speed\" in script \"soldier\""));
    EXPECT_TRUE(asserts.Contains("Failed to look up data member info for symbol"));
#endif
}

TEST_F(ScriptTypeTest, StatesVTableIndicesAndOffsetsByName)
{
    ScriptType* actor = m_actor.Type();
    ScriptType* soldier = m_soldier.Type();
    uint32 value = 99;
    EXPECT_TRUE(actor->FindStateIndex(Symbol("attack", true), value));
    EXPECT_EQ(2u, value);
    EXPECT_FALSE(soldier->FindStateIndex(Symbol("attack", true), value)); // bases are not searched
    EXPECT_EQ(0u, actor->GetStateIndex(Symbol()));
    EXPECT_EQ(1u, actor->GetStateIndex(Symbol("idle", true)));
    EXPECT_EQ(uint32(ScriptType::kNoState), actor->GetStateIndex(Symbol("sleep", true)));

    EXPECT_TRUE(soldier->FindVTableIndex(Symbol("die", true), value));
    EXPECT_EQ(1u, value);
    EXPECT_FALSE(soldier->FindVTableIndex(Symbol("fly", true), value));
    EXPECT_TRUE(soldier->FindMemberOffset(Symbol("alive", true), value));
    EXPECT_EQ(8u, value);
    EXPECT_FALSE(soldier->FindMemberOffset(Symbol("speed", true), value));
}

TEST_F(ScriptTypeTest, TypeTestsWalkTheChain)
{
    const Symbol game("game", true), other("other", true), actor("actor", true), crate("crate", true);
    ScriptType* soldier = m_soldier.Type();
    EXPECT_TRUE(soldier->IsA(actor));
    EXPECT_FALSE(soldier->IsA(crate));
    EXPECT_TRUE(soldier->IsOfType(game, actor));
    EXPECT_FALSE(soldier->IsOfType(other, actor));
    EXPECT_TRUE(soldier->IsDerivedFromResource(11));
    EXPECT_FALSE(m_actor.Type()->IsDerivedFromResource(22));
    EXPECT_FALSE(ScriptType::IsA(nullptr, actor));
    EXPECT_FALSE(ScriptType::IsOfType(nullptr, game, actor));
    EXPECT_FALSE(ScriptType::IsDerivedFromResource(nullptr, 0));
}

TEST_F(ScriptTypeTest, VirtualDispatchFallsBackToTheDefaultState)
{
    ScriptType* actor = m_actor.Type();
    const uint32 think = m_actorThink->m_prototype->m_vtableIndex;
    struct Case
    {
        int m_state;
        Function* m_expected;
    } cases[] = {{0, m_actorThink}, {1, m_actorThink}, {2, m_actorThinkAttack}, {5, m_actorThink}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_state);
        EXPECT_EQ(c.m_expected, actor->GetVTableEntry(c.m_state, int(think)));
    }
    ScopedAssertRecorder asserts;
    EXPECT_EQ(nullptr, actor->GetVTableEntry(0, 3));
    KIV_EXPECT_ASSERTS(asserts, 1);
}

TEST_F(ScriptTypeTest, MemberCursorVisitsOwnMembersThenTheBases)
{
    std::vector<uint32> offsets;
    for (ScriptType::MemberCursor it(m_soldier.Type()); !it.AtEnd(); ++it)
        offsets.push_back(it->GetOffset());
    EXPECT_EQ((std::vector<uint32>{12, 16, 4, 8}), offsets);

    ScriptType::MemberCursor empty(m_crate.Type());
    EXPECT_TRUE(empty.AtEnd());
    ScopedAssertRecorder asserts;
    ++empty;
    KIV_EXPECT_ASSERTS(asserts, 1);
}

TEST_F(ScriptTypeTest, CreatedObjectsHaveTheirInstanceDataBuilt)
{
    ScriptType* soldier = m_soldier.Type();
    GCRoot<ScriptObject> object(soldier->CreateObject(nullptr));
    ASSERT_NE(nullptr, object.Get());
    EXPECT_EQ(soldier, object->GetScriptType());
    EXPECT_EQ(0, object->GetState());
    EXPECT_EQ(1u, soldier->m_objects.size());
    EXPECT_EQ(object.Get(), soldier->m_objects.front());
    EXPECT_EQ(2, soldier->GetRefCount()); // the builder's and the object's

    EXPECT_EQ(100u, object->GetMemberValue("health").m_value);
    EXPECT_EQ(1u, object->GetMemberValue("Alive").m_value);
    EXPECT_STREQ("hut", object->GetMemberValue("Call").m_text.c_str());
    EXPECT_TRUE(object->IsOfType(Symbol("actor", true)));
    EXPECT_TRUE(object->IsOfType(Symbol("game", true), Symbol("soldier", true)));

    object.Set(nullptr);
    GC()->CollectUntilStable();
    EXPECT_TRUE(soldier->m_objects.empty());
    EXPECT_EQ(1, soldier->GetRefCount());
}

TEST_F(ScriptTypeTest, InitialValuesReplaceDefaultsByMemberName)
{
    struct Values : IScriptInitialValues
    {
        const void* FindValue(const char* name, const DataType&) const override
        {
            return strcmp(name, "Health") == 0 ? &m_health : nullptr;
        }
        int32 m_health = 7;
    } values;
    GCRoot<ScriptObject> object(m_soldier.Type()->CreateObject(&values));
    ASSERT_NE(nullptr, object.Get());
    EXPECT_EQ(7u, object->GetMemberValue("Health").m_value);
    EXPECT_EQ(1u, object->GetMemberValue("Alive").m_value);
}

TEST_F(ScriptTypeTest, ADerivedRecordHidesTheBaseRecordAtItsOffset)
{
    TypeBuilder shadow("game", "Shadow", &m_actor);
    shadow.AddMember("Armour", DataType::INT, 4, 55); // the same offset as Actor.Health
    shadow.Finish(nullptr, 12, 4);
    GCRoot<ScriptObject> object(shadow.Type()->CreateObject(nullptr));
    ASSERT_NE(nullptr, object.Get());
    EXPECT_EQ(55u, object->GetMemberValue("Health").m_value); // built once, from the derived record
}

TEST_F(ScriptTypeTest, MembersOutsideTheInstanceDataAreLeftOut)
{
    TypeBuilder broken("game", "Broken");
    broken.AddMember("Inside", DataType::INT, 4, 3);
    broken.AddMember("Outside", DataType::SYMBOL, 8, uint32(uintptr_t("x"))); // ends at 12 > 8
    broken.Finish(&m_native, 8, 4);
    ScopedAssertRecorder asserts;
    GCRoot<ScriptObject> object(broken.Type()->CreateObject(nullptr));
    ASSERT_NE(nullptr, object.Get());
    KIV_EXPECT_ASSERTS(asserts, 1);
    EXPECT_EQ(3u, object->GetMemberValue("Inside").m_value);
    EXPECT_EQ(uint32(DataType::GENERIC), object->GetMemberValue("Outside").m_kind);
}

TEST_F(ScriptTypeTest, ConcreteTypesAndMissingObjectsCreateNothing)
{
    TypeBuilder value("game", "Value");
    value.Finish(&m_native, 4, 4, ScriptType::kFlagConcrete);
    EXPECT_TRUE(value.Type()->IsConcrete());
    {
        ScopedAssertRecorder asserts;
        EXPECT_EQ(nullptr, value.Type()->CreateObject(nullptr));
        KIV_EXPECT_ASSERTS(asserts, 1);
    }

    struct NullNative : NativeScriptType
    {
        NullNative() : NativeScriptType("", "") {}
        ScriptObject* CreateNativeObject(ScriptType*) override { return nullptr; }
    } none;
    TypeBuilder empty("game", "Empty");
    empty.Finish(&none);
    EXPECT_EQ(nullptr, empty.Type()->CreateObject(nullptr));
    EXPECT_TRUE(empty.Type()->m_objects.empty());
}

TEST_F(ScriptTypeTest, MemberValuesAreReadAndWrittenByName)
{
    GCRoot<ScriptObject> object(m_soldier.Type()->CreateObject(nullptr));
    ASSERT_NE(nullptr, object.Get());
    ScriptValue value;
    value.m_value = 0x201;
    EXPECT_TRUE(object->SetMemberValue("alive", value)); // only the low byte
    EXPECT_EQ(1u, object->GetMemberValue("alive").m_value);
    value.m_value = 0x200;
    EXPECT_TRUE(object->SetMemberValue("alive", value));
    EXPECT_EQ(0u, object->GetMemberValue("alive").m_value);

    const float aim = 1.5f;
    memcpy(&value.m_value, &aim, sizeof(aim));
    EXPECT_TRUE(object->SetMemberValue("Aim", value));
    const ScriptValue read = object->GetMemberValue("aim");
    EXPECT_EQ(uint32(DataType::FLOAT), read.m_kind);
    EXPECT_EQ(value.m_value, read.m_value);

    value.m_text = ScriptSymbol("charge");
    EXPECT_TRUE(object->SetMemberValue("Call", value));
    EXPECT_STREQ("charge", object->GetMemberValue("call").m_text.c_str());

    ScopedAssertRecorder asserts;
    EXPECT_FALSE(object->SetMemberValue("Speed", value));
    EXPECT_EQ(uint32(DataType::GENERIC), object->GetMemberValue("Speed").m_kind);
    KIV_EXPECT_ASSERTS(asserts, 2);
}
} // namespace
} // namespace kiv

namespace kiv
{
namespace
{
using namespace test;

// A struct {INT a @0 = 1, INT b @4 = 2, INT c @8 = 3} of 12 bytes.
struct ThreeInts
{
    ThreeInts()
    {
        for (uint32 i = 0; i < 3; ++i)
        {
            VariableInfo& member = m_members.m_items[i];
            member.m_type = DataType(DataType::INT);
            member.m_offset = uint16(i * 4);
            member.m_name = 0; // struct operations never read names
            member.m_default = i + 1;
        }
        m_struct.m_owner = nullptr;
        m_struct.m_flags = 0;
        m_struct.m_size = 12;
        m_struct.m_align = 4;
        m_struct.m_reserved = 0;
        m_struct.m_members.Set(m_members.m_items);
    }
    CountedArray<VariableInfo, 3> m_members;
    StructType m_struct;
};

TEST(StructTypeTest, InitialiserPairsAreUsedInMemberOrder)
{
    struct Case
    {
        const char* m_name;
        uint32 m_init[5];
        int32 m_expected[3];
    } cases[] = {
        {"members 0 and 2", {2, 0, 10, 2, 30}, {10, 2, 30}},
        {"out of order: member 0's pair is never used", {2, 2, 30, 0, 10}, {1, 2, 30}},
    };
    ThreeInts type;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        int32 value[3] = {-1, -1, -1};
        type.m_struct.InitFromData(value, c.m_init);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.m_expected[i], value[i]);
    }
}

TEST(StructTypeTest, MembersOutsideTheValueAreReportedAndSkipped)
{
    ThreeInts type;
    type.m_struct.m_size = 8; // member c (8..12) no longer fits
    int32 value[3] = {-1, -1, -1};
    ScopedAssertRecorder asserts;
    type.m_struct.Construct(value);
    KIV_EXPECT_ASSERTS(asserts, 1);
    EXPECT_EQ(1, value[0]);
    EXPECT_EQ(-1, value[2]);

    const uint32 empty[1] = {0};
    type.m_struct.m_size = 12;
    type.m_struct.InitFromData(value, empty); // no pairs: reported, every member takes its default
    KIV_EXPECT_ASSERTS(asserts, 2);
    EXPECT_EQ(3, value[2]);
}
} // namespace
} // namespace kiv
