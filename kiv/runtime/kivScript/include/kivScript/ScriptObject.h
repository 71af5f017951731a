#pragma once
// kiv::ScriptObject: one live instance of a script class, garbage collected.
// Its member variables live in one block of instance data laid out by its
// class (kivScript/ScriptType.h); the first byte of the block is the object's
// current state number.
//
// The object runs the body of its current state, and whatever its code or
// native code starts, as sequences (kivScript/ScriptSequence.h) that its owner
// advances with Update (dt) each frame; native code calls its script functions
// with CallFunction and PlaySequence. Main thread only: the interpreter's run
// stack and scratch pad are process-wide and unguarded.

#include "kivScript/GCObject.h"
#include "kivScript/ScriptSymbol.h"
#include "kivSys/HashMap.h"
#include "kivSys/SList.h"

namespace kiv
{
class DataType;
class ScriptExpansion;
class ScriptSequence;
class ScriptType;
class Symbol;
struct Function;

// The live-reload hook of an object's owner: told before the object lets go
// of its old class and after the new packages are linked. Both must be
// overridden (the base asserts). Allocated with KIV_NEW; the object owns it.
class ScriptRefreshCallback
{
public:
    ScriptRefreshCallback() {}
    virtual ~ScriptRefreshCallback() {}
    virtual void OnReloadBegin();
    // True when the owner restarted the object itself; false when the
    // manager is to destroy the instance data and delete the hook.
    virtual bool OnReloadEnd();
};

// The creator's table of initial member values, keyed by the member's name as
// written. Answers the address of a live value of the member's data type to
// copy-construct the member from, or null to take the member's default.
class IScriptInitialValues
{
public:
    virtual ~IScriptInitialValues() {}
    virtual const void* FindValue(const char* memberName, const DataType& type) const = 0;
};

// A member value exchanged with native code by name: a DataType kind number,
// an owned text (SYMBOL) and a 32-bit value (or an address, for kinds that
// travel by address).
struct ScriptValue
{
    ScriptValue() : m_kind(0), m_value(0) {}
    uint32 m_kind;
    ScriptSymbol m_text;
    uint32 m_value;
};

class ScriptObject : public GCObject
{
public:
    // Registers with the collector (children marked, finalised), takes a
    // reference on `type` and joins the type's object list. Asserts a valid type.
    explicit ScriptObject(ScriptType* type);
    // Frees instance data still held, leaves the object list, releases the type.
    ~ScriptObject() override;
    // Marks every collected object the instance data references.
    void MarkChildren() override;
    // Destroys the instance data and leaves the type's object list.
    void Finalize() override;
    // "Script: <id of the class's lower-case name>", in one static buffer.
    const char* GetTypeName() const override;

    // Starts the object once after creation: initialises the native values of
    // its members, then runs the body of its state (state 0) until it first
    // suspends. Asserts instance data; after an earlier state change it logs
    // and does nothing.
    virtual void StartObject();
    // Stops every sequence and, with instance data, returns to state 0.
    virtual void StopObject();
    // Advances the running sequences by `dt` seconds (nothing when none run).
    virtual void Update(float dt);
    // Update (0).
    virtual void RunImmediate();
    // Called whenever the sequence list goes from empty to non-empty.
    virtual void SequencesStarted() {}
    // OnStart / OnStop of the native extension object, when there is one.
    virtual void ExpansionStart();
    virtual void ExpansionStop();

    ScriptType* GetScriptType() const { return m_scriptType; }
    uint8* GetInstance() const { return m_instance; }
    // The current state number (0 without instance data).
    uint8 GetState() const { return m_instance ? m_instance[0] : 0; }

    // Creates the instance data (asserts it has none): state 0, then every
    // member of the class and its bases (each offset once, the most derived
    // record first) from the creator's value or the member's default. Members
    // that do not fit the instance data (the records come from files) are
    // reported and left out. False when out of memory.
    bool InitInstance(const IScriptInitialValues* initialValues);
    // Calls ExpansionStop, destroys every member and frees the instance data.
    void UninitInstance();

    // Whether any sequence runs.
    bool IsRunning() const { return !m_sequences.empty(); }
    const SList<ScriptSequence*>& GetSequences() const { return m_sequences; }
    // Starts the body of the current state as a new sequence (nothing for a
    // state without a body; logs when sequences already run).
    void Run();
    // Changes state: ends the object's running code, stops its sequences and
    // starts the new state's body at once. Index 0 or beyond the class's
    // states changes nothing.
    void GotoState(uint8 state);
    // Stops and releases every sequence (asserts there is one).
    void StopSequences();
    // Updates every sequence once, then releases those that stopped playing.
    void UpdateSequences(float dt);
    // Adds a sequence at the front of the list (write barrier); calls
    // SequencesStarted when the list was empty.
    void AddSequence(ScriptSequence* sequence);

    // Calls `function` of this object's class from native code. `args`: `argc`
    // 32-bit slots as byte code pushes them; `result`: receives the return
    // value, or null. Nothing for a null function or without instance data.
    // An event that waits goes on as one of the object's sequences.
    void CallFunction(const Function* function, int32 argc, uint32* args, void* result);
    // Starts `function` as a sequence of its own, runs its first slice and
    // returns it without adding it to the object's list (the caller owns it);
    // null for a null function or without instance data.
    ScriptSequence* PlaySequence(const Function* function, int32 argc, uint32* args);

    // Marks the object pending destruction and queues it on the script
    // manager, which stops it at the end of the frame; the collector deletes
    // it once nothing reaches it. Nothing without a manager.
    void RequestDestroy();
    // Deletion was requested (the script manager's queue): no code runs.
    bool IsPendingDestroy() const { return m_pendingDestroy; }
    void SetPendingDestroy() { m_pendingDestroy = true; }
    bool IsRestarting() const { return m_restarting; }
    void SetRestarting(bool on) { m_restarting = on; }
    ScriptExpansion* GetExpansion() const { return m_expansion; }
    void SetExpansion(ScriptExpansion* expansion) { m_expansion = expansion; }
    ScriptRefreshCallback* GetRefreshCallback() const { return m_refreshCallback; }
    // Takes ownership of `callback`, deleting the one held before.
    void SetRefreshCallback(ScriptRefreshCallback* callback);

    // The live reload's hand-over (the script manager): DetachScriptType
    // leaves the type's object list and drops the type (the object then has
    // no type); AttachScriptType points it at `type`, taking a reference,
    // releasing any type held, and joins the type's object list.
    void DetachScriptType();
    // Its type is being deleted while the object is still listed on it (a
    // broken invariant the type asserts): the object drops the pointer, holding
    // no reference to give back, rather than keep a dangling one.
    void ForgetScriptType() { m_scriptType = nullptr; }
    void AttachScriptType(ScriptType* type);
    // Leaves the type's object list; the type is kept.
    void LeaveTypeObjectList() { LeaveObjectList(); }

    // The debugger's breakpoints that apply to this object (logged).
    void SetLocalBreakpoint(uint8 id, bool enabled);
    void RemoveLocalBreakpoint(uint8 id);
    // Asserts the table is empty, then sets every entry of `table`.
    void CopyLocalBreakpoints(const HashMap<uint8, bool>& table);
    const HashMap<uint8, bool>& GetLocalBreakpoints() const { return m_localBPTable; }

    // Type tests through the class (ScriptType::IsA and IsOfType).
    bool IsOfType(const Symbol& name) const;
    bool IsOfType(const Symbol& package, const Symbol& name) const;

    // The member named `name` (ASCII case ignored) by value: BOOL 1/0, INT and
    // FLOAT their bits, SYMBOL a copy of the text, NATIVE the member's address,
    // SCRIPT the object pointer; kind 0 with the address for members with a
    // sub-type and for other kinds; kind GENERIC and 0 when there is no such
    // member (or no instance data).
    ScriptValue GetMemberValue(const char* name) const;
    // Writes BOOL (low byte), INT, FLOAT (32 bits) or SYMBOL (a copy of the
    // text) members; false for any other kind, a member with a sub-type, or
    // no such member. The value's kind is not compared with the member's.
    bool SetMemberValue(const char* name, const ScriptValue& value);

private:
    void LeaveObjectList();

    ScriptType* m_scriptType;
    uint8* m_instance;
    SList<ScriptSequence*> m_sequences; // newest first
    ScriptExpansion* m_expansion;
    bool m_updatingSequences;
    bool m_pendingDestroy;
    ScriptRefreshCallback* m_refreshCallback;
    bool m_restarting;
    HashMap<uint8, bool> m_localBPTable;
};
} // namespace kiv
