#include "contentwriter/DrmBuilder.h"

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
void Append32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void PadTo(Bytes& b, uint32_t alignment)
{
    while (b.size() % alignment)
        b.push_back(0);
}
} // namespace

// --- RelocationTableWriter ---

void RelocationTableWriter::AddInternal(uint32_t offset, uint32_t target)
{
    m_internal.push_back(offset);
    m_internal.push_back(target);
}

void RelocationTableWriter::AddExternal(uint32_t targetSection, uint32_t patchWord, uint32_t targetOffset)
{
    m_external.push_back(uint64_t(targetSection & 0xFFFF) | (uint64_t(patchWord & 0x7FFFFF) << 16) |
                         (uint64_t(targetOffset & 0x1FFFFFF) << 39));
}

void RelocationTableWriter::AddResourceId(uint32_t patchWord, uint32_t type)
{
    m_resourceIds.push_back((patchWord & 0x1FFFFFF) | (type << 25));
}

void RelocationTableWriter::AddShortResourceId(uint32_t type, uint32_t idHigh, uint32_t offset)
{
    m_shortIds.push_back((type & 0xFFFF) | (idHigh << 16));
    m_shortIds.push_back(offset);
}

void RelocationTableWriter::AddResourcePointer(uint32_t patchWord, uint32_t type)
{
    m_resourcePointers.push_back((patchWord & 0x1FFFFFF) | (type << 25));
}

bool RelocationTableWriter::IsEmpty() const
{
    return m_internal.empty() && m_external.empty() && m_resourceIds.empty() && m_shortIds.empty() &&
           m_resourcePointers.empty();
}

Bytes RelocationTableWriter::Build() const
{
    Bytes b;
    Append32(b, uint32_t(m_internal.size() / 2));
    Append32(b, uint32_t(m_external.size()));
    Append32(b, uint32_t(m_resourceIds.size()));
    Append32(b, uint32_t(m_shortIds.size() / 2));
    Append32(b, uint32_t(m_resourcePointers.size()));
    for (uint32_t v : m_internal)
        Append32(b, v);
    for (uint64_t v : m_external)
    {
        Append32(b, uint32_t(v));
        Append32(b, uint32_t(v >> 32));
    }
    for (uint32_t v : m_resourceIds)
        Append32(b, v);
    for (uint32_t v : m_shortIds)
        Append32(b, v);
    for (uint32_t v : m_resourcePointers)
        Append32(b, v);
    return b;
}

// --- DrmBuilder: description ---

void DrmBuilder::Error(const std::string& text)
{
    if (m_error.empty())
        m_error = text;
}

DrmBuilder::Section* DrmBuilder::Find(const std::string& name)
{
    auto it = m_index.find(name);
    if (it != m_index.end())
        return &m_sections[it->second];
    Error("unknown section '" + name + "'");
    return nullptr;
}

void DrmBuilder::Put32(Bytes& b, uint32_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

bool DrmBuilder::CheckWord(const Section& s, uint32_t at, uint32_t width, const char* what)
{
    if (uint64_t(at) + width > s.m_data.size())
    {
        Error(std::string(what) + " outside section '" + s.m_name + "'");
        return false;
    }
    return true;
}

void DrmBuilder::AddLoadFirst(const std::string& name)
{
    m_loadFirst.push_back(name);
}

void DrmBuilder::AddLoadAfter(const std::string& name)
{
    m_loadAfter.push_back(name);
}

void DrmBuilder::SetUniqueId(const std::string& section, uint32_t uniqueId)
{
    if (Section* s = Find(section))
        s->m_uniqueId = uniqueId;
}

uint32_t DrmBuilder::AddSection(const std::string& name, const DrmSectionDesc& desc, const Bytes& data)
{
    if (m_index.count(name))
        Error("section '" + name + "' added twice");
    else
        m_index[name] = uint32_t(m_sections.size());
    Section s;
    s.m_name = name;
    s.m_desc = desc;
    s.m_data = data;
    s.m_uniqueId = uint32_t(m_sections.size()) + 1;
    m_sections.push_back(s);
    return uint32_t(m_sections.size()) - 1;
}

uint32_t DrmBuilder::AddVUVSection(const std::string& name, uint32_t id, uint32_t version, uint32_t resourceType,
                                   const Bytes& data, const Bytes* description)
{
    DrmSectionDesc desc;
    desc.type = 7;
    desc.id = id;
    desc.version = version;
    desc.resourceType = resourceType;
    if (!description)
        return AddSection(name, desc, data);
    desc.debugData = true;
    Bytes all = data;
    PadTo(all, 4);
    const uint32_t at = uint32_t(all.size());
    all.insert(all.end(), description->begin(), description->end());
    PadTo(all, 4);
    const uint32_t pointer = uint32_t(all.size());
    Append32(all, 0);
    Append32(all, kVUVTrailer);
    const uint32_t index = AddSection(name, desc, all);
    m_sections[index].m_relocations.AddInternal(pointer, at);
    return index;
}

void DrmBuilder::AddLabel(const std::string& section, const std::string& label, uint32_t offset)
{
    if (Section* s = Find(section))
        s->m_labels[label] = offset;
}

bool DrmBuilder::Resolve(const std::string& target, uint32_t& section, uint32_t& offset)
{
    const size_t colon = target.find(':');
    const std::string name = target.substr(0, colon);
    const Section* s = Find(name);
    if (!s)
        return false;
    section = uint32_t(s - m_sections.data());
    offset = 0;
    if (colon != std::string::npos)
    {
        auto it = s->m_labels.find(target.substr(colon + 1));
        if (it == s->m_labels.end())
        {
            Error("unknown label '" + target + "'");
            return false;
        }
        offset = it->second;
    }
    return true;
}

void DrmBuilder::AddPointer(const std::string& section, uint32_t at, const std::string& target, uint32_t addend)
{
    Section* s = Find(section);
    uint32_t targetIndex = 0;
    uint32_t offset = 0;
    if (!s || !Resolve(target, targetIndex, offset) || !CheckWord(*s, at, 4, "pointer"))
        return;
    offset += addend;
    if (&m_sections[targetIndex] == s)
    {
        s->m_relocations.AddInternal(at, offset);
        return;
    }
    if (at % 4)
    {
        Error("external pointer at an unaligned offset in '" + section + "'");
        return;
    }
    s->m_relocations.AddExternal(targetIndex, at / 4, offset);
    m_externalRefs.push_back(ExternalRef{uint32_t(s - m_sections.data()), at, targetIndex});
}

void DrmBuilder::SetArchiveRecord(const std::string& section, uint32_t location, uint32_t compressedSize,
                                  uint32_t streamOffset)
{
    if (Section* s = Find(section))
    {
        s->m_location = location;
        s->m_compressedSize = compressedSize;
        s->m_streamOffset = streamOffset;
    }
}

void DrmBuilder::AddResourceId(const std::string& section, uint32_t at, uint32_t type, uint32_t id)
{
    Section* s = Find(section);
    if (!s || !CheckWord(*s, at, 4, "resource id"))
        return;
    if (at % 4)
        return Error("resource id at an unaligned offset in '" + section + "'");
    Put32(s->m_data, at, id);
    s->m_relocations.AddResourceId(at / 4, type);
}

void DrmBuilder::AddShortResourceId(const std::string& section, uint32_t at, uint32_t type, uint32_t id)
{
    Section* s = Find(section);
    if (!s || !CheckWord(*s, at, 2, "short resource id"))
        return;
    s->m_data[at] = uint8_t(id);
    s->m_data[at + 1] = uint8_t(id >> 8);
    s->m_relocations.AddShortResourceId(type, id >> 16, at);
}

void DrmBuilder::AddResourcePointer(const std::string& section, uint32_t at, uint32_t type, uint32_t id,
                                    bool optional)
{
    Section* s = Find(section);
    if (!s || !CheckWord(*s, at, 4, "resource pointer"))
        return;
    if (at % 4)
        return Error("resource pointer at an unaligned offset in '" + section + "'");
    Put32(s->m_data, at, (id & 0x7FFFFFFF) | (optional ? 0x80000000u : 0));
    s->m_relocations.AddResourcePointer(at / 4, type);
}

void DrmBuilder::SetRawRelocation(const std::string& section, const Bytes& table)
{
    if (Section* s = Find(section))
    {
        s->m_hasRaw = true;
        s->m_raw = table;
    }
}

const Bytes& DrmBuilder::GetSectionData(const std::string& section) const
{
    static const Bytes s_empty;
    auto it = m_index.find(section);
    return it == m_index.end() ? s_empty : m_sections[it->second].m_data;
}
} // namespace content
} // namespace kiv
