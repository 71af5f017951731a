// The built records read through the engine's own view of a type record, after
// the relocations have been applied as the resource system applies them.

#include "contentwriter/ScriptPackageBuilder.h"

#include "contentwriter/SymbolAllocator.h"
#include "kivScript/Opcodes.h"
#include "kivScript/ScriptType.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
typedef ScriptDataTypeDesc LayoutDT;

// Each record in a block of its own, its references made addresses; type
// references point at stand-ins that are compared, never used.
class LoadedRecords
{
public:
    explicit LoadedRecords(const ScriptPackageBuilder& builder)
    {
        const auto& records = builder.GetRecords();
        for (const auto& r : records)
        {
            m_blocks.emplace_back((r.m_data.size() + 3) / 4);
            std::memcpy(m_blocks.back().data(), r.m_data.data(), r.m_data.size());
        }
        for (size_t i = 0; i < records.size(); ++i)
        {
            uint8_t* base = Base(i);
            for (const auto& f : records[i].m_fixups)
            {
                uint32_t value = 0;
                if (f.m_kind == ScriptPackageBuilder::Fixup::kInternal)
                    value = uint32_t(uintptr_t(base + f.m_target));
                else if (f.m_kind == ScriptPackageBuilder::Fixup::kExternal)
                {
                    for (size_t k = 0; k < records.size(); ++k)
                    {
                        if (records[k].m_type == f.m_targetType)
                            value = uint32_t(uintptr_t(Base(k) + f.m_target));
                    }
                }
                else
                    value = uint32_t(uintptr_t(Type(f.m_target)));
                std::memcpy(base + f.m_at, &value, 4);
            }
        }
    }

    ScriptType::StreamData* Record(size_t i) { return reinterpret_cast<ScriptType::StreamData*>(Base(i)); }
    ScriptType* Type(uint32_t resourceId) { return reinterpret_cast<ScriptType*>(&m_standIns[resourceId % 16]); }

private:
    uint8_t* Base(size_t i) { return reinterpret_cast<uint8_t*>(m_blocks[i].data()); }

    std::vector<std::vector<uint32_t>> m_blocks;
    uint32_t m_standIns[16] = {};
};

TEST(ScriptRecordEngineLayout, RecordsReadThroughTheEngineView)
{
    SymbolAllocator symbols;
    ScriptPackageBuilder builder(symbols);
    ScriptTypeDesc base;
    base.m_package = "Game";
    base.m_name = "Base";
    base.m_resourceId = 1;
    base.m_flags = ScriptTypeDesc::kConcrete;
    base.m_defaultBody = "Main";
    ScriptStructDesc pair;
    pair.m_name = "Pair";
    pair.m_size = 8;
    pair.m_members.push_back({"a", LayoutDT::Basic(LayoutDT::INT), 0, 0});
    pair.m_members.push_back({"b", LayoutDT::Basic(LayoutDT::INT), 4, 0});
    base.m_structs.push_back(pair);
    base.m_members.push_back({"Count", LayoutDT::Basic(LayoutDT::INT), 0, 7});
    base.m_members.push_back({"list", LayoutDT::Container(LayoutDT::ARRAY, LayoutDT::Basic(LayoutDT::BYTE), 3), 0, 0});
    base.m_prototypes.push_back({"Main", 0, 0, {}, LayoutDT()});
    base.m_prototypes.push_back({"Hook", 0, 0, {}, LayoutDT()});
    base.m_functions.push_back(ScriptFunctionDesc::Code("Main", "NOP 1\nCALLS Hook\nRET\n"));
    base.m_functions.push_back(ScriptFunctionDesc::Native("Hook"));
    builder.AddType(base);
    ScriptTypeDesc derived;
    derived.m_package = "Game";
    derived.m_name = "Derived";
    derived.m_base = "Base";
    derived.m_resourceId = 2;
    derived.m_states.push_back({"Busy", ""});
    derived.m_functions.push_back(ScriptFunctionDesc::Code("Hook", "NOP 1\nRET\n", "Busy"));
    builder.AddType(derived);
    ASSERT_TRUE(builder.Build()) << builder.GetError();

    LoadedRecords loaded(builder);
    ScriptType::StreamData& b = *loaded.Record(0);
    ScriptType::StreamData& d = *loaded.Record(1);
    EXPECT_EQ(ScriptType::kVersion, b.m_version);
    EXPECT_EQ(ScriptType::kFlagConcrete, b.m_flags);
    EXPECT_EQ(symbols.Find("base"), b.m_name.nocaseStr);
    EXPECT_STREQ("Game", b.m_packageText);
    EXPECT_STREQ("Derived", d.m_nameText);
    EXPECT_EQ(loaded.Type(1), b.m_scriptType);
    EXPECT_EQ(nullptr, b.m_super);
    EXPECT_EQ(loaded.Type(1), d.m_super);
    EXPECT_EQ(12u, b.m_instanceSize); // the state byte, Count at 4, three bytes at 8
    EXPECT_EQ(symbols.Find("Game"), d.m_packageName);
    EXPECT_EQ(1u, d.m_linkOrder);

    ASSERT_EQ(2u, b.m_dataMembers.Size());
    EXPECT_EQ(4u, b.m_dataMembers[0].GetOffset());
    EXPECT_EQ(7u, b.m_dataMembers[0].m_default);
    EXPECT_EQ(DataType::INT, b.m_dataMembers[0].m_type.GetType());
    EXPECT_EQ(DataType::ARRAY, b.m_dataMembers[1].m_type.GetType());
    EXPECT_STREQ("Count", b.m_dataMemberInfos[0].m_text);
    ASSERT_EQ(1u, b.m_structs.Size());
    EXPECT_EQ(loaded.Type(1), b.m_structs[0].m_owner);
    EXPECT_EQ(2u, b.m_structs[0].GetMemberCount());
    EXPECT_EQ(4u, b.m_structs[0].GetMembers()[1].GetOffset());

    ASSERT_EQ(2u, b.m_functions.Size());
    EXPECT_EQ(&b.m_prototypes[0], b.m_functions[0].GetPrototype());
    EXPECT_TRUE(b.m_functions[1].IsNative());
    ASSERT_EQ(4u, b.m_functions[0].m_code.Size());
    EXPECT_EQ(uint32_t(Opcode::CALLS) << 24, b.m_functions[0].m_code[1]);
    EXPECT_EQ(symbols.Find("hook"), b.m_functions[0].m_code[2]);
    EXPECT_EQ(symbols.Find("hook"), b.m_functionIndex[1].m_name);
    EXPECT_EQ(&b.m_functions[0], b.m_vtables.m_stateRun[0]);

    // The derived type: its Busy body overrides Hook in state 1 only.
    EXPECT_TRUE(d.m_prototypes.empty());
    EXPECT_EQ(&b.m_prototypes[1], d.m_functions[0].GetPrototype());
    ASSERT_EQ(2u, d.m_vtables.m_count);
    ASSERT_EQ(2u, d.m_vtables.m_stateCount);
    const VTable* hook = d.m_vtables.m_table[b.m_prototypes[1].m_vtableIndex];
    ASSERT_EQ(2u, hook->m_count);
    EXPECT_EQ(&b.m_functions[1], hook->Entries()[0]);
    EXPECT_EQ(&d.m_functions[0], hook->Entries()[1]);
    EXPECT_EQ(&b.m_functions[0], d.m_vtables.m_stateRun[0]);
    EXPECT_EQ(nullptr, d.m_vtables.m_stateRun[1]);
    ASSERT_EQ(1u, d.m_dependencies.Size());
    EXPECT_EQ(loaded.Type(1), d.m_dependencies[0]);
}
} // namespace
} // namespace content
} // namespace kiv
