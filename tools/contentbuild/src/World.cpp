#include "contentbuild/World.h"

namespace kiv
{
namespace contentbuild
{
int32_t WorldInfo::UnitId(const std::string& unit) const
{
    for (size_t i = 1; i < m_units.size(); ++i)
        if (m_units[i] == unit)
            return int32_t(i);
    return -1;
}

bool LoadWorld(const std::string& worldPath, const std::string& textsPath, WorldInfo& out, std::string& error)
{
    out = WorldInfo();
    SourceFile texts;
    if (!texts.Load(textsPath, error))
        return false;
    if (!ReadLanguage(texts, out.m_texts, error))
        return false;
    SourceFile file;
    if (!file.Load(worldPath, error))
        return false;
    const std::vector<const SourceBlock*> blocks = file.FindBlocks("world");
    if (blocks.size() != 1 || file.GetBlocks().size() != 1)
    {
        error = worldPath + ": the world file holds one [world <name>] block";
        return false;
    }
    SourceReader r(file, *blocks[0]);
    out.m_name = blocks[0]->m_name;
    out.m_units.push_back(std::string());
    for (const SourceLine* line : blocks[0]->FindAll("unit"))
    {
        if (!r.Expect(*line, 1))
            break;
        if (out.UnitId(line->m_values[0]) >= 0)
            r.Error(line->m_line, "unit \"" + line->m_values[0] + "\" listed twice");
        // The unit list keeps 128 characters of a name, terminator included.
        if (line->m_values[0].empty() || line->m_values[0].size() > 127)
            r.Error(line->m_line, "a unit name has 1 to 127 characters");
        out.m_units.push_back(line->m_values[0]);
    }
    out.m_startUnit = r.Text("start", "", true);
    if (const SourceLine* bench = blocks[0]->Find("benchmark"))
    {
        if (r.Expect(*bench, 2))
        {
            out.m_benchmarkUnit = bench->m_values[0];
            out.m_benchmarkLayer = bench->m_values[1];
        }
    }
    for (const SourceLine& line : blocks[0]->m_lines)
        if (line.m_key != "unit" && line.m_key != "start" && line.m_key != "benchmark")
            r.Error(line.m_line, "unknown key \"" + line.m_key + "\" (unit, start, benchmark)");
    if (r.Ok() && out.UnitId(out.m_startUnit) < 0)
        r.Error(0, "the start unit \"" + out.m_startUnit + "\" is not listed");
    if (r.Ok() && !out.m_benchmarkUnit.empty() && out.UnitId(out.m_benchmarkUnit) < 0)
        r.Error(0, "the benchmark unit \"" + out.m_benchmarkUnit + "\" is not listed");
    if (!r.Ok())
        error = r.GetError();
    return r.Ok();
}
} // namespace contentbuild
} // namespace kiv
