#pragma once
// The script module's registrations: its memory tags, trace channels, debug
// timers and options, and the process-wide records built before main. All of
// them are registered by static initialisers of this module, in the order
// listed below; every accessor also builds its object on first use, so code
// running in another static initialiser may use it safely. Objects built here
// are destroyed at exit in reverse order of construction.

#include "kivSys/Option.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
class DebugTimeRecord;
class DataType;

namespace ScriptMemTags
{
// Registered in this order, all at once on first use (before main).
uint32 Script();              // "kivScript/Script": script types, run stacks, owned sub-types
uint32 ScriptSrc();           // "kivScript/ScriptSrc": registered, no user
uint32 ScriptInst();          // "kivScript/ScriptInst": dynamic arrays, maps, their storage
uint32 ScriptSymbol();        // "kivScript/ScriptSymbol": SYMBOL value texts, map keys
uint32 StickyHashMap();       // "kivScript/StickyHashMap"
uint32 ContainerList();       // "kivScript/Container/List"
uint32 ContainerSList();      // "kivScript/Container/SList"
uint32 ContainerArray();      // "kivScript/Container/Array"
uint32 ContainerHashMap();    // "kivScript/Container/HashMap"
uint32 ContainerHashSet();    // "kivScript/Container/HashSet"
uint32 GlobalEnum();          // "kivScript/GlobalEnum"
uint32 ScriptDebug();         // "kivScript/ScriptDebug"
uint32 SymbolManager();       // "kivScript/SymbolManager": the symbol manager's table and texts (installed with kiv::SymbolManager::SetMemTag)
uint32 ScriptComponentManager(); // "kivObjects/ScriptComponentManager"
} // namespace ScriptMemTags

namespace ScriptTraceLogs
{
TraceLog& Critical();        // "ScriptCritical", below the default log, on
TraceLog& Optional();        // "ScriptOptional", below the default log, off
TraceLog& Remove();          // "ScriptRemove", below the default log, off
TraceLog& BuildTiming();     // "ScriptBuildTiming", below the default log, off
TraceLog& VuvStructCreated(); // "ScriptVuvStructCreated", below the default log, off
TraceLog& VuvStructIgnored(); // "ScriptVuvStructIgnored", below the default log, off
TraceLog& Debugger();        // "ScriptDebugger", below "ScriptOptional", on
} // namespace ScriptTraceLogs

namespace ScriptTimers
{
// Count records with history, group "Script". The group "Script" also shows the
// global frame timer first, then these in the order ST Load, ST Link, ST Dtor,
// SM Update, Script Mark, Seq Mark, Seq Update, Byte Code, Call Func.
DebugTimeRecord& ScriptMark(); // "Script Mark": marking of script objects
DebugTimeRecord& SeqMark();    // "Seq Mark": marking of executions
DebugTimeRecord& SeqUpdate();  // "Seq Update": update of executions
DebugTimeRecord& ByteCode();   // "Byte Code": the interpreter (count: instructions)
DebugTimeRecord& CallFunc();   // "Call Func": set-up of a called function's scope
DebugTimeRecord& SMUpdate();   // "SM Update": the script manager's update
DebugTimeRecord& STLoad();     // "ST Load": loading of a script type
DebugTimeRecord& STLink();     // "ST Link": the link step
DebugTimeRecord& STDtor();     // "ST Dtor": destruction of a script type
} // namespace ScriptTimers

namespace ScriptOptions
{
// "Script/Dump info for all scripts" (command): runs the installed listing
// (the script manager installs it with SetDumpAllScripts); nothing without one.
CommandOption& DumpAllScripts();
void SetDumpAllScripts(void (*listing)());
// "Script/Trace GarbageCollector Count" (bool, false).
Option<bool>& TraceGarbageCollectorCount();
// "ScriptDebugger/Enable" (bool, false; command-line name "sdenable"; flags 2).
// After each change the installed debugger start function is called with the
// new value (the debugger installs it while it exists and compares the value
// with its own state itself).
Option<bool>& ScriptDebuggerEnable();
void SetScriptDebuggerStart(void (*start)(bool enable));
// "Script/GarbageTime" (int, 100): registered only; nothing reads it.
Option<int>& GarbageTime();
} // namespace ScriptOptions

namespace ScriptConstants
{
// The shared data-type records of the basic kinds, built before main in the
// order VOID, BOOL, INT, FLOAT, BYTE, SYMBOL. Untyped dynamic arrays and maps
// are those whose element type is the VOID record itself.
const DataType& Void();
const DataType& Bool();
const DataType& Int();
const DataType& Float();
const DataType& Byte();
const DataType& Symbol();
} // namespace ScriptConstants

// The design-data holder with which generated native value types answer a
// request to build one from design data: one pointer-sized word that refers to
// a block of the default allocator (or null).
struct VuvStructHolder
{
    void* m_block;
};
// Allocates a holder for `value`. Building a holder from a value is not
// supported: it reports the assertion "0" and the holder's word is left null.
// Null when the allocation fails.
VuvStructHolder* NewVuvStructHolder(const void* value);
// Nothing for null; otherwise frees the block the word refers to (through the
// default allocator) and then the holder.
void DeleteVuvStructHolder(VuvStructHolder* holder);

// Forces this module's registrations to be linked and run; returns true.
bool EnsureScriptRegistrations();
} // namespace kiv
