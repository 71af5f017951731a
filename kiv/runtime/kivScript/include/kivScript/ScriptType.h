#pragma once
// kiv::ScriptType: one compiled script class as the game holds it in memory:
// its name and package, base class, instance layout and member variables, the
// struct types it declares, its states, its function declarations and bodies,
// the per-state vtables through which virtual functions are dispatched, and
// the types it depends on.
//
// The type owns its record (StreamData): one block of the resource's size in
// which every array and record the type uses lies; the references inside were
// resolved to addresses when the resource arrived. Nothing inside the block is
// allocated or freed on its own; the destructor frees the block whole.
//
// Look-ups by name compare 16-bit symbol ids (only FindVariable compares text,
// ignoring ASCII case) and walk the base chain from the type to the root. A
// miss is reported as a formatted assertion and answers null. Records come
// from files: every index and count read from them is checked in every build,
// and a bad one answers as a miss.
//
// Main thread (the script manager's) only; nothing locks.

#include "kivScript/ScriptRecords.h"
#include "kivSys/HashMap.h"
#include "kivSys/RCObject.h"
#include "kivSys/SList.h"

#include <stddef.h>

namespace kiv
{
class IScriptInitialValues;
class ScriptObject;
struct PreparedCodeTable;

class ScriptType : public RCObject
{
public:
    enum : uint16
    {
        kFlagConcrete = 1u << 2, // record flag word: never instantiated as a script object
        kStateValid = 1u << 0,   // record state word: linked and valid
        kStateLinked = 3,        // what the link step writes
    };
    static constexpr uint32 kVersion = 4;
    static constexpr uint16 kNoState = 0xFFFF;

    // An entry of the table that arrives with the record and that nothing reads.
    struct IgnoredEntry
    {
        uint32 m_value;
        ScriptArray<uint32> m_array;
    };

    // The type record, laid out as the package stream carries it.
    struct StreamData
    {
        uint32 m_version;
        uint16 m_flags;
        uint16 m_state;
        NameIds m_name;
        const char* m_packageText;
        const char* m_nameText;
        ScriptType* m_scriptType;
        ScriptType* m_super;
        uint16 m_instanceSize;
        uint16 m_instanceAlign;
        ScriptArray<NameIds> m_stateNames;
        ScriptArray<IgnoredEntry> m_ignored;
        ScriptArray<StructType> m_structs;
        ScriptArray<VariableInfo> m_dataMembers;
        ScriptArray<DataMemberInfo> m_dataMemberInfos;
        ScriptArray<StartEntry> m_startList;
        ScriptArray<Prototype> m_prototypes;
        ScriptArray<Function> m_functions;
        ScriptArray<FunctionIndexEntry> m_functionIndex;
        VTableBlock m_vtables;
        ScriptArray<ScriptType*> m_dependencies;
        uint8 m_linkOrder;
        uint8 m_unused;
        uint16 m_packageName; // symbol id; never empty in a valid type
    };

    // Allocates a record of `recordSize` bytes (at least the fixed header, so
    // a short size from a damaged resource cannot leave the header outside the
    // block) and zeroes its header: no base, no flags, not valid, empty arrays.
    // The count starts at 0; the creator takes the first reference.
    explicit ScriptType(uint32 recordSize);
    // Clears the record and frees its block (the debugger forgets the type
    // first). Asserts no object, dependent or dependency is left.
    ~ScriptType() override;

    // The unload check, run when the last reference goes: the type and the
    // dependencies nothing else holds go together, unless a live dependent
    // still needs them; what goes is invalidated and deleted (this included).
    // Progress goes to the trace channel "ScriptRemove".
    void Destroy() override;
    // Takes a valid type out of service: objects with instance data are
    // appended to `stopped`, stopped and emptied; the record is cleared.
    void Invalidate(SList<ScriptObject*>& stopped);
    // Leaves the dependents lists of the dependencies and empties the record's
    // arrays and tables (their contents stay in the block; nothing is freed).
    void ClearStreamData();

    StreamData* GetStreamData() const { return m_streamData; }
    // False when the record block could not be allocated (after the fatal
    // report): such a type is dropped by its maker, never used.
    bool HasRecord() const { return m_streamData != nullptr; }
    NativeScriptType* GetNative() const { return m_native; }
    // The link step's binding (NativeScriptType::BindNatives sets it).
    void SetNative(NativeScriptType* native) { m_native = native; }

    // The name pair; while the record has not arrived completely, the symbol
    // of "NotLoaded(0x<address>)" in both places.
    NameTuple GetName() const;
    Symbol GetPackageName() const { return Symbol(m_streamData->m_packageName); }
    ScriptType* GetSuper() const { return m_streamData->m_super; }
    uint16 GetInstanceSize() const { return m_streamData->m_instanceSize; }
    uint16 GetInstanceAlign() const { return m_streamData->m_instanceAlign; }
    bool IsValid() const { return (m_streamData->m_state & kStateValid) != 0; }
    bool IsConcrete() const { return (m_streamData->m_flags & kFlagConcrete) != 0; }
    const ScriptArray<Function>& GetFunctions() const { return m_streamData->m_functions; }
    const ScriptArray<ScriptType*>& GetDependencies() const { return m_streamData->m_dependencies; }
    // Number of base types above this one (0 for a root type).
    int GetInheritanceDepth() const;

    // The body registered under `name` in this type or the nearest base that
    // has one; null (reported) when none does.
    Function* FindFunction(const Symbol& name) const;
    // The same by the name's symbol id (as byte code carries it), without
    // taking a reference on the symbol.
    Function* FindFunction(uint16 nameId) const;
    // The member record whose name matches `name` ignoring ASCII case, here or
    // in a base; null (reported) when none does.
    VariableInfo* FindVariable(const char* name) const;
    // Member look-ups by symbol id (the same chain); null (reported) on a miss.
    DataMemberInfo* GetDataMemberInfo(const Symbol& name) const;
    VariableInfo* GetDataMember(const Symbol& name) const;

    // The state number of `name` among this type's own states (bases are not
    // searched). False when none matches.
    bool FindStateIndex(const Symbol& name, uint32& index) const;
    // The same answering the number: 0 for the empty symbol, kNoState on a miss.
    uint32 GetStateIndex(const Symbol& name) const;
    // Vtable index of the first prototype named `name` along the chain.
    bool FindVTableIndex(const Symbol& name, uint32& index) const;
    // Offset of the first member record named `name` along the chain.
    bool FindMemberOffset(const Symbol& name, uint32& offset) const;

    // Type tests along the chain; false for a null type.
    static bool IsA(const ScriptType* type, const Symbol& name);
    static bool IsOfType(const ScriptType* type, const Symbol& package, const Symbol& name);
    static bool IsDerivedFromResource(const ScriptType* type, uint32 resourceId);
    bool IsA(const Symbol& name) const { return IsA(this, name); }
    bool IsOfType(const Symbol& package, const Symbol& name) const { return IsOfType(this, package, name); }
    bool IsDerivedFromResource(uint32 resourceId) const { return IsDerivedFromResource(this, resourceId); }

    // The body of virtual function `vtableIndex` in state `state`; a state the
    // vtable does not cover uses entry 0. Null (reported) for an index beyond
    // the vtables or an empty or missing vtable.
    Function* GetVTableEntry(int state, int vtableIndex) const;
    // The state body table: the body of `state`, or null (no body, or beyond
    // the state count).
    Function* GetStateRun(uint32 state) const;
    uint32 GetStateCount() const { return m_streamData->m_vtables.m_stateCount; }

    // A new object of this type with its instance data built, not yet started
    // (StartObject is the caller's step); null when the native script type made
    // none or the type is concrete (asserted). `initialValues`: the creator's
    // values by member name, or null. Without a native script type this is a
    // fatal error.
    ScriptObject* CreateObject(const IScriptInitialValues* initialValues);

    // The debugger's breakpoint `id` on `lines` (line indices): installs the
    // id in the line markers and records it in m_breakpoints; every object of
    // the type gets the id in its table, enabled when `object` is null or is
    // that object. True only when something was installed now.
    bool SetBreakpoint(uint8 id, ScriptObject* object, const uint16* lines, uint32 numLines);
    // Removes breakpoint `id` from the line markers of `lines`, from
    // m_breakpoints and from every object's table.
    void ClearBreakpoint(uint8 id, const uint16* lines, uint32 numLines);

    // Yields the member records of a type, then of each base up to the root.
    class MemberCursor
    {
    public:
        explicit MemberCursor(const ScriptType* type);
        bool AtEnd() const { return m_it == m_end; }
        const VariableInfo& operator*() const { return *m_it; }
        const VariableInfo* operator->() const { return m_it; }
        // The type whose record is current.
        const ScriptType* GetType() const { return m_type; }
        // Asserts "m_it != m_end".
        MemberCursor& operator++();

    private:
        void Normalise();
        const ScriptType* m_type;
        const VariableInfo* m_it;
        const VariableInfo* m_end;
    };

    // Live objects of exactly this type (objects add and remove themselves),
    // and the types whose records list this type as a dependency.
    SList<ScriptObject*> m_objects;
    SList<ScriptType*> m_dependents;
    bool m_garbage;
    bool m_loaded;
    uint16 m_resourceTag;
    uint32 m_resourceId;
    HashMap<uint8, bool> m_breakpoints; // the debugger's breakpoints of the type
    // The interpreter's decoded form of the functions' code, built when they
    // first run and freed with the type (kivScript/ScriptInterpreter.h).
    PreparedCodeTable* m_preparedCode;

private:
    StreamData* m_streamData;
    NativeScriptType* m_native;
};
static_assert(offsetof(ScriptType::StreamData, m_name) == 8, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_packageText) == 12, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_super) == 24, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_instanceSize) == 28, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_stateNames) == 32, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_startList) == 52, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_functionIndex) == 64, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_vtables) == 68, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_dependencies) == 80, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_linkOrder) == 84, "record layout");
static_assert(offsetof(ScriptType::StreamData, m_packageName) == 86, "record layout");
static_assert(sizeof(ScriptType::StreamData) == 88, "the fixed header of a type record");
} // namespace kiv
