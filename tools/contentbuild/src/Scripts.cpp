#include "contentbuild/Scripts.h"

#include "contentwriter/DrmBuilder.h"
#include "contentwriter/ScriptPackageBuilder.h"
#include "contentwriter/SymbolAllocator.h"

#include <map>

namespace kiv
{
namespace contentbuild
{
namespace
{
typedef content::ScriptDataTypeDesc ScriptDT;

bool ReadScriptDataType(SourceReader& r, const SourceLine& line, size_t at, ScriptDT& out, size_t& used)
{
    static const struct
    {
        const char* name;
        ScriptDT::Kind kind;
    } kBasic[] = {{"bool", ScriptDT::BOOL},     {"int", ScriptDT::INT},   {"float", ScriptDT::FLOAT},
                  {"symbol", ScriptDT::SYMBOL}, {"byte", ScriptDT::BYTE}};
    if (at >= line.m_values.size())
    {
        r.Error(line.m_line, "\"" + line.m_key + "\" needs a data type");
        return false;
    }
    const std::string& kind = line.m_values[at];
    for (const auto& b : kBasic)
        if (kind == b.name)
        {
            out = ScriptDT::Basic(b.kind);
            used = 1;
            return true;
        }
    if (kind == "script" && at + 1 < line.m_values.size())
    {
        out = ScriptDT::User(ScriptDT::SCRIPT, line.m_values[at + 1]);
        used = 2;
        return true;
    }
    r.Error(line.m_line, "unknown data type \"" + kind + "\" (bool, int, float, symbol, byte, script <Type>)");
    return false;
}

bool ReadScriptType(const SourceFile& file, const SourceBlock& block, content::ScriptTypeDesc& t)
{
    SourceReader r(file, block);
    t.m_name = block.m_name;
    if (t.m_name.empty())
        r.Error(0, "a script type is [type <Name>]");
    t.m_package = r.Text("package", "", true);
    t.m_resourceId = uint32_t(r.Int("id", 0, true, 1, 0x7FFFFFFF));
    t.m_base = r.Text("base");
    t.m_defaultBody = r.Text("default");
    if (r.Bool("concrete"))
        t.m_flags |= content::ScriptTypeDesc::kConcrete;
    for (const SourceLine& line : block.m_lines)
    {
        if (line.m_key == "package" || line.m_key == "id" || line.m_key == "base" || line.m_key == "default" ||
            line.m_key == "concrete")
            continue;
        if (line.m_key == "member")
        {
            content::ScriptVariableDesc v;
            size_t used = 0;
            if (!r.Expect(line, 2, true) || !ReadScriptDataType(r, line, 1, v.m_type, used))
                break;
            v.m_name = line.m_values[0];
            if (line.m_values.size() > 1 + used + 1)
                r.Error(line.m_line, "\"member\" is <name> <type> [default]");
            else if (line.m_values.size() == 1 + used + 1)
            {
                int64_t def = 0;
                if (r.ToInt(line, 1 + used, def, INT32_MIN, UINT32_MAX))
                    v.m_default = uint32_t(def);
            }
            t.m_members.push_back(v);
        }
        else if (line.m_key == "prototype")
        {
            content::ScriptPrototypeDesc p;
            if (!r.Expect(line, 1, true) || line.m_values.size() > 2)
            {
                r.Error(line.m_line, "\"prototype\" is <name> [event|sequence]");
                break;
            }
            p.m_name = line.m_values[0];
            if (line.m_values.size() == 2)
            {
                if (line.m_values[1] == "event")
                    p.m_callType = 1;
                else if (line.m_values[1] == "sequence")
                    p.m_callType = 2;
                else
                    r.Error(line.m_line, "a prototype's call type is \"event\" or \"sequence\"");
            }
            t.m_prototypes.push_back(p);
        }
        else if (line.m_key == "argument" || line.m_key == "returns")
        {
            // argument <prototype> <name> <type>; returns <prototype> <type>:
            // the prototype is one declared before in this type.
            const bool argument = line.m_key == "argument";
            content::ScriptPrototypeDesc* proto = nullptr;
            if (!r.Expect(line, argument ? 3 : 2, true))
                break;
            for (content::ScriptPrototypeDesc& p : t.m_prototypes)
                if (p.m_name == line.m_values[0])
                    proto = &p;
            if (!proto)
            {
                r.Error(line.m_line, "\"" + line.m_values[0] + "\" is not a prototype declared before");
                break;
            }
            ScriptDT type;
            size_t used = 0;
            if (!ReadScriptDataType(r, line, argument ? 2 : 1, type, used))
                break;
            if ((argument ? 2 : 1) + used != line.m_values.size())
            {
                r.Error(line.m_line, argument ? "\"argument\" is <prototype> <name> <type>"
                                              : "\"returns\" is <prototype> <type>");
                break;
            }
            if (argument)
            {
                content::ScriptVariableDesc v;
                v.m_name = line.m_values[1];
                v.m_type = type;
                // One 32-bit cell per argument, as callers push them.
                v.m_offset = uint16_t(4 * proto->m_arguments.size());
                proto->m_arguments.push_back(v);
            }
            else
                proto->m_returnType = type;
        }
        else if (line.m_key == "state")
        {
            if (!r.Expect(line, 1, true) || line.m_values.size() > 2)
            {
                r.Error(line.m_line, "\"state\" is <name> [body]");
                break;
            }
            t.m_states.push_back({line.m_values[0], line.m_values.size() > 1 ? line.m_values[1] : std::string()});
        }
        else if (line.m_key == "function")
        {
            // function <prototype> [state] <code>
            if (!r.Expect(line, 2, true) || line.m_values.size() > 3)
            {
                r.Error(line.m_line, "\"function\" is <prototype> [state] << code >>");
                break;
            }
            const bool hasState = line.m_values.size() == 3;
            t.m_functions.push_back(content::ScriptFunctionDesc::Code(
                line.m_values[0], line.m_values.back(), hasState ? line.m_values[1] : std::string()));
        }
        else if (line.m_key == "native")
        {
            if (!r.Expect(line, 1))
                break;
            t.m_functions.push_back(content::ScriptFunctionDesc::Native(line.m_values[0]));
        }
        else
            r.Error(line.m_line, "unknown key \"" + line.m_key + "\"");
    }
    if (!r.Ok())
    {
        // The caller reports the first error of the file.
        t.m_name = r.GetError();
        return false;
    }
    return true;
}
// The prototype `name` of type `t` or of its nearest base among `types`, or null.
const content::ScriptPrototypeDesc* FindPrototype(const std::vector<content::ScriptTypeDesc>& types,
                                                  const content::ScriptTypeDesc& t, const std::string& name)
{
    const content::ScriptTypeDesc* at = &t;
    for (size_t depth = 0; at && depth <= types.size(); ++depth)
    {
        for (const content::ScriptPrototypeDesc& p : at->m_prototypes)
            if (content::SymbolAllocator::Lower(p.m_name) == content::SymbolAllocator::Lower(name))
                return &p;
        const content::ScriptTypeDesc* base = nullptr;
        for (const content::ScriptTypeDesc& b : types)
            if (!at->m_base.empty() && b.m_name == at->m_base)
                base = &b;
        at = base;
    }
    return nullptr;
}

// A body's frame holds its arguments, one cell each (the prototype may be a base's).
void SizeFrames(std::vector<content::ScriptTypeDesc>& types)
{
    for (content::ScriptTypeDesc& t : types)
        for (content::ScriptFunctionDesc& f : t.m_functions)
            if (const content::ScriptPrototypeDesc* p = FindPrototype(types, t, f.m_prototype))
                f.m_frameSize = uint16_t(4 * p->m_arguments.size());
}
} // namespace

bool ReadScriptTypes(const SourceFile& file, std::vector<content::ScriptTypeDesc>& types, std::string& error)
{
    for (const SourceBlock& block : file.GetBlocks())
    {
        if (block.m_kind != "type")
        {
            error = file.GetPath() + ":" + std::to_string(block.m_line) + ": a script file holds [type <Name>] blocks";
            return false;
        }
        content::ScriptTypeDesc t;
        if (!ReadScriptType(file, block, t))
        {
            error = t.m_name;
            return false;
        }
        types.push_back(t);
    }
    SizeFrames(types);
    return true;
}

bool ReadScriptIndex(const std::vector<std::string>& sources,
                     std::map<std::string, std::pair<uint32_t, std::string>>& out, std::string& error)
{
    for (const std::string& path : sources)
    {
        SourceFile file;
        std::vector<content::ScriptTypeDesc> types;
        if (!file.Load(path, error) || !ReadScriptTypes(file, types, error))
            return false;
        for (const content::ScriptTypeDesc& t : types)
            out[t.m_name] = {t.m_resourceId, SourceStem(path)};
    }
    return true;
}

bool BuildScripts(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error)
{
    // Every package first, so that each can name the others' types.
    struct Package
    {
        std::string m_path;
        std::vector<content::ScriptTypeDesc> m_types;
    };
    std::vector<Package> packages;
    std::map<std::string, uint32_t> resourceOf;
    std::map<std::string, std::string> packageFile; // package name -> source
    for (const std::string& path : sources)
    {
        SourceFile file;
        if (!file.Load(path, error))
            return false;
        Package p;
        p.m_path = path;
        if (!ReadScriptTypes(file, p.m_types, error))
            return false;
        if (p.m_types.empty())
        {
            error = path + ": a script file holds at least one [type]";
            return false;
        }
        for (const content::ScriptTypeDesc& t : p.m_types)
        {
            if (resourceOf.count(t.m_name))
            {
                error = path + ": script type " + t.m_name + " defined twice";
                return false;
            }
            resourceOf[t.m_name] = t.m_resourceId;
            // A package named by a word is built from the file of that name;
            // the native classes' packages are named by their path
            // ("code/game/script/game/game") and are declared in the file whose
            // types derive from them: a type's base comes with it.
            const bool pathName = t.m_package.find('/') != std::string::npos;
            if (!pathName && t.m_package != SourceStem(path))
            {
                error = path + ": package " + t.m_package + " is built from " + t.m_package + ".txt";
                return false;
            }
            auto known = packageFile.insert({t.m_package, path});
            if (!known.second && known.first->second != path)
            {
                error = path + ": package " + t.m_package + " is also built from " + known.first->second;
                return false;
            }
        }
        packages.push_back(p);
    }
    // One symbol table for all: the ids the packages store are the ids the
    // game loads.
    content::SymbolAllocator symbols;
    for (const Package& p : packages)
    {
        content::ScriptPackageBuilder builder(symbols);
        for (const content::ScriptTypeDesc& t : p.m_types)
            builder.AddType(t);
        for (const auto& other : resourceOf)
        {
            bool own = false;
            for (const content::ScriptTypeDesc& t : p.m_types)
                own = own || t.m_name == other.first;
            if (!own)
                builder.AddExternalType(other.first, other.second);
        }
        content::DrmBuilder drm;
        if (!builder.AddTo(drm))
        {
            error = p.m_path + ": " + builder.GetError();
            return false;
        }
        drm.SetPrimary(content::ScriptPackageBuilder::SectionName(p.m_types[0].m_name));
        const Bytes bytes = drm.Build();
        if (bytes.empty())
        {
            error = p.m_path + ": " + drm.GetError();
            return false;
        }
        if (!WriteIfChanged(outRoot + "/" + ContentLayout::DataPath(SourceStem(p.m_path) + ".drm"), bytes, error))
            return false;
    }
    if (!symbols.GetError().empty())
    {
        error = "scripts: " + symbols.GetError();
        return false;
    }
    return WriteIfChanged(outRoot + "/" + ContentLayout::AssetPath("symbol.ids"), symbols.BuildIdFile(), error);
}
} // namespace contentbuild
} // namespace kiv
