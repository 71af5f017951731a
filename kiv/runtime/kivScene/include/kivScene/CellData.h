#pragma once
// The unit data the scene reads: cell-group data, cell data, portal links,
// occluders and cooked BSPs. All records are little-endian with 4-byte pointers
// (the process is 32-bit); the layouts below are what the content writer emits
// and are pinned with static_asserts.
//
// On disk (and in memory before binding) every pointer field holds the byte
// offset of its target from the start of the block, 0 for none. Binding
// (CellDataLoader.h) checks every count, offset and index against the block and
// turns the offsets into addresses in place; the scene reads bound data only.

#include "kivSys/Types.h"

namespace kiv
{
class SceneCell;
struct CellGroupData;
struct TerrainNode;

static_assert(sizeof(void*) == 4, "the unit data layouts assume 4-byte pointers");

// Four floats as stored in the data (16-byte aligned within a bound block).
struct CellDataVec4
{
    float x, y, z, w;
};

// The block's own header, in front of the cell-group record.
struct CellGroupFileHeader
{
    enum : uint32
    {
        kMagic = 0x4447434B,   // "KCGD"
        kVersion = 1,
        kFlagBound = 1u << 0,  // pointer fields hold addresses (base below)
        kFlagInUse = 1u << 1,  // a live cell group reads the block
    };
    uint32 m_magic;
    uint32 m_version;
    uint32 m_size;       // bytes of the whole block
    uint32 m_flags;
    uint32 m_boundBase;  // the block's address when it was bound
    uint32 m_reserved[3];
};
static_assert(sizeof(CellGroupFileHeader) == 32, "cell-group block header");

struct CellGroupHeader
{
    uint32 numCells;
    uint32 numTopLevelCells;
    uint32 bspNodeCount;      // cooked BSP of the group: number of 32-byte nodes
    uint32 numStreamGroups;
    uint32 numSymbols;
    uint32 nameTreeEnd;       // symbols 1 .. nameTreeEnd-1 name the unit's own cells
};
static_assert(sizeof(CellGroupHeader) == 24, "cell-group header");

// One stream group: cells naming it put themselves into its slots.
struct CellStreamGroup
{
    const char* name;
    uint32 numSlots;
    SceneCell** slots;
    uint32 debugWord;
    void* resolveObject;
};
static_assert(sizeof(CellStreamGroup) == 20, "stream-group record");

// A terrain object (80 bytes): a node tree in the object's own space (depth
// first, a node's subtree following it; SceneTerrain.h) placed by its root
// matrix. The scene applies the placement's translation; node boxes stay
// axis-aligned.
struct CellTerrainObject
{
    enum : uint32
    {
        kFlagCastsShadows = 1u << 0,
    };
    CellDataVec4 rootMatrix[4];
    TerrainNode* nodes;     // 16-byte aligned
    uint32 numNodes;
    const char* name;       // may be null
    uint32 flags;
};
static_assert(sizeof(CellTerrainObject) == 80, "terrain object");

// A terrain-group record (16 bytes): the object and three words.
struct CellTerrainRecord
{
    enum : uint32
    {
        kFlagDynamic = 1u << 0,  // words[0]: the group moves; lights test it per view
    };
    CellTerrainObject* object;
    uint32 words[3];          // flag word, region bits, light mask (0: every light)
};
static_assert(sizeof(CellTerrainRecord) == 16, "terrain-group record");

// A cell's instanced terrain (12 bytes): records placed by the cell's IMF reference.
struct CellInstancedTerrain
{
    uint32 word;
    uint32 count;
    CellTerrainRecord* records;
};
static_assert(sizeof(CellInstancedTerrain) == 12, "instanced terrain list");

// The model-placement tree of an IMF reference, as the scene reads it (the
// renderer owns the rest): its type, the count of its mesh entries and its
// shared terrain.
struct CellImf
{
    enum : uint32
    {
        kTypeTerrainInstance = 1,
        kFlagForcedEmbedded = 1u << 0,
    };
    uint32 type;
    uint32 flags;
    uint32 numMeshEntries;
    uint32 numSharedTerrain;
    CellTerrainRecord* sharedTerrain;
};
static_assert(sizeof(CellImf) == 20, "IMF header");

// An IMF reference (112 bytes): where a unit places an IMF.
struct CellImfReference
{
    enum : uint8
    {
        kFlagScaled = 1u << 0,          // the matrix's axes are scaled by `scale`
        kFlagSharedOutOfCells = 1u << 1, // its shared terrain is not added to cells
    };
    CellDataVec4 matrix[4];
    CellDataVec4* transformExtra;   // four rows placing instanced terrain instead of the matrix, or null
    CellImf* imf;
    void* runtimeData;              // the scene's terrain made of it; null in the data
    uint8 flags;
    uint8 pad[3];
    CellDataVec4 scale;
    const char* name;               // may be null
    uint32 pad2[3];
};
static_assert(sizeof(CellImfReference) == 112 && __builtin_offsetof(CellImfReference, transformExtra) == 0x40 &&
                  __builtin_offsetof(CellImfReference, scale) == 0x50 && __builtin_offsetof(CellImfReference, name) == 0x60,
              "IMF reference layout");

// The unit's IMF placement record (word 1 of the cell-group record).
struct CellImfPlacement
{
    uint32 numReferences;
    CellImfReference** references;
};
static_assert(sizeof(CellImfPlacement) == 8, "IMF placement record");

// A cell mesh (16 bytes): the cell's own geometry, triangles of 32-bit indices.
struct CellMeshData
{
    uint32 numVertices;
    CellDataVec4* vertices;
    uint32 numTriangles;
    uint32* indices;        // three per triangle
};
static_assert(sizeof(CellMeshData) == 16, "cell mesh");

// Cooked BSP node (32 bytes). A point p is in front when dot(n, p) - d > 0.
// Child fields: -1 = that side is a leaf (see the leaf code), otherwise a node
// index; binding turns indices into addresses. Leaf codes: n >= 0 child n of the
// owner, -1 the owner's own space, -2 nothing behind that side, any other
// negative value a sub-cell (index = code with bit 31 cleared).
struct CookedBSPNode
{
    CellDataVec4 plane;
    union
    {
        int32 frontIndex;
        const CookedBSPNode* front;
    };
    int32 frontLeaf;
    union
    {
        int32 backIndex;
        const CookedBSPNode* back;
    };
    int32 backLeaf;
};
static_assert(sizeof(CookedBSPNode) == 32, "cooked BSP node");

enum : int32
{
    kBSPLeafOwnSpace = -1,
    kBSPLeafNothing = -2,
};

// Portal link (32 bytes of unit data): pairs the two sides of a portal or the
// two ends of an omni connection. Its words at 8 and 12 are filled at run time.
struct PortalLink
{
    enum : int32
    {
        kKindOmni = 2,
    };
    uint32 unused0;
    int32 kind;
    void* first;    // portal pair: first portal record; omni: first cell
    void* second;   // portal pair: second portal record; omni: second cell
    const char* name;
    uint32 unused[3];
};
static_assert(sizeof(PortalLink) == 32, "portal link");

// Static portal as stored (64 bytes).
struct CellPortalData
{
    CellDataVec4 plane;
    CellDataVec4 boxMin;
    CellDataVec4 boxMax;
    int32 target;          // >= 0 cell index in the group; bit 31: symbol index (unit::cell)
    uint16 firstVertex;
    uint16 numVertices;
    PortalLink* link;
    uint32 pad;
};
static_assert(sizeof(CellPortalData) == 64, "portal data record");
static_assert(__builtin_offsetof(CellPortalData, target) == 0x30 && __builtin_offsetof(CellPortalData, link) == 0x38,
              "portal data field offsets");

struct OccluderData
{
    uint16 id;
    uint16 pad0;
    const char* name;
    uint8 shape;           // 0 plane (one face), 1 face by face, 2 one solid
    uint8 notForLights;
    uint16 pad1;
    float cullDistance;
};
static_assert(sizeof(OccluderData) == 16, "occluder data");

// Occluder record. Faces: F planes; face f has faceVertexCounts[f] vertices
// listed in faceIndices (16-bit indices into the vertices). Vertex count V is E
// when F < 2, else E - F + 2.
struct OccluderRecord
{
    enum : uint8
    {
        kFlagEnabled = 1u << 0,
        kFlagDistanceCulled = 1u << 1,
    };
    OccluderData* data;
    uint16 numFaces;
    uint16 numEdges;
    CellDataVec4* planes;
    uint8* faceVertexCounts;
    CellDataVec4* vertices;
    uint16* faceIndices;
    int32 processed;       // usage counter while in a tree of the current path
    uint8 flags;
    uint8 pad[3];
    CellDataVec4 centre;   // w: squared distance from the eye of the last tree that took it

    uint32 GetNumVertices() const { return numFaces < 2 ? numEdges : uint32(numEdges) - numFaces + 2; }
};
static_assert(sizeof(OccluderRecord) == 48, "occluder record");
static_assert(__builtin_offsetof(OccluderRecord, processed) == 0x18 && __builtin_offsetof(OccluderRecord, flags) == 0x1C &&
                  __builtin_offsetof(OccluderRecord, centre) == 0x20,
              "occluder record field offsets");

struct CellHeader
{
    enum : uint8
    {
        kFlagExteriorLink = 1u << 0,
        kFlagNoSun = 1u << 1,
        kFlagDebugColour = 1u << 2,
    };
    const char* name;
    uint32 pad0[3];
    CellDataVec4 centre;
    CellDataVec4 halfExtents;
    uint8 gridBits[4];      // log2 counts along x, y, z; byte 3 = shift of the z index
    uint16 pad1;
    uint16 id;
    uint16 numTerrainGroups;
    uint16 numPortals;
    uint16 pad2;
    uint16 numOmniPortals;
    uint16 numOccluders;
    uint16 bspNodeCount;
    uint16 numChildren;
    uint16 pad3;
    uint16 firstChild;
    uint8 flags;
    uint8 pad4;
    uint8 debugColour[4];
    CellStreamGroup* streamGroup;
    uint32 pad5;
    CellInstancedTerrain* instancedTerrain;
    CellImfReference* imfReference;
};
static_assert(sizeof(CellHeader) == 0x60, "cell header");
static_assert(__builtin_offsetof(CellHeader, centre) == 0x10 && __builtin_offsetof(CellHeader, gridBits) == 0x30 &&
                  __builtin_offsetof(CellHeader, id) == 0x36 && __builtin_offsetof(CellHeader, numOmniPortals) == 0x3E &&
                  __builtin_offsetof(CellHeader, bspNodeCount) == 0x42 && __builtin_offsetof(CellHeader, firstChild) == 0x48 &&
                  __builtin_offsetof(CellHeader, flags) == 0x4A && __builtin_offsetof(CellHeader, debugColour) == 0x4C &&
                  __builtin_offsetof(CellHeader, streamGroup) == 0x50 && __builtin_offsetof(CellHeader, imfReference) == 0x5C,
              "cell header field offsets");

// Cell data record: nine words.
struct CellData
{
    CellHeader* header;
    CellTerrainRecord* terrainGroups;
    CellPortalData* portals;
    CellDataVec4* portalVertices;
    uint32* omniTargets;            // cell indices into the group's cells
    PortalLink** omniLinks;         // numOmniPortals optional link pointers
    OccluderRecord** occluders;
    CookedBSPNode* bsp;
    CellMeshData* cellMesh;
};
static_assert(sizeof(CellData) == 36, "cell data record");

// Cell-group record (32 bytes), right after the block header.
struct CellGroupData
{
    CellGroupHeader* header;
    CellImfPlacement* imfPlacement;
    CookedBSPNode* bsp;
    CellStreamGroup* streamGroups;
    uint32* symbols;          // numSymbols offsets, then the strings; bound: addresses
    CellData** cells;
    uint32* sharedTerrain;    // count, then 16-byte terrain records
    uint32* exteriorTerrain;  // count, then 16-byte terrain records

    const char* GetSymbol(uint32 index) const { return reinterpret_cast<const char*>(symbols[index]); }
};
static_assert(sizeof(CellGroupData) == 32, "cell-group record");

// Limits the scene relies on (checked when the data is bound).
enum : uint32
{
    kMaxCellOccluders = 63,        // fewer than 64
    kMaxSubCellBits = 9,           // the job result words carry the sub-cell index in 9 bits
    kMaxPortalVertices = 32,
    kMaxOccluderFaces = 128,
    kMaxOccluderFaceVertices = 32,
    kMaxTerrainNodes = 0xFFFF,     // node counts and subtree sizes are 16-bit
};
} // namespace kiv
