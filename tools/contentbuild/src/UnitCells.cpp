#include "UnitCells.h"

#include "contentwriter/SceneLevels.h"

#include <set>

namespace kiv
{
namespace contentbuild
{
namespace
{
// The cell reader's checks and conversions (names of their own: unity builds).
struct CellSourceReader
{
    SourceReader& r;

    content::CellVec4 Vec(const char* key, bool required)
    {
        const std::vector<float> v = r.Floats(key, 3, required);
        return content::CellVec4{v[0], v[1], v[2], 0.0f};
    }
    // axis x|y|z as 0..2, -1 (and an error) otherwise.
    int Axis(const SourceLine& line, size_t index)
    {
        const std::string& a = line.m_values[index];
        if (a == "x" || a == "y" || a == "z")
            return a[0] - 'x';
        r.Error(line.m_line, "\"" + line.m_key + "\" takes an axis x, y or z, not \"" + a + "\"");
        return -1;
    }
    bool Numbers(const SourceLine& line, size_t first, size_t count, float* out)
    {
        for (size_t i = 0; i < count; ++i)
            if (!r.ToFloat(line, first + i, out[i]))
                return false;
        return true;
    }
};
} // namespace

void ReadUnitCells(const SourceFile& file, SourceReader& r, const std::string& unitName, content::CellGroupDesc& out)
{
    const std::vector<const SourceBlock*> blocks = file.FindBlocks("cell");
    if (blocks.empty())
        return;
    out.unitName = unitName;
    std::set<std::string> names;
    std::set<int64_t> ids;
    for (const SourceBlock* b : blocks)
        if (b->m_name.empty() || !names.insert(b->m_name).second)
            r.Error(b->m_line, "[cell] blocks need names of their own");
    std::vector<content::BoxDesc> boxes;
    for (const SourceBlock* b : blocks)
    {
        SourceReader cr(file, *b);
        CellSourceReader c{cr};
        c.r.CheckKeys({"id", "centre", "half", "grid", "portal", "occluder"});
        const int64_t id = cr.Int("id", 0, true, 1, 65535);
        if (cr.Ok() && !ids.insert(id).second)
            cr.Error(0, "cell id " + std::to_string(id) + " is used twice in the unit");
        int64_t grid[3] = {0, 0, 0};
        if (const SourceLine* g = b->Find("grid"))
            if (cr.Expect(*g, 3))
                for (size_t i = 0; i < 3; ++i)
                    cr.ToInt(*g, i, grid[i], 0, 3);
        content::CellDesc cell = content::MakeBoxCell(b->m_name, uint16_t(id), c.Vec("centre", true),
                                                      c.Vec("half", true), uint8_t(grid[0]), uint8_t(grid[1]),
                                                      uint8_t(grid[2]));
        // portal <cell | unit::cell> <axis> <at> <c1> <c2> <half> <+|->
        for (const SourceLine* line : b->FindAll("portal"))
        {
            float v[4] = {0, 0, 0, 0};
            if (!cr.Expect(*line, 7) || !c.Numbers(*line, 2, 4, v))
                break;
            const int axis = c.Axis(*line, 1);
            const std::string& side = line->m_values[6];
            if (side != "+" && side != "-")
                cr.Error(line->m_line, "a portal faces + or - along its axis");
            if (axis < 0 || !cr.Ok())
                break;
            content::PortalDesc p = content::MakeAxisPortal(axis, v[0], v[1], v[2], v[3], side == "+", -1);
            const std::string& target = line->m_values[0];
            if (target.find("::") != std::string::npos)
                p.targetName = target;
            else
            {
                for (size_t k = 0; k < blocks.size() && p.targetCell < 0; ++k)
                    if (blocks[k]->m_name == target)
                        p.targetCell = int32_t(k);
                if (p.targetCell < 0)
                    cr.Error(line->m_line, "unknown cell \"" + target + "\"");
            }
            cell.portals.push_back(p);
        }
        // occluder <id> <name> <axis> <at> <lo1> <hi1> <lo2> <hi2>
        for (const SourceLine* line : b->FindAll("occluder"))
        {
            int64_t occluderId = 0;
            float v[5] = {0, 0, 0, 0, 0};
            if (!cr.Expect(*line, 8) || !cr.ToInt(*line, 0, occluderId, 1, 65535) || !c.Numbers(*line, 3, 5, v))
                break;
            const int axis = c.Axis(*line, 2);
            if (axis < 0)
                break;
            cell.occluders.push_back(
                content::MakeAxisOccluder(uint16_t(occluderId), line->m_values[1], axis, v[0], v[1], v[2], v[3], v[4]));
        }
        boxes.push_back(content::BoxDesc{cell.centre, cell.halfExtents});
        out.cells.push_back(cell);
        if (!cr.Ok())
            r.Error(0, cr.GetError());
    }
    // The cooked BSP over the top-level cells' boxes (each a top-level cell).
    out.numTopLevelCells = uint32_t(out.cells.size());
    if (r.Ok())
        out.bsp = content::BuildBoxBSP(boxes);
}
} // namespace contentbuild
} // namespace kiv
