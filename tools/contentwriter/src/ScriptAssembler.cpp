#include "contentwriter/ScriptAssembler.h"

#include "contentwriter/SymbolAllocator.h"
#include "kivScript/Opcodes.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
std::string Trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(uint8_t(s[b])))
        ++b;
    while (e > b && std::isspace(uint8_t(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool IsIdentStart(char c)
{
    return std::isalpha(uint8_t(c)) || c == '_';
}

bool IsIdentChar(char c)
{
    return std::isalnum(uint8_t(c)) || c == '_';
}

// A name operand: identifier characters and '.', nothing else.
bool IsName(const std::string& s)
{
    if (s.empty() || !IsIdentStart(s[0]))
        return false;
    for (char c : s)
    {
        if (!IsIdentChar(c) && c != '.')
            return false;
    }
    return true;
}

// Cuts the comment (';' outside a string literal) off a line.
std::string StripComment(const std::string& line)
{
    bool inString = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (inString && c == '\\')
            ++i;
        else if (c == '"')
            inString = !inString;
        else if (c == ';' && !inString)
            return line.substr(0, i);
    }
    return line;
}

// Splits operands at commas outside string literals; false for an empty one.
bool SplitOperands(const std::string& text, std::vector<std::string>& out)
{
    out.clear();
    if (Trim(text).empty())
        return true;
    std::string current;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString && c == '\\' && i + 1 < text.size())
        {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"')
            inString = !inString;
        if (c == ',' && !inString)
        {
            out.push_back(Trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    out.push_back(Trim(current));
    for (const std::string& s : out)
    {
        if (s.empty())
            return false;
    }
    return true;
}

// Decodes "..." with the escapes \" \\ \n \t; false when malformed.
bool ParseString(const std::string& text, std::string& out)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    out.clear();
    for (size_t i = 1; i + 1 < text.size(); ++i)
    {
        char c = text[i];
        if (c == '"')
            return false;
        if (c == '\\')
        {
            if (i + 2 >= text.size())
                return false;
            const char e = text[++i];
            if (e == 'n')
                c = '\n';
            else if (e == 't')
                c = '\t';
            else if (e == '"' || e == '\\')
                c = e;
            else
                return false;
        }
        out += c;
    }
    return true;
}
} // namespace

struct ScriptAssembler::Pending
{
    uint32_t m_line;
    uint32_t m_word;   // the instruction word to complete
    uint32_t m_kind;   // kOperandAJump or kOperandABody
    std::string m_label;
};

ScriptAssembler::ScriptAssembler(SymbolAllocator* symbols) : m_symbols(symbols) {}

void ScriptAssembler::Define(const std::string& name, int32_t value)
{
    m_defines[name] = value;
}

void ScriptAssembler::Error(uint32_t line, const std::string& text)
{
    m_errors.push_back("line " + std::to_string(line) + ": " + text);
}

int32_t ScriptAssembler::FindOpcode(const std::string& mnemonic)
{
    std::string upper = mnemonic;
    for (char& c : upper)
        c = char(std::toupper(uint8_t(c)));
    for (uint32_t i = 0; i < Opcode::kCount; ++i)
    {
        if (upper == kOpcodeTable[i].m_name)
            return int32_t(i);
    }
    return -1;
}

bool ScriptAssembler::ParseNumber(const std::string& text, bool allowFloat, int64_t& value, bool& isFloat,
                                  uint32_t& bits) const
{
    isFloat = false;
    auto def = m_defines.find(text);
    if (def != m_defines.end())
    {
        value = def->second;
        bits = uint32_t(value);
        return true;
    }
    if (text.empty())
        return false;
    const char* s = text.c_str();
    char* end = nullptr;
    const bool hex = text.find("0x") != std::string::npos || text.find("0X") != std::string::npos;
    if (allowFloat && !hex && text.find_first_of(".eE") != std::string::npos)
    {
        errno = 0;
        const float f = std::strtof(s, &end);
        if (*end != 0 || errno == ERANGE)
            return false;
        isFloat = true;
        std::memcpy(&bits, &f, 4);
        value = 0;
        return true;
    }
    errno = 0;
    const long long v = std::strtoll(s, &end, 0);
    if (*end != 0 || errno == ERANGE || !(std::isdigit(uint8_t(s[0])) || s[0] == '-' || s[0] == '+'))
        return false;
    value = v;
    bits = uint32_t(uint64_t(v));
    return true;
}

bool ScriptAssembler::Assemble(const std::string& source, ScriptCode& out)
{
    out = ScriptCode();
    m_errors.clear();
    std::map<std::string, uint32_t> labels;
    std::vector<Pending> pending;

    uint32_t lineNumber = 0;
    size_t pos = 0;
    while (pos <= source.size())
    {
        size_t eol = source.find('\n', pos);
        if (eol == std::string::npos)
            eol = source.size();
        std::string line = Trim(StripComment(source.substr(pos, eol - pos)));
        pos = eol + 1;
        ++lineNumber;

        // Labels.
        for (;;)
        {
            size_t n = 0;
            while (n < line.size() && (IsIdentChar(line[n]) || line[n] == '.'))
                ++n;
            if (n == 0 || n >= line.size() || line[n] != ':' || !IsIdentStart(line[0]))
                break;
            const std::string label = line.substr(0, n);
            if (labels.count(label))
                Error(lineNumber, "label '" + label + "' defined twice");
            labels[label] = uint32_t(out.m_words.size());
            line = Trim(line.substr(n + 1));
        }
        if (line.empty())
            continue;

        size_t split = 0;
        while (split < line.size() && !std::isspace(uint8_t(line[split])))
            ++split;
        const std::string mnemonic = line.substr(0, split);
        const int32_t op = FindOpcode(mnemonic);
        if (op < 0)
        {
            Error(lineNumber, "unknown mnemonic '" + mnemonic + "'");
            continue;
        }
        std::vector<std::string> operands;
        if (!SplitOperands(line.substr(split), operands))
        {
            Error(lineNumber, "empty operand");
            continue;
        }
        const OpcodeInfo& info = kOpcodeTable[op];
        const std::string name = info.m_name;
        const size_t wanted = (info.m_operandA != kOperandANone ? 1u : 0u) + (info.m_operandB != kOperandBNone ? 1u : 0u);
        const bool nop = info.m_operandA == kOperandALine;
        if (nop ? (operands.empty() || operands.size() > 2) : operands.size() != wanted)
        {
            Error(lineNumber, name + " takes " + (nop ? std::string("1 or 2") : std::to_string(wanted)) +
                                  " operand(s), got " + std::to_string(operands.size()));
            continue;
        }

        // Operand A.
        uint32_t a = 0;
        bool ok = true;
        int64_t v = 0;
        bool isFloat = false;
        uint32_t bits = 0;
        const uint32_t wordIndex = uint32_t(out.m_words.size());
        switch (info.m_operandA)
        {
        case kOperandANone:
            break;
        case kOperandALine:
        {
            int64_t bp = 0;
            ok = ParseNumber(operands[0], false, v, isFloat, bits) && v >= 0 && v <= 0xFFFF;
            if (ok && operands.size() == 2)
                ok = ParseNumber(operands[1], false, bp, isFloat, bits) && bp >= 0 && bp <= 0xFF;
            if (!ok)
                Error(lineNumber, "NOP takes a line index 0..65535 and a breakpoint id 0..255");
            a = uint32_t(bp) << 16 | uint32_t(v);
            break;
        }
        case kOperandAJump:
        case kOperandABody:
            if (!ParseNumber(operands[0], false, v, isFloat, bits))
            {
                if (IsName(operands[0]))
                {
                    pending.push_back(Pending{lineNumber, wordIndex, info.m_operandA, operands[0]});
                    break;
                }
                ok = false;
            }
            else if (info.m_operandA == kOperandAJump)
                ok = v >= -0x800000 && v <= 0x7FFFFF;
            else
                ok = v >= 0 && v <= 0xFFFFFF;
            if (!ok)
                Error(lineNumber, name + ": bad target '" + operands[0] + "'");
            a = uint32_t(v);
            break;
        default:
        {
            int64_t lo = 0;
            int64_t hi = 0xFFFFFF;
            if (info.m_operandA == kOperandASigned)
            {
                lo = -0x800000;
                hi = 0x7FFFFF;
            }
            else if (info.m_operandA == kOperandAByte)
            {
                lo = -128;
                hi = 255;
            }
            ok = ParseNumber(operands[0], false, v, isFloat, bits) && v >= lo && v <= hi;
            if (!ok)
                Error(lineNumber, name + ": operand A '" + operands[0] + "' is not a number in " +
                                      std::to_string(lo) + ".." + std::to_string(hi));
            a = info.m_operandA == kOperandAByte ? uint32_t(v) & 0xFF : uint32_t(v);
            break;
        }
        }
        out.m_words.push_back(Encode(uint32_t(op), a));

        // Operand B.
        if (info.m_operandB == kOperandBNone)
            continue;
        const std::string& b = operands.back();
        uint32_t word = 0;
        switch (info.m_operandB)
        {
        case kOperandBImmediate:
            if (!ParseNumber(b, true, v, isFloat, bits) || (!isFloat && (v < -0x80000000LL || v > 0xFFFFFFFFLL)))
                Error(lineNumber, name + ": '" + b + "' is not a 32-bit number");
            word = bits;
            break;
        case kOperandBString:
        {
            std::string text;
            if (!ParseString(b, text))
                Error(lineNumber, name + ": '" + b + "' is not a string literal");
            else
                out.m_fixups.push_back(ScriptCodeFixup{wordIndex + 1, ScriptCodeFixup::kString, text});
            break;
        }
        case kOperandBSymbol:
            if (!IsName(b) || b.find('.') != std::string::npos)
                Error(lineNumber, name + ": '" + b + "' is not a function name");
            else if (!m_symbols)
                Error(lineNumber, name + ": no symbol table for '" + b + "'");
            else
            {
                word = m_symbols->Get(SymbolAllocator::Lower(b));
                if (word == 0)
                    Error(lineNumber, name + ": no symbol for '" + b + "'");
            }
            break;
        case kOperandBBuiltIn:
            if (b.compare(0, 8, "builtin ") == 0)
            {
                const std::string rest = Trim(b.substr(8));
                const size_t space = rest.find_first_of(" \t");
                int64_t kind = 0;
                int64_t index = 0;
                if (space == std::string::npos || !ParseNumber(rest.substr(0, space), false, kind, isFloat, bits) ||
                    !ParseNumber(Trim(rest.substr(space)), false, index, isFloat, bits) || kind < 0 || kind > 0xFF ||
                    index < 0 || index > 0xFFFF)
                    Error(lineNumber, name + ": expected 'builtin <kind 0..255> <index 0..65535>'");
                else
                    word = BuiltInOperand(uint32_t(kind), uint32_t(index));
                break;
            }
            [[fallthrough]]; // a native function record by name
        case kOperandBFunction:
        case kOperandBNativeType:
        case kOperandBScriptType:
        case kOperandBStructType:
        {
            if (!IsName(b))
            {
                Error(lineNumber, name + ": '" + b + "' is not a name");
                break;
            }
            ScriptCodeFixup::Kind kind = ScriptCodeFixup::kFunction;
            if (info.m_operandB == kOperandBNativeType || info.m_operandB == kOperandBScriptType)
                kind = ScriptCodeFixup::kScriptType;
            else if (info.m_operandB == kOperandBStructType)
                kind = ScriptCodeFixup::kStructType;
            out.m_fixups.push_back(ScriptCodeFixup{wordIndex + 1, kind, b});
            break;
        }
        default:
            break;
        }
        out.m_words.push_back(word);
    }

    for (const Pending& p : pending)
    {
        auto it = labels.find(p.m_label);
        if (it == labels.end())
        {
            Error(p.m_line, "undefined label '" + p.m_label + "'");
            continue;
        }
        const int64_t distance = int64_t(it->second) - int64_t(p.m_word + 1);
        if (p.m_kind == kOperandABody ? (distance < 0 || distance > 0xFFFFFF)
                                      : (distance < -0x800000 || distance > 0x7FFFFF))
        {
            Error(p.m_line, "label '" + p.m_label + "' out of reach");
            continue;
        }
        out.m_words[p.m_word] = Encode(out.m_words[p.m_word] >> 24, uint32_t(distance));
    }

    if (!m_errors.empty())
    {
        out = ScriptCode();
        return false;
    }
    return true;
}
} // namespace content
} // namespace kiv
