// Script components: choosing an instance's script class, creating and
// starting its object, binding and unbinding it, and the component array.
#include "PackageTestSupport.h"

#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptComponent.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptInstance.h"
#include "kivScript/ScriptObject.h"
#include "testsupport/AssertRecorder.h"

#include <map>
#include <string>

namespace kiv
{
namespace
{
using namespace test;

// Script data naming one class per key.
class TestClassData : public IScriptClassData
{
public:
    bool FindScriptClass(const char* key, const Symbol& baseClass, Symbol& package, Symbol& name) const override
    {
        m_lastBase = baseClass;
        auto it = m_classes.find(key);
        if (it == m_classes.end())
            return false;
        package = Symbol(it->second.first.c_str(), true);
        name = Symbol(content::SymbolAllocator::Lower(it->second.second).c_str(), true);
        return true;
    }
    std::map<std::string, std::pair<std::string, std::string>> m_classes;
    mutable Symbol m_lastBase;
};

class TestInstance : public IScriptInstance
{
public:
    TestInstance(uint32 slot, uint32 id) : m_slot(slot), m_id(id) {}
    GCRoot<ScriptObject>& GetScriptObjectRef() override { return m_object; }
    ScriptComponent* GetScriptComponent() const override { return m_component; }
    void SetScriptComponent(ScriptComponent* component) override { m_component = component; }
    uint32 GetSlotIndex() const override { return m_slot; }
    uint32 GetComponentId() const override { return m_id; }
    const IScriptClassData* GetObjectScriptData() const override { return &m_objectData; }
    void OnScriptAttach() override { ++m_attaches; }
    void OnScriptAttached() override { ++m_attaches; }
    void RegisterScriptRefresh(ScriptRefreshCallback* callback) override { m_refresh = callback; }

    GCRoot<ScriptObject> m_object;
    ScriptComponent* m_component = nullptr;
    uint32 m_slot;
    uint32 m_id;
    TestClassData m_objectData;
    int m_attaches = 0;
    ScriptRefreshCallback* m_refresh = nullptr;
};

class RecordingBinding : public IScriptInstanceBinding
{
public:
    void SetInstance(ScriptObject* object, IScriptInstance* instance) override { m_bound[object] = instance; }
    void OnDetach(ScriptObject*) override { ++m_detaches; }
    std::map<ScriptObject*, IScriptInstance*> m_bound;
    int m_detaches = 0;
};

class ScriptComponentTest : public ScriptPackageFixture
{
protected:
    void SetUp() override
    {
        ScriptPackageFixture::SetUp();
        GarbageCollector::Init();
        IScriptInstanceBinding::Set(&m_binding);
        ScriptComponentArray.Init("ScriptComponentArray");
        // Symbols are made once the package has loaded the symbol table.
        LoadPackage("comp_types", {Type("IntroScript"), Type("ObjectScript"), Type("DefaultScript"),
                                   Type("ValueScript", content::ScriptTypeDesc::kConcrete)});
        ScriptGameInfo& info = ScriptGameInfo::Get();
        info.m_instanceBaseName = Symbol("Instance", true);
        info.m_defaultPackage = Symbol("CompTest", true);
        info.m_defaultName = Symbol("defaultscript", true);
    }
    void TearDown() override
    {
        ScriptComponentArray.Shutdown();
        ScriptGameInfo::Get() = ScriptGameInfo();
        IScriptInstanceBinding::Set(nullptr);
        ScriptExec::FlushDeferredReleases();
        GarbageCollectorPtr()->CollectUntilStable();
        EXPECT_EQ(0u, GarbageCollectorPtr()->NumObjects());
        GarbageCollector::Shutdown();
        ScriptExec::ShutdownRunStack();
        ScriptPackageFixture::TearDown();
    }

    // "CompTest/<name>": its body sets "started".
    static content::ScriptTypeDesc Type(const char* name, uint16_t flags = 0)
    {
        using namespace content;
        static uint32_t s_id = 9400;
        ScriptTypeDesc d;
        d.m_package = "CompTest";
        d.m_name = name;
        d.m_resourceId = s_id++;
        d.m_flags = flags;
        d.m_members.push_back({"started", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT)});
        if (!(flags & ScriptTypeDesc::kConcrete))
        {
            ScriptPrototypeDesc p;
            p.m_name = "MainBody";
            p.m_callType = 2;
            d.m_prototypes.push_back(p);
            d.m_defaultBody = "MainBody";
            d.m_functions.push_back(ScriptFunctionDesc::Code(
                "MainBody", "NOP 1\nPUSHSA started\nPUSH 1\nMOVE32\nRET\n"));
        }
        return d;
    }
    static bool IsA(ScriptObject* object, const char* name)
    {
        return object && object->IsOfType(Symbol("CompTest", true),
                                          Symbol(content::SymbolAllocator::Lower(name).c_str(), true));
    }

    RecordingBinding m_binding;
};

TEST_F(ScriptComponentTest, TheIntroThenTheObjectTypeThenTheDefaultChoosesTheClass)
{
    struct Case
    {
        const char* intro;
        const char* object;
        const char* expected;
    } kCases[] = {
        {"IntroScript", "ObjectScript", "IntroScript"},
        {nullptr, "ObjectScript", "ObjectScript"},
        {nullptr, nullptr, "DefaultScript"},
    };
    uint32 slot = 5;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.expected);
        TestInstance instance(slot, slot + 100);
        TestClassData intro;
        if (c.intro)
            intro.m_classes["intro"] = {"CompTest", c.intro};
        if (c.object)
            instance.m_objectData.m_classes["object"] = {"CompTest", c.object};

        ScriptComponent* component = ScriptComponent::GetOrCreate(&instance);
        ASSERT_NE(nullptr, component);
        EXPECT_EQ(component, instance.m_component);
        EXPECT_EQ(&instance, component->GetInstance());
        EXPECT_EQ(component, ScriptComponentArray.Get(slot));

        ScriptObject* object = component->InitFromData(&intro);
        ASSERT_NE(nullptr, object);
        EXPECT_TRUE(IsA(object, c.expected));
        EXPECT_EQ(Symbol("Instance", true), intro.m_lastBase);
        EXPECT_EQ(object, component->GetScriptObject());
        EXPECT_EQ(object, instance.m_object.Get());
        EXPECT_EQ(&instance, m_binding.m_bound[object]);
        EXPECT_EQ(1, int32(object->GetMemberValue("started").m_value)); // started
        EXPECT_EQ(2, instance.m_attaches);
        ASSERT_NE(nullptr, object->GetRefreshCallback());
        EXPECT_EQ(object->GetRefreshCallback(), instance.m_refresh);

        // A live reload restarts the object through its refresh hook.
        object->StopObject();
        ScriptValue zero;
        zero.m_kind = object->GetMemberValue("started").m_kind;
        ASSERT_TRUE(object->SetMemberValue("started", zero));
        EXPECT_TRUE(object->GetRefreshCallback()->OnReloadEnd());
        EXPECT_EQ(1, int32(object->GetMemberValue("started").m_value));
        EXPECT_FALSE(object->IsRestarting());

        // Destruction follows the instance: unbound, no instance data, no links.
        GCRoot<ScriptObject> keep(object);
        ScriptComponent::Destroy(&instance);
        EXPECT_EQ(nullptr, instance.m_component);
        EXPECT_EQ(nullptr, instance.m_object.Get());
        EXPECT_EQ(nullptr, ScriptComponentArray.Get(slot));
        EXPECT_EQ(0u, ScriptComponentArray.GetCount());
        EXPECT_EQ(nullptr, object->GetInstance());
        EXPECT_EQ(nullptr, object->GetRefreshCallback());
        EXPECT_EQ(nullptr, m_binding.m_bound[object]);
        EXPECT_EQ(1, m_binding.m_detaches);
        m_binding.m_detaches = 0;
        ++slot;
    }
}

TEST_F(ScriptComponentTest, ClassesThatCannotBeInstantiatedLeaveTheInstanceWithoutScript)
{
    struct Case
    {
        const char* package;
        const char* name;
        const char* message;
    } kCases[] = {
        {"CompTest", "ValueScript", "Could not instantiate script CompTest/valuescript\n"},
        {"CompTest", "NoSuchScript", "Could not instantiate script CompTest/nosuchscript\n"},
        {"NoPackage", "IntroScript", "Could not instantiate script NoPackage/introscript\n"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.message);
        TestInstance instance(7, 70);
        TestClassData intro;
        intro.m_classes["intro"] = {c.package, c.name};
        ScriptComponent* component = ScriptComponent::GetOrCreate(&instance);
        ASSERT_NE(nullptr, component);
        ScopedTraceCapture trace;
        EXPECT_EQ(nullptr, component->InitFromData(&intro));
        EXPECT_NE(std::string::npos, trace.Text().find(c.message)) << trace.Text();
        EXPECT_EQ(nullptr, component->GetScriptObject());
        EXPECT_EQ(0, instance.m_attaches);
        component->Clear(); // nothing to do
        ScriptComponent::Destroy(&instance);
        EXPECT_EQ(0u, ScriptComponentArray.GetCount());
    }
}

TEST_F(ScriptComponentTest, WithoutAnyClassTheMissingDefaultIsFatal)
{
    ScriptGameInfo::Get().m_defaultName = Symbol();
    TestInstance instance(1, 10);
    ScriptComponent* component = ScriptComponent::GetOrCreate(&instance);
    ASSERT_NE(nullptr, component);
    ScopedAssertRecorder asserts;
    ScopedTraceCapture trace;
    EXPECT_EQ(nullptr, component->InitFromData(nullptr));
    EXPECT_TRUE(asserts.Contains("Could not find script game/script/game/instance"));
    EXPECT_NE(std::string::npos, trace.Text().find("Could not find script game/script/game/instance\n"));
    ScriptComponent::Destroy(&instance);
}

TEST_F(ScriptComponentTest, AnExistingObjectIsBoundWithoutBeingCreatedOrStarted)
{
    GCRoot<ScriptObject> existing(
        ScriptManager::Get()->CreateObject(Symbol("CompTest", true), Symbol("objectscript", true)));
    ASSERT_NE(nullptr, existing.Get());
    const uint32 objects = ScriptManager::Get()->GetNumObjects();
    TestInstance instance(2, 20);
    ScriptComponent* component = ScriptComponent::GetOrCreate(&instance);
    ASSERT_NE(nullptr, component);
    component->InitWithObject(&instance, nullptr, existing.Get());
    EXPECT_EQ(objects, ScriptManager::Get()->GetNumObjects());
    EXPECT_EQ(existing.Get(), component->GetScriptObject());
    EXPECT_EQ(existing.Get(), instance.m_object.Get());
    EXPECT_EQ(0, int32(existing->GetMemberValue("started").m_value));
    EXPECT_EQ(0, instance.m_attaches);
    EXPECT_EQ(&instance, m_binding.m_bound[existing.Get()]);

    // Shared: clearing only drops the references; the object keeps running.
    component->SetFlags(ScriptComponent::kFlagNotOwner);
    component->Clear();
    EXPECT_EQ(nullptr, component->GetScriptObject());
    EXPECT_EQ(nullptr, instance.m_object.Get());
    EXPECT_EQ(0u, component->GetFlags());
    EXPECT_NE(nullptr, existing->GetInstance());
    EXPECT_EQ(&instance, m_binding.m_bound[existing.Get()]);
    EXPECT_EQ(0, m_binding.m_detaches);
    ScriptComponent::Destroy(&instance);
    existing->UninitInstance();
}

TEST_F(ScriptComponentTest, ClearingAnInstanceOutOfSyncIsReportedAndGoesOn)
{
    TestInstance instance(6, 60);
    ScriptComponent* component = ScriptComponent::GetOrCreate(&instance);
    ASSERT_NE(nullptr, component);
    ScriptObject* object = component->InitFromData(nullptr);
    ASSERT_TRUE(IsA(object, "DefaultScript"));
    GCRoot<ScriptObject> keep(object);
    instance.m_object.Set(nullptr);
    {
        ScopedAssertRecorder asserts;
        component->Clear();
#if KIV_DEVELOPMENT
        EXPECT_EQ(1u, asserts.Count());
        EXPECT_TRUE(asserts.Contains("the instance is out of sync with the component"));
#endif
    }
    EXPECT_EQ(nullptr, component->GetScriptObject());
    EXPECT_EQ(nullptr, object->GetInstance());
    ScriptComponent::Destroy(&instance);
}

TEST_F(ScriptComponentTest, TheGameScriptIsBoundButNotStarted)
{
    ScriptGameInfo::Get().m_gameScriptPackage = Symbol("CompTest", true);
    ScriptGameInfo::Get().m_gameScriptName = Symbol("introscript", true);
    TestInstance instance(3, 30);
    ScriptComponent* component = ScriptComponent::GetOrCreate(&instance);
    ASSERT_NE(nullptr, component);
    component->InitWithGameScript();
    ScriptObject* object = component->GetScriptObject();
    ASSERT_TRUE(IsA(object, "IntroScript"));
    EXPECT_EQ(object, instance.m_object.Get());
    EXPECT_EQ(0, int32(object->GetMemberValue("started").m_value));
    EXPECT_EQ(&instance, m_binding.m_bound[object]);
    // Shut-down of the array destroys the remaining components.
    ScriptComponentArray.Shutdown();
    EXPECT_STREQ("-Empty-\n", ScriptComponentArray.GetName());
    EXPECT_EQ(nullptr, instance.m_object.Get());
}

TEST_F(ScriptComponentTest, TheArrayReportsMisuseAndKeepsItsEntries)
{
    TestInstance instance(4, 40);
    ASSERT_NE(nullptr, ScriptComponent::GetOrCreate(&instance));
    ScopedTraceCapture trace;
    TestInstance noId(8, 0);
    EXPECT_EQ(nullptr, ScriptComponent::GetOrCreate(&noId));
    TestInstance outside(ScriptComponent::kMaxComponents, 50);
    EXPECT_EQ(nullptr, ScriptComponent::GetOrCreate(&outside));
    TestInstance other(4, 41); // the slot holds another owner's component
    EXPECT_EQ(nullptr, ScriptComponent::GetOrCreate(&other));
    ScriptComponentArray.Destroy(instance.m_component, 41);
    EXPECT_NE(std::string::npos, trace.Text().find("ID doesn't match!")) << trace.Text();
    ScriptComponentArray.Init("Again");
    EXPECT_NE(std::string::npos, trace.Text().find("Array already built!")) << trace.Text();
    EXPECT_EQ(1u, ScriptComponentArray.GetCount());
    EXPECT_STREQ("ScriptComponentArray", ScriptComponentArray.GetName());
    ScriptComponent::Destroy(&instance);
    EXPECT_EQ(0u, ScriptComponentArray.GetCount());
}
} // namespace
} // namespace kiv
