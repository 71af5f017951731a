#pragma once
// kiv::NativeScriptType: the descriptor through which the script machine
// reaches the native code behind a script class. It names its script type by
// package and name texts; a native base creates the class's script objects; a
// native value type gives the size and alignment of its values and builds,
// destroys and copies them; and the descriptor binds native function entries
// into its script type's function table by index.
//
// Generated bindings derive one class per native type and register an
// instance with the script manager. kiv::DefaultNativeScript and
// kiv::DefaultNativeType back root script types without a native class of
// their own (plain objects and concrete value types respectively).
//
// Created at start-up and used on the script manager's thread only.

#include "kivScript/ScriptRecords.h"
#include "kivSys/RCObject.h"

namespace kiv
{
class ScriptObject;
class ScriptType;
class ScriptExpansion;
class ScriptVuvStructRef;

class NativeScriptType : public RCObject
{
public:
    // A descriptor of a class with no values of its own (a native base, or a
    // default). The texts are not copied: they must outlive the descriptor.
    NativeScriptType(const char* package, const char* name);
    // A value type: values of `size` bytes aligned to `align`; `initInScript`
    // asks for InitValueInScript when a holder starts.
    NativeScriptType(const char* package, const char* name, uint32 size, uint32 align, uint8 initInScript);
    ~NativeScriptType() override;

    const char* GetPackage() const { return m_package; }
    const char* GetNameText() const { return m_name; }
    bool IsValueType() const { return m_isValueType; }
    bool InitInScript() const { return m_initInScript; }
    // Byte size and alignment of a value (NATIVE values are laid out by these).
    uint32 GetSize() const { return m_size; }
    uint32 GetAlign() const { return m_align; }
    // The script type last bound by BindNatives, or null.
    ScriptType* GetType() const { return m_type; }
    bool GetBindResult() const { return m_bindResult; }

    virtual const char* GetTypeTag() const;
    // Binds this descriptor and `type` both ways and answers true. Generated
    // bindings call this first, then BindNative for each native function, and
    // answer GetBindResult().
    virtual bool BindNatives(ScriptType* type);
    // A plain script object of `type` (a tracked allocation; null when out of
    // memory). A named descriptor must be bound to a type that is not concrete
    // and that `type` is or derives from (asserted; the object is made anyway).
    virtual ScriptObject* CreateNativeObject(ScriptType* type);
    // Ends the native extension of an object; nothing here.
    virtual void DestroyNativeObject(ScriptExpansion* expansion);

    // Value operations; the base asserts (only value types are asked, and
    // they override them).
    // Builds a value in raw memory: a copy of `source`, or the default for null.
    virtual void ConstructValue(void* value, const void* source);
    virtual void DestructValue(void* value);
    virtual void CopyValue(void* value, const void* source);
    // Lets a value attach to the object or function frame that holds it.
    virtual void InitValueInScript(void* value, ScriptObject* owner, const Function* ownerFunction);
    // 0 here; value types answer their size.
    virtual uint32 GetValueSize() const;
    virtual void DeleteValue(ScriptVuvStructRef* holder);
    virtual ScriptVuvStructRef* NewVuvStructRef(void* value);
#if KIV_DEVELOPMENT
    // The value as text for debugging displays: writes it to `text`, which has
    // room for GetSummaryLength(value) bytes, and answers `text`.
    virtual char* GetSummary(char* text, const void* value) const;
    virtual uint32 GetSummaryLength(const void* value) const;
#endif

    // Stores `entry` as the native entry of function record `index` of the
    // bound type. Asserts a bound descriptor and an index inside the table;
    // nothing is stored otherwise.
    void BindNative(int32 index, NativeFunction entry);
    void BindNative(int32 index, NativeSequenceFunction entry);

protected:
    const char* m_package;
    const char* m_name;
    bool m_isValueType;
    bool m_initInScript;
    uint32 m_size;
    uint32 m_align;
#if KIV_DEVELOPMENT
    uint32 m_bindingFlags;  // for generated bindings; never read here
    void* m_bindingContext; // for generated bindings; never read here
#endif
    ScriptType* m_type;
    bool m_bindResult;

private:
    Function* BindableFunction(int32 index) const;
};

// Backs root script types that are not concrete and have no native class:
// plain script objects.
class DefaultNativeScript : public NativeScriptType
{
public:
    DefaultNativeScript() : NativeScriptType("", "") {}
    ~DefaultNativeScript() override {}
};

// Backs concrete root script types without a native class: 1-byte values.
class DefaultNativeType : public NativeScriptType
{
public:
    DefaultNativeType() : NativeScriptType("", "", 1, 1, 0) {}
    ~DefaultNativeType() override {}
};
} // namespace kiv
