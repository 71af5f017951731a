#include "contentwriter/CellGroupWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

namespace kiv
{
namespace content
{
namespace
{
const uint32_t kCellGroupMagic = 0x4447434B;  // "KCGD"
const uint32_t kCellGroupVersion = 1;

class CellBlock
{
public:
    uint32_t Alloc(uint32_t size, uint32_t align)
    {
        uint32_t at = uint32_t((m_bytes.size() + align - 1) / align * align);
        m_bytes.resize(at + size, 0);
        return at;
    }
    void Put32(uint32_t at, uint32_t v) { memcpy(&m_bytes[at], &v, 4); }
    void Put16(uint32_t at, uint16_t v) { memcpy(&m_bytes[at], &v, 2); }
    void Put8(uint32_t at, uint8_t v) { m_bytes[at] = v; }
    void PutF(uint32_t at, float v) { memcpy(&m_bytes[at], &v, 4); }
    void PutVec(uint32_t at, const CellVec4& v)
    {
        PutF(at, v.x);
        PutF(at + 4, v.y);
        PutF(at + 8, v.z);
        PutF(at + 12, v.w);
    }
    uint32_t String(const std::string& s)
    {
        uint32_t at = Alloc(uint32_t(s.size() + 1), 1);
        memcpy(&m_bytes[at], s.c_str(), s.size() + 1);
        return at;
    }
    Bytes& Get() { return m_bytes; }

private:
    Bytes m_bytes;
};

CellVec4 Sub(const CellVec4& a, const CellVec4& b) { return CellVec4{a.x - b.x, a.y - b.y, a.z - b.z, 0}; }
CellVec4 Cross(const CellVec4& a, const CellVec4& b)
{
    return CellVec4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}
float Dot(const CellVec4& a, const CellVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CellVec4 PlaneOf(const CellVec4& a, const CellVec4& b, const CellVec4& c)
{
    CellVec4 n = Cross(Sub(b, a), Sub(c, a));
    float len = std::sqrt(Dot(n, n));
    if (len > 0)
    {
        n.x /= len;
        n.y /= len;
        n.z /= len;
    }
    n.w = Dot(n, a);
    return n;
}

float Axis(const CellVec4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
void SetAxis(CellVec4& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

void WriteBSP(CellBlock& b, uint32_t field, const std::vector<BSPNodeDesc>& nodes)
{
    if (nodes.empty())
        return;
    uint32_t at = b.Alloc(uint32_t(nodes.size() * 32), 16);
    b.Put32(field, at);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const BSPNodeDesc& n = nodes[i];
        uint32_t o = at + uint32_t(i) * 32;
        b.PutVec(o, n.plane);
        b.Put32(o + 16, uint32_t(n.frontChild));
        b.Put32(o + 20, uint32_t(n.frontLeaf));
        b.Put32(o + 24, uint32_t(n.backChild));
        b.Put32(o + 28, uint32_t(n.backLeaf));
    }
}

// Fills heap positions 1..n of the implicit search tree in order, so an
// in-order walk of the tree visits the names sorted.
void FillNameTree(std::vector<int>& tree, uint32_t pos, uint32_t n, const std::vector<int>& sorted, size_t& next)
{
    if (pos > n)
        return;
    FillNameTree(tree, 2 * pos, n, sorted, next);
    tree[pos] = sorted[next++];
    FillNameTree(tree, 2 * pos + 1, n, sorted, next);
}
} // namespace

CellDesc MakeBoxCell(const std::string& name, uint16_t id, CellVec4 centre, CellVec4 halfExtents, uint8_t gridX,
                     uint8_t gridY, uint8_t gridZ)
{
    CellDesc cell;
    cell.name = name;
    cell.id = id;
    cell.centre = centre;
    cell.halfExtents = halfExtents;
    cell.gridBits[0] = gridX;
    cell.gridBits[1] = gridY;
    cell.gridBits[2] = gridZ;
    return cell;
}

std::vector<BSPNodeDesc> BuildBoxBSP(const std::vector<BoxDesc>& boxes, const std::vector<int32_t>& leafCodes)
{
    std::vector<BSPNodeDesc> nodes;
    // Returns {child, leaf}: a node index, or -1 with the leaf code.
    std::function<std::pair<int32_t, int32_t>(std::vector<int>)> build = [&](std::vector<int> set) {
        if (set.size() == 1)
        {
            const BoxDesc& box = boxes[size_t(set[0])];
            int32_t code = leafCodes.empty() ? set[0] : leafCodes[size_t(set[0])];
            int32_t first = -1;
            int32_t prev = -1;
            for (int face = 0; face < 6; ++face)
            {
                int axis = face / 2;
                float sign = (face & 1) ? -1.0f : 1.0f;
                BSPNodeDesc n;
                SetAxis(n.plane, axis, sign);
                n.plane.w = sign * Axis(box.centre, axis) + Axis(box.halfExtents, axis);
                n.frontChild = -1;
                n.frontLeaf = -2;
                n.backChild = -1;
                n.backLeaf = code;
                nodes.push_back(n);
                int32_t index = int32_t(nodes.size() - 1);
                if (prev >= 0)
                    nodes[size_t(prev)].backChild = index;
                else
                    first = index;
                prev = index;
            }
            return std::make_pair(first, code);
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            std::vector<int> sorted = set;
            std::sort(sorted.begin(), sorted.end(), [&](int a, int b) {
                return Axis(boxes[size_t(a)].centre, axis) < Axis(boxes[size_t(b)].centre, axis);
            });
            for (size_t k = 1; k < sorted.size(); ++k)
            {
                float lowMax = -1e30f, highMin = 1e30f;
                for (size_t i = 0; i < k; ++i)
                {
                    const BoxDesc& b = boxes[size_t(sorted[i])];
                    lowMax = std::max(lowMax, Axis(b.centre, axis) + Axis(b.halfExtents, axis));
                }
                for (size_t i = k; i < sorted.size(); ++i)
                {
                    const BoxDesc& b = boxes[size_t(sorted[i])];
                    highMin = std::min(highMin, Axis(b.centre, axis) - Axis(b.halfExtents, axis));
                }
                if (lowMax > highMin)
                    continue;
                nodes.push_back(BSPNodeDesc{});
                size_t index = nodes.size() - 1;
                CellVec4 plane;
                SetAxis(plane, axis, 1.0f);
                plane.w = 0.5f * (lowMax + highMin);
                std::pair<int32_t, int32_t> back = build(std::vector<int>(sorted.begin(), sorted.begin() + long(k)));
                std::pair<int32_t, int32_t> front = build(std::vector<int>(sorted.begin() + long(k), sorted.end()));
                nodes[index].plane = plane;
                nodes[index].backChild = back.first;
                nodes[index].backLeaf = back.first == -1 ? back.second : -2;
                nodes[index].frontChild = front.first;
                nodes[index].frontLeaf = front.first == -1 ? front.second : -2;
                return std::make_pair(int32_t(index), -2);
            }
        }
        fprintf(stderr, "BuildBoxBSP: boxes overlap on every axis\n");
        return std::make_pair(int32_t(-1), int32_t(-2));
    };
    if (boxes.empty())
        return nodes;
    std::vector<int> all;
    for (size_t i = 0; i < boxes.size(); ++i)
        all.push_back(int(i));
    build(all);
    return nodes;
}

std::vector<BSPNodeDesc> BuildGridBSP(const BoxDesc& box, const uint8_t gridBits[3])
{
    std::vector<BSPNodeDesc> nodes;
    const uint32_t n[3] = {1u << gridBits[0], 1u << gridBits[1], 1u << gridBits[2]};
    if (n[0] * n[1] * n[2] <= 1)
        return nodes;
    std::function<std::pair<int32_t, int32_t>(uint32_t*, uint32_t*)> build = [&](uint32_t* lo, uint32_t* hi) {
        int axis = -1;
        uint32_t widest = 1;
        for (int a = 0; a < 3; ++a)
        {
            if (hi[a] - lo[a] > widest)
            {
                widest = hi[a] - lo[a];
                axis = a;
            }
        }
        if (axis < 0)
        {
            uint32_t index = lo[0] | (lo[1] << gridBits[0]) | (lo[2] << (gridBits[0] + gridBits[1]));
            return std::make_pair(int32_t(-1), SubCellLeaf(index));
        }
        uint32_t mid = (lo[axis] + hi[axis]) / 2;
        nodes.push_back(BSPNodeDesc{});
        size_t index = nodes.size() - 1;
        float minEdge = Axis(box.centre, axis) - Axis(box.halfExtents, axis);
        float step = 2.0f * Axis(box.halfExtents, axis) / float(n[axis]);
        uint32_t backHi[3] = {hi[0], hi[1], hi[2]};
        uint32_t frontLo[3] = {lo[0], lo[1], lo[2]};
        backHi[axis] = mid;
        frontLo[axis] = mid;
        std::pair<int32_t, int32_t> back = build(lo, backHi);
        std::pair<int32_t, int32_t> front = build(frontLo, hi);
        BSPNodeDesc& node = nodes[index];
        SetAxis(node.plane, axis, 1.0f);
        node.plane.w = minEdge + step * float(mid);
        node.backChild = back.first;
        node.backLeaf = back.second;
        node.frontChild = front.first;
        node.frontLeaf = front.second;
        return std::make_pair(int32_t(index), int32_t(-2));
    };
    uint32_t lo[3] = {0, 0, 0};
    uint32_t hi[3] = {n[0], n[1], n[2]};
    build(lo, hi);
    return nodes;
}

std::vector<TerrainNodeDesc> MakeTerrainQuadTree(CellVec4 centre, CellVec4 halfExtents, uint32_t levels)
{
    std::vector<TerrainNodeDesc> nodes;
    std::function<void(CellVec4, CellVec4, uint32_t)> build = [&](CellVec4 c, CellVec4 h, uint32_t level) {
        const size_t at = nodes.size();
        nodes.push_back(TerrainNodeDesc{c, h, 1, 0});
        if (level + 1 < levels)
        {
            const CellVec4 q{h.x * 0.5f, h.y * 0.5f, h.z, 0};
            for (int k = 0; k < 4; ++k)
                build(CellVec4{c.x + ((k & 1) ? q.x : -q.x), c.y + ((k & 2) ? q.y : -q.y), c.z, 0}, q, level + 1);
            nodes[at].childCount = 4;
        }
        nodes[at].subtreeSize = uint16_t(nodes.size() - at);
    };
    if (levels)
        build(centre, halfExtents, 0);
    return nodes;
}

PortalDesc MakeAxisPortal(int axis, float at, float c1, float c2, float half, bool positive, int32_t target)
{
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    PortalDesc p;
    p.targetCell = target;
    for (int i = 0; i < 4; ++i)
    {
        const float* c = corners[positive ? i : 3 - i];
        CellVec4 vert;
        SetAxis(vert, axis, at);
        SetAxis(vert, u, c1 + c[0]);
        SetAxis(vert, v, c2 + c[1]);
        vert.w = 1.0f;
        p.vertices.push_back(vert);
    }
    return p;
}

Bytes WriteCellGroup(const CellGroupDesc& desc)
{
    const uint32_t numCells = uint32_t(desc.cells.size());
    if (numCells == 0 || desc.numTopLevelCells == 0 || desc.numTopLevelCells > numCells)
    {
        fprintf(stderr, "WriteCellGroup: %u cells, %u top-level\n", numCells, desc.numTopLevelCells);
        return Bytes();
    }
    CellBlock b;
    const uint32_t fileHeader = b.Alloc(32, 16);
    const uint32_t record = b.Alloc(32, 4);
    const uint32_t header = b.Alloc(24, 4);
    b.Put32(record + 0, header);

    // Symbols: the unit name, the cell-name tree, then the cross-unit names.
    std::vector<std::string> symbols;
    symbols.push_back(desc.unitName);
    std::vector<int> sortedCells;
    for (uint32_t i = 0; i < numCells; ++i)
        sortedCells.push_back(int(i));
    // The scene searches the tree comparing names as signed bytes.
    std::sort(sortedCells.begin(), sortedCells.end(), [&](int a, int c) {
        const std::string& x = desc.cells[size_t(a)].name;
        const std::string& y = desc.cells[size_t(c)].name;
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                            [](char p, char q) { return static_cast<signed char>(p) < static_cast<signed char>(q); });
    });
    std::vector<int> tree(numCells + 1, -1);
    size_t next = 0;
    FillNameTree(tree, 1, numCells, sortedCells, next);
    for (uint32_t pos = 1; pos <= numCells; ++pos)
        symbols.push_back(desc.cells[size_t(tree[pos])].name);
    std::map<std::string, uint32_t> crossUnit;
    for (const CellDesc& cell : desc.cells)
    {
        for (const PortalDesc& p : cell.portals)
        {
            if (p.targetCell < 0 && !crossUnit.count(p.targetName))
            {
                crossUnit[p.targetName] = uint32_t(symbols.size());
                symbols.push_back(p.targetName);
            }
        }
    }

    b.Put32(header + 0, numCells);
    b.Put32(header + 4, desc.numTopLevelCells);
    b.Put32(header + 8, uint32_t(desc.bsp.size()));
    b.Put32(header + 12, uint32_t(desc.streamGroups.size()));
    b.Put32(header + 16, uint32_t(symbols.size()));
    b.Put32(header + 20, numCells + 1);

    WriteBSP(b, record + 8, desc.bsp);

    std::vector<uint32_t> streamGroupAt;
    if (!desc.streamGroups.empty())
    {
        uint32_t at = b.Alloc(uint32_t(desc.streamGroups.size() * 20), 4);
        b.Put32(record + 12, at);
        for (size_t g = 0; g < desc.streamGroups.size(); ++g)
        {
            uint32_t rec = at + uint32_t(g) * 20;
            streamGroupAt.push_back(rec);
            b.Put32(rec + 0, b.String(desc.streamGroups[g].name));
            b.Put32(rec + 4, desc.streamGroups[g].numSlots);
            if (desc.streamGroups[g].numSlots)
                b.Put32(rec + 8, b.Alloc(desc.streamGroups[g].numSlots * 4, 4));
        }
    }

    std::vector<uint32_t> linkAt;
    for (const PortalLinkDesc& link : desc.links)
    {
        uint32_t at = b.Alloc(32, 4);
        linkAt.push_back(at);
        b.Put32(at + 4, uint32_t(link.kind));
        if (!link.name.empty())
            b.Put32(at + 16, b.String(link.name));
    }

    // Terrain objects, then the lists that name them.
    std::vector<uint32_t> objectAt;
    for (const TerrainObjectDesc& o : desc.terrainObjects)
    {
        const uint32_t at = b.Alloc(80, 16);
        objectAt.push_back(at);
        const CellVec4 rows[4] = {CellVec4{1, 0, 0, 0}, CellVec4{0, 1, 0, 0}, CellVec4{0, 0, 1, 0},
                                  CellVec4{o.translation.x, o.translation.y, o.translation.z, 1}};
        for (int r = 0; r < 4; ++r)
            b.PutVec(at + uint32_t(r) * 16, rows[r]);
        const uint32_t nodes = b.Alloc(uint32_t(std::max<size_t>(o.nodes.size(), 1) * 64), 16);
        b.Put32(at + 0x40, o.nodes.empty() ? 0 : nodes);
        b.Put32(at + 0x44, uint32_t(o.nodes.size()));
        if (!o.name.empty())
            b.Put32(at + 0x48, b.String(o.name));
        b.Put32(at + 0x4C, o.flags);
        for (size_t n = 0; n < o.nodes.size(); ++n)
        {
            const uint32_t node = nodes + uint32_t(n) * 64;
            b.PutVec(node, o.nodes[n].centre);
            b.PutVec(node + 16, o.nodes[n].halfExtents);
            b.Put16(node + 60, o.nodes[n].subtreeSize);
            b.Put8(node + 62, o.nodes[n].childCount);
        }
    }
    auto writeRecords = [&](uint32_t at, const std::vector<TerrainRecordDesc>& records) {
        for (size_t r = 0; r < records.size(); ++r)
        {
            const TerrainRecordDesc& t = records[r];
            const uint32_t rec = at + uint32_t(r) * 16;
            if (t.object >= 0 && size_t(t.object) < objectAt.size())
                b.Put32(rec, objectAt[size_t(t.object)]);
            b.Put32(rec + 4, t.flags);
            b.Put32(rec + 8, t.regionBits);
            b.Put32(rec + 12, t.lightMask);
        }
    };
    auto writeList = [&](uint32_t field, const std::vector<TerrainRecordDesc>& records) {
        if (records.empty())
            return;
        const uint32_t list = b.Alloc(4 + uint32_t(records.size()) * 16, 4);
        b.Put32(field, list);
        b.Put32(list, uint32_t(records.size()));
        writeRecords(list + 4, records);
    };
    writeList(record + 24, desc.sharedTerrain);
    writeList(record + 28, desc.exteriorTerrain);
    std::vector<uint32_t> imfAt;
    for (const ImfDesc& imf : desc.imfs)
    {
        const uint32_t at = b.Alloc(20, 4);
        imfAt.push_back(at);
        b.Put32(at, imf.type);
        b.Put32(at + 4, imf.flags);
        b.Put32(at + 8, imf.numMeshEntries);
        b.Put32(at + 12, uint32_t(imf.sharedTerrain.size()));
        if (!imf.sharedTerrain.empty())
        {
            const uint32_t records = b.Alloc(uint32_t(imf.sharedTerrain.size()) * 16, 4);
            b.Put32(at + 16, records);
            writeRecords(records, imf.sharedTerrain);
        }
    }
    std::vector<uint32_t> imfRefAt;
    for (const ImfReferenceDesc& ref : desc.imfReferences)
    {
        const uint32_t at = b.Alloc(112, 16);
        imfRefAt.push_back(at);
        const CellVec4 rows[4] = {CellVec4{1, 0, 0, 0}, CellVec4{0, 1, 0, 0}, CellVec4{0, 0, 1, 0},
                                  CellVec4{ref.translation.x, ref.translation.y, ref.translation.z, 1}};
        for (int r = 0; r < 4; ++r)
            b.PutVec(at + uint32_t(r) * 16, rows[r]);
        if (ref.hasTransform)
        {
            const uint32_t extra = b.Alloc(64, 16);
            b.Put32(at + 0x40, extra);
            const CellVec4 t[4] = {CellVec4{1, 0, 0, 0}, CellVec4{0, 1, 0, 0}, CellVec4{0, 0, 1, 0},
                                   CellVec4{ref.transformTranslation.x, ref.transformTranslation.y,
                                            ref.transformTranslation.z, 1}};
            for (int r = 0; r < 4; ++r)
                b.PutVec(extra + uint32_t(r) * 16, t[r]);
        }
        if (ref.imf >= 0 && size_t(ref.imf) < imfAt.size())
            b.Put32(at + 0x44, imfAt[size_t(ref.imf)]);
        b.Put8(at + 0x4C, ref.flags);
        b.PutVec(at + 0x50, ref.scale);
        if (!ref.name.empty())
            b.Put32(at + 0x60, b.String(ref.name));
    }
    if (!desc.imfReferences.empty())
    {
        const uint32_t placement = b.Alloc(8, 4);
        const uint32_t refs = b.Alloc(uint32_t(imfRefAt.size()) * 4, 4);
        b.Put32(record + 4, placement);
        b.Put32(placement, uint32_t(imfRefAt.size()));
        b.Put32(placement + 4, refs);
        for (size_t r = 0; r < imfRefAt.size(); ++r)
            b.Put32(refs + uint32_t(r) * 4, imfRefAt[r]);
    }

    const uint32_t symbolTable = b.Alloc(uint32_t(symbols.size() * 4), 4);
    b.Put32(record + 16, symbolTable);
    const uint32_t stringsStart = symbolTable + uint32_t(symbols.size() * 4);
    for (size_t i = 0; i < symbols.size(); ++i)
    {
        uint32_t at = b.String(symbols[i]);
        b.Put32(symbolTable + uint32_t(i) * 4, at - stringsStart);
        if (i >= 1 && i <= numCells)
        {
            // The cell's index and a second value (0) right after the name, unaligned.
            uint32_t word = uint32_t(tree[i]);
            uint32_t w = b.Alloc(4, 1);
            memcpy(&b.Get()[w], &word, 4);
        }
    }

    const uint32_t cellArray = b.Alloc(numCells * 4, 4);
    b.Put32(record + 20, cellArray);
    for (uint32_t i = 0; i < numCells; ++i)
    {
        const CellDesc& cell = desc.cells[i];
        const uint32_t data = b.Alloc(36, 4);
        b.Put32(cellArray + 4 * i, data);
        const uint32_t h = b.Alloc(0x60, 16);
        b.Put32(data + 0, h);
        b.Put32(h + 0, b.String(cell.name));
        b.PutVec(h + 0x10, cell.centre);
        b.PutVec(h + 0x20, cell.halfExtents);
        b.Put8(h + 0x30, cell.gridBits[0]);
        b.Put8(h + 0x31, cell.gridBits[1]);
        b.Put8(h + 0x32, cell.gridBits[2]);
        b.Put8(h + 0x33, uint8_t(cell.gridBits[0] + cell.gridBits[1]));
        b.Put16(h + 0x36, cell.id);
        b.Put16(h + 0x3A, uint16_t(cell.portals.size()));
        b.Put16(h + 0x3E, uint16_t(cell.omniTargets.size()));
        b.Put16(h + 0x40, uint16_t(cell.occluders.size()));
        b.Put16(h + 0x44, cell.numChildren);
        b.Put16(h + 0x48, cell.firstChild);
        b.Put8(h + 0x4A, cell.flags);
        for (int c = 0; c < 4; ++c)
            b.Put8(h + 0x4C + uint32_t(c), cell.colour[c]);
        if (cell.streamGroup >= 0 && size_t(cell.streamGroup) < streamGroupAt.size())
            b.Put32(h + 0x50, streamGroupAt[size_t(cell.streamGroup)]);
        b.Put16(h + 0x38, uint16_t(cell.terrainGroups.size()));
        if (!cell.terrainGroups.empty())
        {
            const uint32_t records = b.Alloc(uint32_t(cell.terrainGroups.size()) * 16, 4);
            b.Put32(data + 4, records);
            writeRecords(records, cell.terrainGroups);
        }
        if (!cell.instancedTerrain.empty())
        {
            const uint32_t list = b.Alloc(12, 4);
            const uint32_t records = b.Alloc(uint32_t(cell.instancedTerrain.size()) * 16, 4);
            b.Put32(h + 0x58, list);
            b.Put32(list + 4, uint32_t(cell.instancedTerrain.size()));
            b.Put32(list + 8, records);
            writeRecords(records, cell.instancedTerrain);
        }
        if (cell.imfReference >= 0 && size_t(cell.imfReference) < imfRefAt.size())
            b.Put32(h + 0x5C, imfRefAt[size_t(cell.imfReference)]);
        if (!cell.mesh.vertices.empty())
        {
            const uint32_t mesh = b.Alloc(16, 4);
            const uint32_t verts = b.Alloc(uint32_t(cell.mesh.vertices.size()) * 16, 16);
            const uint32_t indices = b.Alloc(uint32_t(std::max<size_t>(cell.mesh.indices.size(), 1)) * 4, 4);
            b.Put32(data + 32, mesh);
            b.Put32(mesh, uint32_t(cell.mesh.vertices.size()));
            b.Put32(mesh + 4, verts);
            b.Put32(mesh + 8, uint32_t(cell.mesh.indices.size() / 3));
            b.Put32(mesh + 12, cell.mesh.indices.size() >= 3 ? indices : 0);
            for (size_t v = 0; v < cell.mesh.vertices.size(); ++v)
                b.PutVec(verts + uint32_t(v) * 16, cell.mesh.vertices[v]);
            for (size_t k = 0; k < cell.mesh.indices.size(); ++k)
                b.Put32(indices + uint32_t(k) * 4, cell.mesh.indices[k]);
        }

        if (!cell.portals.empty())
        {
            const uint32_t portals = b.Alloc(uint32_t(cell.portals.size() * 64), 16);
            b.Put32(data + 8, portals);
            size_t numVerts = 0;
            for (const PortalDesc& p : cell.portals)
                numVerts += p.vertices.size();
            const uint32_t pool = b.Alloc(uint32_t(std::max<size_t>(numVerts, 1) * 16), 16);
            b.Put32(data + 12, pool);
            uint32_t first = 0;
            for (size_t k = 0; k < cell.portals.size(); ++k)
            {
                const PortalDesc& p = cell.portals[k];
                const uint32_t rec = portals + uint32_t(k) * 64;
                CellVec4 lo{1e30f, 1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f, -1e30f};
                for (size_t v = 0; v < p.vertices.size(); ++v)
                {
                    const CellVec4& q = p.vertices[v];
                    b.PutVec(pool + (first + uint32_t(v)) * 16, q);
                    lo = CellVec4{std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z), std::min(lo.w, q.w)};
                    hi = CellVec4{std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z), std::max(hi.w, q.w)};
                }
                if (p.vertices.size() >= 3)
                    b.PutVec(rec + 0, PlaneOf(p.vertices[0], p.vertices[1], p.vertices[2]));
                b.PutVec(rec + 0x10, lo);
                b.PutVec(rec + 0x20, hi);
                if (p.targetCell >= 0)
                    b.Put32(rec + 0x30, uint32_t(p.targetCell));
                else
                    b.Put32(rec + 0x30, 0x80000000u | crossUnit[p.targetName]);
                b.Put16(rec + 0x34, uint16_t(first));
                b.Put16(rec + 0x36, uint16_t(p.vertices.size()));
                if (p.link >= 0 && size_t(p.link) < linkAt.size())
                    b.Put32(rec + 0x38, linkAt[size_t(p.link)]);
                first += uint32_t(p.vertices.size());
            }
        }
        if (!cell.omniTargets.empty())
        {
            const uint32_t targets = b.Alloc(uint32_t(cell.omniTargets.size() * 4), 4);
            b.Put32(data + 16, targets);
            for (size_t k = 0; k < cell.omniTargets.size(); ++k)
                b.Put32(targets + uint32_t(k) * 4, cell.omniTargets[k]);
            if (!cell.omniLinks.empty())
            {
                const uint32_t links = b.Alloc(uint32_t(cell.omniTargets.size() * 4), 4);
                b.Put32(data + 20, links);
                for (size_t k = 0; k < cell.omniLinks.size() && k < cell.omniTargets.size(); ++k)
                {
                    if (cell.omniLinks[k] >= 0 && size_t(cell.omniLinks[k]) < linkAt.size())
                        b.Put32(links + uint32_t(k) * 4, linkAt[size_t(cell.omniLinks[k])]);
                }
            }
        }
        if (!cell.occluders.empty())
        {
            const uint32_t array = b.Alloc(uint32_t(cell.occluders.size() * 4), 4);
            b.Put32(data + 24, array);
            for (size_t k = 0; k < cell.occluders.size(); ++k)
            {
                const OccluderDesc& o = cell.occluders[k];
                const uint32_t rec = b.Alloc(48, 16);
                b.Put32(array + uint32_t(k) * 4, rec);
                const uint32_t od = b.Alloc(16, 4);
                b.Put32(rec + 0, od);
                b.Put16(od + 0, o.id);
                b.Put32(od + 4, b.String(o.name));
                b.Put8(od + 8, o.shape);
                b.Put8(od + 9, o.notForLights ? 1 : 0);
                b.PutF(od + 12, o.cullDistance);
                const uint32_t faces = uint32_t(o.faces.size());
                uint32_t edges = o.edges;
                if (edges == 0)
                    edges = faces < 2 ? uint32_t(o.vertices.size()) : uint32_t(o.vertices.size()) + faces - 2;
                b.Put16(rec + 4, uint16_t(faces));
                b.Put16(rec + 6, uint16_t(edges));
                const uint32_t planes = b.Alloc(std::max(faces, 1u) * 16, 16);
                b.Put32(rec + 8, planes);
                const uint32_t counts = b.Alloc(std::max(faces, 1u), 1);
                b.Put32(rec + 12, counts);
                const uint32_t verts = b.Alloc(uint32_t(std::max<size_t>(o.vertices.size(), 1) * 16), 16);
                b.Put32(rec + 16, verts);
                CellVec4 centre;
                for (size_t v = 0; v < o.vertices.size(); ++v)
                {
                    b.PutVec(verts + uint32_t(v) * 16, o.vertices[v]);
                    centre.x += o.vertices[v].x / float(o.vertices.size());
                    centre.y += o.vertices[v].y / float(o.vertices.size());
                    centre.z += o.vertices[v].z / float(o.vertices.size());
                }
                uint32_t totalIndices = 0;
                for (const std::vector<uint16_t>& f : o.faces)
                    totalIndices += uint32_t(f.size());
                const uint32_t indices = b.Alloc(std::max(totalIndices, 1u) * 2, 2);
                b.Put32(rec + 20, indices);
                uint32_t nextIndex = 0;
                for (uint32_t f = 0; f < faces; ++f)
                {
                    const std::vector<uint16_t>& face = o.faces[f];
                    b.Put8(counts + f, uint8_t(face.size()));
                    for (uint16_t idx : face)
                        b.Put16(indices + 2 * nextIndex++, idx);
                    if (face.size() >= 3 && face[0] < o.vertices.size() && face[1] < o.vertices.size() &&
                        face[2] < o.vertices.size())
                        b.PutVec(planes + f * 16, PlaneOf(o.vertices[face[0]], o.vertices[face[1]], o.vertices[face[2]]));
                }
                b.Put8(rec + 0x1C, o.enabled ? 1 : 0);
                b.PutVec(rec + 0x20, centre);
            }
        }
        std::vector<BSPNodeDesc> bsp = cell.bsp;
        const bool hasExtents = cell.halfExtents.x != 0 || cell.halfExtents.y != 0 || cell.halfExtents.z != 0;
        if (bsp.empty() && hasExtents)
            bsp = BuildGridBSP(BoxDesc{cell.centre, cell.halfExtents}, cell.gridBits);
        b.Put16(h + 0x42, uint16_t(bsp.size()));
        WriteBSP(b, data + 28, bsp);
    }

    Bytes& out = b.Get();
    out.resize((out.size() + 15) / 16 * 16, 0);
    b.Put32(fileHeader + 0, kCellGroupMagic);
    b.Put32(fileHeader + 4, kCellGroupVersion);
    b.Put32(fileHeader + 8, uint32_t(out.size()));
    return out;
}
} // namespace content
} // namespace kiv
