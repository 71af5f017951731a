#include "kivScript/DataType.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimeDatabase.h"
#include "kivSys/DebugTimeGroup.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/OptionManager.h"
#include "kivSys/SymbolManager.h"
#include "testsupport/AssertRecorder.h"

#include <gtest/gtest.h>

#include <string.h>

namespace kiv
{
namespace
{
TEST(ScriptRegistrations, TagsAreRegisteredInOrder)
{
    ASSERT_TRUE(EnsureScriptRegistrations());
    struct Case
    {
        uint32 (*tag)();
        const char* name;
    } const kCases[] = {
        {&ScriptMemTags::Script, "kivScript/Script"},
        {&ScriptMemTags::ScriptSrc, "kivScript/ScriptSrc"},
        {&ScriptMemTags::ScriptInst, "kivScript/ScriptInst"},
        {&ScriptMemTags::ScriptSymbol, "kivScript/ScriptSymbol"},
        {&ScriptMemTags::StickyHashMap, "kivScript/StickyHashMap"},
        {&ScriptMemTags::ContainerList, "kivScript/Container/List"},
        {&ScriptMemTags::ContainerSList, "kivScript/Container/SList"},
        {&ScriptMemTags::ContainerArray, "kivScript/Container/Array"},
        {&ScriptMemTags::ContainerHashMap, "kivScript/Container/HashMap"},
        {&ScriptMemTags::ContainerHashSet, "kivScript/Container/HashSet"},
        {&ScriptMemTags::GlobalEnum, "kivScript/GlobalEnum"},
        {&ScriptMemTags::ScriptDebug, "kivScript/ScriptDebug"},
        {&ScriptMemTags::SymbolManager, "kivScript/SymbolManager"},
        {&ScriptMemTags::ScriptComponentManager, "kivObjects/ScriptComponentManager"},
    };
    const uint32 first = ScriptMemTags::Script();
    for (uint32 i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    {
        SCOPED_TRACE(kCases[i].name);
        EXPECT_EQ(first + i, kCases[i].tag());
        EXPECT_STREQ(kCases[i].name, Alloc::GetMemTagName(kCases[i].tag()));
    }
    // The symbol manager (system module) allocates under the script module's tag.
    EXPECT_EQ(ScriptMemTags::SymbolManager(), SymbolManager::GetMemTag());
}

TEST(ScriptRegistrations, TraceChannelsHaveTheirParentsAndDefaults)
{
    struct Case
    {
        TraceLog& log;
        const char* name;
        TraceLog* parent;
        int enable;
    } const kCases[] = {
        {ScriptTraceLogs::Critical(), "ScriptCritical", &g_defaultLog, TraceLog::kOn},
        {ScriptTraceLogs::Optional(), "ScriptOptional", &g_defaultLog, TraceLog::kOff},
        {ScriptTraceLogs::Remove(), "ScriptRemove", &g_defaultLog, TraceLog::kOff},
        {ScriptTraceLogs::BuildTiming(), "ScriptBuildTiming", &g_defaultLog, TraceLog::kOff},
        {ScriptTraceLogs::VuvStructCreated(), "ScriptVuvStructCreated", &g_defaultLog, TraceLog::kOff},
        {ScriptTraceLogs::VuvStructIgnored(), "ScriptVuvStructIgnored", &g_defaultLog, TraceLog::kOff},
        {ScriptTraceLogs::Debugger(), "ScriptDebugger", &ScriptTraceLogs::Optional(), TraceLog::kOn},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.name, c.log.GetName());
        EXPECT_EQ(c.parent, c.log.GetParent());
        EXPECT_EQ(c.enable, c.log.GetEnabled());
        EXPECT_NE(0, c.log.GetIndex());
    }
}

bool s_started = false;
bool s_startValue = false;
void RecordStart(bool enable)
{
    s_started = true;
    s_startValue = enable;
}

TEST(ScriptRegistrations, OptionsKeepDefaultsAndDebuggerSwitchCallsStart)
{
    EXPECT_FALSE(ScriptOptions::TraceGarbageCollectorCount().Get());
    EXPECT_FALSE(ScriptOptions::ScriptDebuggerEnable().Get());
    EXPECT_EQ(100, ScriptOptions::GarbageTime().Get());

    ScriptOptions::SetScriptDebuggerStart(&RecordStart);
    ScriptOptions::ScriptDebuggerEnable().Set(true);
    EXPECT_TRUE(s_started);
    EXPECT_TRUE(s_startValue);
    ScriptOptions::ScriptDebuggerEnable().Set(false);
    EXPECT_FALSE(s_startValue);
    ScriptOptions::SetScriptDebuggerStart(nullptr);
}

TEST(ScriptRegistrations, ScriptTimerGroupListsTheFrameTimerFirst)
{
    DebugTimeGroup* group = DebugTimeGroup::Find("Script");
    ASSERT_NE(nullptr, group);
    const DebugTimeRecordEntry* entries = group->GetRecordArray();
    ASSERT_NE(nullptr, entries);
    EXPECT_EQ(&DebugTimeDatabase::GetFrameTimer(), entries[0].m_record);
    const char* const kNames[] = {"ST Load",     "ST Link",  "ST Dtor",    "SM Update", "Script Mark",
                                  "Seq Mark",    "Seq Update", "Byte Code", "Call Func"};
    for (int i = 0; i < 9; ++i)
    {
        ASSERT_NE(nullptr, entries[i + 1].m_record);
        EXPECT_STREQ(kNames[i], entries[i + 1].m_record->GetName());
        EXPECT_NE(nullptr, entries[i + 1].m_record->GetCounts());
    }
    EXPECT_EQ(nullptr, entries[10].m_record);
}

int s_dumps = 0;
TEST(ScriptRegistrations, DumpCommandRunsTheInstalledListing)
{
    s_dumps = 0;
    ScriptOptions::DumpAllScripts().SetFromString(nullptr, "-Script/Dump info for all scripts", kOptionSourceLive);
    EXPECT_EQ(0, s_dumps);
    ScriptOptions::SetDumpAllScripts([] { ++s_dumps; });
    ScriptOptions::DumpAllScripts().SetFromString(nullptr, "-Script/Dump info for all scripts", kOptionSourceLive);
    EXPECT_EQ(1, s_dumps);
    ScriptOptions::SetDumpAllScripts(nullptr);
}

TEST(ScriptRegistrations, BasicDataTypeConstants)
{
    EXPECT_EQ(DataType::VOID, ScriptConstants::Void().GetType());
    EXPECT_EQ(DataType::BOOL, ScriptConstants::Bool().GetType());
    EXPECT_EQ(DataType::INT, ScriptConstants::Int().GetType());
    EXPECT_EQ(DataType::FLOAT, ScriptConstants::Float().GetType());
    EXPECT_EQ(DataType::BYTE, ScriptConstants::Byte().GetType());
    EXPECT_EQ(DataType::SYMBOL, ScriptConstants::Symbol().GetType());
}

TEST(ScriptRegistrations, HolderIsBuiltEmptyAndDeletedSafely)
{
    test::ScopedAssertRecorder asserts;
    VuvStructHolder* holder = NewVuvStructHolder(nullptr);
    ASSERT_NE(nullptr, holder);
#if KIV_DEVELOPMENT
    EXPECT_EQ(1u, asserts.Count());
#endif
    EXPECT_EQ(nullptr, holder->m_block);
    DeleteVuvStructHolder(holder);
    DeleteVuvStructHolder(nullptr);
}
} // namespace
} // namespace kiv
