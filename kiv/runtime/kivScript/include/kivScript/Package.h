#pragma once
// kiv::Package: a namespace of script types. It is not a resource: it comes
// into being when the first type that names it is loaded and goes away when
// its last type is removed. Types are kept sorted by the lower-case symbol of
// their names; the package holds one symbol reference per entry and one to its
// name, and registers itself in the script manager's package table for its
// whole life.
//
// Main thread only.

#include "kivSys/Array.h"
#include "kivSys/RCObject.h"
#include "kivSys/Symbol.h"

namespace kiv
{
class ScriptType;

class Package : public RCObject
{
public:
    // A package of name `name` (never empty), registered with the manager,
    // which must exist and hold no package of that name (both asserted).
    explicit Package(const Symbol& name);
    // Unregisters the package and releases its symbols.
    ~Package() override;

    const Symbol& GetName() const { return m_name; }
    uint32 GetNumTypes() const { return m_scripts.size(); }
    ScriptType* GetTypeAt(uint32 index) const { return m_scripts[index].m_type; }

    // Files `type` under the lower-case symbol of its name. False (and an
    // assertion naming the package) when a type of that name is present.
    bool AddType(ScriptType* type);
    // Removes `type` (asserts it belongs here); false when it was not filed.
    bool RemoveType(ScriptType* type);
    // The type filed under lower-case name `name`, or null.
    ScriptType* FindType(const Symbol& name) const;

private:
    // The sorted position of `name` (where it is or would go).
    uint32 LowerBound(uint16 name) const;

    struct Entry
    {
        uint16 m_name;
        ScriptType* m_type;
    };
    Symbol m_name;
    Array<Entry> m_scripts;
};
} // namespace kiv
