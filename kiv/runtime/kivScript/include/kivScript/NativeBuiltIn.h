#pragma once
// kiv::NativeBuiltIn: the process-wide registry of the functions script code
// calls on its built-in containers as if they were methods. It holds one table
// of function records per container kind, built once from static descriptor
// tables:
//
//   MAP       0 Size -> INT, 1 Clear, 2 Find(key: SYMBOL) -> BOOL, 3 Erase(key: SYMBOL)
//   DYNARRAY  0 Size -> INT, 1 Clear, 2 Resize(size: INT), 3 Remove(index: INT),
//             4 Push(value: element type), 5 Pop
//
// The index within a kind's table is the one the compiler emits; the link step
// turns it into the address of the record, whose native entry the interpreter
// calls with (container or null, argument count, argument slots, result).
// Every built-in does nothing on a null container (Size answers 0, Find false).
// Records stay valid for the instance's life. Main thread only.

#include "kivScript/ScriptRecords.h"

namespace kiv
{
class NativeBuiltIn
{
public:
    virtual ~NativeBuiltIn() {}
    // The function table of container kind `kind` (a DataType kind number):
    // DYNARRAY and MAP have theirs, every other kind an empty table.
    virtual const ScriptArray<Function>& GetFunctions(uint32 kind) const = 0;
    // The kind and index of `function` when it is one of the built-ins; false
    // (outputs untouched) otherwise.
    virtual bool FindFunction(const Function* function, uint32& kind, uint32& index) const = 0;

    // Creates the instance (asserts there is none; null when out of memory).
    static NativeBuiltIn* Create();
    // Destroys the instance (asserts there is one).
    static void Destroy();
    static NativeBuiltIn* GetInstance() { return s_instance; }

    // One entry of the static descriptor tables: seven 32-bit words. The
    // argument list ends at the first null argument name; a null entry ends
    // the table.
    struct Descriptor
    {
        NativeFunction m_entry;
        const char* m_name;
        uint32 m_returnKind;
        const char* m_arg0Name;
        uint32 m_arg0Kind;
        const char* m_arg1Name;
        uint32 m_arg1Kind;
    };
    static_assert(sizeof(Descriptor) == 28, "descriptors are seven words");

private:
    static NativeBuiltIn* s_instance;
};
} // namespace kiv
