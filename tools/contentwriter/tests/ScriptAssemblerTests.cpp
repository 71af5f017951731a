#include "contentwriter/ScriptAssembler.h"

#include "contentwriter/SymbolAllocator.h"
#include "kivScript/Opcodes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kiv
{
namespace content
{
namespace
{
std::vector<uint32_t> Words(std::initializer_list<uint32_t> w)
{
    return std::vector<uint32_t>(w);
}

TEST(ScriptAssembler, EncodesInstructionsAsHandComputed)
{
    SymbolAllocator symbols;
    const uint32_t foo = symbols.Get("foo");
    const uint32_t run = symbols.Get("run");
    struct Case
    {
        const char* source;
        std::vector<uint32_t> words;
    } const kCases[] = {
        {"NOP 12", Words({0x0000000C})},
        {"NOP 12, 3", Words({0x0003000C})},
        {"POP", Words({0x01000000})},
        {"PUSH 7", Words({0x02000000, 7})},
        {"PUSH -1", Words({0x02000000, 0xFFFFFFFF})},
        {"PUSH 1.5", Words({0x02000000, 0x3FC00000})},
        {"PUSH 0xDEADBEEF", Words({0x02000000, 0xDEADBEEF})},
        {"PUSHI -5", Words({0x03FFFFFB})},
        {"PUSHI 0x7FFFFF", Words({0x037FFFFF})},
        {"PUSHI8 200", Words({0x040000C8})},
        {"PUSHI8 -1", Words({0x040000FF})},
        {"PUSHL32 8", Words({0x08000008})},
        {"pushs32 0x10", Words({0x0E000010})},
        {"PUSHM8 0xFFFFFF", Words({0x11FFFFFF})},
        {"DREFA 12", Words({0x1E00000C})},
        {"BOUNDS 4", Words({0x21000004})},
        {"MOVEN 16", Words({0x36000010})},
        {"DIVI", Words({0x41000000})},
        {"CTOB", Words({0x62000000})},
        {"CALLU builtin 7 3", Words({0x65000000, 0x00030701})},
        {"CALLS Foo", Words({0x66000000, foo})},
        {"CALLM 2, Foo", Words({0x68000002, foo})},
        {"START 1, Run", Words({0x71000001, run})},
        {"RET", Words({0x75000000})},
        {"WAIT", Words({0x7A000000})},
        {"PUSHDA 40", Words({0x7E000028})},
        {"MOVEP", Words({0x7F000000})},
    };
    ScriptAssembler as(&symbols);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.source);
        ScriptCode code;
        ASSERT_TRUE(as.Assemble(c.source, code)) << (as.GetErrors().empty() ? "" : as.GetErrors()[0]);
        EXPECT_EQ(c.words, code.m_words);
        EXPECT_TRUE(code.m_fixups.empty());
    }
}

// The package linker steps over exactly these operand words; the table and
// the assembler must agree with it.
TEST(ScriptAssembler, EveryOpcodeHasTheLengthTheLinkerSteps)
{
    const uint32_t kTwoWord[] = {0x02, 0x05, 0x34, 0x35, 0x3B, 0x3C, 0x65, 0x66, 0x67, 0x68, 0x69,
                                 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x78, 0x79};
    SymbolAllocator symbols;
    ScriptAssembler as(&symbols);
    for (uint32_t op = 0; op < Opcode::kCount; ++op)
    {
        const OpcodeInfo& info = kOpcodeTable[op];
        SCOPED_TRACE(info.m_name);
        EXPECT_EQ(int32_t(op), ScriptAssembler::FindOpcode(info.m_name));
        std::string line = info.m_name;
        std::vector<std::string> operands;
        if (info.m_operandA != kOperandANone)
            operands.push_back("0");
        switch (info.m_operandB)
        {
        case kOperandBNone: break;
        case kOperandBImmediate: operands.push_back("1"); break;
        case kOperandBString: operands.push_back("\"s\""); break;
        case kOperandBSymbol: operands.push_back("f"); break;
        default: operands.push_back("T.f"); break;
        }
        for (size_t i = 0; i < operands.size(); ++i)
            line += (i ? ", " : " ") + operands[i];
        ScriptCode code;
        ASSERT_TRUE(as.Assemble(line, code));
        const bool twoWord = std::find(std::begin(kTwoWord), std::end(kTwoWord), op) != std::end(kTwoWord);
        EXPECT_EQ(twoWord ? 2u : 1u, code.m_words.size());
        EXPECT_EQ(op, code.m_words[0] >> 24);
    }
    EXPECT_EQ(-1, ScriptAssembler::FindOpcode("NOPE"));
}

TEST(ScriptAssembler, LabelsResolveForwardAndBackward)
{
    ScriptAssembler as;
    ScriptCode code;
    ASSERT_TRUE(as.Assemble("top:  NOP 1        ; word 0\n"
                            "      JMPF end     ; 1: end is 5, next word 2\n"
                            "      PUSH 1       ; 2, 3\n"
                            "      JMP top      ; 4: back to 0 from 5\n"
                            "end:  RET          ; 5\n"
                            "self: JMP self     ; 6: the jump itself\n"
                            "      JMP next\n"
                            "next:\n"
                            "      TSSTART done ; 8: body of words 9 and 10\n"
                            "      SLEEP\n"
                            "      TEND\n"
                            "done: a: b: RET\n",
                            code));
    EXPECT_EQ(Words({0x00000001, 0x64000003, 0x02000000, 1, 0x63FFFFFB, 0x75000000, 0x63FFFFFF, 0x63000000,
                     0x72000002, 0x76000000, 0x74000000, 0x75000000}),
              code.m_words);
}

TEST(ScriptAssembler, ReferencesBecomeFixups)
{
    ScriptAssembler as;
    ScriptCode code;
    ASSERT_TRUE(as.Assemble("PUSHC \"say \\\"hi\\\"; now\\n\"\n"
                            "NEW Actor\n"
                            "ISTYPE Soldier\n"
                            "MOVEU Vector\n"
                            "MOVEAT 3, Actor.Point\n"
                            "CALLU Vector.Length\n"
                            "PSEQU Mover.Go\n",
                            code));
    struct Expected
    {
        uint32_t word;
        ScriptCodeFixup::Kind kind;
        const char* target;
    } const kExpected[] = {
        {1, ScriptCodeFixup::kString, "say \"hi\"; now\n"},
        {3, ScriptCodeFixup::kScriptType, "Actor"},
        {5, ScriptCodeFixup::kScriptType, "Soldier"},
        {7, ScriptCodeFixup::kScriptType, "Vector"},
        {9, ScriptCodeFixup::kStructType, "Actor.Point"},
        {11, ScriptCodeFixup::kFunction, "Vector.Length"},
        {13, ScriptCodeFixup::kFunction, "Mover.Go"},
    };
    ASSERT_EQ(std::size(kExpected), code.m_fixups.size());
    for (size_t i = 0; i < code.m_fixups.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(kExpected[i].word, code.m_fixups[i].m_word);
        EXPECT_EQ(kExpected[i].kind, code.m_fixups[i].m_kind);
        EXPECT_EQ(kExpected[i].target, code.m_fixups[i].m_target);
        EXPECT_EQ(0u, code.m_words[kExpected[i].word]);
    }
    EXPECT_EQ(0x3C000003u, code.m_words[8]);
}

TEST(ScriptAssembler, DefinedNamesStandForNumbers)
{
    ScriptAssembler as;
    as.Define("hp", 12);
    as.Define("limit", -3);
    ScriptCode code;
    ASSERT_TRUE(as.Assemble("PUSHS32 hp\nPUSH limit\nPUSHI limit", code));
    EXPECT_EQ(Words({0x0E00000C, 0x02000000, 0xFFFFFFFD, 0x03FFFFFD}), code.m_words);
}

TEST(ScriptAssembler, ReportsOperandErrorsWithLineNumbers)
{
    struct Case
    {
        const char* source;
        const char* error;
    } const kCases[] = {
        {"FOO", "line 1: unknown mnemonic 'FOO'"},
        {"PUSHI", "line 1: PUSHI takes 1 operand(s), got 0"},
        {"RET 1", "line 1: RET takes 0 operand(s), got 1"},
        {"CALLM Foo", "line 1: CALLM takes 2 operand(s), got 1"},
        {"PUSHI 0x800000", "line 1: PUSHI: operand A '0x800000' is not a number in -8388608..8388607"},
        {"PUSHI8 256", "line 1: PUSHI8: operand A '256' is not a number"},
        {"PUSHL32 -1", "line 1: PUSHL32: operand A '-1' is not a number"},
        {"PUSHL32 size", "line 1: PUSHL32: operand A 'size' is not a number"},
        {"NOP 70000", "line 1: NOP takes a line index"},
        {"NOP 1, 256", "line 1: NOP takes a line index"},
        {"RET\nRET\nJMP nowhere", "line 3: undefined label 'nowhere'"},
        {"a: NOP 1\na: RET", "line 2: label 'a' defined twice"},
        {"back: RET\nTSSTART back", "line 2: label 'back' out of reach"},
        {"PUSHC hello", "line 1: PUSHC: 'hello' is not a string literal"},
        {"PUSHC \"open", "line 1: PUSHC: '\"open' is not a string literal"},
        {"PUSH abc", "line 1: PUSH: 'abc' is not a 32-bit number"},
        {"PUSH 0x100000000", "line 1: PUSH: '0x100000000' is not a 32-bit number"},
        {"CALLS A.b", "line 1: CALLS: 'A.b' is not a function name"},
        {"CALLS foo", "line 1: CALLS: no symbol table for 'foo'"},
        {"CALLU builtin 7", "line 1: CALLU: expected 'builtin"},
        {"NEW 12", "line 1: NEW: '12' is not a name"},
        {"PUSHI 1,", "line 1: empty operand"},
    };
    ScriptAssembler as;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.source);
        ScriptCode code;
        code.m_words.push_back(99);
        EXPECT_FALSE(as.Assemble(c.source, code));
        EXPECT_TRUE(code.m_words.empty());
        ASSERT_FALSE(as.GetErrors().empty());
        EXPECT_EQ(0u, as.GetErrors()[0].find(c.error)) << as.GetErrors()[0];
    }
}

TEST(ScriptAssembler, ListsEveryBadLine)
{
    ScriptAssembler as;
    ScriptCode code;
    EXPECT_FALSE(as.Assemble("NOP 1\nBAD\nRET\nPUSHI x\n", code));
    ASSERT_EQ(2u, as.GetErrors().size());
    EXPECT_EQ(0u, as.GetErrors()[0].find("line 2:"));
    EXPECT_EQ(0u, as.GetErrors()[1].find("line 4:"));
}
} // namespace
} // namespace content
} // namespace kiv
