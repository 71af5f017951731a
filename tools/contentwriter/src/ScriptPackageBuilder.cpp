// The package builder's descriptions, build order and output; the record
// layout itself is in ScriptRecordLayout.cpp.

#include "contentwriter/ScriptPackageBuilder.h"

#include "ScriptPackageInternal.h"
#include "contentwriter/DrmBuilder.h"
#include "contentwriter/SymbolAllocator.h"

namespace kiv
{
namespace content
{
ScriptDataTypeDesc ScriptDataTypeDesc::Basic(Kind kind)
{
    ScriptDataTypeDesc d;
    d.m_kind = kind;
    return d;
}

ScriptDataTypeDesc ScriptDataTypeDesc::User(Kind kind, const std::string& target)
{
    ScriptDataTypeDesc d;
    d.m_kind = kind;
    d.m_target = target;
    return d;
}

ScriptDataTypeDesc ScriptDataTypeDesc::Container(Kind kind, const ScriptDataTypeDesc& element, uint8_t arraySize)
{
    ScriptDataTypeDesc d;
    d.m_kind = kind;
    d.m_arraySize = arraySize;
    d.m_sub.push_back(element);
    return d;
}

ScriptFunctionDesc ScriptFunctionDesc::Code(const std::string& prototype, const std::string& source,
                                            const std::string& state)
{
    ScriptFunctionDesc f;
    f.m_prototype = prototype;
    f.m_source = source;
    f.m_state = state;
    return f;
}

ScriptFunctionDesc ScriptFunctionDesc::Native(const std::string& prototype)
{
    ScriptFunctionDesc f;
    f.m_prototype = prototype;
    f.m_native = true;
    return f;
}

ScriptPackageBuilder::ScriptPackageBuilder(SymbolAllocator& symbols) : m_symbols(symbols) {}

void ScriptPackageBuilder::Error(const std::string& text)
{
    if (m_error.empty())
        m_error = text;
}

void ScriptPackageBuilder::AddType(const ScriptTypeDesc& type)
{
    m_types.push_back(type);
    m_built = false;
}

void ScriptPackageBuilder::AddExternalType(const std::string& name, uint32_t resourceId)
{
    m_external[name] = resourceId;
    m_built = false;
}

int32_t ScriptPackageBuilder::FindType(const std::string& name) const
{
    for (size_t i = 0; i < m_types.size(); ++i)
    {
        if (m_types[i].m_name == name)
            return int32_t(i);
    }
    return -1;
}

const ScriptPackageBuilder::Record* ScriptPackageBuilder::FindRecord(const std::string& type) const
{
    for (const Record& r : m_records)
    {
        if (r.m_type == type)
            return &r;
    }
    return nullptr;
}

bool ScriptPackageBuilder::Build()
{
    m_error.clear();
    m_records.assign(m_types.size(), Record());
    m_built = true;
    for (size_t i = 0; i < m_types.size(); ++i)
    {
        const ScriptTypeDesc& t = m_types[i];
        if (t.m_name.empty() || t.m_package.empty())
            Error("a script type needs a package and a name");
        else if (FindType(t.m_name) != int32_t(i) || m_external.count(t.m_name))
            Error("script type '" + t.m_name + "' added twice");
        else if (t.m_name.find(':') != std::string::npos)
            Error("script type name '" + t.m_name + "' holds a colon");
    }
    if (!m_error.empty())
        return false;

    // Bases first: a derived type inherits states, vtables and offsets.
    std::vector<TypeInfo> infos(m_types.size());
    std::vector<uint8_t> visiting(m_types.size(), 0);
    for (uint32_t i = 0; i < m_types.size() && m_error.empty(); ++i)
    {
        std::vector<uint32_t> chain;
        uint32_t at = i;
        while (!infos[at].m_done)
        {
            if (visiting[at])
            {
                Error("script type '" + m_types[at].m_name + "' derives from itself");
                break;
            }
            visiting[at] = 1;
            chain.push_back(at);
            const std::string& base = m_types[at].m_base;
            if (base.empty())
                break;
            const int32_t b = FindType(base);
            if (b < 0)
            {
                Error("base '" + base + "' of '" + m_types[at].m_name + "' is not a type of this builder");
                break;
            }
            at = uint32_t(b);
        }
        for (size_t k = chain.size(); k-- > 0 && m_error.empty();)
            Layout(chain[k], infos);
    }
    if (!m_error.empty())
        return false;

    // References into records: now that every record is laid out.
    for (Record& r : m_records)
    {
        for (Fixup& f : r.m_fixups)
        {
            if (f.m_label.empty())
                continue;
            const int32_t t = FindType(f.m_targetType);
            const Record* target = t < 0 ? nullptr : &m_records[t];
            auto it = target ? target->m_labels.find(f.m_label) : std::map<std::string, uint32_t>::const_iterator();
            if (!target || it == target->m_labels.end())
            {
                Error("'" + r.m_type + "' refers to unknown '" + f.m_targetType + ":" + f.m_label + "'");
                return false;
            }
            f.m_target += it->second;
            f.m_kind = target == &r ? Fixup::kInternal : Fixup::kExternal;
            f.m_label.clear();
        }
    }
    return true;
}

bool ScriptPackageBuilder::AddTo(DrmBuilder& drm)
{
    if (!m_built && !Build())
        return false;
    if (!m_error.empty())
        return false;
    for (const Record& r : m_records)
    {
        DrmSectionDesc desc;
        desc.type = kSectionType;
        desc.id = r.m_resourceId;
        desc.version = r.m_sectionVersion;
        drm.AddSection(SectionName(r.m_type), desc, r.m_data);
    }
    for (const Record& r : m_records)
    {
        const std::string section = SectionName(r.m_type);
        for (const Fixup& f : r.m_fixups)
        {
            switch (f.m_kind)
            {
            case Fixup::kInternal:
                drm.AddPointer(section, f.m_at, section, f.m_target);
                break;
            case Fixup::kExternal:
                drm.AddPointer(section, f.m_at, SectionName(f.m_targetType), f.m_target);
                break;
            case Fixup::kTypePointer:
                drm.AddResourcePointer(section, f.m_at, kSectionType, f.m_target);
                break;
            }
        }
    }
    if (!drm.GetError().empty())
    {
        Error(drm.GetError());
        return false;
    }
    return true;
}
} // namespace content
} // namespace kiv
