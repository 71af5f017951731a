// Load-time checks of script type records. Every address a record holds is
// compared with the block it must lie in before it is read; element
// references must land on an element boundary of an array of an accepted
// record, so that whatever reads them later finds a record that was checked.
#include "ScriptRecordCheck.h"

#include "kivScript/NativeBuiltIn.h"
#include "kivScript/Opcodes.h"
#include "kivScript/PackageBinaryLoader.h"
#include "kivScript/ScriptRegistrations.h"
#include "kivScript/ScriptType.h"
#include "kivSys/Array.h"
#include "kivSys/SymbolManager.h"

#include <algorithm>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace kiv
{
namespace
{
enum
{
    kMaxTypeDepth = 8,     // nesting of data types (containers of containers)
    kMaxCheckedInheritance = 256, // base chain length; deeper is taken as a loop
};

class RecordCheck
{
public:
    RecordCheck(const PackageBinaryLoader& loader, ScriptType* type, uint32 size, char* why, uint32 capacity)
        : m_loader(loader), m_type(type), m_data(type->GetStreamData()),
          m_begin(reinterpret_cast<uintptr_t>(type->GetStreamData())), m_end(m_begin + size), m_why(why),
          m_whyCapacity(capacity), m_claims(ScriptMemTags::ContainerArray()), m_code(ScriptMemTags::ContainerArray()),
          m_claimsLost(false)
    {
    }

    bool Run();

private:
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // [address, address + size) inside this record's block; such a range is
    // claimed as read by the checks (see CodeApart).
    bool InOwn(uintptr_t address, uint64 size) const
    {
        const bool inside = address >= m_begin && address <= m_end && size <= uint64(m_end - address);
        if (inside && size > 0)
            Claim(address, address + uintptr_t(size));
        return inside;
    }
    struct Range
    {
        uintptr_t m_begin;
        uintptr_t m_end;
    };
    void Claim(uintptr_t begin, uintptr_t end) const
    {
        const Range r = {begin, end};
        if (!m_claims.push_back(r))
            m_claimsLost = true;
    }
    // A function's code array: like ArrayOk, but its range is kept apart,
    // since linking rewrites operands inside it.
    bool CodeArrayOk(const ScriptArray<uint32>& code);
    // Linking writes into code arrays only: no two of them may share a word,
    // and none may share one with anything else the checks read (the header,
    // other arrays, records, texts), or patching one would change another.
    bool CodeApart();
    // Records hold words: everything read through a reference as words
    // must start on a 4-byte boundary.
    static bool Aligned(uintptr_t address) { return (address & 3) == 0; }
    // Inside this block or an accepted record's block.
    bool InAnyBlock(uintptr_t address, uint64 size) const
    {
        return InOwn(address, size) || FindOther(reinterpret_cast<const void*>(address), size) != nullptr;
    }
    // The accepted record other than this one whose block holds the bytes.
    // References across records mostly go to bases (inherited bodies and
    // prototypes) and dependencies, so those are tried before every record.
    ScriptType* FindOther(const void* address, uint64 size) const;
    bool InBlockOf(const ScriptType* type, uintptr_t address, uint64 size) const
    {
        if (!m_loader.IsAcceptedType(type))
            return false;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(type->GetStreamData());
        const uint32 extent = m_loader.GetRecordSize(type);
        return address >= begin && address - begin <= extent && size <= uint64(extent - (address - begin));
    }
    // A zero-terminated text wholly inside one block.
    bool TextOk(const void* text) const;
    bool SymbolOk(uint16 id, bool allowEmpty) const;
    // A counted array of this block (empty is fine).
    template <class T>
    bool ArrayOk(const ScriptArray<T>& a) const
    {
        const uintptr_t first = reinterpret_cast<uintptr_t>(a.m_data);
        if (first == 0 || (first & 1) != 0)
            return true;
        // The count word and the elements are read as words.
        if ((first & 3) != 0 || first < m_begin + 4 || !InOwn(first - 4, 4))
            return false;
        const uint32 count = reinterpret_cast<const uint32*>(first)[-1];
        return InOwn(first, uint64(count) * sizeof(T));
    }
    // An element of the array `member` of this record or of an accepted one.
    template <class T>
    bool ElementOk(const void* address, ScriptArray<T> ScriptType::StreamData::*member) const;
    bool TypeOk(const void* type, bool allowNull) const
    {
        return (allowNull && !type) || m_loader.IsKnownType(type);
    }
    bool DataTypeOk(const DataType& type, uint32 depth) const;
    // The initialiser data word of a variable of `type` (already checked):
    // whatever building a value from it reads must lie in a block.
    bool DefaultOk(const DataType& type, uint32 word, uint32 depth) const;
    // A constant list {count, count x {first, word}} at `word`: inside a
    // block, 4-aligned, each word fit for `element`; `keys` when each first
    // is a key text (maps), else an element index, ascending for
    // `ascending` (dynamic arrays) and below the record's size in bytes, so
    // that no list sizes an array by more than the file holds.
    bool InitListOk(uint32 word, const DataType* element, bool keys, bool ascending, uint32 depth) const;
    bool VariablesOk(const ScriptArray<VariableInfo>& vars, const char* what);
    bool FunctionOk(const Function& f, uint32 index);
    bool CodeOk(const Function& f, uint32 index);
    bool VTablesOk();

    const PackageBinaryLoader& m_loader;
    ScriptType* m_type;
    ScriptType::StreamData* m_data;
    uintptr_t m_begin;
    uintptr_t m_end;
    char* m_why;
    uint32 m_whyCapacity;
    mutable Array<Range> m_claims; // ranges of this block the checks read
    Array<Range> m_code;           // code arrays, count word included
    mutable bool m_claimsLost;     // out of memory: overlaps cannot be ruled out
};

bool RecordCheck::Fail(const char* format, ...)
{
    if (m_why && m_whyCapacity)
    {
        va_list args;
        va_start(args, format);
        vsnprintf(m_why, m_whyCapacity, format, args);
        va_end(args);
    }
    return false;
}

ScriptType* RecordCheck::FindOther(const void* address, uint64 size) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    // The base chain was checked to consist of known types before anything
    // reads through it.
    uint32 depth = 0;
    for (ScriptType* t = m_data->m_super; t && m_loader.IsKnownType(t) && depth < kMaxCheckedInheritance;
         t = t->GetSuper(), ++depth)
        if (InBlockOf(t, at, size))
            return t;
    if (ArrayOk(m_data->m_dependencies))
        for (ScriptType* dep : m_data->m_dependencies)
            if (m_loader.IsKnownType(dep) && InBlockOf(dep, at, size))
                return dep;
    return m_loader.FindAcceptedBlock(address, size);
}

bool RecordCheck::TextOk(const void* text) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    uintptr_t end = 0;
    if (InOwn(at, 1))
        end = m_end;
    else if (ScriptType* other = FindOther(text, 1))
        end = reinterpret_cast<uintptr_t>(other->GetStreamData()) + m_loader.GetRecordSize(other);
    if (!end)
        return false;
    const void* terminator = memchr(text, 0, end - at);
    if (terminator && end == m_end)
        Claim(at, reinterpret_cast<uintptr_t>(terminator) + 1);
    return terminator != nullptr;
}

bool RecordCheck::SymbolOk(uint16 id, bool allowEmpty) const
{
    if (id == 0)
        return allowEmpty;
    const SymbolManager* symbols = SymbolManager::s_instance;
    return symbols && id < symbols->GetElementCount() && symbols->GetString(id) != nullptr;
}

template <class T>
bool RecordCheck::ElementOk(const void* address, ScriptArray<T> ScriptType::StreamData::*member) const
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const ScriptType::StreamData* record = nullptr;
    if (InOwn(at, sizeof(T)))
        record = m_data;
    else if (ScriptType* other = FindOther(address, sizeof(T)))
        record = other->GetStreamData();
    if (!record)
        return false;
    const ScriptArray<T>& a = record->*member;
    const uintptr_t first = reinterpret_cast<uintptr_t>(a.Data());
    return first && at >= first && at < first + uint64(a.Size()) * sizeof(T) && (at - first) % sizeof(T) == 0;
}

bool RecordCheck::DataTypeOk(const DataType& type, uint32 depth) const
{
    if (depth > kMaxTypeDepth)
        return false;
    // The flag word's low nibble is the kind and bit 7 the compound form; the
    // payload's meaning follows from them.
    const uint32 flags = *reinterpret_cast<const uint32*>(&type);
    const uint16 userType = reinterpret_cast<const uint16*>(&type)[2];
    const void* payload = reinterpret_cast<void* const*>(&type)[2];
    const uintptr_t at = reinterpret_cast<uintptr_t>(payload);
    const uint32 kind = flags & 0xF;
    const bool compound = (flags & 0x80) != 0;
    if (!SymbolOk(userType, true))
        return false;
    switch (kind)
    {
    case DataType::ARRAY:
    case DataType::DYNARRAY:
    case DataType::MAP:
    case DataType::GENERIC:
        if (compound)
            return false;
        return !payload || (Aligned(at) && InAnyBlock(at, sizeof(DataType)) &&
                            DataTypeOk(*static_cast<const DataType*>(payload), depth + 1));
    case DataType::NATIVE:
    case DataType::SCRIPT:
    case DataType::NTENUM:
        if (!compound)
            return TypeOk(payload, true);
        if (!payload)
            return true;
        {
            if (!Aligned(at) || !InAnyBlock(at, sizeof(DataType::Compound)))
                return false;
            const DataType::Compound* c = static_cast<const DataType::Compound*>(payload);
            const uintptr_t sub = reinterpret_cast<uintptr_t>(c->m_subType);
            return TypeOk(c->m_script, true) &&
                   (!sub || (Aligned(sub) && InAnyBlock(sub, sizeof(DataType)) && DataTypeOk(*c->m_subType, depth + 1)));
        }
    case DataType::STRUCT:
    case DataType::STRUCT_REF:
        return !payload || ElementOk(payload, &ScriptType::StreamData::m_structs);
    case DataType::ENUM:
        return !payload || (Aligned(at) && InAnyBlock(at, 4));
    default:
        return true; // basic kinds carry no payload
    }
}

bool RecordCheck::VariablesOk(const ScriptArray<VariableInfo>& vars, const char* what)
{
    if (!ArrayOk(vars))
        return Fail("%s array outside the record", what);
    for (uint32 i = 0; i < vars.Size(); ++i)
    {
        if (!SymbolOk(vars[i].m_name, true))
            return Fail("%s %u: unknown name symbol %u", what, i, unsigned(vars[i].m_name));
        if (!DataTypeOk(vars[i].m_type, 0))
            return Fail("%s %u: damaged data type", what, i);
        if (!DefaultOk(vars[i].m_type, vars[i].m_default, 0))
            return Fail("%s %u: its initialiser data lie outside the records", what, i);
    }
    return true;
}

bool RecordCheck::DefaultOk(const DataType& type, uint32 word, uint32 depth) const
{
    if (depth > kMaxTypeDepth)
        return false;
    if (word == 0)
        return true;
    const uint32 flags = *reinterpret_cast<const uint32*>(&type);
    const void* payload = reinterpret_cast<void* const*>(&type)[2];
    switch (flags & 0xF)
    {
    case DataType::SYMBOL:
        return TextOk(reinterpret_cast<const void*>(uintptr_t(word)));
    case DataType::ARRAY:
        return InitListOk(word, static_cast<const DataType*>(payload), false, false, depth);
    case DataType::DYNARRAY:
        return InitListOk(word, static_cast<const DataType*>(payload), false, true, depth);
    case DataType::MAP:
        return InitListOk(word, static_cast<const DataType*>(payload), true, false, depth);
    case DataType::SCRIPT:
        // Building the value creates an object of the named type.
        return (flags & 0x80) == 0 && TypeOk(reinterpret_cast<const void*>(uintptr_t(word)), false);
    case DataType::STRUCT:
    {
        // {count, count x {member index, word}}, the words by the members' types.
        const StructType* st = static_cast<const StructType*>(payload);
        const uintptr_t at = uintptr_t(word);
        if (!st || (at & 3) != 0 || !InAnyBlock(at, 4))
            return false;
        const uint32* list = reinterpret_cast<const uint32*>(at);
        if (!InAnyBlock(at, 4 + uint64(list[0]) * 8))
            return false;
        for (uint32 k = 0; k < list[0]; ++k)
        {
            const uint32 index = list[1 + 2 * k];
            if (index < st->m_members.Size() && !DefaultOk(st->m_members[index].m_type, list[2 + 2 * k], depth + 1))
                return false;
        }
        return true;
    }
    default:
        // Plain values are the word itself; a native type reads its own.
        return true;
    }
}

bool RecordCheck::InitListOk(uint32 word, const DataType* element, bool keys, bool ascending, uint32 depth) const
{
    const uintptr_t at = uintptr_t(word);
    if (!element || (at & 3) != 0 || !InAnyBlock(at, 4))
        return false;
    const uint32* list = reinterpret_cast<const uint32*>(at);
    const uint32 count = list[0];
    if (!InAnyBlock(at, 4 + uint64(count) * 8))
        return false;
    const uint64 recordBytes = m_end - m_begin;
    for (uint32 k = 0; k < count; ++k)
    {
        const uint32 first = list[1 + 2 * k];
        if (keys ? !TextOk(reinterpret_cast<const void*>(uintptr_t(first)))
                 : (first >= recordBytes || (ascending && k > 0 && first <= list[2 * k - 1])))
            return false;
        if (!DefaultOk(*element, list[2 + 2 * k], depth + 1))
            return false;
    }
    return true;
}

bool RecordCheck::Run()
{
    ScriptType::StreamData& d = *m_data;
    if (d.m_scriptType != m_type)
    {
        KIV_ASSERT_MSG(false, "stream->m_scriptType == script");
        return Fail("the record's self reference is not its type");
    }
    if (!SymbolOk(d.m_packageName, false))
        return Fail("package name symbol %u is not a symbol", unsigned(d.m_packageName));
    if (!SymbolOk(d.m_name.nocaseStr, false) || !SymbolOk(d.m_name.str, true))
        return Fail("name symbols %u/%u are not symbols", unsigned(d.m_name.nocaseStr), unsigned(d.m_name.str));
    if (!TextOk(d.m_packageText) || !TextOk(d.m_nameText))
        return Fail("package or type name text outside the record");
    // The base chain: known types all the way up, and no loop.
    uint32 depth = 0;
    for (const ScriptType* t = d.m_super; t; t = t->GetSuper())
    {
        if (t == m_type || !m_loader.IsKnownType(t) || ++depth > kMaxCheckedInheritance)
            return Fail("base type reference is not a script type (or loops)");
    }

    if (!ArrayOk(d.m_stateNames) || !ArrayOk(d.m_ignored) || !ArrayOk(d.m_structs) ||
        !ArrayOk(d.m_dataMemberInfos) || !ArrayOk(d.m_startList) || !ArrayOk(d.m_prototypes) ||
        !ArrayOk(d.m_functions) || !ArrayOk(d.m_functionIndex) || !ArrayOk(d.m_dependencies))
        return Fail("an array of the record lies outside it");
    for (const NameIds& s : d.m_stateNames)
        if (!SymbolOk(s.nocaseStr, true) || !SymbolOk(s.str, true))
            return Fail("state name symbol is not a symbol");
    for (uint32 i = 0; i < d.m_structs.Size(); ++i)
    {
        if (!TypeOk(d.m_structs[i].m_owner, true))
            return Fail("struct %u: owner is not a script type", i);
        if (!VariablesOk(d.m_structs[i].m_members, "struct member"))
            return false;
    }
    if (!VariablesOk(d.m_dataMembers, "member"))
        return false;
    for (const DataMemberInfo& info : d.m_dataMemberInfos)
        if (info.m_index >= d.m_dataMembers.Size() || !SymbolOk(info.m_name, true) || !TextOk(info.m_text))
            return Fail("member look-up entry names nothing");
    for (const StartEntry& e : d.m_startList)
        if (!TypeOk(e.m_scriptType, false))
            return Fail("start-list entry names no script type");
    for (uint32 i = 0; i < d.m_prototypes.Size(); ++i)
    {
        const Prototype& p = d.m_prototypes[i];
        if (!TypeOk(p.m_declaringType, true) || !SymbolOk(p.m_name.nocaseStr, true) || !SymbolOk(p.m_name.str, true))
            return Fail("prototype %u: declaring type or name is damaged", i);
        if (!VariablesOk(p.m_arguments, "argument") || !DataTypeOk(p.m_returnType, 0))
            return Fail("prototype %u: damaged arguments or result", i);
    }
    for (uint32 i = 0; i < d.m_functions.Size(); ++i)
        if (!FunctionOk(d.m_functions[i], i))
            return false;
    for (const FunctionIndexEntry& e : d.m_functionIndex)
        if (e.m_index >= d.m_functions.Size() || !SymbolOk(e.m_name, true))
            return Fail("function look-up entry names nothing");
    if (!VTablesOk())
        return false;
    for (ScriptType* dep : d.m_dependencies)
        if (!TypeOk(dep, false))
            return Fail("dependency is not a script type");
    return CodeApart();
}

bool RecordCheck::CodeArrayOk(const ScriptArray<uint32>& code)
{
    const uintptr_t first = reinterpret_cast<uintptr_t>(code.m_data);
    if (first == 0 || (first & 1) != 0)
        return true;
    if ((first & 3) != 0 || first < m_begin + 4 || first > m_end)
        return false;
    const uint64 bytes = 4 + uint64(reinterpret_cast<const uint32*>(first)[-1]) * 4;
    if (bytes > uint64(m_end - (first - 4)))
        return false;
    const Range r = {first - 4, first - 4 + uintptr_t(bytes)};
    if (!m_code.push_back(r))
        m_claimsLost = true;
    return true;
}

bool RecordCheck::CodeApart()
{
    if (m_claimsLost)
        return Fail("out of memory checking the code");
    const auto byBegin = [](const Range& a, const Range& b) { return a.m_begin < b.m_begin; };
    std::sort(m_code.begin(), m_code.end(), byBegin);
    for (uint32 i = 0; i + 1 < m_code.size(); ++i)
        if (m_code[i + 1].m_begin < m_code[i].m_end)
            return Fail("two functions' code overlaps");
    // The header is read by everything, the checks included.
    Claim(m_begin, m_begin + sizeof(ScriptType::StreamData));
    for (const Range& claim : m_claims)
    {
        // The first code array ending after the claim begins is the only one
        // that can overlap it first.
        const Range key = {claim.m_begin, claim.m_begin};
        const Range* it = std::upper_bound(m_code.begin(), m_code.end(), key,
                                           [](const Range& a, const Range& b) { return a.m_begin < b.m_begin; });
        if (it != m_code.begin() && (it - 1)->m_end > claim.m_begin)
            return Fail("code overlaps other parts of the record");
        if (it != m_code.end() && it->m_begin < claim.m_end)
            return Fail("code overlaps other parts of the record");
    }
    return true;
}

bool RecordCheck::FunctionOk(const Function& f, uint32 index)
{
    if (f.m_prototype && !ElementOk(f.m_prototype, &ScriptType::StreamData::m_prototypes))
        return Fail("function %u: prototype reference names nothing", index);
    if (!VariablesOk(f.m_locals, "local"))
        return false;
    if (!ArrayOk(f.m_startList) || !CodeArrayOk(f.m_code))
        return Fail("function %u: start list or code outside the record", index);
    if (f.IsNative())
        return true;
    return CodeOk(f, index);
}

bool RecordCheck::CodeOk(const Function& f, uint32 index)
{
    const uint32* code = f.m_code.Data();
    const uint32 count = f.m_code.Size();
    for (uint32 i = 0; i < count; ++i)
    {
        const uint32 word = code[i];
        const uint32 op = word >> 24;
        if (op >= Opcode::kCount)
            return Fail("function %u, word %u: unknown opcode 0x%02X", index, i, op);
        const OpcodeInfo& info = kOpcodeTable[op];
        if (info.m_operandA == kOperandAJump)
        {
            const int32 distance = int32(word << 8) >> 8;
            const int64 target = int64(i) + 1 + distance;
            if (target < 0 || target > int64(count))
                return Fail("function %u, word %u: jump outside the code", index, i);
        }
        else if (info.m_operandA == kOperandABody && uint64(i) + 1 + (word & 0xFFFFFF) > count)
            return Fail("function %u, word %u: sequence body outside the code", index, i);
        if (info.m_operandB == kOperandBNone)
            continue;
        if (++i >= count)
            return Fail("function %u: the code ends where an operand is due", index);
        const uint32 operand = code[i];
        const void* target = reinterpret_cast<const void*>(uintptr_t(operand));
        bool ok = true;
        switch (info.m_operandB)
        {
        case kOperandBString:
            ok = TextOk(target);
            break;
        case kOperandBNativeType:
        case kOperandBScriptType:
            ok = TypeOk(target, false);
            break;
        case kOperandBStructType:
            ok = ElementOk(target, &ScriptType::StreamData::m_structs);
            break;
        case kOperandBBuiltIn:
            if (operand & 1)
            {
                const NativeBuiltIn* builtIns = NativeBuiltIn::GetInstance();
                ok = builtIns && (operand >> 16) < builtIns->GetFunctions((operand >> 8) & 0xFF).Size();
                break;
            }
            [[fallthrough]];
        case kOperandBFunction:
        {
            uint32 kind = 0;
            uint32 builtIn = 0;
            const NativeBuiltIn* builtIns = NativeBuiltIn::GetInstance();
            const Function* called = static_cast<const Function*>(target);
            ok = (builtIns && builtIns->FindFunction(called, kind, builtIn)) ||
                 (ElementOk(target, &ScriptType::StreamData::m_functions) && called->IsNative());
            break;
        }
        default:
            break; // immediates and symbols are values, not references
        }
        if (!ok)
            return Fail("function %u, word %u: %s operand references nothing", index, i - 1, info.m_name);
    }
    return true;
}

bool RecordCheck::VTablesOk()
{
    const VTableBlock& block = m_data->m_vtables;
    if (block.m_stateRun)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(block.m_stateRun);
        if (!Aligned(at) || !InOwn(at, uint64(block.m_stateCount) * sizeof(Function*)))
            return Fail("state body table outside the record");
        for (uint32 s = 0; s < block.m_stateCount; ++s)
            if (block.m_stateRun[s] && !ElementOk(block.m_stateRun[s], &ScriptType::StreamData::m_functions))
                return Fail("state %u: body references nothing", s);
    }
    if (!block.m_table)
        return true;
    if (!Aligned(reinterpret_cast<uintptr_t>(block.m_table)) ||
        !InOwn(reinterpret_cast<uintptr_t>(block.m_table), uint64(block.m_count) * sizeof(VTable*)))
        return Fail("vtable table outside the record");
    for (uint32 v = 0; v < block.m_count; ++v)
    {
        const VTable* vtable = block.m_table[v];
        if (!vtable)
            continue;
        const uintptr_t at = reinterpret_cast<uintptr_t>(vtable);
        if (!Aligned(at) || !InAnyBlock(at, sizeof(VTable)) || !InAnyBlock(at, sizeof(VTable) + uint64(vtable->m_count) * 4))
            return Fail("vtable %u outside the records", v);
        for (uint32 s = 0; s < vtable->m_count; ++s)
            if (vtable->Entries()[s] && !ElementOk(vtable->Entries()[s], &ScriptType::StreamData::m_functions))
                return Fail("vtable %u, state %u: body references nothing", v, s);
    }
    return true;
}
} // namespace

bool CheckScriptRecord(const PackageBinaryLoader& loader, ScriptType* type, uint32 size, char* why,
                       uint32 whyCapacity)
{
    if (size < sizeof(ScriptType::StreamData))
    {
        if (why && whyCapacity)
            snprintf(why, whyCapacity, "the record (%u bytes) is shorter than its header", size);
        return false;
    }
    RecordCheck check(loader, type, size, why, whyCapacity);
    return check.Run();
}
} // namespace kiv
