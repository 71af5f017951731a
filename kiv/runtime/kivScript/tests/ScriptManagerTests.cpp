// The script manager running a loaded package: objects created by package
// and name, run frame by frame by a thread under the manager's update, queued
// deletion at the end of the frame, re-initialisation and a live reload.
#include "PackageTestSupport.h"

#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptManagerHooks.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptThread.h"
#include "testsupport/AssertRecorder.h"

#include <string.h>
#include <strings.h>

namespace kiv
{
namespace
{
using namespace test;

// The native counterpart of "MgrTest/MgrBase": "Note" counts its calls.
class MgrBaseNative : public NativeScriptType
{
public:
    MgrBaseNative() : NativeScriptType("MgrTest", "MgrBase") {}
    static void Note(GCObject*, int32, uint32*, void*) { ++s_notes; }
    bool BindNatives(ScriptType* type) override
    {
        NativeScriptType::BindNatives(type);
        const ScriptArray<Function>& functions = type->GetFunctions();
        for (uint32 i = 0; i < functions.Size(); ++i)
            if (functions[i].IsNative())
                BindNative(int32(i), &MgrBaseNative::Note);
        return GetBindResult();
    }
    static int s_notes;
};
int MgrBaseNative::s_notes = 0;

// Runs one object each frame while it has code running.
class ObjectThread : public ScriptThread
{
public:
    ObjectThread(ScriptObject* object, int* ends) : m_object(object), m_ends(ends) {}
    bool IsAlive() const override { return m_object.Get() && m_object->IsRunning() && !m_object->IsPendingDestroy(); }
    void End() override
    {
        ++*m_ends;
        m_object.Set(nullptr);
    }
    void Update(float dt) override
    {
        if (m_object.Get())
            m_object->Update(dt);
    }
    bool IsPausable() const override { return true; }
    void Pause() override { ++m_pauses; }

    GCRoot<ScriptObject> m_object;
    int* m_ends;
    int m_pauses = 0;
};

class ScriptManagerTest : public ScriptPackageFixture
{
protected:
    void SetUp() override
    {
        ScriptPackageFixture::SetUp();
        GarbageCollector::Init();
        ScriptManager::Get()->RegisterNativeType(KIV_NEW(MgrBaseNative, kMemTagMisc));
        MgrBaseNative::s_notes = 0;
    }
    void TearDown() override
    {
        ScriptManager::Get()->StopAllThreads();
        GarbageCollectorPtr()->CollectUntilStable();
        // Sequences released by the flush free the objects they held.
        ScriptExec::FlushDeferredReleases();
        GarbageCollectorPtr()->CollectUntilStable();
        EXPECT_EQ(0u, GarbageCollectorPtr()->NumObjects());
        EXPECT_EQ(0u, ScriptManager::Get()->GetNumObjects());
        GarbageCollector::Shutdown();
        ScriptExec::ShutdownRunStack();
        ScriptPackageFixture::TearDown();
    }

    // "MgrTest/MgrBase": the default body waits a second, calls Tick by name
    // (overridden below), plays the sequence Walk to its end, calls the
    // native Note and changes to state 2 (the derived type's "Run").
    static content::ScriptTypeDesc Base()
    {
        using namespace content;
        ScriptTypeDesc d;
        d.m_package = "MgrTest";
        d.m_name = "MgrBase";
        d.m_resourceId = 9300;
        for (const char* m : {"count", "ticks", "walked", "poked"})
            d.m_members.push_back({m, ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT)});
        d.m_prototypes.push_back(Proto("Note"));
        d.m_prototypes.push_back(Proto("MainBody", 2));
        d.m_prototypes.push_back(Proto("IdleBody", 2));
        d.m_prototypes.push_back(Proto("Tick"));
        d.m_prototypes.push_back(Proto("Walk", 2));
        d.m_prototypes.push_back(Proto("Poke", 1));
        d.m_defaultBody = "MainBody";
        d.m_states.push_back({"Idle", "IdleBody"});
        d.m_functions.push_back(ScriptFunctionDesc::Native("Note"));
        d.m_functions.push_back(ScriptFunctionDesc::Code("MainBody", "NOP 1\n"
                                                                     "PUSHSA count\nPUSH 1\nMOVE32\n"
                                                                     "PUSH 1.0\nWAIT\n"
                                                                     "CALLS Tick\n"
                                                                     "SSEQS Walk\n"
                                                                     "CALLS Note\n"
                                                                     "PUSH 2\nSTATE\n"
                                                                     "RET\n"));
        d.m_functions.push_back(ScriptFunctionDesc::Code("IdleBody", "RET\n"));
        d.m_functions.push_back(ScriptFunctionDesc::Code("Tick", "PUSHSA ticks\nPUSH 1\nMOVE32\nRET\n"));
        d.m_functions.push_back(
            ScriptFunctionDesc::Code("Walk", "PUSH 0.5\nWAIT\nPUSHSA walked\nPUSH 1\nMOVE32\nRET\n"));
        d.m_functions.push_back(ScriptFunctionDesc::Code("Poke", "PUSHSA poked\nPUSH 5\nMOVE32\nRET\n"));
        return d;
    }
    // "MgrTest/MgrDerived": overrides Tick and adds the state "Run", whose
    // body records that it ran and waits for ever.
    static content::ScriptTypeDesc Derived()
    {
        using namespace content;
        ScriptTypeDesc d;
        d.m_package = "MgrTest";
        d.m_name = "MgrDerived";
        d.m_base = "MgrBase";
        d.m_resourceId = 9301;
        d.m_members.push_back({"ran", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT)});
        d.m_prototypes.push_back(Proto("RunBody", 2));
        d.m_states.push_back({"Run", "RunBody"});
        d.m_functions.push_back(ScriptFunctionDesc::Code("Tick", "PUSHSA ran\nPUSH 0\nMOVE32\n"
                                                                 "PUSHSA ticks\nPUSH 7\nMOVE32\nRET\n"));
        d.m_functions.push_back(ScriptFunctionDesc::Code("RunBody", "PUSHSA ran\nPUSH 3\nMOVE32\n"
                                                                    "loop: PUSH 10.0\nWAIT\nJMP loop\nRET\n"));
        return d;
    }
    static int32 Member(ScriptObject* object, const char* name)
    {
        const ScriptValue v = object->GetMemberValue(name);
        return int32(v.m_value);
    }
    static ScriptObject* Create(const char* name)
    {
        return ScriptManager::Get()->CreateObject(Symbol("MgrTest", true),
                                                  Symbol(content::SymbolAllocator::Lower(name).c_str(), true));
    }
    // One shell frame: the manager's update, the collector, then the queue.
    static void Frame(float dt)
    {
        ScriptManager::Get()->Update(dt);
        GarbageCollectorPtr()->UpdateFrame(false);
        ScriptManager::Get()->DestroyPendingObjects();
    }
};

TEST_F(ScriptManagerTest, AnObjectCreatedByPackageAndNameRunsAcrossFrames)
{
    LoadPackage("mgr_run", {Base(), Derived()});
    ScriptType* base = FindType("MgrTest", "MgrBase");
    ScriptType* derived = FindType("MgrTest", "MgrDerived");
    ASSERT_TRUE(base && derived);
    ASSERT_TRUE(base->IsValid() && derived->IsValid());
    EXPECT_EQ(derived->GetSuper(), base);

    int ends = 0;
    {
        ScriptObject* object = Create("MgrDerived");
        ASSERT_NE(nullptr, object);
        EXPECT_TRUE(ScriptManager::Get()->HasObject(object));
        EXPECT_TRUE(object->IsOfType(Symbol("MgrTest", true), Symbol("mgrbase", true)));
        ObjectThread* thread = KIV_NEW(ObjectThread, kMemTagMisc, object, &ends);
        ScriptManager::Get()->AddThread(thread);
        object->StartObject(); // runs to the first wait
    }
    ASSERT_EQ(1u, ScriptManager::Get()->GetNumThreads());
    // The thread holds the only root; the test reaches the object through
    // its type's list.
    ASSERT_FALSE(derived->m_objects.empty());
    ScriptObject* object = derived->m_objects.front();
    GCRoot<ScriptObject> keep(object);
    EXPECT_EQ(1, Member(object, "count"));
    EXPECT_EQ(0, Member(object, "ticks"));

    // An event called from native code runs at once.
    object->CallFunction(derived->FindFunction(Symbol("poke", true)), 0, nullptr, nullptr);
    EXPECT_EQ(5, Member(object, "poked"));

    Frame(0.5f); // still waiting
    EXPECT_EQ(0, Member(object, "ticks"));
    Frame(0.5f); // the wait ends: Tick resolves to the derived body; Walk starts
    EXPECT_EQ(7, Member(object, "ticks"));
    EXPECT_EQ(0, Member(object, "walked"));
    EXPECT_EQ(0, MgrBaseNative::s_notes);
    for (int i = 0; i < 4 && object->GetState() != 2; ++i)
        Frame(0.5f);
    EXPECT_EQ(1, Member(object, "walked"));
    EXPECT_EQ(1, MgrBaseNative::s_notes);
    EXPECT_EQ(2, object->GetState());
    EXPECT_EQ(3, Member(object, "ran"));
    EXPECT_TRUE(object->IsRunning());
    EXPECT_EQ(0, ends);

    // Pausing reaches the pausable thread.
    ScriptManager::Get()->PauseThreads();
    ScriptManager::Get()->ResumeThreads();

    // Deletion waits for the end of the frame; the thread then ends.
    object->RequestDestroy();
    EXPECT_NE(nullptr, object->GetInstance());
    EXPECT_EQ(1u, ScriptManager::Get()->GetNumPendingDestroy());
    Frame(0.5f);
    EXPECT_EQ(nullptr, object->GetInstance());
    EXPECT_FALSE(object->IsRunning());
    EXPECT_EQ(0u, ScriptManager::Get()->GetNumPendingDestroy());
    EXPECT_EQ(1, ends);
    EXPECT_EQ(0u, ScriptManager::Get()->GetNumThreads());
    keep.Set(nullptr);
    GarbageCollectorPtr()->CollectUntilStable();
    EXPECT_EQ(0u, ScriptManager::Get()->GetNumObjects());
}

TEST_F(ScriptManagerTest, CreateObjectRefusesUnknownAndConcreteTypes)
{
    content::ScriptTypeDesc concrete;
    concrete.m_package = "MgrTest";
    concrete.m_name = "MgrValue";
    concrete.m_resourceId = 9302;
    concrete.m_flags = content::ScriptTypeDesc::kConcrete;
    LoadPackage("mgr_create", {Base(), Derived(), concrete});
    struct Case
    {
        const char* package;
        const char* name;
        bool made;
    } kCases[] = {{"MgrTest", "MgrBase", true},
                  {"MgrTest", "MgrValue", false},
                  {"MgrTest", "MgrNone", false},
                  {"MgrNowhere", "MgrBase", false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        GCRoot<ScriptObject> object(ScriptManager::Get()->CreateObject(
            Symbol(c.package, true), Symbol(content::SymbolAllocator::Lower(c.name).c_str(), true)));
        EXPECT_EQ(c.made, object.Get() != nullptr);
    }
    EXPECT_EQ(nullptr, ScriptManager::Get()->FindNativeType(nullptr, "MgrBase"));
    EXPECT_NE(nullptr, ScriptManager::Get()->FindNativeType("MgrTest", "MgrBase"));
}

TEST_F(ScriptManagerTest, QueuedTwiceOrCollectedFirstIsHandledOnce)
{
    LoadPackage("mgr_queue", {Base(), Derived()});
    GCRoot<ScriptObject> kept(Create("MgrBase"));
    ASSERT_NE(nullptr, kept.Get());
    kept->StartObject();
    kept->RequestDestroy();
    kept->RequestDestroy();
    ScriptObject* gone = Create("MgrBase"); // never rooted
    gone->RequestDestroy();
    GarbageCollectorPtr()->CollectUntilStable(); // collects `gone` before the pass
    EXPECT_EQ(3u, ScriptManager::Get()->GetNumPendingDestroy());
    ScriptManager::Get()->DestroyPendingObjects();
    EXPECT_EQ(nullptr, kept->GetInstance());
    EXPECT_EQ(0u, ScriptManager::Get()->GetNumPendingDestroy());
}

TEST_F(ScriptManagerTest, AThreadThatDiesIsEndedAndDroppedInTheSameFrame)
{
    LoadPackage("mgr_thread", {Base(), Derived()});
    int ends = 0;
    ObjectThread* thread = KIV_NEW(ObjectThread, kMemTagMisc, nullptr, &ends);
    thread->AddRef(); // the test's own
    ScriptManager::Get()->AddThread(thread);
    ScriptManager::Get()->AddThread(thread); // once only
    EXPECT_EQ(2, int(thread->GetRefCount()));
    ScriptManager::Get()->Update(0.1f);
    EXPECT_EQ(1, ends);
    EXPECT_EQ(0u, ScriptManager::Get()->GetNumThreads());
    EXPECT_EQ(1, int(thread->GetRefCount()));
    thread->Release();
}

TEST_F(ScriptManagerTest, ReinitAndReloadRestartEveryLiveObject)
{
    LoadPackage("mgr_reload", {Base(), Derived()});
    GCRoot<ScriptObject> object(Create("MgrDerived"));
    GCRoot<ScriptObject> globals(Create("MgrBase"));
    ASSERT_TRUE(object.Get() && globals.Get());
    object->StartObject();
    globals->StartObject();

    struct Hooks : IScriptGameHooks
    {
        void ShutdownIntrosForReload() override { order.push_back(-1); }
        void RestartIntros() override { order.push_back(-2); }
        ScriptObject* GetGameGlobalsObject() override { return globals; }
        ScriptObject* globals = nullptr;
        std::vector<int> order;
    } hooks;
    hooks.globals = globals.Get();
    ScriptManager::Get()->SetGameHooks(&hooks);

    ScriptManager::Get()->ReinitScriptObjects();
    EXPECT_TRUE(ScriptManager::IsObjectsReinitialised());
    EXPECT_EQ(1, Member(object.Get(), "count"));
    EXPECT_TRUE(object->IsRunning() && globals->IsRunning());

    ScriptType* type = object->GetScriptType();
    ScriptManager::Get()->BeginPackageReload();
    EXPECT_TRUE(ScriptManager::IsReloadInProgress());
    EXPECT_EQ(nullptr, object->GetScriptType());
    EXPECT_EQ(nullptr, object->GetInstance());
    EXPECT_EQ(2u, ScriptManager::Get()->GetNumReloadObjects());
    ScriptManager::Get()->EndPackageReload();
    EXPECT_FALSE(ScriptManager::IsReloadInProgress());
    EXPECT_EQ(type, object->GetScriptType());
    EXPECT_EQ(0u, ScriptManager::Get()->GetNumReloadObjects());
    EXPECT_EQ(1, Member(object.Get(), "count"));
    EXPECT_TRUE(object->IsRunning() && globals->IsRunning());
    EXPECT_EQ((std::vector<int>{-1, -2}), hooks.order);
    ScriptManager::Get()->SetGameHooks(nullptr);
}

TEST_F(ScriptManagerTest, ScriptResetRestartsTheNamedInstancesOnly)
{
    LoadPackage("mgr_reset", {Base(), Derived()});
    GCRoot<ScriptObject> object(Create("MgrBase"));
    ASSERT_NE(nullptr, object.Get());
    object->StartObject();
    object->SetLocalBreakpoint(4, true);
    ScriptValue v;
    v.m_kind = DataType::INT;
    v.m_value = 9;
    ASSERT_TRUE(object->SetMemberValue("count", v));

    struct World : IScriptWorldHooks
    {
        void FindResetTargets(const char* unit, const char* intro, Array<ScriptResetTarget>& out) override
        {
            if (strcmp(unit, "unit") == 0 && strcasecmp(intro, "guard") == 0)
                out.push_back({target, nullptr});
        }
        ScriptObject* target = nullptr;
    } world;
    world.target = object.Get();
    ScriptManager::Get()->SetWorldHooks(&world);
    struct Case
    {
        const char* text;
        int32 count; // after the reset
    } kCases[] = {{"unit/nobody", 9}, {"nounit", 9}, {"unit/GUARD", 1}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        ScriptManager::Get()->ScriptReset(0, c.text);
        EXPECT_EQ(c.count, Member(object.Get(), "count"));
    }
    EXPECT_TRUE(object->IsRunning());
    EXPECT_TRUE(object->GetLocalBreakpoints().empty());
    ScriptManager::Get()->SetWorldHooks(nullptr);
}

TEST_F(ScriptManagerTest, ScriptResetRejectsUnknownTypesAndMatchesNothingQuietly)
{
    ScopedAssertRecorder recorder;
    ScriptManager::Get()->ScriptReset(0, "unit/intro");
    EXPECT_EQ(0u, recorder.Count());
    ScriptManager::Get()->ScriptReset(1, "unit/intro");
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, recorder.Count());
#endif
    ScriptManager::Get()->ListScripts(false);
}
} // namespace
} // namespace kiv
