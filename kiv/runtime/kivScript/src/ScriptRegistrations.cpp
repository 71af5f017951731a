#include "kivScript/ScriptRegistrations.h"

#include "kivScript/DataType.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimeDatabase.h"
#include "kivSys/DebugTimeGroup.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/SymbolManager.h"

namespace kiv
{
namespace
{
// The tags are registered together so that their indices follow the module's
// fixed order whichever accessor is called first.
struct ScriptTagTable
{
    enum
    {
        kScript,
        kScriptSrc,
        kScriptInst,
        kScriptSymbol,
        kStickyHashMap,
        kContainerList,
        kContainerSList,
        kContainerArray,
        kContainerHashMap,
        kContainerHashSet,
        kGlobalEnum,
        kScriptDebug,
        kSymbolManager,
        kScriptComponentManager,
        kCount
    };
    uint32 m_tags[kCount];

    ScriptTagTable()
    {
        static const char* const s_names[kCount] = {
            "kivScript/Script",
            "kivScript/ScriptSrc",
            "kivScript/ScriptInst",
            "kivScript/ScriptSymbol",
            "kivScript/StickyHashMap",
            "kivScript/Container/List",
            "kivScript/Container/SList",
            "kivScript/Container/Array",
            "kivScript/Container/HashMap",
            "kivScript/Container/HashSet",
            "kivScript/GlobalEnum",
            "kivScript/ScriptDebug",
            "kivScript/SymbolManager",
            "kivObjects/ScriptComponentManager",
        };
        for (int i = 0; i < kCount; ++i)
            m_tags[i] = Alloc::AddMemTag(s_names[i]);
        // The symbol manager lives in the system module but allocates under
        // this module's tag.
        SymbolManager::SetMemTag(m_tags[kSymbolManager]);
    }
};

const ScriptTagTable& Tags()
{
    static const ScriptTagTable s_table;
    return s_table;
}

void (*s_dumpAllScripts)() = nullptr;
void (*s_debuggerStart)(bool) = nullptr;

void RunDumpAllScripts(CommandOption*)
{
    if (s_dumpAllScripts)
        s_dumpAllScripts();
}

void OnDebuggerEnableChanged(Option<bool>* option)
{
    if (s_debuggerStart)
        s_debuggerStart(option->Get());
}

} // namespace

namespace ScriptMemTags
{
uint32 Script() { return Tags().m_tags[ScriptTagTable::kScript]; }
uint32 ScriptSrc() { return Tags().m_tags[ScriptTagTable::kScriptSrc]; }
uint32 ScriptInst() { return Tags().m_tags[ScriptTagTable::kScriptInst]; }
uint32 ScriptSymbol() { return Tags().m_tags[ScriptTagTable::kScriptSymbol]; }
uint32 StickyHashMap() { return Tags().m_tags[ScriptTagTable::kStickyHashMap]; }
uint32 ContainerList() { return Tags().m_tags[ScriptTagTable::kContainerList]; }
uint32 ContainerSList() { return Tags().m_tags[ScriptTagTable::kContainerSList]; }
uint32 ContainerArray() { return Tags().m_tags[ScriptTagTable::kContainerArray]; }
uint32 ContainerHashMap() { return Tags().m_tags[ScriptTagTable::kContainerHashMap]; }
uint32 ContainerHashSet() { return Tags().m_tags[ScriptTagTable::kContainerHashSet]; }
uint32 GlobalEnum() { return Tags().m_tags[ScriptTagTable::kGlobalEnum]; }
uint32 ScriptDebug() { return Tags().m_tags[ScriptTagTable::kScriptDebug]; }
uint32 SymbolManager() { return Tags().m_tags[ScriptTagTable::kSymbolManager]; }
uint32 ScriptComponentManager() { return Tags().m_tags[ScriptTagTable::kScriptComponentManager]; }
} // namespace ScriptMemTags

namespace ScriptTraceLogs
{
TraceLog& Critical()
{
    static TraceLog s_log("ScriptCritical", &g_defaultLog, TraceLog::kOn);
    return s_log;
}
TraceLog& Optional()
{
    static TraceLog s_log("ScriptOptional", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
TraceLog& Remove()
{
    static TraceLog s_log("ScriptRemove", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
TraceLog& BuildTiming()
{
    static TraceLog s_log("ScriptBuildTiming", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
TraceLog& VuvStructCreated()
{
    static TraceLog s_log("ScriptVuvStructCreated", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
TraceLog& VuvStructIgnored()
{
    static TraceLog s_log("ScriptVuvStructIgnored", &g_defaultLog, TraceLog::kOff);
    return s_log;
}
TraceLog& Debugger()
{
    static TraceLog s_log("ScriptDebugger", &Optional(), TraceLog::kOn);
    return s_log;
}
} // namespace ScriptTraceLogs

namespace ScriptTimers
{
// The records are built together, in the module's fixed order, on first use of
// any of them, and destroyed at exit.
namespace
{
struct TimerTable
{
    DebugTimeHistoryRecord m_scriptMark{"Script", "Script Mark", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_seqMark{"Script", "Seq Mark", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_seqUpdate{"Script", "Seq Update", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_byteCode{"Script", "Byte Code", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_callFunc{"Script", "Call Func", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_smUpdate{"Script", "SM Update", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_stLoad{"Script", "ST Load", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_stLink{"Script", "ST Link", 0.0f, 0.0f, 0.0f, 0.0f};
    DebugTimeHistoryRecord m_stDtor{"Script", "ST Dtor", 0.0f, 0.0f, 0.0f, 0.0f};
};

TimerTable& Timers()
{
    static TimerTable s_timers;
    return s_timers;
}
} // namespace

DebugTimeRecord& ScriptMark() { return Timers().m_scriptMark; }
DebugTimeRecord& SeqMark() { return Timers().m_seqMark; }
DebugTimeRecord& SeqUpdate() { return Timers().m_seqUpdate; }
DebugTimeRecord& ByteCode() { return Timers().m_byteCode; }
DebugTimeRecord& CallFunc() { return Timers().m_callFunc; }
DebugTimeRecord& SMUpdate() { return Timers().m_smUpdate; }
DebugTimeRecord& STLoad() { return Timers().m_stLoad; }
DebugTimeRecord& STLink() { return Timers().m_stLink; }
DebugTimeRecord& STDtor() { return Timers().m_stDtor; }
} // namespace ScriptTimers

namespace ScriptOptions
{
CommandOption& DumpAllScripts()
{
    static CommandOption s_option("Script/Dump info for all scripts", &RunDumpAllScripts);
    return s_option;
}

void SetDumpAllScripts(void (*listing)())
{
    s_dumpAllScripts = listing;
}

Option<bool>& TraceGarbageCollectorCount()
{
    static Option<bool> s_option("Script/Trace GarbageCollector Count", false);
    static const bool s_init = [] {
        s_option.SetHelp("Traces the number of objects in garbage collection each frame.");
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

Option<bool>& ScriptDebuggerEnable()
{
    static Option<bool> s_option("ScriptDebugger/Enable", false);
    static const bool s_init = [] {
        s_option.AddName("sdenable");
        s_option.SetHelp("Turns on/off script debugger.");
        s_option.SetFlags(2);
        s_option.SetOnPostModify(&OnDebuggerEnableChanged);
        return true;
    }();
    KIV_UNUSED(s_init);
    return s_option;
}

void SetScriptDebuggerStart(void (*start)(bool enable))
{
    s_debuggerStart = start;
}

Option<int>& GarbageTime()
{
    static Option<int> s_option("Script/GarbageTime", 100);
    return s_option;
}
} // namespace ScriptOptions

namespace ScriptConstants
{
namespace
{
struct ConstantTable
{
    DataType m_void{DataType::VOID};
    DataType m_bool{DataType::BOOL};
    DataType m_int{DataType::INT};
    DataType m_float{DataType::FLOAT};
    DataType m_byte{DataType::BYTE};
    DataType m_symbol{DataType::SYMBOL};
};

const ConstantTable& Constants()
{
    static const ConstantTable s_constants;
    return s_constants;
}
} // namespace

const DataType& Void() { return Constants().m_void; }
const DataType& Bool() { return Constants().m_bool; }
const DataType& Int() { return Constants().m_int; }
const DataType& Float() { return Constants().m_float; }
const DataType& Byte() { return Constants().m_byte; }
const DataType& Symbol() { return Constants().m_symbol; }
} // namespace ScriptConstants

VuvStructHolder* NewVuvStructHolder(const void* value)
{
    KIV_UNUSED(value);
    VuvStructHolder* holder =
        static_cast<VuvStructHolder*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(VuvStructHolder), kMemTagMisc));
    if (!holder)
        return nullptr;
    // Building a holder from a value was never supported; the word is cleared so
    // that deleting the holder frees nothing it does not own.
    holder->m_block = nullptr;
    KIV_ASSERT_MSG(false, "0");
    return holder;
}

void DeleteVuvStructHolder(VuvStructHolder* holder)
{
    if (!holder)
        return;
    Allocator* allocator = Alloc::GetDefaultAllocator();
    if (holder->m_block)
        allocator->Free(holder->m_block);
    allocator->Free(holder);
}

namespace
{
// Static registration before main, in the module's fixed order.
const DebugTimeRecordEntry* ScriptGroupEntries()
{
    static DebugTimeRecordEntry s_entries[] = {
        {&DebugTimeDatabase::GetFrameTimer(), 0},
        {&ScriptTimers::STLoad(), 0},
        {&ScriptTimers::STLink(), 0},
        {&ScriptTimers::STDtor(), 0},
        {&ScriptTimers::SMUpdate(), 0},
        {&ScriptTimers::ScriptMark(), 0},
        {&ScriptTimers::SeqMark(), 0},
        {&ScriptTimers::SeqUpdate(), 0},
        {&ScriptTimers::ByteCode(), 0},
        {&ScriptTimers::CallFunc(), 0},
        {nullptr, 0},
    };
    return s_entries;
}

bool RegisterAll()
{
    ScriptMemTags::Script();
    ScriptTraceLogs::Critical();
    ScriptTraceLogs::Optional();
    ScriptTraceLogs::Remove();
    ScriptTraceLogs::BuildTiming();
    ScriptTraceLogs::VuvStructCreated();
    ScriptTraceLogs::VuvStructIgnored();
    ScriptTraceLogs::Debugger();
    static DebugTimeGroupHolder s_group("Script", ScriptGroupEntries());
    ScriptOptions::DumpAllScripts();
    ScriptOptions::TraceGarbageCollectorCount();
    ScriptOptions::ScriptDebuggerEnable();
    ScriptOptions::GarbageTime();
    ScriptConstants::Void();
    return true;
}

const bool s_registered = RegisterAll();
} // namespace

bool EnsureScriptRegistrations()
{
    return s_registered;
}
} // namespace kiv
