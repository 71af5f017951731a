#pragma once
// kiv::ScriptObject: one live instance of a script class, garbage collected.
// Its member variables live in one block of instance data laid out by its
// class (kivScript/ScriptType.h); the first byte of the block is the object's
// current state number.
//
// So far the object holds its class, creates, marks and destroys its instance
// data and answers type tests and member access by name; running sequences,
// state changes and calls into script code come with the interpreter.
// Main thread only.

#include "kivScript/GCObject.h"
#include "kivScript/ScriptSymbol.h"

namespace kiv
{
class DataType;
class ScriptType;
class Symbol;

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

    // Starts the object once after creation; the interpreter runs its states.
    virtual void StartObject() {}
    // Hooks of the native extension object; none here.
    virtual void ExpansionStart() {}
    virtual void ExpansionStop() {}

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
};
} // namespace kiv
