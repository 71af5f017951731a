#include "CellDataBinder.h"

#include "kivScene/CellDataLoader.h"
#include "kivSys/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
TraceLog s_sceneLog("Scene", nullptr, TraceLog::kOn);

const uint32 kRecordOffset = sizeof(CellGroupFileHeader);
} // namespace

uint32 GetSceneLogId()
{
    return uint32(s_sceneLog.GetIndex());
}

CellGroupData* BindCellGroupData(void* block, uint32 size)
{
    if (!block || (reinterpret_cast<uintptr_t>(block) & 3) != 0)
    {
        TraceLogPrintf(GetSceneLogId(), "Cell data refused: block %p is null or not 4-byte aligned\n", block);
        return nullptr;
    }
    CellDataBinder binder(static_cast<uint8*>(block), size);
    return binder.Bind();
}

void ReleaseCellGroupData(CellGroupData* data)
{
    if (!data)
        return;
    CellGroupFileHeader* header =
        reinterpret_cast<CellGroupFileHeader*>(reinterpret_cast<uint8*>(data) - kRecordOffset);
    header->m_flags &= ~uint32(CellGroupFileHeader::kFlagInUse);
}

CellDataBinder::CellDataBinder(uint8* block, uint32 size)
    : m_block(block), m_size(size), m_oldBase(0), m_wasBound(false), m_record(kRecordOffset), m_header(0),
      m_numCells(0), m_numTopLevel(0), m_numSymbols(0), m_symbols(0), m_streamGroups(0), m_numStreamGroups(0),
      m_cellArray(0)
{
}

bool CellDataBinder::Fail(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    TraceLogPrintf(GetSceneLogId(), "Cell data refused: %s\n", text);
    return false;
}

uint32 CellDataBinder::Read32(uint32 offset) const
{
    uint32 v;
    memcpy(&v, m_block + offset, 4);
    return v;
}

uint16 CellDataBinder::Read16(uint32 offset) const
{
    uint16 v;
    memcpy(&v, m_block + offset, 2);
    return v;
}

float CellDataBinder::ReadFloat(uint32 offset) const
{
    float v;
    memcpy(&v, m_block + offset, 4);
    return v;
}

bool CellDataBinder::Pointer(uint32 field, uint64 bytes, uint32 align, bool required, uint32* target, const char* what)
{
    *target = 0;
    if (!Has(field, 4))
        return Fail("%s: field at %u lies outside the block", what, field);
    uint32 v = Read32(field);
    if (v == 0)
    {
        if (required)
            return Fail("%s is missing", what);
        return true;
    }
    if (m_wasBound)
    {
        if (v < m_oldBase || v - m_oldBase >= m_size)
            return Fail("%s: address 0x%x lies outside the bound block", what, v);
        v -= m_oldBase;
    }
    if (v < kRecordOffset || !Has(v, bytes))
        return Fail("%s: offset %u + %llu bytes lies outside the block of %u bytes", what, v,
                    (unsigned long long)bytes, m_size);
    if (align > 1 && (v % align) != 0)
        return Fail("%s: offset %u is not %u-byte aligned", what, v, align);
    m_fixes.push_back(Fix{field, v});
    *target = v;
    return true;
}

bool CellDataBinder::String(uint32 offset, uint32* end, const char* what)
{
    if (offset == 0 || offset >= m_size)
        return Fail("%s: string outside the block", what);
    const void* zero = memchr(m_block + offset, 0, m_size - offset);
    if (!zero)
        return Fail("%s: string not terminated inside the block", what);
    *end = uint32(static_cast<const uint8*>(zero) - m_block);
    return true;
}

CellGroupData* CellDataBinder::Bind()
{
    if (!Has(0, kRecordOffset + sizeof(CellGroupData)))
    {
        Fail("block of %u bytes is too small", m_size);
        return nullptr;
    }
    CellGroupFileHeader fileHeader;
    memcpy(&fileHeader, m_block, sizeof(fileHeader));
    if (fileHeader.m_magic != CellGroupFileHeader::kMagic || fileHeader.m_version != CellGroupFileHeader::kVersion)
    {
        Fail("not a cell-group block (magic 0x%08x, version %u)", fileHeader.m_magic, fileHeader.m_version);
        return nullptr;
    }
    if (fileHeader.m_size != m_size)
    {
        Fail("block says %u bytes, %u were given", fileHeader.m_size, m_size);
        return nullptr;
    }
    if (fileHeader.m_flags & CellGroupFileHeader::kFlagInUse)
    {
        Fail("block is already read by a live cell group");
        return nullptr;
    }
    m_wasBound = (fileHeader.m_flags & CellGroupFileHeader::kFlagBound) != 0;
    m_oldBase = m_wasBound ? fileHeader.m_boundBase : 0;

    if (!CheckGroup())
        return nullptr;
    Apply();
    return reinterpret_cast<CellGroupData*>(m_block + kRecordOffset);
}

bool CellDataBinder::CheckGroup()
{
    const uint32 rec = m_record;
    if (!Pointer(rec + 0, sizeof(CellGroupHeader), 4, true, &m_header, "group header"))
        return false;
    m_numCells = Read32(m_header + 0);
    m_numTopLevel = Read32(m_header + 4);
    const uint32 bspCount = Read32(m_header + 8);
    m_numStreamGroups = Read32(m_header + 12);
    m_numSymbols = Read32(m_header + 16);
    const uint32 nameTreeEnd = Read32(m_header + 20);
    if (m_numCells == 0 || m_numCells > 0xFFFF)
        return Fail("cell count %u is outside 1..65535", m_numCells);
    if (m_numTopLevel == 0 || m_numTopLevel > m_numCells)
        return Fail("top-level cell count %u is outside 1..%u", m_numTopLevel, m_numCells);
    if (bspCount == 0 && m_numTopLevel != 1)
        return Fail("a group without BSP must have one top-level cell, not %u", m_numTopLevel);
    if (m_numSymbols == 0)
        return Fail("the symbol table has no unit name");
    if (nameTreeEnd > m_numSymbols)
        return Fail("cell-name tree end %u is past the %u symbols", nameTreeEnd, m_numSymbols);

    uint32 placement;
    if (!Pointer(rec + 4, sizeof(CellImfPlacement), 4, false, &placement, "IMF placement"))
        return false;
    if (placement)
    {
        const uint32 numRefs = Read32(placement);
        uint32 refs;
        if (!Pointer(placement + 4, uint64(numRefs) * 4, 4, numRefs != 0, &refs, "IMF references"))
            return false;
        for (uint32 i = 0; i < numRefs; ++i)
        {
            uint32 ref;
            if (!Pointer(refs + 4 * i, sizeof(CellImfReference), 16, true, &ref, "IMF reference") ||
                !CheckImfReference(ref))
                return false;
        }
    }
    uint32 bsp;
    if (!Pointer(rec + 8, uint64(bspCount) * sizeof(CookedBSPNode), 4, bspCount != 0, &bsp, "group BSP"))
        return false;
    if (bspCount && !CheckBSP(bsp, bspCount, m_numTopLevel, 0, "group"))
        return false;
    if (!Pointer(rec + 12, uint64(m_numStreamGroups) * sizeof(CellStreamGroup), 4, m_numStreamGroups != 0,
                 &m_streamGroups, "stream groups"))
        return false;
    if (!CheckStreamGroups())
        return false;
    if (!Pointer(rec + 16, uint64(m_numSymbols) * 4, 4, true, &m_symbols, "symbol table"))
        return false;
    if (!CheckSymbols())
        return false;
    if (!Pointer(rec + 20, uint64(m_numCells) * 4, 4, true, &m_cellArray, "cell array"))
        return false;
    for (uint32 t = 0; t < 2; ++t)
    {
        uint32 list;
        if (!Pointer(rec + 24 + 4 * t, 4, 4, false, &list, t ? "exterior terrain list" : "shared terrain list"))
            return false;
        if (list && !Has(list + 4, uint64(Read32(list)) * sizeof(CellTerrainRecord)))
            return Fail("terrain list of %u records runs past the block", Read32(list));
        if (list && !CheckTerrainRecords(list + 4, Read32(list), t ? "exterior terrain" : "shared terrain"))
            return false;
    }

    m_parents.resize(m_numCells, 0u);
    m_streamUse.resize(m_numStreamGroups, 0u);
    for (uint32 i = 0; i < m_numCells; ++i)
    {
        if (!CheckCell(i))
            return false;
    }
    return CheckHierarchy();
}

bool CellDataBinder::CheckStreamGroups()
{
    for (uint32 g = 0; g < m_numStreamGroups; ++g)
    {
        const uint32 rec = m_streamGroups + g * sizeof(CellStreamGroup);
        uint32 name, end, slots, resolve;
        if (!Pointer(rec + 0, 1, 1, true, &name, "stream group name") || !String(name, &end, "stream group name"))
            return false;
        const uint32 numSlots = Read32(rec + 4);
        if (!Pointer(rec + 8, uint64(numSlots) * 4, 4, numSlots != 0, &slots, "stream group slots"))
            return false;
        for (uint32 s = 0; s < numSlots; ++s)
        {
            if (Read32(slots + 4 * s) != 0)
                return Fail("stream group %u slot %u is not free", g, s);
        }
        if (!Pointer(rec + 16, 4, 4, false, &resolve, "stream group resolve object"))
            return false;
    }
    return true;
}

bool CellDataBinder::CheckSymbols()
{
    const uint32 strings = m_symbols + 4 * m_numSymbols;
    for (uint32 i = 0; i < m_numSymbols; ++i)
    {
        const uint32 entry = m_symbols + 4 * i;
        uint32 v = Read32(entry);
        if (m_wasBound)
            v = v - m_oldBase - strings;
        const uint32 at = strings + v;
        if (v >= m_size || at >= m_size)
            return Fail("symbol %u lies outside the block", i);
        uint32 end;
        if (!String(at, &end, "symbol"))
            return false;
        m_symbolFixes.push_back(entry);
        m_symbolFixes.push_back(at);
        const uint32 nameTreeEnd = Read32(m_header + 20);
        if (i >= 1 && i < nameTreeEnd)
        {
            // The word after each cell name is unaligned by design: read it bytewise.
            if (!Has(end + 1, 4))
                return Fail("cell name symbol %u has no index word", i);
            const uint32 word = Read32(end + 1);
            if ((word & 0xFFFF) >= m_numCells)
                return Fail("cell name symbol %u names cell %u of %u", i, word & 0xFFFF, m_numCells);
        }
    }
    return true;
}

int64 CellDataBinder::BSPChildIndex(uint32 nodes, uint32 field) const
{
    // Bound blocks hold node addresses (-1 stays -1); fresh ones node indices.
    const uint32 v = Read32(field);
    if (v == 0xFFFFFFFFu || !m_wasBound)
        return int64(int32(v));
    const uint32 rel = v - m_oldBase - nodes;
    if (v - m_oldBase < nodes || rel % sizeof(CookedBSPNode) != 0)
        return -2;  // not a node of this tree: refused by the range check
    return int64(rel / sizeof(CookedBSPNode));
}

namespace
{
// Said before every refusal of a cooked BSP: the content is to be rebuilt.
void CellDataReportBadBSP()
{
    TraceLogPrintf(GetSceneLogId(), "Bad BSP content, try rebuilding the unit\n");
}
} // namespace

bool CellDataBinder::CheckBSP(uint32 nodes, uint32 count, uint32 numChildren, uint32 numSubCells, const char* owner)
{
    // Every index and leaf code is checked, then the nodes must form a tree:
    // walked from the root, no node may be reached twice (no cycle, no sharing),
    // so walks over it end after at most `count` nodes.
    for (uint32 n = 0; n < count; ++n)
    {
        const uint32 node = nodes + n * sizeof(CookedBSPNode);
        for (uint32 side = 0; side < 2; ++side)
        {
            const int64 child = BSPChildIndex(nodes, node + 16 + 8 * side);
            const int32 leaf = int32(Read32(node + 20 + 8 * side));
            if (child != -1 && (child < 0 || child >= int64(count)))
                return CellDataReportBadBSP(), Fail("%s BSP node %u: child index %lld (of %u nodes)", owner, n, (long long)child, count);
            if (child != -1)
            {
                m_fixes.push_back(Fix{node + 16 + 8 * side, nodes + uint32(child) * uint32(sizeof(CookedBSPNode))});
                continue;
            }
            if (leaf >= 0)
            {
                if (uint32(leaf) >= numChildren)
                    return CellDataReportBadBSP(), Fail("%s BSP node %u: leaf code %d but %u children", owner, n, leaf, numChildren);
            }
            else if (leaf != kBSPLeafOwnSpace && leaf != kBSPLeafNothing)
            {
                const uint32 subCell = uint32(leaf) & 0x7FFFFFFF;
                if (subCell >= numSubCells)
                    return CellDataReportBadBSP(), Fail("%s BSP node %u: sub-cell leaf %u but %u sub-cells", owner, n, subCell, numSubCells);
            }
        }
    }
    m_visited.clear();
    m_visited.resize(count, uint8(0));
    Array<uint32> stack;
    stack.push_back(0u);
    while (!stack.empty())
    {
        const uint32 n = stack.back();
        stack.pop_back();
        if (m_visited[n])
            return CellDataReportBadBSP(), Fail("%s BSP node %u is reached twice (cycle or shared node)", owner, n);
        m_visited[n] = 1;
        const uint32 node = nodes + n * sizeof(CookedBSPNode);
        for (uint32 side = 0; side < 2; ++side)
        {
            const int64 child = BSPChildIndex(nodes, node + 16 + 8 * side);
            if (child != -1)
                stack.push_back(uint32(child));
        }
    }
    return true;
}

bool CellDataBinder::CountStreamUse(uint32 streamGroup, uint32 cell)
{
    if (streamGroup == 0)
        return true;
    const uint32 rel = streamGroup - m_streamGroups;
    if (m_numStreamGroups == 0 || streamGroup < m_streamGroups || rel % sizeof(CellStreamGroup) != 0 ||
        rel / sizeof(CellStreamGroup) >= m_numStreamGroups)
        return Fail("cell %u names a stream group that is not one of the group's records", cell);
    const uint32 g = rel / sizeof(CellStreamGroup);
    if (++m_streamUse[g] > Read32(streamGroup + 4))
        return Fail("stream group %u has no free slot for cell %u", g, cell);
    return true;
}

bool CellDataBinder::CheckLink(uint32 link, const char* owner, bool portal)
{
    for (LinkUse& use : m_links)
    {
        if (use.m_offset == link)
        {
            // A portal pair has room for two portal records.
            if (portal && ++use.m_uses > 2)
                return Fail("%s: portal link at %u is named by more than two portals", owner, link);
            return true;
        }
    }
    if (Read32(link + 8) != 0 || Read32(link + 12) != 0)
        return Fail("%s: portal link at %u is already filled", owner, link);
    uint32 name, end;
    if (!Pointer(link + 16, 1, 1, false, &name, "portal link name") || (name && !String(name, &end, "portal link name")))
        return false;
    m_links.push_back(LinkUse{link, portal ? 1u : 0u});
    return true;
}

bool CellDataBinder::CheckCell(uint32 index)
{
    uint32 cellData, header;
    if (!Pointer(m_cellArray + 4 * index, sizeof(CellData), 4, true, &cellData, "cell data"))
        return false;
    if (!Pointer(cellData + 0, sizeof(CellHeader), 4, true, &header, "cell header"))
        return false;
    uint32 name, end;
    if (!Pointer(header + 0, 1, 1, true, &name, "cell name") || !String(name, &end, "cell name"))
        return false;

    bool hasBounds = false;
    for (uint32 a = 0; a < 3; ++a)
    {
        const float e = ReadFloat(header + 0x20 + 4 * a);
        if (!(e > -1.0f / 16384.0f && e < 1.0f / 16384.0f))
            hasBounds = true;
    }
    uint32 numSubCells = 1;
    if (hasBounds)
    {
        const uint32 bx = Read8(header + 0x30), by = Read8(header + 0x31), bz = Read8(header + 0x32);
        const uint32 zShift = Read8(header + 0x33);
        if (bx + by + bz > kMaxSubCellBits)
            return Fail("cell %u: sub-cell grid of 2^%u cells is over the limit of 2^%u", index, bx + by + bz,
                        uint32(kMaxSubCellBits));
        if (zShift != bx + by)
            return Fail("cell %u: z shift %u differs from %u + %u", index, zShift, bx, by);
        numSubCells = 1u << (bx + by + bz);
    }

    const uint32 numChildren = Read16(header + 0x44);
    const uint32 firstChild = Read16(header + 0x48);
    if (numChildren)
    {
        if (firstChild + numChildren > m_numCells)
            return Fail("cell %u: children %u..%u past the %u cells", index, firstChild, firstChild + numChildren - 1,
                        m_numCells);
        for (uint32 c = firstChild; c < firstChild + numChildren; ++c)
        {
            if (c == index)
                return Fail("cell %u is listed as its own child", index);
            if (c < m_numTopLevel)
                return Fail("top-level cell %u is listed as a child of cell %u", c, index);
            if (m_parents[c] != 0)
                return Fail("cell %u has two parents (%u and %u)", c, m_parents[c] - 1, index);
            m_parents[c] = index + 1;
        }
    }

    const uint32 numTerrain = Read16(header + 0x38);
    uint32 unused, terrain;
    if (!Pointer(cellData + 4, uint64(numTerrain) * sizeof(CellTerrainRecord), 4, numTerrain != 0, &terrain,
                 "terrain groups"))
        return false;
    if (terrain && !CheckTerrainRecords(terrain, numTerrain, "cell terrain groups"))
        return false;
    if (!CheckPortals(index, cellData, header))
        return false;
    if (!CheckOccluders(index, cellData, header))
        return false;

    const uint32 bspCount = Read16(header + 0x42);
    uint32 bsp;
    if (!Pointer(cellData + 28, uint64(bspCount) * sizeof(CookedBSPNode), 4, bspCount != 0, &bsp, "cell BSP"))
        return false;
    char owner[32];
    snprintf(owner, sizeof(owner), "cell %u", index);
    if (bspCount && !CheckBSP(bsp, bspCount, numChildren, numSubCells, owner))
        return false;
    uint32 mesh;
    if (!Pointer(cellData + 32, sizeof(CellMeshData), 4, false, &mesh, "cell mesh") || (mesh && !CheckCellMesh(mesh, index)))
        return false;

    uint32 streamGroup;
    if (!Pointer(header + 0x50, sizeof(CellStreamGroup), 4, false, &streamGroup, "cell stream group"))
        return false;
    // The stream-group pointer was recorded as a fix already; it must name one of the group's records.
    if (!CountStreamUse(streamGroup, index))
        return false;
    uint32 instanced, imfRef;
    if (!Pointer(header + 0x58, sizeof(CellInstancedTerrain), 4, false, &instanced, "instanced terrain") ||
        !Pointer(header + 0x5C, sizeof(CellImfReference), 16, false, &imfRef, "IMF reference"))
        return false;
    if (instanced)
    {
        const uint32 count = Read32(instanced + 4);
        uint32 records;
        if (!Pointer(instanced + 8, uint64(count) * sizeof(CellTerrainRecord), 4, count != 0, &records,
                     "instanced terrain records") ||
            (records && !CheckTerrainRecords(records, count, "instanced terrain")))
            return false;
    }
    if (imfRef && !CheckImfReference(imfRef))
        return false;
    (void)unused;
    return true;
}

bool CellDataBinder::CheckTerrainRecords(uint32 records, uint32 count, const char* what)
{
    for (uint32 i = 0; i < count; ++i)
    {
        uint32 object;
        if (!Pointer(records + i * sizeof(CellTerrainRecord), sizeof(CellTerrainObject), 16, false, &object, what))
            return false;
        if (object && !CheckTerrainObject(object))
            return false;
    }
    return true;
}

bool CellDataBinder::CheckTerrainObject(uint32 object)
{
    const uint32 numNodes = Read32(object + 0x44);
    if (numNodes == 0 || numNodes > kMaxTerrainNodes)
        return Fail("terrain object at %u: %u nodes (1..%u)", object, numNodes, uint32(kMaxTerrainNodes));
    uint32 nodes, name, end;
    if (!Pointer(object + 0x40, uint64(numNodes) * 64, 16, true, &nodes, "terrain nodes") ||
        !Pointer(object + 0x48, 1, 1, false, &name, "terrain name") || (name && !String(name, &end, "terrain name")))
        return false;
    // Every subtree lies inside its parent's and the children fill it exactly,
    // so walks over the tree stay inside the node array and end.
    for (uint32 i = 0; i < numNodes; ++i)
    {
        const uint32 node = nodes + 64 * i;
        const uint32 size = Read16(node + 60);
        if (size == 0 || size > numNodes - i)
            return Fail("terrain object at %u: node %u has a subtree of %u nodes (of %u)", object, i, size, numNodes);
        uint32 child = i + 1, covered = 1;
        for (uint32 c = 0; c < Read8(node + 62); ++c)
        {
            if (child >= i + size)
                return Fail("terrain object at %u: node %u's children run past its subtree", object, i);
            const uint32 childSize = Read16(nodes + 64 * child + 60);
            if (childSize == 0 || child + childSize > i + size)
                return Fail("terrain object at %u: node %u's children run past its subtree", object, i);
            covered += childSize;
            child += childSize;
        }
        if (covered != size)
            return Fail("terrain object at %u: node %u's children cover %u of its %u nodes", object, i, covered, size);
    }
    return true;
}

bool CellDataBinder::CheckImfReference(uint32 ref)
{
    if (Read32(ref + 0x48) != 0)
        return Fail("IMF reference at %u is already in use", ref);
    uint32 extra, imf, name, end;
    if (!Pointer(ref + 0x40, 64, 16, false, &extra, "IMF transform") ||
        !Pointer(ref + 0x44, sizeof(CellImf), 4, true, &imf, "IMF") ||
        !Pointer(ref + 0x60, 1, 1, false, &name, "IMF reference name") || (name && !String(name, &end, "IMF reference name")))
        return false;
    const uint32 numShared = Read32(imf + 12);
    uint32 shared;
    if (!Pointer(imf + 16, uint64(numShared) * sizeof(CellTerrainRecord), 4, numShared != 0, &shared, "IMF shared terrain"))
        return false;
    return !shared || CheckTerrainRecords(shared, numShared, "IMF shared terrain");
}

bool CellDataBinder::CheckCellMesh(uint32 mesh, uint32 cell)
{
    const uint32 numVertices = Read32(mesh), numTriangles = Read32(mesh + 8);
    uint32 vertices, indices;
    if (!Pointer(mesh + 4, uint64(numVertices) * 16, 16, numVertices != 0, &vertices, "cell mesh vertices") ||
        !Pointer(mesh + 12, uint64(numTriangles) * 12, 4, numTriangles != 0, &indices, "cell mesh indices"))
        return false;
    for (uint32 k = 0; k < 3 * numTriangles; ++k)
    {
        if (Read32(indices + 4 * k) >= numVertices)
            return Fail("cell %u mesh: vertex index %u of %u", cell, Read32(indices + 4 * k), numVertices);
    }
    return true;
}

bool CellDataBinder::CheckPortals(uint32 index, uint32 cellData, uint32 header)
{
    const uint32 numPortals = Read16(header + 0x3A);
    uint32 portals, pool;
    if (!Pointer(cellData + 8, uint64(numPortals) * sizeof(CellPortalData), 4, numPortals != 0, &portals, "portals"))
        return false;
    if (!Pointer(cellData + 12, 16, 4, numPortals != 0, &pool, "portal vertices"))
        return false;
    for (uint32 p = 0; p < numPortals; ++p)
    {
        const uint32 rec = portals + p * sizeof(CellPortalData);
        const uint32 first = Read16(rec + 0x34), count = Read16(rec + 0x36);
        if (count < 3 || count > kMaxPortalVertices)
            return Fail("cell %u portal %u: %u vertices (3..%u)", index, p, count, uint32(kMaxPortalVertices));
        if (!Has(pool, (uint64(first) + count) * 16))
            return Fail("cell %u portal %u: vertices %u..%u run past the block", index, p, first, first + count - 1);
        const int32 target = int32(Read32(rec + 0x30));
        if (target >= 0)
        {
            if (uint32(target) >= m_numCells)
                return Fail("cell %u portal %u: target cell %d of %u", index, p, target, m_numCells);
        }
        else
        {
            const uint32 sym = uint32(target) & 0x7FFFFFFF;
            if (sym >= m_numSymbols)
                return Fail("cell %u portal %u: target symbol %u of %u", index, p, sym, m_numSymbols);
            const uint32 at = m_symbolFixes[2 * sym + 1];
            const char* text = reinterpret_cast<const char*>(m_block + at);
            const char* colons = strstr(text, "::");
            if (!colons || colons == text || colons[2] == 0)
                return Fail("cell %u portal %u: cross-unit name \"%s\" is not unit::cell", index, p, text);
        }
        uint32 link;
        if (!Pointer(rec + 0x38, sizeof(PortalLink), 4, false, &link, "portal link"))
            return false;
        if (link && !CheckLink(link, "portal", true))
            return false;
    }

    const uint32 numOmni = Read16(header + 0x3E);
    uint32 targets, links;
    if (!Pointer(cellData + 16, uint64(numOmni) * 4, 4, numOmni != 0, &targets, "omni targets"))
        return false;
    if (!Pointer(cellData + 20, uint64(numOmni) * 4, 4, false, &links, "omni links"))
        return false;
    for (uint32 o = 0; o < numOmni; ++o)
    {
        if (Read32(targets + 4 * o) >= m_numCells)
            return Fail("cell %u omni portal %u: target cell %u of %u", index, o, Read32(targets + 4 * o), m_numCells);
        uint32 link;
        if (links && !Pointer(links + 4 * o, sizeof(PortalLink), 4, false, &link, "omni link"))
            return false;
        if (links && link && !CheckLink(link, "omni portal", false))
            return false;
    }
    return true;
}

bool CellDataBinder::CheckOccluders(uint32 index, uint32 cellData, uint32 header)
{
    const uint32 numOccluders = Read16(header + 0x40);
    if (numOccluders > kMaxCellOccluders)
        return Fail("cell %u has %u occluders (fewer than 64 allowed)", index, numOccluders);
    uint32 array;
    if (!Pointer(cellData + 24, uint64(numOccluders) * 4, 4, numOccluders != 0, &array, "occluder array"))
        return false;
    for (uint32 i = 0; i < numOccluders; ++i)
    {
        uint32 rec, data, name, end, planes, counts, verts, indices;
        if (!Pointer(array + 4 * i, sizeof(OccluderRecord), 4, true, &rec, "occluder"))
            return false;
        if (!Pointer(rec + 0, sizeof(OccluderData), 4, true, &data, "occluder data"))
            return false;
        if (!Pointer(data + 4, 1, 1, true, &name, "occluder name") || !String(name, &end, "occluder name"))
            return false;
        const uint32 shape = Read8(data + 8);
        const uint32 faces = Read16(rec + 4), edges = Read16(rec + 6);
        const char* text = reinterpret_cast<const char*>(m_block + name);
        if (shape > 2)
            return Fail("occluder %s: shape %u", text, shape);
        if (faces == 0 || faces > kMaxOccluderFaces)
            return Fail("occluder %s: %u faces for shape %u", text, faces, shape);
        // A plane occluder occludes with its first face; the others are checked
        // like any data but never inserted.
        if (shape == 0 && faces > 1)
            TraceLogPrintf(GetSceneLogId(), "Occluder %s is a plane occluder, yet has more than 1 face\n", text);
        const uint32 numVerts = faces < 2 ? edges : edges + 2 - faces;
        if (edges + 2 < faces + 3 || numVerts < 3)
            return Fail("occluder %s: %u edges and %u faces give no polygon", text, edges, faces);
        if (!Pointer(rec + 8, uint64(faces) * 16, 4, true, &planes, "occluder planes") ||
            !Pointer(rec + 12, faces, 1, true, &counts, "occluder face sizes") ||
            !Pointer(rec + 16, uint64(numVerts) * 16, 4, true, &verts, "occluder vertices"))
            return false;
        uint32 totalIndices = 0;
        for (uint32 f = 0; f < faces; ++f)
        {
            const uint32 n = Read8(counts + f);
            if (n < 3 || n > kMaxOccluderFaceVertices)
                return Fail("occluder %s face %u has %u vertices", text, f, n);
            totalIndices += n;
        }
        if (!Pointer(rec + 20, uint64(totalIndices) * 2, 2, true, &indices, "occluder face indices"))
            return false;
        for (uint32 k = 0; k < totalIndices; ++k)
        {
            if (Read16(indices + 2 * k) >= numVerts)
                return Fail("occluder %s: vertex index %u of %u", text, Read16(indices + 2 * k), numVerts);
        }
    }
    return true;
}

bool CellDataBinder::CheckHierarchy()
{
    // Parents were checked to be unique; a bounded walk up from every cell finds
    // any cycle (a cell that is its own ancestor).
    for (uint32 i = 0; i < m_numCells; ++i)
    {
        uint32 c = i;
        for (uint32 steps = 0; m_parents[c] != 0; ++steps)
        {
            if (steps >= m_numCells)
                return Fail("cell %u is its own ancestor", i);
            c = m_parents[c] - 1;
        }
    }
    return true;
}

void CellDataBinder::Apply()
{
    const uint32 base = uint32(reinterpret_cast<uintptr_t>(m_block));
    for (const Fix& fix : m_fixes)
    {
        const uint32 address = base + fix.m_target;
        memcpy(m_block + fix.m_field, &address, 4);
    }
    for (uint32 i = 0; i + 1 < m_symbolFixes.size(); i += 2)
    {
        const uint32 address = base + m_symbolFixes[i + 1];
        memcpy(m_block + m_symbolFixes[i], &address, 4);
    }
    CellGroupFileHeader* header = reinterpret_cast<CellGroupFileHeader*>(m_block);
    header->m_flags |= CellGroupFileHeader::kFlagBound | CellGroupFileHeader::kFlagInUse;
    header->m_boundBase = base;
}
} // namespace kiv
