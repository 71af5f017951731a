#include "contentbuild/Enums.h"

#include "contentwriter/GlobalEnumDatabaseWriter.h"

#include <set>

namespace kiv
{
namespace contentbuild
{
namespace
{
std::string EnumLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return text;
}
} // namespace

bool ReadEnums(const SourceFile& file, std::vector<EnumTable>& tables, std::string& error)
{
    for (const SourceBlock& block : file.GetBlocks())
    {
        SourceReader r(file, block);
        if (block.m_kind != "enum" || block.m_name.empty())
            r.Error(0, "an enumeration file holds [enum <type>] blocks");
        for (const EnumTable& t : tables)
            if (EnumLower(t.m_type) == EnumLower(block.m_name))
                r.Error(0, "enumeration \"" + block.m_name + "\" given twice");
        EnumTable table;
        table.m_type = block.m_name;
        std::set<std::string> seen;
        for (const SourceLine& line : block.m_lines)
        {
            if (line.m_key != "value")
            {
                r.Error(line.m_line, "unknown key \"" + line.m_key + "\" (value)");
                break;
            }
            for (const std::string& v : line.m_values)
            {
                if (v.empty() || !seen.insert(EnumLower(v)).second)
                    r.Error(line.m_line, "value \"" + v + "\" is empty or given twice");
                table.m_values.push_back(v);
            }
        }
        if (!r.Ok())
        {
            error = r.GetError();
            return false;
        }
        tables.push_back(table);
    }
    return true;
}

bool BuildEnums(const std::string& outRoot, const std::vector<std::string>& sources, std::string& error)
{
    std::vector<EnumTable> tables;
    for (const std::string& path : sources)
    {
        SourceFile file;
        if (!file.Load(path, error))
            return false;
        if (!ReadEnums(file, tables, error))
            return false;
    }
    content::GlobalEnumDatabaseWriter writer;
    for (const EnumTable& t : tables)
        writer.AddTable(t.m_type, t.m_values);
    const Bytes drm = writer.Build(kEnumDatabaseRootId);
    if (drm.empty())
    {
        error = "the enumeration database could not be laid out";
        return false;
    }
    return WriteIfChanged(outRoot + "/" + ContentLayout::DataPath("globalenum_database.drm"), drm, error);
}
} // namespace contentbuild
} // namespace kiv
