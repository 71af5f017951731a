// Script packages loaded as resources: a base and a derived type arrive in
// one DRM, are checked, filed under their package, bound to their natives and
// linked; releasing the file unloads them and the package.
#include "PackageTestSupport.h"

#include "kivScript/NativeBuiltIn.h"
#include "kivScript/Opcodes.h"
#include "kivSys/RCObject.h"
#include "testsupport/AssertRecorder.h"

#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace
{
using namespace test;

class ScriptPackageLoadTest : public ScriptPackageFixture
{
};

// The operand word after the first instruction of `op` in `f`'s code.
uint32 OperandOf(const Function& f, uint32 op)
{
    const uint32* code = f.m_code.Data();
    for (uint32 i = 0; i + 1 < f.m_code.Size(); ++i)
        if (code[i] >> 24 == op)
            return code[i + 1];
    ADD_FAILURE() << "no opcode " << op;
    return 0;
}

const Function* BodyOf(const ScriptType* type, const char* name)
{
    for (const Function& f : type->GetFunctions())
        if (f.m_prototype && Symbol(f.m_prototype->m_name.nocaseStr) == Symbol(name, true))
            return &f;
    return nullptr;
}

TEST_F(ScriptPackageLoadTest, BaseAndDerivedLoadValidateAndLink)
{
    LoadPackage("pkg_good", {BaseDesc(), DerivedDesc()});

    ScriptType* base = ScriptSection::FindScriptById(9100);
    ScriptType* derived = ScriptSection::FindScriptById(9101);
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, derived);
    EXPECT_TRUE(base->m_loaded && derived->m_loaded);
    EXPECT_TRUE(base->IsValid());
    EXPECT_TRUE(derived->IsValid());
    EXPECT_EQ(uint32(ScriptType::kStateLinked), base->GetStreamData()->m_state);
    EXPECT_EQ(base, derived->GetSuper());
    EXPECT_EQ(0u, PackageBinaryLoader::Get()->GetNumPending());

    // Filed under the package, found by lower-case name.
    Package* package = ScriptManager::Get()->GetPackage(Symbol("PkgTest", true));
    ASSERT_NE(nullptr, package);
    EXPECT_EQ(2u, package->GetNumTypes());
    EXPECT_EQ(base, FindType("PkgTest", "PkgBase"));
    EXPECT_EQ(derived, FindType("PkgTest", "PkgDerived"));
    EXPECT_STREQ("PkgDerived", derived->GetName().str.c_str());

    // The base binds its native; the derived type inherits the descriptor.
    EXPECT_EQ(1, m_native->m_binds);
    EXPECT_EQ(m_native, base->GetNative());
    EXPECT_EQ(m_native, derived->GetNative());
    const Function* ping = BodyOf(base, "ping");
    ASSERT_NE(nullptr, ping);
    EXPECT_EQ(&PkgBaseNative::Ping, ping->m_nativeFunction);

    // Code operands: a native-type operand now names the descriptor, a built-in
    // one the record of the built-in, a script-type operand and an immediate
    // that looks like an unbound built-in stay as they were.
    const Function* tick = BodyOf(base, "tick");
    ASSERT_NE(nullptr, tick);
    EXPECT_EQ(uint32(uintptr_t(m_native)), OperandOf(*tick, Opcode::MOVEU));
    EXPECT_EQ(uint32(uintptr_t(&NativeBuiltIn::GetInstance()->GetFunctions(DataType::DYNARRAY)[0])),
              OperandOf(*tick, Opcode::CALLU));
    EXPECT_EQ(uint32(uintptr_t(base)), OperandOf(*tick, Opcode::ISTYPE));
    EXPECT_EQ(0x2001u, OperandOf(*tick, Opcode::PUSH));
    const Function* derivedTick = BodyOf(derived, "tick");
    ASSERT_NE(nullptr, derivedTick);
    EXPECT_EQ(uint32(uintptr_t(m_native)), OperandOf(*derivedTick, Opcode::MOVEAU));

    // Start list: the native descriptor of the referenced type, offset kept.
    const ScriptArray<StartEntry>& start = base->GetStreamData()->m_startList;
    ASSERT_EQ(1u, start.Size());
    EXPECT_EQ(m_native, start[0].m_type);
    EXPECT_EQ(8u, start[0].m_offset);

    // States: the default one, the base's, then the derived type's own.
    EXPECT_EQ(2u, base->GetStateCount());
    EXPECT_EQ(3u, derived->GetStateCount());
    EXPECT_EQ(1u, base->GetStateIndex(Symbol("idle", true)));
    EXPECT_EQ(2u, derived->GetStateIndex(Symbol("run", true)));

    // The base lists the derived type as a dependent.
    bool listed = false;
    for (ScriptType* t : base->m_dependents)
        listed = listed || t == derived;
    EXPECT_TRUE(listed);
}

TEST_F(ScriptPackageLoadTest, ReleasingTheFileUnloadsTypesAndPackage)
{
    ResolveObject* object = LoadPackage("pkg_release", {BaseDesc(), DerivedDesc()});
    ASSERT_NE(nullptr, ScriptManager::Get()->GetPackage(Symbol("PkgTest", true)));
    EXPECT_EQ(1u, ScriptSection::GetInstance()->GetRefCount(9100));

    m_loaded.clear();
    Resolve::ReleaseHandle(object);
    Drain();
    EXPECT_EQ(nullptr, ScriptSection::FindScriptById(9100));
    EXPECT_EQ(nullptr, ScriptSection::FindScriptById(9101));
    EXPECT_EQ(nullptr, ScriptManager::Get()->GetPackage(Symbol("PkgTest", true)));
}

TEST_F(ScriptPackageLoadTest, LinkOrderBindsBaseFirstWhateverTheFileOrder)
{
    // The derived type comes first in the file; its lower link order still
    // puts the base's binding before it.
    LoadPackage("pkg_order", {BaseDesc(), DerivedDesc()},
                [](std::vector<content::ScriptPackageBuilder::Record>& records) { std::swap(records[0], records[1]); });
    EXPECT_EQ(1, m_native->m_binds);
    EXPECT_TRUE(ScriptSection::FindScriptById(9100)->IsValid());
    EXPECT_TRUE(ScriptSection::FindScriptById(9101)->IsValid());
    EXPECT_EQ(m_native, ScriptSection::FindScriptById(9101)->GetNative());
}

TEST_F(ScriptPackageLoadTest, AForcedLoadReplacesAResidentPackageAndKeepsItsCount)
{
    struct Case
    {
        const char* name;
        bool force;
    } kCases[] = {{"shared", false}, {"forced", true}};
    uint32 n = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        content::ScriptTypeDesc base = BaseDesc();
        content::ScriptTypeDesc derived = DerivedDesc();
        base.m_sectionVersion = derived.m_sectionVersion = 1;
        LoadPackage("pkg_v1_" + std::to_string(n), {base, derived});
        ScriptType* before = ScriptSection::FindScriptById(9100);
        ASSERT_NE(nullptr, before);
        // A weak handle tells whether the first type survived: comparing
        // addresses would not, as the replacement may reuse the freed block.
        RCObjectHandle beforeHandle(before);
        // The same non-zero version: only a forced load replaces it.
        LoadPackage("pkg_v1b_" + std::to_string(n++), {base, derived}, nullptr, c.force);
        ScriptType* after = ScriptSection::FindScriptById(9100);
        ASSERT_NE(nullptr, after);
        EXPECT_EQ(!c.force, beforeHandle.Get() == after);
        EXPECT_EQ(2u, ScriptSection::GetInstance()->GetRefCount(9100));
        EXPECT_TRUE(after->IsValid());
        EXPECT_TRUE(ScriptSection::FindScriptById(9101)->IsValid());
        EXPECT_EQ(after, ScriptSection::FindScriptById(9101)->GetSuper());
        EXPECT_EQ(after, FindType("PkgTest", "PkgBase"));
        EXPECT_FALSE(ScriptManager::IsReloadInProgress());
        for (ResolveObject*& object : m_loaded)
            Resolve::ReleaseHandle(object);
        m_loaded.clear();
        Drain();
        EXPECT_EQ(nullptr, ScriptSection::FindScriptById(9100));
        EXPECT_EQ(nullptr, ScriptManager::Get()->GetPackage(Symbol("PkgTest", true)));
    }
}

TEST_F(ScriptPackageLoadTest, RootTypesWithoutNativesGetTheDefaults)
{
    struct Case
    {
        const char* name;
        uint16 flags;
        bool concrete;
    } kCases[] = {{"PkgPlain", 0, false}, {"PkgValue", content::ScriptTypeDesc::kConcrete, true}};
    std::vector<content::ScriptTypeDesc> types;
    uint32 id = 9200;
    for (const Case& c : kCases)
    {
        content::ScriptTypeDesc d;
        d.m_package = "PkgOther";
        d.m_name = c.name;
        d.m_resourceId = id++;
        d.m_flags = c.flags;
        types.push_back(d);
    }
    LoadPackage("pkg_roots", types);
    id = 9200;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ScriptType* type = ScriptSection::FindScriptById(id++);
        ASSERT_NE(nullptr, type);
        EXPECT_TRUE(type->IsValid());
        EXPECT_EQ(c.concrete, type->IsConcrete());
        EXPECT_EQ(c.concrete ? ScriptManager::Get()->GetDefaultNativeType()
                             : ScriptManager::Get()->GetDefaultNativeScript(),
                  type->GetNative());
    }
}

TEST_F(ScriptPackageLoadTest, ANativeThatRefusesToBindLeavesTheTypesUnlinked)
{
    m_native->m_refuse = true;
    ScopedAssertRecorder asserts;
    LoadPackage("pkg_refuse", {BaseDesc(), DerivedDesc()});
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("false"));
#endif
    EXPECT_FALSE(ScriptSection::FindScriptById(9100)->IsValid());
    EXPECT_FALSE(ScriptSection::FindScriptById(9101)->IsValid());
}

TEST_F(ScriptPackageLoadTest, ADuplicateNameInAPackageIsReported)
{
    content::ScriptTypeDesc other = BaseDesc();
    LoadPackage("pkg_first", {BaseDesc()});
    // The same package and name under another id.
    other.m_resourceId = 9150;
    other.m_startList.clear();
    ScopedAssertRecorder asserts;
    LoadPackage("pkg_second", {other});
#if KIV_DEVELOPMENT
    EXPECT_TRUE(asserts.Contains("FindKey(script->GetName().nocaseStr)\" for PkgTest"));
#endif
    EXPECT_FALSE(ScriptSection::FindScriptById(9150)->IsValid());
    EXPECT_TRUE(ScriptSection::FindScriptById(9100)->IsValid());
}

TEST_F(ScriptPackageLoadTest, ATypeReleasedBeforeLinkingIsTakenOffTheQueue)
{
    // A minimal record made by hand: header, then the two name texts.
    const uint32 size = sizeof(ScriptType::StreamData) + 16;
    ScriptType* type = KIV_NEW(ScriptType, kMemTagMisc, size);
    type->AddRef();
    Symbol package("PkgLone", true);
    Symbol name("lone", true);
    ScriptType::StreamData* d = type->GetStreamData();
    char* texts = reinterpret_cast<char*>(d + 1);
    memcpy(texts, "PkgLone\0Lone\0", 13);
    d->m_version = ScriptType::kVersion;
    d->m_packageText = texts;
    d->m_nameText = texts + 8;
    d->m_packageName = package.GetID();
    d->m_name.nocaseStr = d->m_name.str = name.GetID();

    PackageBinaryLoader* loader = PackageBinaryLoader::Get();
    loader->RegisterRecord(type, size);
    ASSERT_TRUE(loader->LoadScriptType(type));
    EXPECT_TRUE(loader->IsPending(type));
    {
        ScopedTraceCapture trace;
        loader->RemovePending(type);
        char expected[64];
        snprintf(expected, sizeof(expected), "Removed script '%d' from linking", int(name.GetID()));
        EXPECT_NE(std::string::npos, trace.Text().find(expected)) << trace.Text();
    }
    EXPECT_EQ(0u, loader->GetNumPending());
    loader->Link();
    EXPECT_FALSE(type->IsValid());
    EXPECT_EQ(nullptr, ScriptManager::Get()->GetPackage(package));

    // Queued again and linked: the package appears, and goes with its type.
    ASSERT_TRUE(loader->LoadScriptType(type));
    loader->Link();
    EXPECT_TRUE(type->IsValid());
    EXPECT_NE(nullptr, ScriptManager::Get()->GetPackage(package));
    loader->UnloadScriptType(type);
    EXPECT_EQ(nullptr, ScriptManager::Get()->GetPackage(package));
    type->Release();
}

TEST_F(ScriptPackageLoadTest, AWrongRecordVersionIsFatal)
{
    struct Case
    {
        uint32 version;
        bool fatal;
    } kCases[] = {{3, true}, {5, true}, {4, false}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.version);
        ScriptType* type = KIV_NEW(ScriptType, kMemTagMisc, uint32(sizeof(ScriptType::StreamData)));
        type->AddRef();
        type->GetStreamData()->m_version = c.version;
        PackageBinaryLoader* loader = PackageBinaryLoader::Get();
        loader->RegisterRecord(type, sizeof(ScriptType::StreamData));
        ScopedAssertRecorder asserts;
        EXPECT_EQ(!c.fatal, loader->LoadScriptType(type));
        EXPECT_EQ(c.fatal, asserts.Contains("Invalid script type version; try rebuilding resources"));
        loader->UnloadScriptType(type);
        type->Release();
    }
}
} // namespace
} // namespace kiv
