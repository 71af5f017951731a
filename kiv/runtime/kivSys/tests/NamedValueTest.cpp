#include "kivSys/NamedValue.h"

#include "kivSys/NamedValueComponent.h"
#include "kivSys/Option.h"
#include "kivSys/SymbolManager.h"
#include "kivSys/SysRegistrations.h"

#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>

using namespace kiv;

namespace
{
// Live symbols other than the empty one (none before the manager exists).
uint32 LiveSymbols()
{
    uint32 count = 0;
    if (SymbolManager::s_instance != nullptr)
        SymbolManager::s_instance->ForEachSymbol([](uint16, const char*, void* n) { ++*static_cast<uint32*>(n); },
                                                 &count);
    return count;
}

// A world with instances named "inst<index>" while their unique id is odd.
class FakeWorld : public INamedValueWorld
{
public:
    const char* GetInstanceName(const InstanceHandle& instance) override
    {
        if ((instance.m_uniqueId & 1u) == 0)
            return nullptr;
        std::snprintf(m_name, sizeof(m_name), "inst%u", unsigned(instance.m_index));
        return m_name;
    }
    void LinkNamedValueComponent(const InstanceHandle&, NamedValueComponent* component) override
    {
        m_linked = component;
        ++m_links;
    }
    void RequestNamedValueRefresh() override { ++m_refreshes; }

    char m_name[32] = {};
    NamedValueComponent* m_linked = nullptr;
    int m_links = 0;
    int m_refreshes = 0;
};

// Globals, components and the log options are process-wide: every test starts
// and ends with them empty and off, and leaves no symbol behind.
class NamedValueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_symbolsBefore = LiveSymbols();
        NamedValue::CreateGlobals();
    }
    void TearDown() override
    {
        NamedValueComponentManager::DestroyAll();
        NamedValue::DestroyGlobals();
        SysOptions::NamedValuesLog().Set(false);
        SysOptions::NamedValuesLogChangesOnly().Set(false);
        SysOptions::NamedValuesLogFilter().Set("");
        INamedValueWorld::Set(nullptr);
        EXPECT_EQ(m_symbolsBefore, LiveSymbols());
    }

    static NamedValue Global(const char* name)
    {
        NamedValue v;
        v.Parse((std::string("global.") + name).c_str());
        return v;
    }

    uint32 m_symbolsBefore = 0;
    FakeWorld m_world; // outlives TearDown's clean-up, which may still call it
};

} // namespace

TEST_F(NamedValueTest, Parse)
{
    NamedValue v;
    v.Parse("GLOBAL.speed");
    EXPECT_EQ(uint32(NamedValue::kScopeGlobal), v.GetScope());
    EXPECT_STREQ("speed", Symbol(v.GetName()).c_str());

    v.Parse("Option.Some/Option");
    EXPECT_EQ(uint32(NamedValue::kScopeOption), v.GetScope());
    EXPECT_STREQ("Some/Option", Symbol(v.GetName()).c_str());

    v.Parse("speed"); // no prefix: the scope stays, the name goes
    EXPECT_EQ(uint32(NamedValue::kScopeOption), v.GetScope());
    EXPECT_EQ(0, v.GetName());

    test::ScopedAssertRecorder asserts;
    v.Parse("intro.door");
    EXPECT_EQ(uint32(NamedValue::kScopeIntro), v.GetScope());
    EXPECT_EQ(0, v.GetName());
    v.Parse("Instance.hp");
    EXPECT_EQ(uint32(NamedValue::kScopeInstance), v.GetScope());
    EXPECT_EQ(0, v.GetName());
#if KIV_DEVELOPMENT
    EXPECT_EQ(2u, asserts.Count());
#endif
}

TEST_F(NamedValueTest, Conversions)
{
    struct Case
    {
        const char* name;
        void (*set)(const NamedValue&);
        bool b;
        int32 i;
        float f;
        NamedValueVector v;
    } const kCases[] = {
        {"float", [](const NamedValue& n) { n.SetFloat(2.7f); }, true, 2, 2.7f, {2.7f, 0, 0, 0}},
        {"negative float", [](const NamedValue& n) { n.SetFloat(-2.7f); }, true, -2, -2.7f, {-2.7f, 0, 0, 0}},
        {"int", [](const NamedValue& n) { n.SetInt(-3); }, true, -3, -3.0f, {-3, 0, 0, 0}},
        {"zero int", [](const NamedValue& n) { n.SetInt(0); }, false, 0, 0.0f, {0, 0, 0, 0}},
        {"bool", [](const NamedValue& n) { n.SetBool(true); }, true, 1, 1.0f, {1, 0, 0, 0}},
        {"vector", [](const NamedValue& n) { n.SetVector3(1.5f, 2, 3); }, true, 1, 1.5f, {1.5f, 2, 3, 0}},
        {"4-vector", [](const NamedValue& n) { n.SetVector4(0, 2, 3, 4); }, false, 0, 0.0f, {0, 2, 3, 0}},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const NamedValue v = Global("value");
        c.set(v);
        EXPECT_EQ(c.b, v.GetBool());
        EXPECT_EQ(c.i, v.GetInt());
        EXPECT_FLOAT_EQ(c.f, v.GetFloat());
        const NamedValueVector got = v.GetVector();
        EXPECT_FLOAT_EQ(c.v.x, got.x);
        EXPECT_FLOAT_EQ(c.v.y, got.y);
        EXPECT_FLOAT_EQ(c.v.z, got.z);
        EXPECT_EQ(0.0f, got.w);
    }
    const NamedValue v = Global("value");
    v.SetVector4(1, 2, 3, 4);
    EXPECT_EQ(4.0f, v.GetVector4().w);

    // Computed values call their function on every read.
    NamedValue::ValueSlot* slot = v.GetStorage(true);
    ASSERT_NE(nullptr, slot);
    slot->type = NamedValue::kTypeComputedInt;
    slot->computed.arg = 20;
    slot->computed.fn = reinterpret_cast<void*>(+[](uint32 arg) -> int32 { return int32(arg) * 2; });
    EXPECT_EQ(40, v.GetInt());
    EXPECT_EQ(40.0f, v.GetVector().x);
    EXPECT_TRUE(v.GetBool());
}

TEST_F(NamedValueTest, MissingValues)
{
    // A global read creates the value as float 0.0; Clear then removes it.
    const NamedValue fresh = Global("neverSet");
    EXPECT_EQ(0.0f, fresh.GetFloat());
    EXPECT_EQ(1u, fresh.Clear());
    EXPECT_EQ(0u, fresh.Clear());

    // No instance component: neutral values, and reading makes no component.
    NamedValue inst;
    inst.InitForInstance(InstanceHandle{7, 9}, "hp");
    EXPECT_FALSE(inst.GetBool());
    EXPECT_EQ(0, inst.GetInt());
    const NamedValueVector v4 = inst.GetVector4();
    EXPECT_EQ(1.0f, v4.w);
    EXPECT_EQ(nullptr, NamedValueComponentManager::GetComponent(InstanceHandle{7, 9}));

    // Intro scope reads neutral values and ignores writes.
    const NamedValue::Descriptor intro = {NamedValue::kScopeIntro, 0, {0, 0}};
    NamedValue introValue(intro);
    introValue.SetInt(4);
    EXPECT_EQ(0, introValue.GetInt());
}

TEST_F(NamedValueTest, InstanceValues)
{
    FakeWorld& world = m_world;
    INamedValueWorld::Set(&world);
    const InstanceHandle handle = {12, 5};
    NamedValue hp;
    hp.InitForInstance(handle, "hp");
    hp.SetInt(10);
    NamedValueComponent* component = NamedValueComponentManager::GetComponent(handle);
    ASSERT_NE(nullptr, component);
    EXPECT_EQ(component, world.m_linked);
    EXPECT_EQ(1, world.m_refreshes);
    EXPECT_EQ(10, hp.GetInt());

    // A stale handle (another unique id at the same index) sees nothing.
    NamedValue stale;
    stale.InitForInstance(InstanceHandle{12, 7}, "hp");
    EXPECT_EQ(0, stale.GetInt());

    {
        const Symbol ammo("ammo", false);
        const Symbol livesName("lives", false);
        const NamedValue::InstanceInt ints[2] = {{ammo.GetID(), 30}, {livesName.GetID(), 3}};
        NamedValue::InitInstanceInts(handle, ints, 2);
    }
    NamedValue lives;
    lives.InitForInstance(handle, "lives");
    EXPECT_EQ(3, lives.GetInt());
    EXPECT_EQ(3u, component->GetTable().size());
    EXPECT_EQ(1u, lives.Clear());

    NamedValueComponentManager::DestroyComponent(handle);
    EXPECT_EQ(nullptr, world.m_linked);
    EXPECT_EQ(0, hp.GetInt());
}

TEST_F(NamedValueTest, ComponentStoreIsFull)
{
    for (uint32 i = 0; i < NamedValueComponentManager::kMaxComponents; ++i)
    {
        NamedValue v;
        v.InitForInstance(InstanceHandle{i, i + 1}, "x");
        v.SetInt(1);
    }
    EXPECT_EQ(500u, NamedValueComponentManager::GetCount());

    test::ScopedAssertRecorder asserts;
    test::ScopedTraceCapture trace;
    NamedValue extra;
    extra.InitForInstance(InstanceHandle{600, 601}, "x");
    extra.SetInt(5);
    EXPECT_EQ(0, extra.GetInt());
    EXPECT_NE(std::string::npos, trace.Text().find("Data Array NamedValueComponentArray Packed Array: I'm full, "
                                                   "increase my Max size from when you created me!"));
    EXPECT_NE(std::string::npos,
              trace.Text().find("ComponentSparseArray NamedValueComponentArray: Failed to create Packed element"));
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("pNewElement"));
#endif
    // An index beyond the sparse table is refused and leaves the store as it was.
    NamedValueComponentManager::DestroyComponent(InstanceHandle{0, 1});
    EXPECT_EQ(nullptr, NamedValueComponentManager::CreateComponent(InstanceHandle{3000, 9}));
    EXPECT_EQ(499u, NamedValueComponentManager::GetCount());
}

TEST_F(NamedValueTest, Conditions)
{
    const NamedValue pos = Global("pos");
    pos.SetVector3(30, 0, 0);
    const NamedValue count = Global("count");
    count.SetInt(4);

    NamedValue::Condition c = {"pos", NamedValue::kScopeGlobal, NamedValue::kKindVector, 2, {}};
    c.constant.xyz[0] = 0; // 30 units away: "equal" within 50
    EXPECT_TRUE(NamedValue::TestCondition(c, nullptr));
    c.op = 0;
    EXPECT_FALSE(NamedValue::TestCondition(c, nullptr));
    c.op = 3;
    EXPECT_FALSE(NamedValue::TestCondition(c, nullptr));

    struct Case
    {
        uint32 op;
        int32 constant;
        bool expected;
    } const kCases[] = {{0, 5, true},  {1, 4, true},  {2, 4, true},  {3, 4, false},
                        {4, 3, true},  {5, 5, false}, {6, 4, false}};
    for (const Case& k : kCases)
    {
        SCOPED_TRACE(k.op);
        NamedValue::Condition ci = {"count", NamedValue::kScopeGlobal, NamedValue::kKindInt, k.op, {}};
        ci.constant.i = k.constant;
        EXPECT_EQ(k.expected, NamedValue::TestCondition(ci, nullptr));
    }
    NamedValue::Condition badKind = {"count", NamedValue::kScopeGlobal, 4, 2, {}};
    EXPECT_FALSE(NamedValue::TestCondition(badKind, nullptr));
}

TEST_F(NamedValueTest, SetFromConstant)
{
    const NamedValue v = Global("flag");
    struct Case
    {
        uint32 kind;
        int32 i;
        float f;
        bool negate;
        float expected; // read back with GetFloat
    } const kCases[] = {
        {NamedValue::kKindInt, 5, 0, true, 0.0f},   {NamedValue::kKindInt, 0, 0, true, 1.0f},
        {NamedValue::kKindInt, 5, 0, false, 5.0f},  {NamedValue::kKindFloat, 0, 0.0f, true, 1.0f},
        {NamedValue::kKindFloat, 0, 2.5f, true, 0.0f}, {NamedValue::kKindFloat, 0, 2.5f, false, 2.5f},
        {NamedValue::kKindBool, 0, 0, true, 1.0f},  {NamedValue::kKindVector, 7, 0, true, 7.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " negate " << c.negate);
        NamedValue::ConstantValue k = {"flag", NamedValue::kScopeGlobal, c.kind, {}};
        if (c.kind == NamedValue::kKindFloat)
            k.constant.f = c.f;
        else if (c.kind == NamedValue::kKindBool)
            k.constant.b = uint8(c.i);
        else if (c.kind == NamedValue::kKindVector)
            k.constant.xyz[0] = c.i;
        else
            k.constant.i = c.i;
        NamedValue::SetFromConstant(k, nullptr, c.negate);
        EXPECT_EQ(c.expected, v.GetFloat());
    }
}

TEST_F(NamedValueTest, ChangeLog)
{
    const NamedValue v = Global("Speed");
    v.SetInt(5);
    test::ScopedTraceCapture trace;
    SysOptions::NamedValuesLog().Set(true);

    SysOptions::NamedValuesLogChangesOnly().Set(true);
    v.SetInt(5);
    EXPECT_EQ("", trace.Text());
    SysOptions::NamedValuesLogChangesOnly().Set(false);
    v.SetInt(5);
    EXPECT_NE(std::string::npos, trace.Text().find("'Speed' (Global) = 5 (was 5)"));

    trace.Clear();
    SysOptions::NamedValuesLogFilter().Set("spe"); // a prefix, case ignored
    v.SetFloat(1.5f);
    EXPECT_NE(std::string::npos, trace.Text().find("'Speed' (Global) = 1.50 (was 5.00)"));
    trace.Clear();
    SysOptions::NamedValuesLogFilter().Set("other");
    v.SetBool(true);
    EXPECT_EQ("", trace.Text());

    SysOptions::NamedValuesLogFilter().Set("");
    FakeWorld& world = m_world;
    INamedValueWorld::Set(&world);
    NamedValue inst;
    inst.InitForInstance(InstanceHandle{3, 1}, "door");
    inst.SetVector3(1, 2, 3);
    EXPECT_NE(std::string::npos, trace.Text().find("'door' (inst3) = 1.00,2.00,3.00 (was 0.00,0.00,0.00)"));
    inst.Clear();
    EXPECT_NE(std::string::npos, trace.Text().find("NamedValue Set: 'door' (for Instance inst3) Cleared!"));
}

TEST_F(NamedValueTest, OptionScope)
{
    Option<float> option("Test/Named Value Float", 2.5f);
    Option<bool> flag("Test/Named Value Bool", true);
    NamedValue v;
    v.Parse("option.Test/Named Value Float");
    EXPECT_EQ(2.5f, v.GetFloat());
    option.Set(4.0f);
    EXPECT_EQ(4.0f, v.GetFloat());
    v.SetFloat(9.0f); // read only
    EXPECT_EQ(4.0f, option.Get());

    v.Parse("option.Test/Named Value Bool");
    EXPECT_TRUE(v.GetBool());
    EXPECT_EQ(1, v.GetInt());
    v.Parse("option.No Such Option");
    EXPECT_EQ(0, v.GetInt());
}

TEST_F(NamedValueTest, GlobalsLifecycle)
{
    test::ScopedAssertRecorder asserts;
    NamedValue::CreateGlobals(); // already made by the fixture
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("s_globalVar == 0"));
#endif
    NamedValue::DestroyGlobals();
    const NamedValue v = Global("gone");
    v.SetInt(3); // no table: nothing happens
    EXPECT_EQ(0, v.GetInt());
    NamedValue::CreateGlobals();
}
