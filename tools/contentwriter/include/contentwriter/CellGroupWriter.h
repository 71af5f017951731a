#pragma once
// Writer of cell-group blocks: the scene's unit data of one stream unit (cells,
// sub-cell grids, portals and portal links, omni portals, occluders, cooked
// BSPs, stream groups and the cell-name tree). Pointer fields are written as
// byte offsets from the block start; the scene binds them when the block is
// added (kivScene/CellDataLoader.h).
//
//   kiv::content::CellGroupDesc g;
//   g.unitName = "town";
//   g.cells.push_back(MakeBoxCell("hall", 10, {0, 0, 0}, {5, 5, 5}));
//   g.bsp = BuildBoxBSP({...boxes of the top-level cells...});
//   kiv::content::Bytes block = WriteCellGroup(g);   // empty on a bad description

#include "contentwriter/ArchiveWriter.h"

#include <string>
#include <vector>

namespace kiv
{
namespace content
{
struct CellVec4
{
    float x = 0, y = 0, z = 0, w = 0;
};

// One node of a cooked BSP; children are node indices or -1 (then the leaf
// code counts: n >= 0 child n, -1 own space, -2 nothing, SubCellLeaf(i)).
struct BSPNodeDesc
{
    CellVec4 plane;  // normal, distance
    int32_t frontChild = -1;
    int32_t frontLeaf = -2;
    int32_t backChild = -1;
    int32_t backLeaf = -2;
};
inline int32_t SubCellLeaf(uint32_t index) { return int32_t(0x80000000u | index); }

struct PortalDesc
{
    std::vector<CellVec4> vertices;  // convex, in order around the edge
    int32_t targetCell = -1;         // index in this group, or -1 with targetName
    std::string targetName;          // "unit::cell" of another unit
    int32_t link = -1;               // index into CellGroupDesc::links
    // The plane is computed from the first three vertices (normal (b-a)x(c-a)).
};

struct OccluderDesc
{
    uint16_t id = 0;
    std::string name;
    uint8_t shape = 0;        // 0 plane, 1 face by face, 2 solid
    bool notForLights = false;
    bool enabled = true;
    float cullDistance = 1e30f;
    std::vector<CellVec4> vertices;
    std::vector<std::vector<uint16_t>> faces;  // vertex indices per face (planes computed)
    uint16_t edges = 0;       // 0: derived from vertices and faces
};

// Terrain: node trees (depth first; a node's subtree follows it) placed by a
// translation, and records that put them into cells or share them.
struct TerrainNodeDesc
{
    CellVec4 centre;
    CellVec4 halfExtents;
    uint16_t subtreeSize = 1;  // nodes of the subtree, the node included
    uint8_t childCount = 0;
};

struct TerrainObjectDesc
{
    std::string name;
    CellVec4 translation;      // row 3 of the root matrix (the axes are the identity)
    std::vector<TerrainNodeDesc> nodes;
    uint32_t flags = 0;        // bit 0: casts shadows
};

struct TerrainRecordDesc
{
    int32_t object = -1;       // index into CellGroupDesc::terrainObjects, -1: none
    uint32_t flags = 0;        // bit 0: dynamic
    uint32_t regionBits = 0;
    uint32_t lightMask = 0;    // 0: every light
};

struct ImfDesc
{
    uint32_t type = 1;         // 1: terrain instance
    uint32_t flags = 0;        // bit 0: forced embedded
    uint32_t numMeshEntries = 2;
    std::vector<TerrainRecordDesc> sharedTerrain;
};

struct ImfReferenceDesc
{
    std::string name;
    int32_t imf = -1;          // index into CellGroupDesc::imfs
    CellVec4 translation;
    bool hasTransform = false; // a second placement for instanced terrain
    CellVec4 transformTranslation;
    uint8_t flags = 0;         // bit 0: scaled, bit 1: shared terrain stays out of cells
    CellVec4 scale{1, 1, 1, 0};
};

struct CellMeshDesc
{
    std::vector<CellVec4> vertices;
    std::vector<uint32_t> indices;  // three per triangle
};

struct CellDesc
{
    std::string name;
    uint16_t id = 0;
    CellVec4 centre;
    CellVec4 halfExtents;        // all zero: the cell has no bounds
    uint8_t gridBits[3] = {0, 0, 0};
    std::vector<PortalDesc> portals;
    std::vector<uint32_t> omniTargets;
    std::vector<int32_t> omniLinks;   // per omni target: link index or -1 (optional)
    std::vector<OccluderDesc> occluders;
    std::vector<BSPNodeDesc> bsp;     // empty with a grid: a grid BSP is generated
    uint16_t firstChild = 0;
    uint16_t numChildren = 0;
    uint8_t flags = 0;
    uint8_t colour[4] = {0, 0, 0, 0};
    int32_t streamGroup = -1;
    std::vector<TerrainRecordDesc> terrainGroups;
    std::vector<TerrainRecordDesc> instancedTerrain;
    int32_t imfReference = -1;   // index into CellGroupDesc::imfReferences (placement of the instanced terrain)
    CellMeshDesc mesh;           // no vertices: no cell mesh
};

struct StreamGroupDesc
{
    std::string name;
    uint32_t numSlots = 1;
};

struct PortalLinkDesc
{
    int32_t kind = 0;   // 2: omni connection
    std::string name;
};

struct CellGroupDesc
{
    std::string unitName;
    std::vector<CellDesc> cells;
    uint32_t numTopLevelCells = 1;
    std::vector<BSPNodeDesc> bsp;
    std::vector<StreamGroupDesc> streamGroups;
    std::vector<PortalLinkDesc> links;
    std::vector<TerrainObjectDesc> terrainObjects;
    std::vector<TerrainRecordDesc> sharedTerrain;
    std::vector<TerrainRecordDesc> exteriorTerrain;
    std::vector<ImfDesc> imfs;
    std::vector<ImfReferenceDesc> imfReferences;  // all listed in the unit's IMF placement record
};

// A terrain node tree over a box: a quad tree in x and y with `levels` levels
// (1: the root alone), the children of a node splitting its box in four.
std::vector<TerrainNodeDesc> MakeTerrainQuadTree(CellVec4 centre, CellVec4 halfExtents, uint32_t levels);

struct BoxDesc
{
    CellVec4 centre;
    CellVec4 halfExtents;
};

// A cell with a box and an optional sub-cell grid.
CellDesc MakeBoxCell(const std::string& name, uint16_t id, CellVec4 centre, CellVec4 halfExtents,
                     uint8_t gridX = 0, uint8_t gridY = 0, uint8_t gridZ = 0);
// A BSP over disjoint boxes: splits between them along axis planes, then bounds
// each box by its faces (outside: -2). Leaf of box i: leafCodes[i] (default i).
std::vector<BSPNodeDesc> BuildBoxBSP(const std::vector<BoxDesc>& boxes, const std::vector<int32_t>& leafCodes = {});
// The BSP of a cell's sub-cell grid (uniform splits, leaves SubCellLeaf(i)).
std::vector<BSPNodeDesc> BuildGridBSP(const BoxDesc& box, const uint8_t gridBits[3]);
// A square portal polygon in the plane of axis `axis` (0..2) at `at`, centred on
// (c1, c2) in the other two axes, with half size `half`, facing +axis when `positive`.
PortalDesc MakeAxisPortal(int axis, float at, float c1, float c2, float half, bool positive, int32_t target);

// The block; empty when the description is inconsistent (a message goes to stderr).
Bytes WriteCellGroup(const CellGroupDesc& desc);
} // namespace content
} // namespace kiv
