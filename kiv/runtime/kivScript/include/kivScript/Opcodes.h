#pragma once
// The script byte-code instruction set as data: the 128 opcodes, their
// mnemonics and what their operands mean. The interpreter, the package linker
// and the tools that write byte code share this one table, so an opcode's
// operand layout is stated in exactly one place.
//
// Instruction word: bits 31-24 the opcode, bits 23-0 operand A. Opcodes whose
// operand B kind is not kOperandBNone are followed by one more word, operand B
// (21 of them). Jump distances and local-sequence body lengths count words
// from the word after the instruction.
//
// Plain data only (no engine includes), so the content tools can use it too.

#include <stdint.h>

namespace kiv
{
namespace Opcode
{
enum Code : uint8_t
{
    NOP = 0, POP, PUSH, PUSHI, PUSHI8, PUSHC,
    PUSHL8, PUSHL16, PUSHL32, PUSHLA, PUSHLR,
    PUSHS,
    PUSHS8, PUSHS16, PUSHS32, PUSHSA, PUSHSR,
    PUSHM8, PUSHM16, PUSHM32, PUSHMA, PUSHMR,
    PUSHT8, PUSHT16, PUSHT32, PUSHTA, PUSHTR,
    DREF8, DREF16, DREF32, DREFA, DREFR, DREFD,
    BOUNDS, DBOUNDS,
    MAP8, MAP16, MAP32, MAPA, MAPR, MAPG,
    IMAP8, IMAP16, IMAP32, IMAPA, IMAPR,
    MOVE8, MOVE32, MOVER, MOVEC, MOVEM, MOVED, MOVEU, MOVET, MOVEN,
    MOVEAR, MOVEAC, MOVEAM, MOVEAD, MOVEAU, MOVEAT,
    NEGI, ADDI, SUBI, MULI, DIVI, MODI, LTI, LTEQI, EQI, EQI8,
    NEGF, ADDF, SUBF, MULF, DIVF, LTF, LTEQF, EQF,
    EQC,
    NOTB, ANDB, ORB, XORB,
    AND, OR, XOR, SHL, SHR, INV,
    FTOI, FTOB, ITOF, ITOB, BTOI, BTOF, CTOI, CTOF, CTOB,
    JMP, JMPF,
    CALLU, CALLS, CALLSS, CALLM,
    SSEQU, SSEQS, SSEQSS, SSEQM,
    PSEQU, PSEQS, PSEQSS, PSEQM,
    START, TSSTART, TPSTART, TEND, RET, SLEEP, STATE, ISTYPE, NEW, WAIT,
    PUSHD8, PUSHD16, PUSHD32, PUSHDA,
    MOVEP,
    kCount
};
static_assert(kCount == 128, "the instruction set has 128 opcodes");
static_assert(JMP == 99 && CALLU == 101 && START == 113 && ISTYPE == 120 && MOVEP == 127,
              "opcode numbers are fixed by stored byte code");
} // namespace Opcode

// What bits 23-0 of an instruction word hold.
enum OperandA : uint8_t
{
    kOperandANone = 0, // unused, written as 0
    kOperandAUnsigned, // an offset, size or count, 0..0xFFFFFF
    kOperandASigned,   // a signed 24-bit value (PUSHI)
    kOperandAByte,     // an 8-bit value in the low bits (PUSHI8)
    kOperandALine,     // line marker: bits 23-16 breakpoint id (0 none), 15-0 line index
    kOperandAJump,     // signed word distance from the next word (JMP, JMPF)
    kOperandABody,     // unsigned word count of the local-sequence body that follows
};

// What the second word holds, and what the package linker does with it.
enum OperandB : uint8_t
{
    kOperandBNone = 0,
    kOperandBImmediate,  // 32-bit integer or float bits; left alone
    kOperandBString,     // pointer to a constant string of the package; left alone
    kOperandBNativeType, // script type reference; the linker stores its native type
    kOperandBStructType, // pointer to a struct type record; left alone
    kOperandBBuiltIn,    // bit 0 set: built-in (bits 8-15 container kind, 16-31
                         // index), bound to its function record by the linker;
                         // bit 0 clear: pointer to a native function record
    kOperandBFunction,   // pointer to a native function record; left alone
    kOperandBSymbol,     // low 16 bits: name symbol of the function; left alone
    kOperandBScriptType, // script type reference (resolved on load); left alone
};

struct OpcodeInfo
{
    const char* m_name;
    uint8_t m_operandA; // OperandA
    uint8_t m_operandB; // OperandB
};

// Indexed by opcode.
inline constexpr OpcodeInfo kOpcodeTable[Opcode::kCount] = {
    {"NOP", kOperandALine, kOperandBNone},
    {"POP", kOperandANone, kOperandBNone},
    {"PUSH", kOperandANone, kOperandBImmediate},
    {"PUSHI", kOperandASigned, kOperandBNone},
    {"PUSHI8", kOperandAByte, kOperandBNone},
    {"PUSHC", kOperandANone, kOperandBString},
    {"PUSHL8", kOperandAUnsigned, kOperandBNone},
    {"PUSHL16", kOperandAUnsigned, kOperandBNone},
    {"PUSHL32", kOperandAUnsigned, kOperandBNone},
    {"PUSHLA", kOperandAUnsigned, kOperandBNone},
    {"PUSHLR", kOperandAUnsigned, kOperandBNone},
    {"PUSHS", kOperandANone, kOperandBNone},
    {"PUSHS8", kOperandAUnsigned, kOperandBNone},
    {"PUSHS16", kOperandAUnsigned, kOperandBNone},
    {"PUSHS32", kOperandAUnsigned, kOperandBNone},
    {"PUSHSA", kOperandAUnsigned, kOperandBNone},
    {"PUSHSR", kOperandAUnsigned, kOperandBNone},
    {"PUSHM8", kOperandAUnsigned, kOperandBNone},
    {"PUSHM16", kOperandAUnsigned, kOperandBNone},
    {"PUSHM32", kOperandAUnsigned, kOperandBNone},
    {"PUSHMA", kOperandAUnsigned, kOperandBNone},
    {"PUSHMR", kOperandAUnsigned, kOperandBNone},
    {"PUSHT8", kOperandAUnsigned, kOperandBNone},
    {"PUSHT16", kOperandAUnsigned, kOperandBNone},
    {"PUSHT32", kOperandAUnsigned, kOperandBNone},
    {"PUSHTA", kOperandAUnsigned, kOperandBNone},
    {"PUSHTR", kOperandAUnsigned, kOperandBNone},
    {"DREF8", kOperandANone, kOperandBNone},
    {"DREF16", kOperandANone, kOperandBNone},
    {"DREF32", kOperandANone, kOperandBNone},
    {"DREFA", kOperandAUnsigned, kOperandBNone},
    {"DREFR", kOperandANone, kOperandBNone},
    {"DREFD", kOperandANone, kOperandBNone},
    {"BOUNDS", kOperandAUnsigned, kOperandBNone},
    {"DBOUNDS", kOperandANone, kOperandBNone},
    {"MAP8", kOperandANone, kOperandBNone},
    {"MAP16", kOperandANone, kOperandBNone},
    {"MAP32", kOperandANone, kOperandBNone},
    {"MAPA", kOperandANone, kOperandBNone},
    {"MAPR", kOperandANone, kOperandBNone},
    {"MAPG", kOperandANone, kOperandBNone},
    {"IMAP8", kOperandANone, kOperandBNone},
    {"IMAP16", kOperandANone, kOperandBNone},
    {"IMAP32", kOperandANone, kOperandBNone},
    {"IMAPA", kOperandANone, kOperandBNone},
    {"IMAPR", kOperandANone, kOperandBNone},
    {"MOVE8", kOperandANone, kOperandBNone},
    {"MOVE32", kOperandANone, kOperandBNone},
    {"MOVER", kOperandANone, kOperandBNone},
    {"MOVEC", kOperandANone, kOperandBNone},
    {"MOVEM", kOperandANone, kOperandBNone},
    {"MOVED", kOperandANone, kOperandBNone},
    {"MOVEU", kOperandANone, kOperandBNativeType},
    {"MOVET", kOperandANone, kOperandBStructType},
    {"MOVEN", kOperandAUnsigned, kOperandBNone},
    {"MOVEAR", kOperandAUnsigned, kOperandBNone},
    {"MOVEAC", kOperandAUnsigned, kOperandBNone},
    {"MOVEAM", kOperandAUnsigned, kOperandBNone},
    {"MOVEAD", kOperandAUnsigned, kOperandBNone},
    {"MOVEAU", kOperandAUnsigned, kOperandBNativeType},
    {"MOVEAT", kOperandAUnsigned, kOperandBStructType},
    {"NEGI", kOperandANone, kOperandBNone},
    {"ADDI", kOperandANone, kOperandBNone},
    {"SUBI", kOperandANone, kOperandBNone},
    {"MULI", kOperandANone, kOperandBNone},
    {"DIVI", kOperandANone, kOperandBNone},
    {"MODI", kOperandANone, kOperandBNone},
    {"LTI", kOperandANone, kOperandBNone},
    {"LTEQI", kOperandANone, kOperandBNone},
    {"EQI", kOperandANone, kOperandBNone},
    {"EQI8", kOperandANone, kOperandBNone},
    {"NEGF", kOperandANone, kOperandBNone},
    {"ADDF", kOperandANone, kOperandBNone},
    {"SUBF", kOperandANone, kOperandBNone},
    {"MULF", kOperandANone, kOperandBNone},
    {"DIVF", kOperandANone, kOperandBNone},
    {"LTF", kOperandANone, kOperandBNone},
    {"LTEQF", kOperandANone, kOperandBNone},
    {"EQF", kOperandANone, kOperandBNone},
    {"EQC", kOperandANone, kOperandBNone},
    {"NOTB", kOperandANone, kOperandBNone},
    {"ANDB", kOperandANone, kOperandBNone},
    {"ORB", kOperandANone, kOperandBNone},
    {"XORB", kOperandANone, kOperandBNone},
    {"AND", kOperandANone, kOperandBNone},
    {"OR", kOperandANone, kOperandBNone},
    {"XOR", kOperandANone, kOperandBNone},
    {"SHL", kOperandANone, kOperandBNone},
    {"SHR", kOperandANone, kOperandBNone},
    {"INV", kOperandANone, kOperandBNone},
    {"FTOI", kOperandANone, kOperandBNone},
    {"FTOB", kOperandANone, kOperandBNone},
    {"ITOF", kOperandANone, kOperandBNone},
    {"ITOB", kOperandANone, kOperandBNone},
    {"BTOI", kOperandANone, kOperandBNone},
    {"BTOF", kOperandANone, kOperandBNone},
    {"CTOI", kOperandANone, kOperandBNone},
    {"CTOF", kOperandANone, kOperandBNone},
    {"CTOB", kOperandANone, kOperandBNone},
    {"JMP", kOperandAJump, kOperandBNone},
    {"JMPF", kOperandAJump, kOperandBNone},
    {"CALLU", kOperandANone, kOperandBBuiltIn},
    {"CALLS", kOperandANone, kOperandBSymbol},
    {"CALLSS", kOperandANone, kOperandBSymbol},
    {"CALLM", kOperandAUnsigned, kOperandBSymbol},
    {"SSEQU", kOperandANone, kOperandBFunction},
    {"SSEQS", kOperandANone, kOperandBSymbol},
    {"SSEQSS", kOperandANone, kOperandBSymbol},
    {"SSEQM", kOperandAUnsigned, kOperandBSymbol},
    {"PSEQU", kOperandANone, kOperandBFunction},
    {"PSEQS", kOperandANone, kOperandBSymbol},
    {"PSEQSS", kOperandANone, kOperandBSymbol},
    {"PSEQM", kOperandAUnsigned, kOperandBSymbol},
    {"START", kOperandAUnsigned, kOperandBSymbol},
    {"TSSTART", kOperandABody, kOperandBNone},
    {"TPSTART", kOperandABody, kOperandBNone},
    {"TEND", kOperandANone, kOperandBNone},
    {"RET", kOperandANone, kOperandBNone},
    {"SLEEP", kOperandANone, kOperandBNone},
    {"STATE", kOperandANone, kOperandBNone},
    {"ISTYPE", kOperandANone, kOperandBScriptType},
    {"NEW", kOperandANone, kOperandBScriptType},
    {"WAIT", kOperandANone, kOperandBNone},
    {"PUSHD8", kOperandAUnsigned, kOperandBNone},
    {"PUSHD16", kOperandAUnsigned, kOperandBNone},
    {"PUSHD32", kOperandAUnsigned, kOperandBNone},
    {"PUSHDA", kOperandAUnsigned, kOperandBNone},
    {"MOVEP", kOperandANone, kOperandBNone},
};

namespace OpcodeTableCheck
{
constexpr uint32_t CountTwoWord()
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < Opcode::kCount; ++i)
        n += kOpcodeTable[i].m_operandB != kOperandBNone ? 1 : 0;
    return n;
}
static_assert(CountTwoWord() == 21, "21 instructions carry operand B");
} // namespace OpcodeTableCheck
} // namespace kiv
