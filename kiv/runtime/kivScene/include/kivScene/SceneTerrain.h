#pragma once
// Terrain node visibility: a terrain's node tree (stored depth first, a node's
// subtree following it) gets one 32-bit word per node each view, into which
// the scene's queries OR what sees the node: bit 12 (0x1000) the view through
// a visible cell's tree, bit 13 the view's extra clip plane, bits 0..11 lit by
// the lights of slots 0..11. The queries run as terrain-node intersection jobs,
// one per division of the tree (subtrees cut at branch points of 2048 nodes or
// more), so a job reads only its division's nodes and a copy of their ancestors.

#include "kivMath/Vector3.h"
#include "kivRender/culling/BasicCullingVolume.h"
#include "kivSys/Types.h"

namespace kiv
{
class Scene;
struct StaticOcclusionTree;

// A terrain node (64 bytes): its box, the test data of other query kinds, the
// size of its subtree in nodes (itself included) and its number of children.
struct TerrainNode
{
    float m_centre[4];
    float m_halfExtents[4];
    uint8 m_testData[28];
    uint16 m_subtreeSize;
    uint8 m_childCount;
    uint8 m_pad;
};
static_assert(sizeof(TerrainNode) == 64 && __builtin_offsetof(TerrainNode, m_subtreeSize) == 60 &&
                  __builtin_offsetof(TerrainNode, m_childCount) == 62,
              "terrain node layout");

// One division of a node tree (7648 bytes), handed whole to a job.
struct TerrainNodeTreeData
{
    enum : uint32
    {
        kMaxNodes = 100,  // ancestors on a division's path
    };
    uint16 m_depth;
    uint8 m_rootFlag;
    uint8 m_translated;
    int32 m_firstNode;
    int32 m_pathNodes[kMaxNodes];
    uint8 m_pathLightData[kMaxNodes][8];
    uint8 m_pad0[8];
    TerrainNode m_pathCopies[kMaxNodes];
    float m_offset[4];
    const TerrainNode* m_rootAddress;
    int32 m_lightDataIndex;
    uint8 m_pad1[8];
};
static_assert(sizeof(TerrainNodeTreeData) == 7648 && __builtin_offsetof(TerrainNodeTreeData, m_pathCopies) == 1216 &&
                  __builtin_offsetof(TerrainNodeTreeData, m_offset) == 7616 &&
                  __builtin_offsetof(TerrainNodeTreeData, m_rootAddress) == 7632,
              "terrain division layout");

// A terrain query (1248 bytes): what one set of jobs marks into one buffer.
struct TerrainNodeQuery
{
    enum Kind : uint32
    {
        kStaticTree = 0,   // the static tree's classification: 0x1000
        kClipPlane = 1,    // the extra clip plane: 0x2000
        kAllNodes = 2,     // every node: the pattern, lit half
        kVolume = 5,       // the culling volume: the pattern, lit half
        kVolumeShadow = 6, // the culling volume: the pattern in both halves
    };
    uint32 m_kind;
    uint32 m_lightBit;
    uint16 m_pattern;
    uint16 m_pad0;
    uint32 m_nodeCount;
    uint32* m_pNodeDrawData;
    uint32 m_pad1[3];
    BasicCullingVolume m_volume;
    uint8 m_shadowHull[1024];
    float m_regionData[8];
    float m_clipPlane[4];
    uint8 m_pad2[48];
};
static_assert(sizeof(TerrainNodeQuery) == 1248 && __builtin_offsetof(TerrainNodeQuery, m_volume) == 32 &&
                  __builtin_offsetof(TerrainNodeQuery, m_shadowHull) == 128 &&
                  __builtin_offsetof(TerrainNodeQuery, m_regionData) == 1152 &&
                  __builtin_offsetof(TerrainNodeQuery, m_clipPlane) == 1184,
              "terrain query layout");

class SceneTerrain
{
public:
    enum : uint32
    {
        kMaxDivisions = 64,
        kBranchPointSize = 2048,
        kViewBit = 0x1000,
        kClipPlaneBit = 0x2000,
        kMaxLightSlots = 12,
    };

    // `nodes` (depth first, `count` of them) belong to the caller and must
    // outlive the terrain; `offset` places the terrain in the world.
    SceneTerrain(Scene* scene, const TerrainNode* nodes, uint32 count, const Vector3& offset);
    ~SceneTerrain();
    SceneTerrain(const SceneTerrain&) = delete;
    SceneTerrain& operator=(const SceneTerrain&) = delete;

    uint32 GetNumNodes() const { return m_numNodes; }
    const TerrainNode* GetNodes() const { return m_nodes; }
    uint32 GetNumDivisions() const { return m_numDivisions; }
    const TerrainNodeTreeData& GetDivision(uint32 i) const { return m_divisions[i]; }
    const Vector3& GetOffset() const { return m_offset; }
    // The world box of the root node.
    void GetBounds(Vector3* centre, Vector3* halfExtents) const;

    // This view's node words (null when the terrain was not queried in the last
    // view); valid until the next render.
    const uint32* GetViewWords() const { return m_viewStamp ? m_pWords : nullptr; }
    uint32 GetViewStamp() const { return m_viewStamp; }

    // Queries of one view (the scene calls these while it renders).
    void BeginView(uint32 frame, uint32* words);
    void KickStaticTreeQuery(const StaticOcclusionTree* tree);
    void KickAllNodesQuery(uint16 pattern);
    void KickVolumeQuery(const BasicCullingVolume& volume, uint16 pattern, bool shadow);
    void KickClipPlaneQuery(const Vector3& plane);

    // The same marks for one query, on the calling thread, without divisions
    // (the reference the jobs are checked against).
    static void MarkDirect(const TerrainNodeQuery& query, const TerrainNode* nodes, uint32 count, const Vector3& offset,
                           const StaticOcclusionTree* tree, uint32* words);

private:
    void BuildDivisions();
    TerrainNodeQuery* NewQuery(uint32 kind);
    void Kick(TerrainNodeQuery* query, const StaticOcclusionTree* tree);

    Scene* m_pScene;
    const TerrainNode* m_nodes;
    uint32 m_numNodes;
    Vector3 m_offset;
    TerrainNodeTreeData* m_divisions;
    uint32 m_numDivisions;
    uint32* m_pWords;
    uint32 m_viewStamp;
};
} // namespace kiv
