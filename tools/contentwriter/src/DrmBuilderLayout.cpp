// Laying out a described DRM file, and the id-map writer.

#include "contentwriter/DrmBuilder.h"

#include <algorithm>

namespace kiv
{
namespace content
{
namespace
{
void LayoutAppend32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void Append16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Align(Bytes& b, bool aligned)
{
    if (aligned)
    {
        while (b.size() % DrmBuilder::kAlignment)
            b.push_back(0);
    }
}

Bytes ListBytes(const std::vector<std::string>& names)
{
    Bytes b;
    for (const std::string& n : names)
    {
        b.insert(b.end(), n.begin(), n.end());
        b.push_back(0);
    }
    return b;
}
} // namespace

Bytes DrmBuilder::Build()
{
    m_layout = Layout();
    int32_t primary = -1;
    if (!m_primary.empty())
    {
        if (const Section* s = Find(m_primary))
            primary = int32_t(s - m_sections.data());
    }
    // Unique ids may be set after the pointers were declared: written now. The
    // plain path overwrites these words with the target's address and ignores
    // what they held.
    if (m_archivePath)
    {
        for (const ExternalRef& ref : m_externalRefs)
            Put32(m_sections[ref.section].m_data, ref.at, m_sections[ref.target].m_uniqueId);
    }
    std::vector<Bytes> tables;
    for (const Section& s : m_sections)
    {
        tables.push_back(s.m_hasRaw ? s.m_raw : s.m_relocations.IsEmpty() ? Bytes() : s.m_relocations.Build());
        if (tables.back().size() > 0xFFFFFF)
            Error("relocation table of '" + s.m_name + "' too large");
    }
    if (!m_error.empty())
        return Bytes();

    const Bytes loadAfter = ListBytes(m_loadAfter);
    const Bytes loadFirst = ListBytes(m_loadFirst);
    Bytes out;
    LayoutAppend32(out, m_version);
    LayoutAppend32(out, uint32_t(loadFirst.size()));
    LayoutAppend32(out, uint32_t(loadAfter.size()));
    LayoutAppend32(out, m_skipSize);
    LayoutAppend32(out, m_projectedSize);
    LayoutAppend32(out, (m_aligned ? 1u : 0u) | (m_extraFlags & ~1u));
    LayoutAppend32(out, uint32_t(m_sections.size()));
    LayoutAppend32(out, uint32_t(primary));
    for (size_t i = 0; i < m_sections.size(); ++i)
    {
        const DrmSectionDesc& d = m_sections[i].m_desc;
        LayoutAppend32(out, uint32_t(m_sections[i].m_data.size()));
        out.push_back(uint8_t(d.type));
        out.push_back(0);
        Append16(out, d.version);
        LayoutAppend32(out, (d.debugData ? 1u : 0u) | ((d.resourceType & 0x7F) << 1) | (uint32_t(tables[i].size()) << 8));
        LayoutAppend32(out, d.id);
        LayoutAppend32(out, d.specMask);
    }
    out.insert(out.end(), loadAfter.begin(), loadAfter.end());
    out.insert(out.end(), loadFirst.begin(), loadFirst.end());
    if (m_archivePath)
    {
        for (const Section& s : m_sections)
        {
            LayoutAppend32(out, s.m_uniqueId);
            LayoutAppend32(out, s.m_location);
            LayoutAppend32(out, s.m_compressedSize);
            LayoutAppend32(out, s.m_streamOffset);
        }
    }
    m_layout.tablesEnd = uint32_t(out.size());
    out.resize(out.size() + m_skipSize, 0);
    Align(out, m_aligned);
    m_layout.payloadStart = uint32_t(out.size());
    for (size_t i = 0; i < m_sections.size(); ++i)
    {
        Bytes stream = tables[i];
        stream.insert(stream.end(), m_sections[i].m_data.begin(), m_sections[i].m_data.end());
        m_layout.sectionStream.push_back(stream);
    }
    if (m_archivePath)
        return out; // the sections are separate stretches of the archive

    for (size_t i = 0; i < m_sections.size(); ++i)
    {
        Align(out, m_aligned);
        m_layout.relocationOffset.push_back(uint32_t(out.size()));
        m_layout.relocationSize.push_back(uint32_t(tables[i].size()));
        out.insert(out.end(), tables[i].begin(), tables[i].end());
        Align(out, m_aligned);
        m_layout.dataOffset.push_back(uint32_t(out.size()));
        const Bytes& data = m_sections[i].m_data;
        out.insert(out.end(), data.begin(), data.end());
        if (i + 1 < m_sections.size())
            Align(out, m_aligned);
    }
    return out;
}

// --- IdMapWriter ---

void IdMapWriter::Add(uint32_t id, const std::string& name, const std::string& extra)
{
    m_entries.push_back(Entry{id, name, extra});
}

std::string IdMapWriter::Build() const
{
    uint32_t maxId = 0;
    for (const Entry& e : m_entries)
        maxId = std::max(maxId, e.m_id);
    std::string out = std::to_string(m_maxId >= 0 ? uint32_t(m_maxId) : maxId) + "," +
                      std::to_string(m_lineCount >= 0 ? uint32_t(m_lineCount) : uint32_t(m_entries.size())) + "\r\n";
    for (const Entry& e : m_entries)
    {
        out += std::to_string(e.m_id) + "," + e.m_name;
        if (!e.m_extra.empty())
            out += "," + e.m_extra;
        out += "\r\n";
    }
    return out;
}
} // namespace content
} // namespace kiv
