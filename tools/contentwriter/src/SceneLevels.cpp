#include "contentwriter/SceneLevels.h"

namespace kiv
{
namespace content
{
CellGroupDesc MakeCorridorLevel(const CorridorLevelDesc& desc)
{
    CellGroupDesc g;
    g.unitName = desc.unitName;
    std::vector<BoxDesc> boxes;
    for (uint32_t i = 0; i < desc.numCells; ++i)
    {
        const float cx = (float(i) + 0.5f) * desc.cellLength;
        CellDesc cell = MakeBoxCell("cell" + std::to_string(i), uint16_t(desc.firstId + i), CellVec4{cx, 0, 0, 0},
                                    CellVec4{0.5f * desc.cellLength, desc.halfWidth, desc.halfWidth, 0},
                                    desc.gridBitsX, 0, 0);
        // The portal towards the previous cell faces +x (into this cell), the
        // one towards the next faces -x.
        if (i > 0)
        {
            PortalDesc p = MakeAxisPortal(0, float(i) * desc.cellLength, 0, 0, desc.portalHalfSize, true, int32_t(i - 1));
            if (desc.linkPortals)
                p.link = int32_t(i - 1);
            cell.portals.push_back(p);
        }
        if (i + 1 < desc.numCells)
        {
            PortalDesc p =
                MakeAxisPortal(0, float(i + 1) * desc.cellLength, 0, 0, desc.portalHalfSize, false, int32_t(i + 1));
            if (desc.linkPortals)
                p.link = int32_t(i);
            cell.portals.push_back(p);
        }
        boxes.push_back(BoxDesc{cell.centre, cell.halfExtents});
        g.cells.push_back(cell);
    }
    if (desc.linkPortals)
    {
        for (uint32_t i = 0; i + 1 < desc.numCells; ++i)
            g.links.push_back(PortalLinkDesc{0, "opening" + std::to_string(i)});
    }
    g.numTopLevelCells = desc.numCells;
    g.bsp = BuildBoxBSP(boxes);
    return g;
}

CellGroupDesc MakeGridLevel(const GridLevelDesc& desc)
{
    CellGroupDesc g;
    g.unitName = desc.unitName;
    std::vector<BoxDesc> boxes;
    const float s = desc.cellSize;
    for (uint32_t r = 0; r < desc.rows; ++r)
    {
        for (uint32_t c = 0; c < desc.cols; ++c)
        {
            const uint32_t index = r * desc.cols + c;
            const float cx = (float(c) + 0.5f) * s, cy = (float(r) + 0.5f) * s;
            CellDesc cell = MakeBoxCell("c" + std::to_string(r) + "_" + std::to_string(c), uint16_t(desc.firstId + index),
                                        CellVec4{cx, cy, 0, 0}, CellVec4{0.5f * s, 0.5f * s, desc.height, 0},
                                        desc.gridBits, desc.gridBits, 0);
            const float h = desc.portalHalfSize;
            if (c > 0)
                cell.portals.push_back(MakeAxisPortal(0, float(c) * s, cy, 0, h, true, int32_t(index - 1)));
            if (c + 1 < desc.cols)
                cell.portals.push_back(MakeAxisPortal(0, float(c + 1) * s, cy, 0, h, false, int32_t(index + 1)));
            if (r > 0)
                cell.portals.push_back(MakeAxisPortal(1, float(r) * s, 0, cx, h, true, int32_t(index - desc.cols)));
            if (r + 1 < desc.rows)
                cell.portals.push_back(MakeAxisPortal(1, float(r + 1) * s, 0, cx, h, false, int32_t(index + desc.cols)));
            boxes.push_back(BoxDesc{cell.centre, cell.halfExtents});
            g.cells.push_back(cell);
        }
    }
    g.numTopLevelCells = uint32_t(g.cells.size());
    g.bsp = BuildBoxBSP(boxes);
    return g;
}

OccluderDesc MakeAxisOccluder(uint16_t id, const std::string& name, int axis, float at, float lo1, float hi1,
                              float lo2, float hi2)
{
    OccluderDesc o;
    o.id = id;
    o.name = name;
    o.shape = 0;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float corners[4][2] = {{lo1, lo2}, {hi1, lo2}, {hi1, hi2}, {lo1, hi2}};
    for (int i = 0; i < 4; ++i)
    {
        CellVec4 p;
        float* comp[3] = {&p.x, &p.y, &p.z};
        *comp[axis] = at;
        *comp[u] = corners[i][0];
        *comp[v] = corners[i][1];
        p.w = 1.0f;
        o.vertices.push_back(p);
    }
    o.faces.push_back({0, 1, 2, 3});
    return o;
}
} // namespace content
} // namespace kiv
