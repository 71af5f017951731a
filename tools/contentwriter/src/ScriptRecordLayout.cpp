// Lays out one script type record. Fixed header of 88 bytes first, then the
// arrays in header order (each preceded by its 32-bit count), the records
// they own, the vtable tables, and the texts last. Every reference is a
// relocation; the word itself holds 0 (or, for type pointers, the resource
// id the relocation resolves).

#include "ScriptPackageInternal.h"
#include "contentwriter/SymbolAllocator.h"

#include <algorithm>

namespace kiv
{
namespace content
{
namespace
{
std::string LastPart(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

uint32_t LayoutAlignUp(uint32_t v, uint32_t a)
{
    return a ? (v + a - 1) / a * a : v;
}
} // namespace

class ScriptPackageBuilder::RecordWriter
{
public:
    RecordWriter(ScriptPackageBuilder& b, uint32_t type) : m_b(b), m_type(type), m_rec(b.m_records[type]) {}

    void Put8(uint32_t at, uint32_t v) { m_rec.m_data[at] = uint8_t(v); }
    void Put16(uint32_t at, uint32_t v)
    {
        Put8(at, v);
        Put8(at + 1, v >> 8);
    }
    void Put32(uint32_t at, uint32_t v)
    {
        Put16(at, v);
        Put16(at + 2, v >> 16);
    }

    // `size` zero bytes at the next 4-byte boundary.
    uint32_t Append(uint32_t size)
    {
        Bytes& d = m_rec.m_data;
        d.resize(LayoutAlignUp(uint32_t(d.size()), 4), 0);
        const uint32_t at = uint32_t(d.size());
        d.resize(at + size, 0);
        return at;
    }

    // A counted array referenced by the word at `field`: count word, then
    // `count` zeroed elements. Empty arrays stay a null reference (returns 0).
    uint32_t Array(uint32_t field, uint32_t count, uint32_t elementSize, const std::string& label)
    {
        if (count == 0)
            return 0;
        const uint32_t at = Append(4 + count * elementSize);
        Put32(at, count);
        Internal(field, at + 4);
        if (!label.empty())
            m_rec.m_labels[label] = at + 4;
        return at + 4;
    }

    void Internal(uint32_t at, uint32_t target) { m_rec.m_fixups.push_back(Fixup{Fixup::kInternal, at, target, "", ""}); }

    // A pointer to `label` (+ addend) of the record of `type`; resolved when
    // every record is laid out.
    void Label(uint32_t at, const std::string& type, const std::string& label, uint32_t addend = 0)
    {
        m_rec.m_fixups.push_back(Fixup{Fixup::kInternal, at, addend, type, label});
    }

    void TypePointer(uint32_t at, const std::string& name)
    {
        uint32_t id = 0;
        const int32_t t = m_b.FindType(name);
        if (t >= 0)
            id = m_b.m_types[t].m_resourceId;
        else if (m_b.m_external.count(name))
            id = m_b.m_external[name];
        else
            return m_b.Error("'" + Own().m_name + "' refers to unknown script type '" + name + "'");
        Put32(at, id);
        m_rec.m_fixups.push_back(Fixup{Fixup::kTypePointer, at, id, "", ""});
    }

    // Texts go last, each once.
    void String(uint32_t at, const std::string& text) { m_strings.push_back(std::make_pair(at, text)); }

    // The struct `name` ("Type.Struct", or "Struct" of this type or a base):
    // its declaring type's index and struct index, or false.
    bool FindStruct(const std::string& name, int32_t& owner, uint32_t& index) const
    {
        const size_t dot = name.find('.');
        owner = dot == std::string::npos ? int32_t(m_type) : m_b.FindType(name.substr(0, dot));
        const std::string s = dot == std::string::npos ? name : name.substr(dot + 1);
        while (owner >= 0)
        {
            const ScriptTypeDesc& d = m_b.m_types[owner];
            for (index = 0; index < d.m_structs.size(); ++index)
            {
                if (d.m_structs[index].m_name == s)
                    return true;
            }
            if (dot != std::string::npos || d.m_base.empty())
                break;
            owner = m_b.FindType(d.m_base);
        }
        return false;
    }

    void StructPointer(uint32_t at, const std::string& name)
    {
        int32_t owner = -1;
        uint32_t index = 0;
        if (!FindStruct(name, owner, index))
            return m_b.Error("'" + Own().m_name + "' refers to unknown struct '" + name + "'");
        Label(at, m_b.m_types[owner].m_name, "struct:" + m_b.m_types[owner].m_structs[index].m_name);
    }

    // A native function record: "Type.function" or "function" of this type or a base.
    void FunctionPointer(uint32_t at, const std::string& name)
    {
        const size_t dot = name.find('.');
        int32_t owner = dot == std::string::npos ? int32_t(m_type) : m_b.FindType(name.substr(0, dot));
        const std::string f = SymbolAllocator::Lower(dot == std::string::npos ? name : name.substr(dot + 1));
        while (owner >= 0)
        {
            const ScriptTypeDesc& d = m_b.m_types[owner];
            int32_t found = -1;
            for (size_t i = 0; i < d.m_functions.size(); ++i)
            {
                if (SymbolAllocator::Lower(d.m_functions[i].m_prototype) == f && (found < 0 || d.m_functions[i].m_state.empty()))
                    found = int32_t(i);
            }
            if (found >= 0)
                return Label(at, d.m_name, "func:" + std::to_string(found));
            if (dot != std::string::npos || d.m_base.empty())
                break;
            owner = m_b.FindType(d.m_base);
        }
        m_b.Error("'" + Own().m_name + "' refers to unknown function '" + name + "'");
    }

    // Byte size and alignment of values, where the description alone tells.
    bool TypeSize(const ScriptDataTypeDesc& t, uint32_t& size, uint32_t& align) const
    {
        switch (t.m_kind)
        {
        case ScriptDataTypeDesc::VOID: size = 0; align = 1; return true;
        case ScriptDataTypeDesc::BOOL:
        case ScriptDataTypeDesc::BYTE: size = 1; align = 1; return true;
        case ScriptDataTypeDesc::ARRAY:
            if (t.m_sub.empty() || !TypeSize(t.m_sub[0], size, align))
                return false;
            size *= t.m_arraySize;
            return true;
        case ScriptDataTypeDesc::STRUCT:
        {
            int32_t owner = -1;
            uint32_t index = 0;
            if (!FindStruct(t.m_target, owner, index))
                return false;
            size = m_b.m_types[owner].m_structs[index].m_size;
            align = m_b.m_types[owner].m_structs[index].m_align;
            return true;
        }
        case ScriptDataTypeDesc::GENERIC:
        case ScriptDataTypeDesc::NATIVE:
            return false;
        default: size = 4; align = 4; return true;
        }
    }

    // The 12-byte data type at `at`; sub-types and compound records go after
    // what is already written.
    void DataType(uint32_t at, const ScriptDataTypeDesc& t)
    {
        enum : uint32_t
        {
            kCompiled = 3u << 4, // the construction flag and m_compiled, set together
            kGenericArg = 1u << 6,
            kCompound = 1u << 7,
        };
        uint32_t flags = t.m_kind & 0xF;
        const bool hasSub = !t.m_sub.empty();
        switch (t.m_kind)
        {
        case ScriptDataTypeDesc::ARRAY:
        case ScriptDataTypeDesc::DYNARRAY:
        case ScriptDataTypeDesc::MAP:
        case ScriptDataTypeDesc::GENERIC:
            if (hasSub)
            {
                const uint32_t sub = Append(12);
                DataType(sub, t.m_sub[0]);
                Internal(at + 8, sub);
                flags |= kCompiled;
            }
            else if (t.m_kind != ScriptDataTypeDesc::GENERIC)
                m_b.Error("'" + Own().m_name + "': a container type needs its element type");
            if (t.m_kind == ScriptDataTypeDesc::ARRAY)
                flags |= uint32_t(t.m_arraySize) << 8;
            break;
        case ScriptDataTypeDesc::NATIVE:
        case ScriptDataTypeDesc::SCRIPT:
        case ScriptDataTypeDesc::NTENUM:
            if (!t.m_target.empty())
            {
                flags |= kCompiled;
                if (hasSub)
                {
                    const uint32_t compound = Append(8);
                    TypePointer(compound, t.m_target);
                    const uint32_t sub = Append(12);
                    DataType(sub, t.m_sub[0]);
                    Internal(compound + 4, sub);
                    Internal(at + 8, compound);
                    flags |= kCompound;
                }
                else
                    TypePointer(at + 8, t.m_target);
            }
            if (t.m_genericArg && t.m_kind == ScriptDataTypeDesc::SCRIPT)
                flags |= kGenericArg;
            break;
        case ScriptDataTypeDesc::STRUCT:
        case ScriptDataTypeDesc::STRUCT_REF:
            if (!t.m_target.empty())
            {
                flags |= kCompiled;
                StructPointer(at + 8, t.m_target);
            }
            break;
        default: // the built-in kinds and ENUM (whose values are plain words)
            if (t.m_kind > ScriptDataTypeDesc::NTENUM)
                m_b.Error("'" + Own().m_name + "': data type kind " + std::to_string(t.m_kind) + " out of range");
            flags |= kCompiled;
            break;
        }
        Put32(at, flags);
        if (t.m_kind >= ScriptDataTypeDesc::GENERIC)
            Put16(at + 4, m_b.m_symbols.Get(t.m_userType.empty() ? LastPart(t.m_target) : t.m_userType));
    }

    void Variable(uint32_t at, const ScriptVariableDesc& v, uint32_t offset)
    {
        DataType(at, v.m_type);
        Put16(at + 12, offset);
        Put16(at + 14, m_b.m_symbols.Get(SymbolAllocator::Lower(v.m_name)));
        Put32(at + 16, v.m_default);
    }

    void Variables(uint32_t field, const std::vector<ScriptVariableDesc>& vars, const std::string& label)
    {
        const uint32_t first = Array(field, uint32_t(vars.size()), 20, label);
        for (size_t i = 0; i < vars.size(); ++i)
            Variable(first + 20 * uint32_t(i), vars[i], vars[i].m_offset);
    }

    void NamePair(uint32_t at, const std::string& name)
    {
        const SymbolPair pair = m_b.m_symbols.GetName(name);
        Put16(at, pair.nocaseStr);
        Put16(at + 2, pair.str);
    }

    void Finish()
    {
        std::map<std::string, uint32_t> placed;
        for (const auto& s : m_strings)
        {
            auto it = placed.find(s.second);
            if (it == placed.end())
            {
                Bytes& d = m_rec.m_data;
                const uint32_t at = uint32_t(d.size());
                d.insert(d.end(), s.second.begin(), s.second.end());
                d.push_back(0);
                it = placed.emplace(s.second, at).first;
            }
            Internal(s.first, it->second);
        }
        m_rec.m_data.resize(LayoutAlignUp(uint32_t(m_rec.m_data.size()), 4), 0);
    }

    const ScriptTypeDesc& Own() const { return m_b.m_types[m_type]; }

private:
    ScriptPackageBuilder& m_b;
    uint32_t m_type;
    Record& m_rec;
    std::vector<std::pair<uint32_t, std::string>> m_strings;
};

bool ScriptPackageBuilder::Layout(uint32_t type, std::vector<TypeInfo>& infos)
{
    const ScriptTypeDesc& d = m_types[type];
    TypeInfo& info = infos[type];
    Record& rec = m_records[type];
    rec.m_type = d.m_name;
    rec.m_resourceId = d.m_resourceId;
    rec.m_sectionVersion = d.m_sectionVersion;
    info.m_done = true;
    const std::string where = "'" + d.m_name + "': ";
    const TypeInfo* base = d.m_base.empty() ? nullptr : &infos[FindType(d.m_base)];
    RecordWriter w(*this, type);

    // States: the default state, then the base's, then new ones.
    info.m_depth = base ? base->m_depth + 1 : 0;
    info.m_states = base ? base->m_states : std::vector<std::string>(1);
    info.m_stateBodies = base ? base->m_stateBodies : std::vector<ScriptFuncRef>(1);
    auto findState = [&](const std::string& name) -> int32_t {
        for (size_t i = 0; i < info.m_states.size(); ++i)
        {
            if (SymbolAllocator::Lower(info.m_states[i]) == SymbolAllocator::Lower(name))
                return int32_t(i);
        }
        return -1;
    };
    for (const ScriptStateDesc& s : d.m_states)
    {
        if (s.m_name.empty())
            return Error(where + "a state needs a name"), false;
        if (findState(s.m_name) < 0)
        {
            info.m_states.push_back(s.m_name);
            info.m_stateBodies.push_back(ScriptFuncRef());
        }
    }
    const uint32_t stateCount = uint32_t(info.m_states.size());
    if (stateCount > 255)
        return Error(where + "more than 255 states"), false;

    // Members: inherited offsets stay; new ones go after the base's data.
    info.m_memberOffsets = base ? base->m_memberOffsets : std::map<std::string, uint16_t>();
    uint32_t cursor = base ? base->m_instanceSize : 1;
    uint32_t maxAlign = base ? base->m_instanceAlign : 4;
    bool sizeKnown = true;
    std::vector<uint32_t> memberOffsets;
    for (const ScriptVariableDesc& m : d.m_members)
    {
        uint32_t size = 0;
        uint32_t align = 1;
        const bool known = w.TypeSize(m.m_type, size, align);
        uint32_t offset = m.m_offset;
        if (offset == 0)
        {
            if (!known)
                return Error(where + "member '" + m.m_name + "' needs an explicit offset"), false;
            offset = LayoutAlignUp(cursor, align);
        }
        sizeKnown = sizeKnown && known;
        cursor = std::max(cursor, offset + size);
        maxAlign = std::max(maxAlign, align);
        if (offset > 0xFFFF)
            return Error(where + "member '" + m.m_name + "' lies past 64 KiB"), false;
        memberOffsets.push_back(offset);
        info.m_memberOffsets[m.m_name] = uint16_t(offset);
    }
    info.m_instanceAlign = uint16_t(d.m_instanceAlign ? d.m_instanceAlign : maxAlign);
    if (d.m_instanceSize)
        info.m_instanceSize = d.m_instanceSize;
    else if (!sizeKnown || LayoutAlignUp(cursor, info.m_instanceAlign) > 0xFFFF)
        return Error(where + "give the instance size explicitly"), false;
    else
        info.m_instanceSize = uint16_t(LayoutAlignUp(cursor, info.m_instanceAlign));

    // Prototypes and vtables: an override keeps its base's vtable index;
    // every vtable has one entry per state, new states taking entry 0.
    info.m_protos = base ? base->m_protos : std::map<std::string, TypeInfo::Proto>();
    info.m_vtables = base ? base->m_vtables : std::vector<std::vector<ScriptFuncRef>>();
    for (std::vector<ScriptFuncRef>& vt : info.m_vtables)
    {
        ScriptFuncRef first = vt[0];
        first.m_explicit = false;
        vt.resize(stateCount, first);
    }
    std::vector<uint16_t> protoVTable;
    for (size_t i = 0; i < d.m_prototypes.size(); ++i)
    {
        const std::string key = SymbolAllocator::Lower(d.m_prototypes[i].m_name);
        if (key.empty())
            return Error(where + "a prototype needs a name"), false;
        auto it = info.m_protos.find(key);
        if (it != info.m_protos.end() && it->second.m_type == d.m_name)
            return Error(where + "prototype '" + key + "' declared twice"), false;
        uint16_t vtable = 0;
        if (it != info.m_protos.end())
            vtable = it->second.m_vtable;
        else
        {
            vtable = uint16_t(info.m_vtables.size());
            info.m_vtables.push_back(std::vector<ScriptFuncRef>(stateCount));
        }
        protoVTable.push_back(vtable);
        info.m_protos[key] = TypeInfo::Proto{d.m_name, uint32_t(i), vtable};
    }

    // Function bodies into the vtables: default-state bodies first, so a
    // state's own body always wins over the default.
    std::vector<int32_t> functionState(d.m_functions.size(), 0);
    std::map<std::pair<std::string, int32_t>, size_t> seen;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t j = 0; j < d.m_functions.size(); ++j)
        {
            const ScriptFunctionDesc& f = d.m_functions[j];
            const int32_t state = f.m_state.empty() ? 0 : findState(f.m_state);
            if (state < 0)
                return Error(where + "function '" + f.m_prototype + "' names unknown state '" + f.m_state + "'"), false;
            if ((state == 0) != (pass == 0))
                continue;
            functionState[j] = state;
            const std::string key = SymbolAllocator::Lower(f.m_prototype);
            auto proto = info.m_protos.find(key);
            if (proto == info.m_protos.end())
                return Error(where + "function '" + f.m_prototype + "' has no prototype"), false;
            if (!seen.emplace(std::make_pair(key, state), j).second)
                return Error(where + "function '" + f.m_prototype + "' defined twice for one state"), false;
            std::vector<ScriptFuncRef>& vt = info.m_vtables[proto->second.m_vtable];
            const ScriptFuncRef ref{d.m_name, int32_t(j), state != 0};
            if (state != 0)
                vt[state] = ref;
            else
            {
                for (uint32_t s = 0; s < stateCount; ++s)
                {
                    if (s == 0 || !vt[s].m_explicit)
                        vt[s] = ScriptFuncRef{d.m_name, int32_t(j), false};
                }
            }
        }
    }

    // State bodies: the named function's body for that state, else its
    // default-state body.
    auto findBody = [&](const std::string& name, int32_t state) -> int32_t {
        int32_t found = -1;
        for (size_t j = 0; j < d.m_functions.size(); ++j)
        {
            if (SymbolAllocator::Lower(d.m_functions[j].m_prototype) != SymbolAllocator::Lower(name))
                continue;
            if (functionState[j] == state)
                return int32_t(j);
            if (functionState[j] == 0)
                found = int32_t(j);
        }
        return found;
    };
    std::vector<std::pair<int32_t, std::string>> bodies;
    if (!d.m_defaultBody.empty())
        bodies.push_back(std::make_pair(0, d.m_defaultBody));
    for (const ScriptStateDesc& s : d.m_states)
    {
        if (!s.m_body.empty())
            bodies.push_back(std::make_pair(findState(s.m_name), s.m_body));
    }
    for (const auto& b : bodies)
    {
        const int32_t j = findBody(b.second, b.first);
        if (j < 0)
            return Error(where + "state body '" + b.second + "' is not a function of the type"), false;
        info.m_stateBodies[b.first] = ScriptFuncRef{d.m_name, j, true};
    }

    // --- The record ---
    w.Append(kHeaderSize);
    w.Put32(0, kVersion);
    w.Put16(4, d.m_flags);
    w.NamePair(8, d.m_name);
    w.String(12, d.m_package);
    w.String(16, d.m_name);
    w.TypePointer(20, d.m_name);
    if (base)
        w.TypePointer(24, d.m_base);
    w.Put16(28, info.m_instanceSize);
    w.Put16(30, info.m_instanceAlign);

    uint32_t at = w.Array(32, stateCount, 4, "stateNames");
    for (uint32_t s = 0; s < stateCount; ++s)
        w.NamePair(at + 4 * s, info.m_states[s]);

    at = w.Array(40, uint32_t(d.m_structs.size()), 16, "structs");
    for (size_t k = 0; k < d.m_structs.size(); ++k)
    {
        const ScriptStructDesc& s = d.m_structs[k];
        const uint32_t rec16 = at + 16 * uint32_t(k);
        rec.m_labels["struct:" + s.m_name] = rec16;
        w.TypePointer(rec16, d.m_name);
        w.Put16(rec16 + 4, s.m_flags);
        w.Put16(rec16 + 6, s.m_size);
        w.Put16(rec16 + 8, s.m_align);
        w.Variables(rec16 + 12, s.m_members, "");
    }

    at = w.Array(44, uint32_t(d.m_members.size()), 20, "dataMembers");
    for (size_t k = 0; k < d.m_members.size(); ++k)
        w.Variable(at + 20 * uint32_t(k), d.m_members[k], memberOffsets[k]);
    at = w.Array(48, uint32_t(d.m_members.size()), 8, "dataMemberInfos");
    for (size_t k = 0; k < d.m_members.size(); ++k)
    {
        w.Put16(at + 8 * uint32_t(k), m_symbols.Get(SymbolAllocator::Lower(d.m_members[k].m_name)));
        w.Put16(at + 8 * uint32_t(k) + 2, uint32_t(k));
        w.String(at + 8 * uint32_t(k) + 4, d.m_members[k].m_name);
    }

    at = w.Array(52, uint32_t(d.m_startList.size()), 8, "startList");
    for (size_t k = 0; k < d.m_startList.size(); ++k)
    {
        w.TypePointer(at + 8 * uint32_t(k), d.m_startList[k].m_type);
        w.Put32(at + 8 * uint32_t(k) + 4, d.m_startList[k].m_offset);
    }

    at = w.Array(56, uint32_t(d.m_prototypes.size()), 28, "prototypes");
    for (size_t i = 0; i < d.m_prototypes.size(); ++i)
    {
        const ScriptPrototypeDesc& p = d.m_prototypes[i];
        const uint32_t r = at + 28 * uint32_t(i);
        rec.m_labels["proto:" + std::to_string(i)] = r;
        w.TypePointer(r, d.m_name);
        w.Put8(r + 4, p.m_flags);
        w.Put8(r + 5, p.m_callType);
        w.Put16(r + 6, protoVTable[i]);
        w.NamePair(r + 8, p.m_name);
        w.Variables(r + 12, p.m_arguments, "");
        w.DataType(r + 16, p.m_returnType);
    }

    at = w.Array(60, uint32_t(d.m_functions.size()), 28, "functions");
    for (size_t j = 0; j < d.m_functions.size(); ++j)
    {
        const ScriptFunctionDesc& f = d.m_functions[j];
        const uint32_t r = at + 28 * uint32_t(j);
        rec.m_labels["func:" + std::to_string(j)] = r;
        const TypeInfo::Proto& proto = info.m_protos[SymbolAllocator::Lower(f.m_prototype)];
        w.Label(r, proto.m_type, "proto:" + std::to_string(proto.m_index));
        w.Put8(r + 4, f.m_native ? 1 : 0);
        w.Put8(r + 5, uint32_t(functionState[j]));
        w.Put16(r + 6, f.m_frameSize);
        w.Put16(r + 8, f.m_frameAlign);
        w.Put16(r + 10, f.m_stackSize);
        w.Variables(r + 12, f.m_locals, "");
        if (f.m_native)
        {
            if (!f.m_source.empty() || !f.m_code.m_words.empty())
                return Error(where + "native function '" + f.m_prototype + "' has code"), false;
            continue;
        }
        ScriptCode code = f.m_code;
        if (!f.m_source.empty())
        {
            ScriptAssembler as(&m_symbols);
            for (uint32_t s = 1; s < stateCount; ++s)
                as.Define(info.m_states[s], int32_t(s));
            for (const auto& m : info.m_memberOffsets)
                as.Define(m.first, m.second);
            const int32_t declaring = FindType(proto.m_type);
            for (const ScriptVariableDesc& a : m_types[declaring].m_prototypes[proto.m_index].m_arguments)
                as.Define(a.m_name, a.m_offset);
            for (const ScriptVariableDesc& l : f.m_locals)
                as.Define(l.m_name, l.m_offset);
            if (!as.Assemble(f.m_source, code))
            {
                std::string text = where + "function '" + f.m_prototype + "':";
                for (const std::string& e : as.GetErrors())
                    text += " " + e + ";";
                return Error(text), false;
            }
        }
        if (code.m_words.empty())
            return Error(where + "function '" + f.m_prototype + "' has no code"), false;
        const uint32_t words = w.Array(r + 24, uint32_t(code.m_words.size()), 4, "");
        for (size_t k = 0; k < code.m_words.size(); ++k)
            w.Put32(words + 4 * uint32_t(k), code.m_words[k]);
        for (const ScriptCodeFixup& fix : code.m_fixups)
        {
            const uint32_t word = words + 4 * fix.m_word;
            switch (fix.m_kind)
            {
            case ScriptCodeFixup::kString: w.String(word, fix.m_target); break;
            case ScriptCodeFixup::kScriptType: w.TypePointer(word, fix.m_target); break;
            case ScriptCodeFixup::kStructType: w.StructPointer(word, fix.m_target); break;
            case ScriptCodeFixup::kFunction: w.FunctionPointer(word, fix.m_target); break;
            }
        }
    }

    at = w.Array(64, uint32_t(d.m_functions.size()), 4, "functionIndex");
    for (size_t j = 0; j < d.m_functions.size(); ++j)
    {
        w.Put16(at + 4 * uint32_t(j), m_symbols.Get(SymbolAllocator::Lower(d.m_functions[j].m_prototype)));
        w.Put16(at + 4 * uint32_t(j) + 2, uint32_t(j));
    }

    // The vtable block: state body table, vtable table, vtables.
    const uint32_t vtableCount = uint32_t(info.m_vtables.size());
    w.Put16(68, vtableCount);
    w.Put8(70, stateCount);
    w.Put8(71, (vtableCount ? 1u : 0u) | 2u);
    const uint32_t run = w.Append(4 * stateCount);
    rec.m_labels["stateRun"] = run;
    w.Internal(72, run);
    for (uint32_t s = 0; s < stateCount; ++s)
    {
        const ScriptFuncRef& b = info.m_stateBodies[s];
        if (b.m_index >= 0)
            w.Label(run + 4 * s, b.m_type, "func:" + std::to_string(b.m_index));
    }
    if (vtableCount)
    {
        const uint32_t table = w.Append(4 * vtableCount);
        rec.m_labels["vtables"] = table;
        w.Internal(76, table);
        for (uint32_t v = 0; v < vtableCount; ++v)
        {
            const uint32_t vt = w.Append(4 + 4 * stateCount);
            rec.m_labels["vtable:" + std::to_string(v)] = vt;
            w.Internal(table + 4 * v, vt);
            w.Put16(vt, stateCount);
            for (uint32_t s = 0; s < stateCount; ++s)
            {
                const ScriptFuncRef& e = info.m_vtables[v][s];
                if (e.m_index >= 0)
                    w.Label(vt + 4 + 4 * s, e.m_type, "func:" + std::to_string(e.m_index));
            }
        }
    }

    std::vector<std::string> deps;
    if (base)
        deps.push_back(d.m_base);
    for (const std::string& dep : d.m_dependencies)
    {
        if (std::find(deps.begin(), deps.end(), dep) == deps.end())
            deps.push_back(dep);
    }
    at = w.Array(80, uint32_t(deps.size()), 4, "dependencies");
    for (size_t k = 0; k < deps.size(); ++k)
        w.TypePointer(at + 4 * uint32_t(k), deps[k]);

    const int32_t linkOrder = d.m_linkOrder < 0 ? int32_t(info.m_depth) : d.m_linkOrder;
    if (linkOrder > 255)
        return Error(where + "link order past 255"), false;
    w.Put8(84, uint32_t(linkOrder));
    w.Put16(86, m_symbols.Get(d.m_package));
    w.Finish();

    if (!m_symbols.GetError().empty())
        Error(where + m_symbols.GetError());
    return m_error.empty();
}
} // namespace content
} // namespace kiv
