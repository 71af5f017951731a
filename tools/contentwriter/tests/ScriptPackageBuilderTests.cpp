#include "contentwriter/ScriptPackageBuilder.h"

#include "contentwriter/DrmBuilder.h"
#include "contentwriter/SymbolAllocator.h"

#include <gtest/gtest.h>

namespace kiv
{
namespace content
{
namespace
{
typedef ScriptDataTypeDesc DT;
typedef ScriptPackageBuilder::Fixup Fixup;

uint32_t R16(const Bytes& b, uint32_t at)
{
    return b.at(at) | uint32_t(b.at(at + 1)) << 8;
}

uint32_t R32(const Bytes& b, uint32_t at)
{
    return R16(b, at) | R16(b, at + 2) << 16;
}

std::string Text(const Bytes& b, uint32_t at)
{
    std::string s;
    while (b.at(at))
        s += char(b[at++]);
    return s;
}

ScriptVariableDesc Var(const std::string& name, const DT& type, uint16_t offset = 0, uint32_t def = 0)
{
    ScriptVariableDesc v;
    v.m_name = name;
    v.m_type = type;
    v.m_offset = offset;
    v.m_default = def;
    return v;
}

ScriptPrototypeDesc Proto(const std::string& name, uint8_t callType = 0)
{
    ScriptPrototypeDesc p;
    p.m_name = name;
    p.m_callType = callType;
    return p;
}

// A root type and a derived one, with states, structs, natives and code that
// refers to types, structs, functions and strings.
class ScriptPackageBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptTypeDesc actor;
        actor.m_package = "Game";
        actor.m_name = "Actor";
        actor.m_resourceId = 100;
        actor.m_states.push_back({"Idle", "IdleLoop"});
        ScriptStructDesc point;
        point.m_name = "Point";
        point.m_size = 8;
        point.m_members = {Var("x", DT::Basic(DT::FLOAT), 0), Var("y", DT::Basic(DT::FLOAT), 4, 0x3F800000)};
        actor.m_structs.push_back(point);
        actor.m_members = {Var("Health", DT::Basic(DT::INT), 0, 100), Var("alive", DT::Basic(DT::BOOL)),
                           Var("name", DT::Basic(DT::SYMBOL)), Var("pos", DT::User(DT::STRUCT, "Point"))};
        ScriptPrototypeDesc hit = Proto("OnHit", 1);
        hit.m_arguments.push_back(Var("amount", DT::Basic(DT::INT), 4));
        hit.m_returnType = DT::Basic(DT::INT);
        actor.m_prototypes = {Proto("Tick"), hit, Proto("Speak"), Proto("IdleLoop", 2)};
        actor.m_functions = {
            ScriptFunctionDesc::Code("Tick", "NOP 1\nRET\n"),
            ScriptFunctionDesc::Code("Tick", "NOP 2\nPUSHS32 Health\nPOP\nRET\n", "Idle"),
            ScriptFunctionDesc::Code("OnHit", "NOP 3\nPUSHL32 amount\nPOP\nRET\n"),
            ScriptFunctionDesc::Native("Speak"),
            ScriptFunctionDesc::Code("IdleLoop", "NOP 4\nSLEEP\nJMP -3\n", "Idle"),
        };
        m_builder.AddType(actor);

        ScriptTypeDesc soldier;
        soldier.m_package = "Game";
        soldier.m_name = "Soldier";
        soldier.m_base = "Actor";
        soldier.m_resourceId = 101;
        soldier.m_states.push_back({"Attack", "Fight"});
        soldier.m_members = {Var("ammo", DT::Basic(DT::INT)),
                             Var("targets", DT::Container(DT::DYNARRAY, DT::User(DT::SCRIPT, "Actor")))};
        soldier.m_startList.push_back({"Vector", 32});
        soldier.m_dependencies = {"Vector", "Actor"};
        soldier.m_prototypes = {Proto("Fight", 2)};
        ScriptFunctionDesc fight = ScriptFunctionDesc::Code("Fight",
                                                            "NOP 10\n"
                                                            "NEW Actor\n"
                                                            "ISTYPE Soldier\n"
                                                            "POP\n"
                                                            "PUSHC \"boom\"\n"
                                                            "POP\n"
                                                            "PUSHS\n"
                                                            "CALLU Actor.Speak\n"
                                                            "PUSHLA tmp\n"
                                                            "PUSHSA pos\n"
                                                            "MOVET Point\n"
                                                            "PUSHI8 Attack\n"
                                                            "STATE\n",
                                                            "Attack");
        fight.m_locals.push_back(Var("tmp", DT::User(DT::STRUCT, "Actor.Point"), 8));
        fight.m_frameSize = 16;
        soldier.m_functions = {ScriptFunctionDesc::Code("Tick", "NOP 20\nPUSHC \"boom\"\nPOP\nRET\n"), fight};
        m_builder.AddType(soldier);
        m_builder.AddExternalType("Vector", 900);
    }

    const Fixup* At(const ScriptPackageBuilder::Record& r, uint32_t at)
    {
        for (const Fixup& f : r.m_fixups)
        {
            if (f.m_at == at)
                return &f;
        }
        return nullptr;
    }
    // The target of an internal pointer at `at`, or ~0u.
    uint32_t Internal(const ScriptPackageBuilder::Record& r, uint32_t at)
    {
        const Fixup* f = At(r, at);
        return f && f->m_kind == Fixup::kInternal ? f->m_target : ~0u;
    }
    void ExpectExternal(const ScriptPackageBuilder::Record& r, uint32_t at, const char* type, uint32_t target)
    {
        const Fixup* f = At(r, at);
        ASSERT_TRUE(f != nullptr) << at;
        EXPECT_EQ(Fixup::kExternal, f->m_kind) << at;
        EXPECT_EQ(type, f->m_targetType) << at;
        EXPECT_EQ(target, f->m_target) << at;
    }
    void ExpectType(const ScriptPackageBuilder::Record& r, uint32_t at, uint32_t id)
    {
        const Fixup* f = At(r, at);
        ASSERT_TRUE(f != nullptr) << at;
        EXPECT_EQ(Fixup::kTypePointer, f->m_kind) << at;
        EXPECT_EQ(id, f->m_target) << at;
        EXPECT_EQ(id, R32(r.m_data, at)) << at;
    }
    // Element count of the counted array referenced at `field`, 0 when null.
    uint32_t Count(const ScriptPackageBuilder::Record& r, uint32_t field)
    {
        const uint32_t first = Internal(r, field);
        return first == ~0u ? 0 : R32(r.m_data, first - 4);
    }

    SymbolAllocator m_symbols;
    ScriptPackageBuilder m_builder{m_symbols};
};

TEST_F(ScriptPackageBuilderTest, RootRecordHeaderAndArrays)
{
    ASSERT_TRUE(m_builder.Build()) << m_builder.GetError();
    const ScriptPackageBuilder::Record& a = *m_builder.FindRecord("Actor");
    const Bytes& d = a.m_data;
    EXPECT_EQ(0u, d.size() % 4);
    EXPECT_EQ(4u, R32(d, 0));
    EXPECT_EQ(0u, R16(d, 4));
    EXPECT_EQ(0u, R16(d, 6));
    EXPECT_EQ(m_symbols.Find("actor"), R16(d, 8));
    EXPECT_EQ(m_symbols.Find("Actor"), R16(d, 10));
    EXPECT_EQ("Game", Text(d, Internal(a, 12)));
    EXPECT_EQ("Actor", Text(d, Internal(a, 16)));
    ExpectType(a, 20, 100);
    EXPECT_EQ(nullptr, At(a, 24));
    EXPECT_EQ(0u, R32(d, 24));
    // Members after the state byte: Health 4, alive 8, name 12, pos 16..24.
    EXPECT_EQ(24u, R16(d, 28));
    EXPECT_EQ(4u, R16(d, 30));
    EXPECT_EQ(nullptr, At(a, 36)); // the ignored table is empty
    EXPECT_EQ(0u, R32(d, 36));
    EXPECT_EQ(0u, d[84]); // link order: a root type
    EXPECT_EQ(0u, d[85]);
    EXPECT_EQ(m_symbols.Find("Game"), R16(d, 86));

    struct Array
    {
        uint32_t field;
        uint32_t count;
        uint32_t stride;
    } const kArrays[] = {{32, 2, 4}, {40, 1, 16}, {44, 4, 20}, {48, 4, 8}, {56, 4, 28}, {60, 5, 28}, {64, 5, 4}};
    for (const Array& arr : kArrays)
    {
        SCOPED_TRACE(arr.field);
        EXPECT_EQ(arr.count, Count(a, arr.field));
        EXPECT_EQ(0u, Internal(a, arr.field) % 4);
    }
    // Arrays follow one another: the element sizes are the format's.
    for (size_t i = 0; i + 1 < std::size(kArrays); ++i)
    {
        if (kArrays[i].field == 40 || kArrays[i].field == 56 || kArrays[i].field == 60)
            continue; // followed by the records' own arrays
        EXPECT_EQ(Internal(a, kArrays[i].field) + kArrays[i].count * kArrays[i].stride + 4,
                  Internal(a, kArrays[i + 1].field));
    }
    EXPECT_EQ(0u, Count(a, 52)); // no start list
    EXPECT_EQ(0u, Count(a, 80)); // a root type depends on nothing

    // State names: the default state (empty), then Idle.
    const uint32_t states = Internal(a, 32);
    EXPECT_EQ(0u, R32(d, states));
    EXPECT_EQ(m_symbols.Find("idle"), R16(d, states + 4));
    EXPECT_EQ(m_symbols.Find("Idle"), R16(d, states + 6));

    // The struct and its members.
    const uint32_t point = Internal(a, 40);
    ExpectType(a, point, 100);
    EXPECT_EQ(0u, R16(d, point + 4));
    EXPECT_EQ(8u, R16(d, point + 6));
    EXPECT_EQ(4u, R16(d, point + 8));
    EXPECT_EQ(2u, Count(a, point + 12));
    const uint32_t y = Internal(a, point + 12) + 20;
    EXPECT_EQ(3u | 0x30u, R32(d, y)); // FLOAT, compiled
    EXPECT_EQ(4u, R16(d, y + 12));
    EXPECT_EQ(m_symbols.Find("y"), R16(d, y + 14));
    EXPECT_EQ(0x3F800000u, R32(d, y + 16));

    // Member records and their look-up entries.
    struct Member
    {
        const char* name;
        uint32_t flags;
        uint32_t offset;
        uint32_t def;
    } const kMembers[] = {{"Health", 0x32, 4, 100}, {"alive", 0x31, 8, 0}, {"name", 0x34, 12, 0}, {"pos", 0x3C, 16, 0}};
    const uint32_t members = Internal(a, 44);
    const uint32_t infos = Internal(a, 48);
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(kMembers[i].name);
        const uint32_t m = members + 20 * i;
        EXPECT_EQ(kMembers[i].flags, R32(d, m));
        EXPECT_EQ(kMembers[i].offset, R16(d, m + 12));
        EXPECT_EQ(m_symbols.Find(SymbolAllocator::Lower(kMembers[i].name)), R16(d, m + 14));
        EXPECT_EQ(kMembers[i].def, R32(d, m + 16));
        EXPECT_EQ(R16(d, m + 14), R16(d, infos + 8 * i));
        EXPECT_EQ(i, R16(d, infos + 8 * i + 2));
        EXPECT_EQ(kMembers[i].name, Text(d, Internal(a, infos + 8 * i + 4)));
    }
    EXPECT_EQ(m_symbols.Find("Point"), R16(d, members + 60 + 4)); // pos: STRUCT of Point
    EXPECT_EQ(point, Internal(a, members + 60 + 8));
}

TEST_F(ScriptPackageBuilderTest, RootPrototypesFunctionsAndVTables)
{
    ASSERT_TRUE(m_builder.Build()) << m_builder.GetError();
    const ScriptPackageBuilder::Record& a = *m_builder.FindRecord("Actor");
    const Bytes& d = a.m_data;
    const uint32_t protos = Internal(a, 56);
    const uint32_t funcs = Internal(a, 60);

    // OnHit: an event with one argument, returning INT, vtable 1.
    const uint32_t hit = protos + 28;
    ExpectType(a, hit, 100);
    EXPECT_EQ(0u, d[hit + 4]);
    EXPECT_EQ(1u, d[hit + 5]);
    EXPECT_EQ(1u, R16(d, hit + 6));
    EXPECT_EQ(m_symbols.Find("onhit"), R16(d, hit + 8));
    EXPECT_EQ(m_symbols.Find("OnHit"), R16(d, hit + 10));
    EXPECT_EQ(1u, Count(a, hit + 12));
    EXPECT_EQ(4u, R16(d, Internal(a, hit + 12) + 12));
    EXPECT_EQ(2u | 0x30u, R32(d, hit + 16));
    EXPECT_EQ(0u, Count(a, protos + 12)); // Tick has no arguments

    struct Func
    {
        uint32_t proto;
        uint32_t flags;
        uint32_t state;
        uint32_t words;
    } const kFuncs[] = {{0, 0, 0, 2}, {0, 0, 1, 4}, {1, 0, 0, 4}, {2, 1, 0, 0}, {3, 0, 1, 3}};
    for (uint32_t j = 0; j < 5; ++j)
    {
        SCOPED_TRACE(j);
        const uint32_t f = funcs + 28 * j;
        EXPECT_EQ(protos + 28 * kFuncs[j].proto, Internal(a, f));
        EXPECT_EQ(kFuncs[j].flags, d[f + 4]);
        EXPECT_EQ(kFuncs[j].state, d[f + 5]);
        EXPECT_EQ(8u, R16(d, f + 10)); // stack size
        EXPECT_EQ(0u, R32(d, f + 16)); // start list: always empty
        EXPECT_EQ(0u, R32(d, f + 20)); // native entry: bound at link time
        EXPECT_EQ(kFuncs[j].words, Count(a, f + 24));
        // The function index names each body by its prototype's name.
        const uint32_t entry = Internal(a, 64) + 4 * j;
        EXPECT_EQ(R16(d, protos + 28 * kFuncs[j].proto + 8), R16(d, entry));
        EXPECT_EQ(j, R16(d, entry + 2));
    }
    // Tick in state Idle reads the member by its offset.
    const uint32_t idleTick = Internal(a, funcs + 28 + 24);
    EXPECT_EQ(0x00000002u, R32(d, idleTick));
    EXPECT_EQ(0x0E000004u, R32(d, idleTick + 4));
    EXPECT_EQ(0x08000004u, R32(d, Internal(a, funcs + 56 + 24) + 4)); // PUSHL32 amount

    // Vtable block: 4 vtables, 2 states, both tables owned.
    EXPECT_EQ(4u, R16(d, 68));
    EXPECT_EQ(2u, d[70]);
    EXPECT_EQ(3u, d[71]);
    const uint32_t run = Internal(a, 72);
    EXPECT_EQ(nullptr, At(a, run));               // no default-state body
    EXPECT_EQ(funcs + 4 * 28, Internal(a, run + 4)); // Idle runs IdleLoop
    const uint32_t table = Internal(a, 76);
    // IdleLoop has no default-state body: its entry 0 stays null.
    const uint32_t kNone = ~0u;
    const uint32_t expected[4][2] = {{0, 1}, {2, 2}, {3, 3}, {kNone, 4}};
    for (uint32_t v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(v);
        const uint32_t vt = Internal(a, table + 4 * v);
        EXPECT_EQ(2u, R16(d, vt));
        for (uint32_t s = 0; s < 2; ++s)
        {
            if (expected[v][s] == kNone)
                EXPECT_EQ(nullptr, At(a, vt + 4 + 4 * s));
            else
                EXPECT_EQ(funcs + 28 * expected[v][s], Internal(a, vt + 4 + 4 * s));
        }
    }
}

TEST_F(ScriptPackageBuilderTest, DerivedRecordInheritsStatesVTablesAndOffsets)
{
    ASSERT_TRUE(m_builder.Build()) << m_builder.GetError();
    const ScriptPackageBuilder::Record& a = *m_builder.FindRecord("Actor");
    const ScriptPackageBuilder::Record& s = *m_builder.FindRecord("Soldier");
    const Bytes& d = s.m_data;
    const uint32_t aFuncs = Internal(a, 60);
    const uint32_t funcs = Internal(s, 60);
    ExpectType(s, 20, 101);
    ExpectType(s, 24, 100);
    EXPECT_EQ(1u, d[84]); // linked after its base
    // ammo after the base's 24 bytes, then the dynamic array.
    EXPECT_EQ(32u, R16(d, 28));
    const uint32_t members = Internal(s, 44);
    EXPECT_EQ(24u, R16(d, members + 12));
    EXPECT_EQ(28u, R16(d, members + 20 + 12));
    EXPECT_EQ(7u | 0x30u, R32(d, members + 20));
    const uint32_t element = Internal(s, members + 20 + 8);
    EXPECT_EQ(11u | 0x30u, R32(d, element));
    EXPECT_EQ(m_symbols.Find("Actor"), R16(d, element + 4));
    ExpectType(s, element + 8, 100);

    // States: default, Idle (inherited), Attack.
    EXPECT_EQ(3u, Count(s, 32));
    EXPECT_EQ(m_symbols.Find("attack"), R16(d, Internal(s, 32) + 8));
    EXPECT_EQ(3u, d[70]);
    const uint32_t run = Internal(s, 72);
    EXPECT_EQ(nullptr, At(s, run));
    ExpectExternal(s, run + 4, "Actor", aFuncs + 4 * 28);
    EXPECT_EQ(funcs + 28, Internal(s, run + 8));

    // Vtables: the base's four plus Fight. Tick's override replaces the
    // default body, not the base's Idle body; the new state takes the default.
    EXPECT_EQ(5u, R16(d, 68));
    EXPECT_EQ(1u, Count(s, 56));
    EXPECT_EQ(4u, R16(d, Internal(s, 56) + 6)); // Fight's vtable index
    const uint32_t table = Internal(s, 76);
    const uint32_t tick = Internal(s, table);
    EXPECT_EQ(3u, R16(d, tick));
    EXPECT_EQ(funcs, Internal(s, tick + 4));
    ExpectExternal(s, tick + 8, "Actor", aFuncs + 28);
    EXPECT_EQ(funcs, Internal(s, tick + 12));
    const uint32_t hit = Internal(s, table + 4);
    for (uint32_t st = 0; st < 3; ++st)
        ExpectExternal(s, hit + 4 + 4 * st, "Actor", aFuncs + 2 * 28);
    // The override's body points at the base's prototype.
    ExpectExternal(s, funcs, "Actor", Internal(a, 56));
    EXPECT_EQ(Internal(s, 56), Internal(s, funcs + 28));

    // Start list and dependencies (the base first, no duplicates).
    EXPECT_EQ(1u, Count(s, 52));
    ExpectType(s, Internal(s, 52), 900);
    EXPECT_EQ(32u, R32(d, Internal(s, 52) + 4));
    EXPECT_EQ(2u, Count(s, 80));
    ExpectType(s, Internal(s, 80), 100);
    ExpectType(s, Internal(s, 80) + 4, 900);
}

TEST_F(ScriptPackageBuilderTest, CodeOperandsBecomeRelocations)
{
    ASSERT_TRUE(m_builder.Build()) << m_builder.GetError();
    const ScriptPackageBuilder::Record& a = *m_builder.FindRecord("Actor");
    const ScriptPackageBuilder::Record& s = *m_builder.FindRecord("Soldier");
    const Bytes& d = s.m_data;
    const uint32_t code = Internal(s, Internal(s, 60) + 28 + 24);
    EXPECT_EQ(18u, R32(d, code - 4));
    EXPECT_EQ(0x79000000u, R32(d, code + 4)); // NEW
    ExpectType(s, code + 8, 100);
    ExpectType(s, code + 16, 101);            // ISTYPE Soldier
    EXPECT_EQ("boom", Text(d, Internal(s, code + 28)));
    EXPECT_EQ(0x65000000u, R32(d, code + 40)); // CALLU Actor.Speak
    ExpectExternal(s, code + 44, "Actor", Internal(a, 60) + 3 * 28);
    EXPECT_EQ(0x09000008u, R32(d, code + 48)); // PUSHLA tmp
    EXPECT_EQ(0x0F000010u, R32(d, code + 52)); // PUSHSA pos (inherited member)
    ExpectExternal(s, code + 60, "Actor", Internal(a, 40)); // MOVET Point, found in the base
    EXPECT_EQ(0x04000002u, R32(d, code + 64)); // PUSHI8 Attack: the state number
    // Both functions share one copy of "boom".
    const uint32_t tick = Internal(s, Internal(s, 60) + 24);
    EXPECT_EQ(Internal(s, code + 28), Internal(s, tick + 8));
}

TEST_F(ScriptPackageBuilderTest, SectionsCarryTheRelocationTables)
{
    DrmBuilder drm;
    ASSERT_TRUE(m_builder.AddTo(drm)) << m_builder.GetError();
    const Bytes file = drm.Build();
    ASSERT_FALSE(file.empty()) << drm.GetError();
    const DrmBuilder::Layout& layout = drm.GetLayout();
    ASSERT_EQ(2u, layout.dataOffset.size());
    EXPECT_EQ(8u, file[32 + 4]); // first section record: type 8
    EXPECT_EQ(100u, R32(file, 32 + 12));
    EXPECT_EQ(101u, R32(file, 32 + 20 + 12));

    const ScriptPackageBuilder::Record& s = *m_builder.FindRecord("Soldier");
    const uint32_t table = layout.relocationOffset[1];
    const uint32_t internal = R32(file, table);
    const uint32_t external = R32(file, table + 4);
    const uint32_t pointers = R32(file, table + 16);
    EXPECT_EQ(0u, R32(file, table + 8));
    EXPECT_EQ(0u, R32(file, table + 12));
    EXPECT_EQ(20 + 8 * internal + 8 * external + 4 * pointers, layout.relocationSize[1]);
    uint32_t wantInternal = 0;
    uint32_t wantExternal = 0;
    uint32_t wantPointers = 0;
    for (const Fixup& f : s.m_fixups)
    {
        wantInternal += f.m_kind == Fixup::kInternal;
        wantExternal += f.m_kind == Fixup::kExternal;
        wantPointers += f.m_kind == Fixup::kTypePointer;
    }
    EXPECT_EQ(wantInternal, internal);
    EXPECT_EQ(wantExternal, external);
    EXPECT_EQ(wantPointers, pointers);

    // Every record decodes to a fix-up of the record.
    uint32_t at = table + 20;
    for (uint32_t i = 0; i < internal; ++i, at += 8)
    {
        const Fixup* f = At(s, R32(file, at));
        ASSERT_TRUE(f != nullptr);
        EXPECT_EQ(f->m_target, R32(file, at + 4));
    }
    for (uint32_t i = 0; i < external; ++i, at += 8)
    {
        const uint64_t v = R32(file, at) | uint64_t(R32(file, at + 4)) << 32;
        EXPECT_EQ(0u, v & 0xFFFF); // the Actor section's index
        const Fixup* f = At(s, uint32_t((v >> 16) & 0x7FFFFF) * 4);
        ASSERT_TRUE(f != nullptr);
        EXPECT_EQ(Fixup::kExternal, f->m_kind);
        EXPECT_EQ(f->m_target, uint32_t(v >> 39));
    }
    for (uint32_t i = 0; i < pointers; ++i, at += 4)
    {
        const uint32_t v = R32(file, at);
        EXPECT_EQ(8u, v >> 25);
        const Fixup* f = At(s, (v & 0x1FFFFFF) * 4);
        ASSERT_TRUE(f != nullptr);
        EXPECT_EQ(f->m_target, R32(file, layout.dataOffset[1] + f->m_at));
    }
    EXPECT_EQ(layout.dataOffset[1], at);
    // The symbols the records use are all in the table the game loads.
    EXPECT_EQ("", m_symbols.GetError());
    EXPECT_NE(0, m_symbols.Find("fight"));
}

TEST(ScriptPackageBuilder, DataTypesCarryTheirFlagsAndPayloads)
{
    SymbolAllocator symbols;
    ScriptPackageBuilder builder(symbols);
    ScriptTypeDesc t;
    t.m_package = "P";
    t.m_name = "T";
    t.m_resourceId = 5;
    t.m_instanceSize = 64;
    ScriptStructDesc pair;
    pair.m_name = "Pair";
    pair.m_size = 8;
    t.m_structs.push_back(pair);
    DT generic = DT::Basic(DT::GENERIC);
    generic.m_userType = "TArg";
    DT arg = DT::User(DT::SCRIPT, "T");
    arg.m_genericArg = true;
    DT colour = DT::Basic(DT::ENUM);
    colour.m_userType = "Colour";
    t.m_members = {Var("bytes", DT::Container(DT::ARRAY, DT::Basic(DT::BYTE), 3), 4),
                   Var("map", DT::Container(DT::MAP, DT::Basic(DT::FLOAT)), 8),
                   Var("gen", generic, 12),
                   Var("vec", DT::Container(DT::NATIVE, DT::Basic(DT::INT)), 16),
                   Var("arg", arg, 32),
                   Var("ref", DT::User(DT::STRUCT_REF, "T.Pair"), 36),
                   Var("colour", colour, 40),
                   Var("nt", DT::User(DT::NTENUM, "Vec"), 44)};
    t.m_members[3].m_type.m_target = "Vec";
    builder.AddType(t);
    builder.AddExternalType("Vec", 77);
    ASSERT_TRUE(builder.Build()) << builder.GetError();
    const ScriptPackageBuilder::Record& r = builder.GetRecords()[0];
    const Bytes& d = r.m_data;
    auto internal = [&](uint32_t at) {
        for (const Fixup& f : r.m_fixups)
        {
            if (f.m_at == at && f.m_kind == Fixup::kInternal)
                return f.m_target;
        }
        return ~0u;
    };
    auto typePointer = [&](uint32_t at) {
        for (const Fixup& f : r.m_fixups)
        {
            if (f.m_at == at && f.m_kind == Fixup::kTypePointer)
                return f.m_target;
        }
        return ~0u;
    };
    const uint32_t m = internal(44);
    struct Case
    {
        const char* name;
        uint32_t flags;
        const char* userType;
    } const kCases[] = {
        {"bytes", 0x336, ""},  {"map", 0x38, ""},    {"gen", 0x09, "TArg"},    {"vec", 0xBA, "Vec"},
        {"arg", 0x7B, "T"},    {"ref", 0x3D, "Pair"}, {"colour", 0x3E, "Colour"}, {"nt", 0x3F, "Vec"},
    };
    for (uint32_t i = 0; i < std::size(kCases); ++i)
    {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(kCases[i].flags, R32(d, m + 20 * i));
        EXPECT_EQ(symbols.Find(kCases[i].userType), R16(d, m + 20 * i + 4));
    }
    EXPECT_EQ(0x35u, R32(d, internal(m + 8)));      // the array's BYTE elements
    EXPECT_EQ(0x33u, R32(d, internal(m + 20 + 8))); // the map's FLOAT values
    EXPECT_EQ(0u, R32(d, m + 40 + 8));              // an unbound generic has no payload
    const uint32_t compound = internal(m + 60 + 8);
    EXPECT_EQ(77u, typePointer(compound));
    EXPECT_EQ(0x32u, R32(d, internal(compound + 4)));
    EXPECT_EQ(5u, typePointer(m + 80 + 8));
    EXPECT_EQ(internal(40), internal(m + 100 + 8)); // the struct record
    EXPECT_EQ(77u, typePointer(m + 140 + 8));
}

TEST(ScriptPackageBuilder, ReportsBadDescriptions)
{
    struct Case
    {
        const char* what;
        void (*edit)(ScriptTypeDesc&);
        const char* error;
    } const kCases[] = {
        {"unknown base", [](ScriptTypeDesc& t) { t.m_base = "Ghost"; }, "base 'Ghost' of 'T'"},
        {"self base", [](ScriptTypeDesc& t) { t.m_base = "T"; }, "'T' derives from itself"},
        {"no package", [](ScriptTypeDesc& t) { t.m_package.clear(); }, "a script type needs a package"},
        {"no prototype", [](ScriptTypeDesc& t) { t.m_functions.push_back(ScriptFunctionDesc::Code("Nope", "RET")); },
         "'T': function 'Nope' has no prototype"},
        {"unknown state", [](ScriptTypeDesc& t) { t.m_functions[0].m_state = "Flying"; }, "unknown state 'Flying'"},
        {"twice per state", [](ScriptTypeDesc& t) { t.m_functions.push_back(t.m_functions[0]); }, "defined twice"},
        {"bad code", [](ScriptTypeDesc& t) { t.m_functions[0].m_source = "RET\nJMP nowhere"; },
         "'T': function 'Run': line 2: undefined label 'nowhere';"},
        {"no code", [](ScriptTypeDesc& t) { t.m_functions[0].m_source.clear(); }, "has no code"},
        {"native with code", [](ScriptTypeDesc& t) { t.m_functions[0].m_native = true; }, "has code"},
        {"unknown type", [](ScriptTypeDesc& t) { t.m_functions[0].m_source = "NEW Ghost\nRET"; },
         "unknown script type 'Ghost'"},
        {"unknown struct", [](ScriptTypeDesc& t) { t.m_functions[0].m_source = "MOVET Ghost\nRET"; },
         "unknown struct 'Ghost'"},
        {"unknown function", [](ScriptTypeDesc& t) { t.m_functions[0].m_source = "CALLU T.ghost\nRET"; },
         "unknown function 'T.ghost'"},
        {"bad state body", [](ScriptTypeDesc& t) { t.m_defaultBody = "Ghost"; }, "state body 'Ghost'"},
        {"native member offset", [](ScriptTypeDesc& t) { t.m_members.push_back(Var("v", DT::User(DT::NATIVE, "T"))); },
         "member 'v' needs an explicit offset"},
        {"bad symbol", [](ScriptTypeDesc& t) { t.m_members.push_back(Var("a:b", DT::Basic(DT::INT))); },
         "holds a colon"},
        {"container without element", [](ScriptTypeDesc& t) { t.m_members.push_back(Var("m", DT::Basic(DT::MAP))); },
         "needs its element type"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        ScriptTypeDesc t;
        t.m_package = "P";
        t.m_name = "T";
        t.m_resourceId = 1;
        t.m_prototypes.push_back(Proto("Run"));
        t.m_functions.push_back(ScriptFunctionDesc::Code("Run", "RET"));
        c.edit(t);
        SymbolAllocator symbols;
        ScriptPackageBuilder builder(symbols);
        builder.AddType(t);
        EXPECT_FALSE(builder.Build());
        EXPECT_NE(std::string::npos, builder.GetError().find(c.error)) << builder.GetError();
        DrmBuilder drm;
        EXPECT_FALSE(builder.AddTo(drm));
    }

    SymbolAllocator symbols;
    ScriptPackageBuilder twice(symbols);
    ScriptTypeDesc t;
    t.m_package = "P";
    t.m_name = "T";
    twice.AddType(t);
    twice.AddType(t);
    EXPECT_FALSE(twice.Build());
    EXPECT_EQ("script type 'T' added twice", twice.GetError());
}
} // namespace
} // namespace content
} // namespace kiv
