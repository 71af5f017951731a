#pragma once
// Builds compiled script types: one version-4 type record per type, laid out
// as the game's package loader reads it, with the relocations that turn its
// references into addresses, packaged as script sections (type 8) of a DRM.
//
//   kiv::content::SymbolAllocator symbols;
//   kiv::content::ScriptPackageBuilder scripts(symbols);
//   kiv::content::ScriptTypeDesc actor;
//   actor.m_package = "Game"; actor.m_name = "Actor"; actor.m_resourceId = 100;
//   actor.m_members.push_back({"health", ScriptDataTypeDesc::Basic(ScriptDataTypeDesc::INT)});
//   actor.m_prototypes.push_back({"Tick"});
//   actor.m_functions.push_back(ScriptFunctionDesc::Code("Tick", "NOP 1\nRET\n"));
//   scripts.AddType(actor);
//   kiv::content::DrmBuilder drm;
//   scripts.AddTo(drm);                        // section "script/Actor", id 100
//   symbols.WriteIdFile(dataDir + "/symbol.ids");
//
// What the builder decides, as a compiler would:
// - every name is stored as its symbol pair (lower-case form, as written);
//   member, argument, local and function-index names in the lower-case form;
// - states: the default state (number 0, empty name) and then the base type's
//   states, then the type's own new ones; a state body is inherited unless
//   the type names one;
// - every prototype has a vtable; a prototype named like one of a base type
//   reuses its vtable index; each vtable has one entry per state: the body
//   defined for that state, else the default-state body (own or inherited);
// - member offsets of 0 are placed after the previous member (the first
//   after the base's instance data, or after the state byte of a root type);
//   an instance size of 0 is computed from the members;
// - the base type is the first dependency; the link order defaults to the
//   inheritance depth, so base types are bound first.
// References to script types become resource pointers (section type 8);
// references into a record (arrays, texts, records) internal pointers; into
// another type's record external pointers. Empty arrays are null references.

#include "contentwriter/ArchiveWriter.h"
#include "contentwriter/ScriptAssembler.h"

#include <map>

namespace kiv
{
namespace content
{
class DrmBuilder;
class SymbolAllocator;

struct ScriptDataTypeDesc
{
    enum Kind : uint8_t
    {
        VOID = 0, BOOL, INT, FLOAT, SYMBOL, BYTE, ARRAY, DYNARRAY, MAP,
        GENERIC, NATIVE, SCRIPT, STRUCT, STRUCT_REF, ENUM, NTENUM,
    };

    uint8_t m_kind = VOID;
    uint8_t m_arraySize = 0;   // ARRAY: element count
    bool m_genericArg = false; // SCRIPT: stands for a generic argument
    // User kinds: the type's name symbol ("" = the last part of m_target).
    std::string m_userType;
    // NATIVE, SCRIPT, NTENUM: a script type name; STRUCT, STRUCT_REF: a struct
    // ("Type.Struct", or "Struct" of the type or its bases).
    std::string m_target;
    // At most one: the element (ARRAY, DYNARRAY), value (MAP) or bound
    // (GENERIC) type, or with NATIVE/SCRIPT/NTENUM the type argument.
    std::vector<ScriptDataTypeDesc> m_sub;

    static ScriptDataTypeDesc Basic(Kind kind);
    static ScriptDataTypeDesc User(Kind kind, const std::string& target);
    static ScriptDataTypeDesc Container(Kind kind, const ScriptDataTypeDesc& element, uint8_t arraySize = 0);
};

// A member, struct member, argument or local.
struct ScriptVariableDesc
{
    std::string m_name;
    ScriptDataTypeDesc m_type;
    uint16_t m_offset = 0;  // members: 0 = placed automatically
    uint32_t m_default = 0; // default value word
};

struct ScriptStructDesc
{
    std::string m_name;
    uint16_t m_flags = 0; // bit 0 holds references, bit 1 needs destroying
    uint16_t m_size = 0;
    uint16_t m_align = 4;
    std::vector<ScriptVariableDesc> m_members;
};

struct ScriptPrototypeDesc
{
    std::string m_name;
    uint8_t m_callType = 0; // 0 function, 1 event, 2 sequence
    uint8_t m_flags = 0;    // bit 0 final, 1 private, 2 protected
    std::vector<ScriptVariableDesc> m_arguments;
    ScriptDataTypeDesc m_returnType;
};

// One body of a function: byte code, or a native entry bound at link time.
struct ScriptFunctionDesc
{
    std::string m_prototype; // own or inherited prototype name
    std::string m_state;     // "" = the default state
    bool m_native = false;
    uint16_t m_frameSize = 0;
    uint16_t m_frameAlign = 4;
    uint16_t m_stackSize = 8;
    std::vector<ScriptVariableDesc> m_locals;
    // Assembler source; names of states, members, arguments and locals are
    // defined as their numbers and offsets. Used when not empty, else m_code.
    std::string m_source;
    ScriptCode m_code;

    static ScriptFunctionDesc Code(const std::string& prototype, const std::string& source,
                                   const std::string& state = std::string());
    static ScriptFunctionDesc Native(const std::string& prototype);
};

struct ScriptStateDesc
{
    std::string m_name;
    std::string m_body; // function run in the state ("" = none or inherited)
};

struct ScriptStartEntryDesc
{
    std::string m_type; // script type of the native member
    uint32_t m_offset = 0;
};

struct ScriptTypeDesc
{
    std::string m_package;
    std::string m_name;       // unique within a builder
    std::string m_base;       // "" for a root type; must be added to the builder
    uint32_t m_resourceId = 0;
    uint32_t m_sectionVersion = 0;
    uint16_t m_flags = 0;     // bit 2: concrete
    int32_t m_linkOrder = -1; // -1: the inheritance depth
    uint16_t m_instanceSize = 0;
    uint16_t m_instanceAlign = 0; // 0: the largest member alignment (at least 4)
    std::string m_defaultBody;    // function run in the default state
    std::vector<ScriptStateDesc> m_states;
    std::vector<ScriptStructDesc> m_structs;
    std::vector<ScriptVariableDesc> m_members;
    std::vector<ScriptStartEntryDesc> m_startList;
    std::vector<ScriptPrototypeDesc> m_prototypes;
    std::vector<ScriptFunctionDesc> m_functions;
    std::vector<std::string> m_dependencies; // besides the base

    enum : uint16_t
    {
        kConcrete = 1u << 2,
    };
};

class ScriptPackageBuilder
{
public:
    enum : uint32_t
    {
        kSectionType = 8,
        kVersion = 4,
        kHeaderSize = 88,
    };

    // One relocation of a record.
    struct Fixup
    {
        enum Kind
        {
            kInternal,    // word at m_at = record address + m_target
            kExternal,    // word at m_at = record of m_targetType + m_target
            kTypePointer, // word at m_at = the script type of resource m_target
        };
        Kind m_kind;
        uint32_t m_at;
        uint32_t m_target;
        std::string m_targetType;
        std::string m_label; // external target before Build resolves it
    };

    struct Record
    {
        std::string m_type;
        uint32_t m_resourceId = 0;
        uint32_t m_sectionVersion = 0;
        Bytes m_data;
        std::vector<Fixup> m_fixups;
        // "proto:<i>", "func:<i>", "struct:<name>", "vtable:<i>", "states",
        // "strings" (the first text) and the array names of the header fields.
        std::map<std::string, uint32_t> m_labels;
    };

    explicit ScriptPackageBuilder(SymbolAllocator& symbols);

    void AddType(const ScriptTypeDesc& type);
    // A type built elsewhere, referable by name (members, operands,
    // dependencies) but not usable as a base.
    void AddExternalType(const std::string& name, uint32_t resourceId);

    // Lays out every record. False when a description is bad (an unknown
    // name, a duplicate, bad code ...): GetError() says which, with the
    // assembler's messages for code.
    bool Build();
    const std::vector<Record>& GetRecords() const { return m_records; }
    const Record* FindRecord(const std::string& type) const;

    // Builds (when not done yet) and adds one script section per type, named
    // SectionName(type), with its relocations.
    bool AddTo(DrmBuilder& drm);
    static std::string SectionName(const std::string& type) { return "script/" + type; }

    const std::string& GetError() const { return m_error; }

private:
    struct TypeInfo;
    class RecordWriter;

    // Lays out type `type` (its base already done) into m_records[type].
    bool Layout(uint32_t type, std::vector<TypeInfo>& infos);
    int32_t FindType(const std::string& name) const;
    void Error(const std::string& text);

    SymbolAllocator& m_symbols;
    std::vector<ScriptTypeDesc> m_types;
    std::map<std::string, uint32_t> m_external;
    std::vector<Record> m_records;
    bool m_built = false;
    std::string m_error;
};
} // namespace content
} // namespace kiv
