// Unloading script types: the check that runs when a type's last reference
// goes keeps what a live dependent needs and deletes the rest, with its trace.

#include "PackageTestSupport.h"

#include "kivScript/GarbageCollector.h"
#include "kivScript/ScriptExec.h"
#include "kivScript/ScriptObject.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/TraceLog.h"
#include "testsupport/AssertRecorder.h"

#include <string>

namespace kiv
{
namespace test
{
namespace
{
class ScriptTypeUnloadTest : public ScriptPackageFixture
{
protected:
    void SetUp() override
    {
        ScriptPackageFixture::SetUp();
        GarbageCollector::Init();
        m_previous = ScriptTraceLogs::Remove().GetEnabled();
        ScriptTraceLogs::Remove().SetEnabled(TraceLog::kOn);
    }
    void TearDown() override
    {
        ScriptTraceLogs::Remove().SetEnabled(m_previous);
        GarbageCollectorPtr()->CollectUntilStable();
        ScriptExec::FlushDeferredReleases();
        ScriptPackageFixture::TearDown();
        GarbageCollector::Shutdown();
    }
    // Releases the file `object` was loaded from and lets the loader finish.
    void Unload(ResolveObject* object)
    {
        for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it)
            if (*it == object)
            {
                m_loaded.erase(it);
                break;
            }
        Resolve::ReleaseHandle(object);
        Drain();
    }
    static bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

    int m_previous = 0;
};

TEST_F(ScriptTypeUnloadTest, TypesGoTogetherUnlessSomethingStillHoldsThem)
{
    struct Case
    {
        const char* name;
        int extraBaseRefs; // references on the base held from outside
        std::vector<const char*> lines;
        bool baseStays;
    } kCases[] = {
        // The base goes first in the file: the derived type, still loaded, keeps it;
        // then the derived type's own check takes both.
        {"base kept by its dependent, then both go", 0,
         {"Checking if can delete scripts type 'PkgBase'", "    Direct dependent 'PkgDerived' is NOT garbage!",
          "    Marking recursive dependency 'PkgBase' as non-garbage",
          "Checking if can delete scripts type 'PkgDerived'",
          "  Marking recursive dependency 'PkgBase' as potential garbage", "  Deleting dependency 'PkgDerived'",
          "  Deleting dependency 'PkgBase'"},
         false},
        {"base still referenced twice", 2,
         {"Checking if can delete scripts type 'PkgDerived'",
          "  Recursive dependency 'PkgBase' still has 2 external references", "  Deleting dependency 'PkgDerived'"},
         true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ResolveObject* object = LoadPackage(std::string("unload_") + std::to_string(c.extraBaseRefs),
                                            {BaseDesc(), DerivedDesc()});
        ScriptType* base = FindType("PkgTest", "PkgBase");
        ASSERT_NE(nullptr, base);
        for (int i = 0; i < c.extraBaseRefs; ++i)
            base->AddRef();
        ScopedTraceCapture trace;
        Unload(object);
        const std::string text = trace.Text();
        for (const char* line : c.lines)
            EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
        EXPECT_EQ(nullptr, ScriptSection::FindScriptById(9101));
        // A type leaves its package when it is deleted; the package goes with its last type.
        EXPECT_EQ(c.baseStays, ScriptManager::Get()->GetPackage(Symbol("PkgTest", true)) != nullptr);
        if (!c.baseStays)
            continue;
        // The holders let go: the base's own check deletes it.
        EXPECT_FALSE(Has(text, "Deleting dependency 'PkgBase'"));
        trace.Clear();
        for (int i = 0; i < c.extraBaseRefs; ++i)
            base->Release();
        EXPECT_TRUE(Has(trace.Text(), "  Deleting dependency 'PkgBase'")) << trace.Text();
        EXPECT_EQ(nullptr, ScriptManager::Get()->GetPackage(Symbol("PkgTest", true)));
    }
}

TEST_F(ScriptTypeUnloadTest, ATypeWithALiveObjectGoesWithItsLastObject)
{
    ResolveObject* object = LoadPackage("unload_live", {BaseDesc(), DerivedDesc()});
    ScriptType* derived = FindType("PkgTest", "PkgDerived");
    ASSERT_NE(nullptr, derived);
    {
        GCRoot<ScriptObject> live(derived->CreateObject(nullptr));
        ASSERT_NE(nullptr, live.Get());
        ScopedTraceCapture trace;
        Unload(object);
        // The object holds its class, which holds its base: nothing is deleted yet.
        EXPECT_FALSE(Has(trace.Text(), "Deleting dependency")) << trace.Text();
        EXPECT_EQ(derived, live->GetScriptType());
        EXPECT_TRUE(derived->IsValid());
    }
    // The last object goes: its class and the base follow (the sanitizer build
    // checks that nothing keeps pointing at them).
    ScopedTraceCapture trace;
    GarbageCollectorPtr()->CollectUntilStable();
    ScriptExec::FlushDeferredReleases();
    EXPECT_TRUE(Has(trace.Text(), "  Deleting dependency 'PkgDerived'")) << trace.Text();
    EXPECT_TRUE(Has(trace.Text(), "  Deleting dependency 'PkgBase'")) << trace.Text();
    EXPECT_EQ(nullptr, ScriptManager::Get()->GetPackage(Symbol("PkgTest", true)));
}
} // namespace
} // namespace test
} // namespace kiv
