#pragma once
// A table-driven assembler for script byte code: one instruction per line,
// mnemonics of the engine's opcode table, labels, and operands given by name.
//
//   kiv::content::ScriptAssembler as(&symbols);
//   as.Define("count", 8);                 // a named operand value
//   kiv::content::ScriptCode code;
//   bool ok = as.Assemble(
//       "        NOP 1            ; line marker, line 1\n"
//       "loop:   PUSHL32 count\n"
//       "        JMPF done\n"
//       "        CALLS Tick       ; operand B: symbol of \"tick\"\n"
//       "        JMP loop\n"
//       "done:   RET\n", code);
//
// Syntax: "label:" (any number per line) then optionally a mnemonic (any case)
// and its operands separated by commas: operand A first when the opcode has
// one, then operand B. ';' starts a comment outside strings.
//
// Operand A: a number (decimal, 0x hex, '-' for signed kinds) or a Define()d
// name. JMP/JMPF take a label (or a signed word distance); TSSTART/TPSTART
// take the label that ends the body (or its word count). NOP takes the line
// index and, optionally, a breakpoint id: "NOP 12" or "NOP 12, 3".
// Operand B, by kind:
//   PUSH                    an integer, a float (with '.' or exponent, stored
//                           as its bits) or a Define()d name;
//   PUSHC                   a string literal "..." (escapes \" \\ \n \t);
//   calls and sequences     a function name: the symbol of its lower-case form;
//   MOVEU, MOVEAU, ISTYPE,  a script type name;
//   NEW
//   MOVET, MOVEAT           a struct name ("Type.Struct" or "Struct");
//   CALLU, SSEQU, PSEQU     a native function name ("Type.function"); CALLU
//                           also takes "builtin <kind> <index>" for the
//                           built-in functions of containers.
// References (strings, types, structs, functions) are left 0 in the words and
// listed as fix-ups for the package builder to turn into relocations.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kiv
{
namespace content
{
class SymbolAllocator;

// An operand B word that must point at something when the package is loaded.
struct ScriptCodeFixup
{
    enum Kind
    {
        kString,     // a constant string with text m_target
        kScriptType, // the script type named m_target
        kStructType, // the struct type named m_target
        kFunction,   // the native function record named m_target
    };
    uint32_t m_word; // index of the operand word in the code
    Kind m_kind;
    std::string m_target;
};

struct ScriptCode
{
    std::vector<uint32_t> m_words;
    std::vector<ScriptCodeFixup> m_fixups;
};

class ScriptAssembler
{
public:
    // `symbols` gives the ids of function names (calls and sequences); without
    // one, such operands are errors.
    explicit ScriptAssembler(SymbolAllocator* symbols = nullptr);

    // Names usable wherever a number is (offsets, counts, PUSH immediates).
    void Define(const std::string& name, int32_t value);
    void ClearDefines() { m_defines.clear(); }

    // Assembles `source` into `out` (replaced). False when any line has an
    // error; `out` is then empty and GetErrors() lists every error as
    // "line <n>: <message>".
    bool Assemble(const std::string& source, ScriptCode& out);
    const std::vector<std::string>& GetErrors() const { return m_errors; }

    // The opcode of a mnemonic (any case), or -1.
    static int32_t FindOpcode(const std::string& mnemonic);
    // One instruction word: opcode in bits 31-24, `a` in bits 23-0.
    static uint32_t Encode(uint32_t opcode, uint32_t a) { return (opcode << 24) | (a & 0xFFFFFF); }
    // The operand B word of a built-in function of a container kind.
    static uint32_t BuiltInOperand(uint32_t kind, uint32_t index) { return 1u | (kind & 0xFF) << 8 | index << 16; }

private:
    struct Pending; // an instruction waiting for its labels
    bool ParseNumber(const std::string& text, bool allowFloat, int64_t& value, bool& isFloat, uint32_t& bits) const;
    void Error(uint32_t line, const std::string& text);

    SymbolAllocator* m_symbols;
    std::map<std::string, int32_t> m_defines;
    std::vector<std::string> m_errors;
};
} // namespace content
} // namespace kiv
