// Native script types, with two hand-written descriptors in the form the
// generated bindings take: a 16-byte vector value type and a native base
// whose objects carry a native class and bind a native function by index.
#include "ScriptTypeBuilder.h"

#include "kivScript/NativeScriptType.h"
#include "kivScript/ScriptObject.h"
#include "testsupport/AssertRecorder.h"

#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace
{
using namespace test;

struct Vector
{
    float x, y, z, w;
};

class VectorNative : public NativeScriptType
{
public:
    VectorNative() : NativeScriptType("core", "Vector", sizeof(Vector), 4, 0) {}
    const char* GetTypeTag() const override { return nullptr; }
    void ConstructValue(void* value, const void* source) override
    {
        if (source)
            memcpy(value, source, sizeof(Vector));
        else
            memset(value, 0, sizeof(Vector));
    }
    void DestructValue(void*) override {}
    void CopyValue(void* value, const void* source) override { memcpy(value, source, sizeof(Vector)); }
    uint32 GetValueSize() const override { return sizeof(Vector); }
#if KIV_DEVELOPMENT
    char* GetSummary(char* text, const void* value) const override
    {
        const Vector* v = static_cast<const Vector*>(value);
        snprintf(text, GetSummaryLength(value) + 1, "(%g,%g,%g)", v->x, v->y, v->z);
        return text;
    }
    uint32 GetSummaryLength(const void*) const override { return 40; }
#endif
};

// The native class behind every object of game.Actor and its script subtypes.
class ActorObject : public ScriptObject
{
public:
    explicit ActorObject(ScriptType* type) : ScriptObject(type) {}
    int m_deaths = 0;
};

class ActorNative : public NativeScriptType
{
public:
    // The indices the binding was generated from.
    static constexpr int32 kDieFunction = 1;
    static constexpr uint32 kThinkPrototype = 0;

    ActorNative() : NativeScriptType("game", "Actor") {}
    const char* GetTypeTag() const override { return nullptr; }
    bool BindNatives(ScriptType* type) override
    {
        NativeScriptType::BindNatives(type);
        BindNative(kDieFunction, &Die);
        s_think = type->GetStreamData()->m_prototypes[kThinkPrototype].m_vtableIndex;
        return GetBindResult();
    }
    ScriptObject* CreateNativeObject(ScriptType* type) override { return KIV_NEW(ActorObject, kMemTagMisc, type); }

    static void Die(GCObject* self, int32, uint32*, void* result)
    {
        ++static_cast<ActorObject*>(self)->m_deaths;
        if (result)
            *static_cast<uint32*>(result) = 1;
    }
    static uint32 s_think;
};
uint32 ActorNative::s_think = 0xFFFF;

class NativeScriptTypeTest : public CollectorTest
{
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        m_actor.AddFunction("Think");
        m_actor.AddFunction("Die").m_flags = Function::NATIVE;
        m_actor.Finish(&m_actorNative, 4, 4);
        m_soldier.Finish(nullptr, 4, 4);
        m_crate.Finish(&m_defaultScript, 4, 4);
    }

    ActorNative m_actorNative;
    DefaultNativeScript m_defaultScript;
    TypeBuilder m_actor{"game", "Actor"};
    TypeBuilder m_soldier{"game", "Soldier", &m_actor};
    TypeBuilder m_crate{"other", "Crate"};
};

TEST_F(NativeScriptTypeTest, ConstructorsSetTheValueTypeFields)
{
    const VectorNative vector;
    EXPECT_TRUE(vector.IsValueType());
    EXPECT_FALSE(vector.InitInScript());
    EXPECT_EQ(16u, vector.GetSize());
    EXPECT_STREQ("Vector", vector.GetNameText());
    EXPECT_EQ(nullptr, vector.GetType());
    EXPECT_TRUE(vector.GetBindResult());

    const DefaultNativeType defaultType;
    EXPECT_TRUE(defaultType.IsValueType());
    EXPECT_EQ(1u, defaultType.GetSize());
    EXPECT_EQ(1u, defaultType.GetAlign());
    EXPECT_STREQ("", defaultType.GetTypeTag());
    EXPECT_FALSE(m_defaultScript.IsValueType());
    EXPECT_EQ(0u, m_defaultScript.GetSize());
    EXPECT_EQ(0u, m_defaultScript.GetValueSize());
}

TEST_F(NativeScriptTypeTest, BindingStoresEntriesByIndexAndCachesVTableIndices)
{
    ScriptType* actor = m_actor.Type();
    EXPECT_EQ(&m_actorNative, actor->GetNative());
    EXPECT_EQ(actor, m_actorNative.GetType());
    EXPECT_EQ(&ActorNative::Die, actor->GetFunctions()[1].m_nativeFunction);
    EXPECT_EQ(nullptr, actor->GetFunctions()[0].m_nativeFunction);
    EXPECT_EQ(0u, ActorNative::s_think);

    // Native code calls through the record it bound, with no look-up.
    GCRoot<ScriptObject> object(m_soldier.Type()->CreateObject(nullptr));
    ASSERT_NE(nullptr, object.Get());
    uint32 result = 0;
    const Function& die = actor->GetFunctions()[ActorNative::kDieFunction];
    ASSERT_TRUE(die.IsNative());
    die.m_nativeFunction(object.Get(), 0, nullptr, &result);
    EXPECT_EQ(1, static_cast<ActorObject*>(object.Get())->m_deaths);
    EXPECT_EQ(1u, result);
    EXPECT_EQ(&actor->GetFunctions()[0], actor->GetVTableEntry(object->GetState(), int(ActorNative::s_think)));
}

TEST_F(NativeScriptTypeTest, BindNativeRejectsBadIndicesAndUnboundDescriptors)
{
    ScopedAssertRecorder asserts;
    m_actorNative.BindNative(2, &ActorNative::Die); // equal to the table size
    m_actorNative.BindNative(-1, &ActorNative::Die);
    KIV_EXPECT_ASSERTS(asserts, 2);
    EXPECT_EQ(nullptr, m_actor.Type()->GetFunctions()[0].m_nativeFunction);

    VectorNative unbound;
    unbound.BindNative(0, &ActorNative::Die);
    KIV_EXPECT_ASSERTS(asserts, 3);
}

TEST_F(NativeScriptTypeTest, PlainObjectsFromDescriptors)
{
    {
        GCRoot<ScriptObject> anything(m_defaultScript.CreateNativeObject(m_soldier.Type()));
        EXPECT_NE(nullptr, anything.Get()); // the default serves any type
    }
    NativeScriptType named("game", "Base");
    TypeBuilder base("game", "Base");
    TypeBuilder derived("game", "Derived", &base);
    base.Finish(&named);
    derived.Finish();
    EXPECT_EQ(&named, derived.Type()->GetNative());
    {
        GCRoot<ScriptObject> object(derived.Type()->CreateObject(nullptr));
        EXPECT_NE(nullptr, object.Get()); // Derived derives from the bound Base: no report
    }

    ScopedAssertRecorder asserts;
    GCRoot<ScriptObject> unrelated(named.CreateNativeObject(m_crate.Type()));
    EXPECT_NE(nullptr, unrelated.Get()); // reported, still created
    KIV_EXPECT_ASSERTS(asserts, 1);
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("m_type && !m_type->IsConcrete()"));
#endif
    unrelated.Set(nullptr);
    GC()->CollectUntilStable(); // before the types go
}

TEST_F(NativeScriptTypeTest, BaseValueOperationsAreOnlyForValueTypes)
{
    ScopedAssertRecorder asserts;
    char value[4] = {};
    m_defaultScript.ConstructValue(value, nullptr);
    m_defaultScript.DestructValue(value);
    m_defaultScript.CopyValue(value, value);
    m_defaultScript.InitValueInScript(value, nullptr, nullptr);
    m_defaultScript.DeleteValue(nullptr);
    EXPECT_EQ(nullptr, m_defaultScript.NewVuvStructRef(value));
    KIV_EXPECT_ASSERTS(asserts, 6);
}

#if KIV_DEVELOPMENT
TEST_F(NativeScriptTypeTest, SummariesOfValues)
{
    char text[64];
    EXPECT_EQ(22u, m_defaultScript.GetSummaryLength(nullptr));
    EXPECT_EQ(text, m_defaultScript.GetSummary(text, nullptr));
    EXPECT_STREQ("No summary available", text);
    EXPECT_EQ(20u, strlen(text));

    // A NATIVE data type lays values out by its descriptor and shows their text.
    VectorNative vectorNative;
    TypeBuilder vectorType("core", "Vector");
    vectorType.Finish(&vectorNative, 16, 4, ScriptType::kFlagConcrete);
    DataType type(DataType::NATIVE);
    type.InitNative(Symbol("Vector", true), nullptr, vectorType.Type());
    EXPECT_EQ(16u, type.GetByteSize());
    const Vector v = {1, 2, 3, 0};
    char buffer[64];
    Vector copy;
    type.CopyConstructValue(&copy, &v);
    ASSERT_LE(type.GetStringBytes(&copy), sizeof(buffer));
    uint32 offset = 0;
    type.PackString(&copy, buffer, offset);
    EXPECT_STREQ("(1,2,3)", buffer);
    EXPECT_EQ(8u, offset);
}
#endif
} // namespace
} // namespace kiv
