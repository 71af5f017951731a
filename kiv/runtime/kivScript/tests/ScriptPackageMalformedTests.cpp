// Damaged script packages: each record below breaks one rule of the type
// record (a count or reference outside its block, a reference to nothing, an
// unknown opcode, a missing operand ...). The file still loads, but the type
// is refused with a line on "ScriptCritical": it is never filed, linked or
// run, and nothing outside the record is read.
#include "PackageTestSupport.h"

#include "kivScript/GarbageCollector.h"
#include "kivScript/Opcodes.h"
#include "kivScript/ScriptObject.h"
#include "testsupport/AssertRecorder.h"

namespace kiv
{
namespace
{
using namespace test;
using content::ScriptPackageBuilder;
typedef ScriptPackageBuilder::Record Record;
typedef ScriptPackageBuilder::Fixup Fixup;

class ScriptPackageMalformedTest : public ScriptPackageFixture
{
};

// The fix-up that patches the word at `at`, or null.
Fixup* FixupAt(Record& r, uint32 at)
{
    for (Fixup& f : r.m_fixups)
        if (f.m_at == at)
            return &f;
    return nullptr;
}
void DropFixup(Record& r, uint32 at, uint32 value)
{
    for (size_t i = 0; i < r.m_fixups.size(); ++i)
        if (r.m_fixups[i].m_at == at)
            r.m_fixups.erase(r.m_fixups.begin() + i);
    PutWord(r.m_data, at, value);
}
// Offset of function `index`'s code words within the record.
uint32 CodeOf(Record& r, uint32 index)
{
    Fixup* f = FixupAt(r, r.m_labels.at("func:" + std::to_string(index)) + 24);
    return f ? f->m_target : 0;
}

// The fix-up whose target is `target`, or null.
Fixup* TargetOf(Record& r, uint32 target)
{
    for (Fixup& f : r.m_fixups)
        if (f.m_kind == Fixup::kInternal && f.m_targetType.empty() && f.m_target == target)
            return &f;
    return nullptr;
}

// The base type with one more member of `kind` whose initialiser word is `word`.
content::ScriptTypeDesc WithMember(uint8_t kind, uint32 word)
{
    content::ScriptTypeDesc d = ScriptPackageFixture::BaseDesc();
    content::ScriptDataTypeDesc type = content::ScriptDataTypeDesc::Basic(content::ScriptDataTypeDesc::Kind(kind));
    if (kind == content::ScriptDataTypeDesc::DYNARRAY)
        type = content::ScriptDataTypeDesc::Container(
            content::ScriptDataTypeDesc::DYNARRAY, content::ScriptDataTypeDesc::Basic(content::ScriptDataTypeDesc::INT));
    d.m_members.push_back({"extra", type, 0, word});
    return d;
}

content::ScriptTypeDesc WithBody(const char* body, const char* code)
{
    content::ScriptTypeDesc d = ScriptPackageFixture::BaseDesc();
    for (content::ScriptFunctionDesc& f : d.m_functions)
        if (f.m_prototype == body)
            f.m_source = code;
    return d;
}

TEST_F(ScriptPackageMalformedTest, DamagedRecordsAreRefusedAtLoad)
{
    typedef std::function<void(Record&)> Mutate;
    struct Case
    {
        const char* name;
        content::ScriptTypeDesc desc;
        Mutate mutate;
        const char* why;  // in the logged line
        bool assertion;   // the record's self reference is a programming check too
    } kCases[] = {
        {"function count past the block", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { PutWord(r.m_data, r.m_labels.at("functions") - 4, 0x10000); }, "array", false},
        {"name text outside the block", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { DropFixup(r, 16, 0x40); }, "text", false},
        {"self reference broken", ScriptPackageFixture::BaseDesc(), [](Record& r) { DropFixup(r, 20, 0); },
         "self reference", true},
        {"unknown package symbol", ScriptPackageFixture::BaseDesc(),
         [](Record& r) {
             r.m_data[86] = 0xE8;
             r.m_data[87] = 0xFD;
         },
         "package name symbol", false},
        {"member look-up beyond the members", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { r.m_data[r.m_labels.at("dataMemberInfos") + 2] = 9; }, "look-up", false},
        {"unknown opcode", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { PutWord(r.m_data, CodeOf(r, 1), 0xFF000000u); }, "unknown opcode", false},
        {"type operand names nothing", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { DropFixup(r, CodeOf(r, 2) + 4, 0x1234); }, "MOVEU operand references nothing", false},
        {"code ends where an operand is due", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { PutWord(r.m_data, CodeOf(r, 2) - 4, 1); }, "operand is due", false},
        {"jump outside the code", WithBody("IdleBody", "JMP 50\nRET\n"), nullptr, "jump outside", false},
        {"built-in index beyond its table", WithBody("IdleBody", "CALLU builtin 7 99\nRET\n"), nullptr,
         "CALLU operand references nothing", false},
        {"vtable entry names nothing", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { DropFixup(r, r.m_labels.at("vtable:0") + 4, 0x10); }, "body references nothing", false},
        {"start-list entry names no type", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { DropFixup(r, r.m_labels.at("startList"), 0); }, "start-list", false},
        // Regression: linking patched each function's operands in place, so code
        // shared by two functions was patched twice and read as something else.
        {"two functions share their code", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { FixupAt(r, r.m_labels.at("func:2") + 24)->m_target = CodeOf(r, 1); }, "code overlaps",
         false},
        // Regression: initialiser words were followed when objects were made.
        {"text default outside the records", WithMember(content::ScriptDataTypeDesc::SYMBOL, 0x40), nullptr,
         "initialiser data", false},
        {"array default outside the records", WithMember(content::ScriptDataTypeDesc::DYNARRAY, 0x7FFFFFF0u), nullptr,
         "initialiser data", false},
        // Regression: references off a word boundary were read as words.
        {"array reference off a word boundary", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { TargetOf(r, r.m_labels.at("functions"))->m_target += 2; }, "an array of the record", false},
        {"vtable off a word boundary", ScriptPackageFixture::BaseDesc(),
         [](Record& r) { TargetOf(r, r.m_labels.at("vtable:0"))->m_target += 2; }, "vtable 0 outside", false},
    };
    uint32 n = 0;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ScopedTraceCapture trace;
        ScopedAssertRecorder asserts;
        const Mutate mutate = c.mutate;
        ResolveObject* object = LoadPackage("pkg_bad" + std::to_string(n++), {c.desc},
                                            [&](std::vector<Record>& records) {
                                                if (mutate)
                                                    mutate(records[0]);
                                            });
        ScriptType* type = ScriptSection::FindScriptById(9100);
        ASSERT_NE(nullptr, type);
        EXPECT_FALSE(type->IsValid());
        EXPECT_FALSE(type->m_loaded);
        EXPECT_EQ(nullptr, ScriptManager::Get()->GetPackage(Symbol("PkgTest", true)));
        EXPECT_EQ(0u, PackageBinaryLoader::Get()->GetNumPending());
        EXPECT_NE(std::string::npos, trace.Text().find("Script resource 9100 rejected")) << trace.Text();
        EXPECT_NE(std::string::npos, trace.Text().find(c.why)) << trace.Text();
#if KIV_DEVELOPMENT
        EXPECT_EQ(c.assertion, asserts.Contains("stream->m_scriptType == script"));
#endif
        // Refused types release like any other.
        m_loaded.pop_back();
        Resolve::ReleaseHandle(object);
        Drain();
        EXPECT_EQ(nullptr, ScriptSection::FindScriptById(9100));
    }
}

TEST_F(ScriptPackageMalformedTest, ARecordShorterThanItsHeaderIsSkipped)
{
    ScopedTraceCapture trace;
    LoadPackage("pkg_short", {BaseDesc()}, [](std::vector<Record>& records) {
        Record& r = records[0];
        r.m_data.resize(40);
        std::vector<Fixup> kept;
        for (const Fixup& f : r.m_fixups)
            if (f.m_at + 4 <= 40 && (f.m_kind != Fixup::kInternal || f.m_target < 40))
                kept.push_back(f);
        r.m_fixups = kept;
    });
    EXPECT_EQ(nullptr, ScriptSection::FindScriptById(9100));
    EXPECT_NE(std::string::npos, trace.Text().find("shorter than a type record")) << trace.Text();
}

TEST_F(ScriptPackageMalformedTest, ADerivedTypeOfARefusedBaseIsNotLinked)
{
    ScopedTraceCapture trace;
    LoadPackage("pkg_badbase", {BaseDesc(), DerivedDesc()},
                [](std::vector<Record>& records) { PutWord(records[0].m_data, CodeOf(records[0], 1), 0xFF000000u); });
    EXPECT_FALSE(ScriptSection::FindScriptById(9100)->IsValid());
    EXPECT_FALSE(ScriptSection::FindScriptById(9101)->IsValid());
    EXPECT_NE(std::string::npos, trace.Text().find("Script resource 9101 rejected")) << trace.Text();
}
// Regression: a member whose initialiser makes an object of its own type made
// objects inside objects until the stack ran out.
TEST_F(ScriptPackageMalformedTest, AnInitialiserNamingItsOwnTypeStopsNesting)
{
    content::ScriptTypeDesc d = BaseDesc();
    d.m_members.push_back({"self", content::ScriptDataTypeDesc::User(content::ScriptDataTypeDesc::SCRIPT, "PkgBase")});
    LoadPackage("pkg_selfinit", {d}, [](std::vector<Record>& records) {
        Record& r = records[0];
        r.m_fixups.push_back(Fixup{Fixup::kTypePointer, r.m_labels.at("dataMembers") + 20 + 16, 9100, "", ""});
    });
    ScriptType* type = ScriptSection::FindScriptById(9100);
    ASSERT_NE(nullptr, type);
    ASSERT_TRUE(type->IsValid());
    GarbageCollector::Init();
    {
        ScopedAssertRecorder asserts;
        GCRoot<ScriptObject> object(type->CreateObject(nullptr));
        ASSERT_NE(nullptr, object.Get());
        // The chain of nested objects ends, with a null member at its end.
        uint32 depth = 0;
        for (ScriptObject* o = object.Get(); o; o = reinterpret_cast<ScriptObject*>(uintptr_t(o->GetMemberValue("self").m_value)))
            ++depth;
        EXPECT_EQ(uint32(DataType::kMaxInitObjectDepth) + 1, depth);
    }
    GarbageCollectorPtr()->CollectUntilStable();
    EXPECT_EQ(0u, GarbageCollectorPtr()->NumObjects());
    GarbageCollector::Shutdown();
}
// Regression: members off a boundary of their alignment were built and read
// through misaligned references.
TEST_F(ScriptPackageMalformedTest, MembersOffTheirAlignmentAreNotBuilt)
{
    content::ScriptTypeDesc d = BaseDesc();
    d.m_members.push_back({"odd", content::ScriptDataTypeDesc::Basic(content::ScriptDataTypeDesc::INT), 9, 0x12345678});
    d.m_instanceSize = 16;
    LoadPackage("pkg_oddmember", {d});
    ScriptType* type = ScriptSection::FindScriptById(9100);
    ASSERT_NE(nullptr, type);
    ASSERT_TRUE(type->IsValid());
    GarbageCollector::Init();
    {
        ScopedAssertRecorder asserts;
        GCRoot<ScriptObject> object(type->CreateObject(nullptr));
        ASSERT_NE(nullptr, object.Get());
#if KIV_DEVELOPMENT
        EXPECT_GE(asserts.Count(), 1u); // reported in every build, asserted in this one
#endif
    }
    GarbageCollectorPtr()->CollectUntilStable();
    EXPECT_EQ(0u, GarbageCollectorPtr()->NumObjects());
    GarbageCollector::Shutdown();
}
} // namespace
} // namespace kiv
