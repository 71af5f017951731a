#include "contentwriter/GlobalEnumDatabaseWriter.h"

#include <cstring>

namespace kiv
{
namespace content
{
namespace
{
void PutEnumWord(Bytes& b, uint32_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

uint32_t AppendEnumText(Bytes& b, const std::string& text)
{
    const uint32_t at = uint32_t(b.size());
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return at;
}
} // namespace

void GlobalEnumDatabaseWriter::AddTable(const std::string& typeName, const std::vector<std::string>& values)
{
    m_tables.push_back({typeName, values});
}

void GlobalEnumDatabaseWriter::AddTo(DrmBuilder& b, uint32_t rootId) const
{
    Bytes root(4 + 4 * m_tables.size(), 0);
    PutEnumWord(root, 0, uint32_t(m_tables.size()));
    for (size_t t = 0; t < m_tables.size(); ++t)
    {
        const Table& table = m_tables[t];
        const uint32_t id = rootId + 1 + uint32_t(t);
        PutEnumWord(root, 4 + 4 * uint32_t(t), id);
        const uint32_t count = uint32_t(table.m_values.size());
        Bytes data(12 + 8 * count, 0);
        PutEnumWord(data, 8, count);
        std::vector<std::pair<uint32_t, uint32_t>> pointers; // word at, target
        pointers.push_back({0, AppendEnumText(data, table.m_type)});
        if (count)
            pointers.push_back({4, 12});
        for (uint32_t i = 0; i < count; ++i)
            if (!table.m_values[i].empty())
                pointers.push_back({12 + 8 * i, AppendEnumText(data, table.m_values[i])});
        while (data.size() % 4)
            data.push_back(0);
        const std::string name = "enum_" + std::to_string(t);
        b.AddVUVSection(name, id, 1, 0, data);
        for (const auto& p : pointers)
            b.AddPointer(name, p.first, name, p.second);
    }
    b.AddVUVSection("enum_root", rootId, 1, 0, root);
    b.SetPrimary("enum_root");
}

Bytes GlobalEnumDatabaseWriter::Build(uint32_t rootId) const
{
    DrmBuilder b;
    AddTo(b, rootId);
    return b.Build();
}
} // namespace content
} // namespace kiv
