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
#include "kivSys/Array.h"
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
        kStaticTree = 0,     // the static tree's classification: 0x1000
        kClipPlane = 1,      // the extra clip plane: 0x2000
        kAllNodes = 2,       // every node: the pattern, lit half
        kSunRegions = 3,     // the sun's four regions: the pattern in both halves, regions in bits 28..31
        kSunRegionsHull = 4, // the same within the sun's shadow hull
        kVolume = 5,         // the culling volume: the pattern, lit half
        kVolumeShadow = 6,   // the culling volume: the pattern in both halves
        kVolumeHull = 7,     // the culling volume within the shadow hull: both halves
        kLightBit = 8,       // the node's light bit: the pattern, lit half
        kLightBitShadow = 9, // the node's light bit: both halves
        kLightBitHull = 10,  // the node's light bit within the shadow hull: both halves
    };
    enum : uint32
    {
        kMaxShadowVolumeSize = 1024,
    };
    uint32 m_kind;
    uint32 m_lightBit;
    uint16 m_pattern;
    uint16 m_pad0;
    uint32 m_nodeCount;
    uint32* m_pNodeDrawData;
    const uint64* m_pLightData;  // kinds 8..10: one 64-bit light mask per node
    uint32 m_pad1[2];
    BasicCullingVolume m_volume;
    uint8 m_shadowHull[kMaxShadowVolumeSize];  // a packed convex hull (kinds 4, 7, 10)
    float m_regionData[8];   // kinds 3, 4: projection axes 0 and 1 (x, y, z, unused)
    float m_clipPlane[4];    // kind 1 (kinds 3, 4: the four rectangles follow the axes here and on)
    uint8 m_pad2[48];

    // Kinds 3 and 4: axis a (0, 1) and rectangle r (min 0, max 0, min 1, max 1).
    const float* GetRegionAxis(uint32 a) const { return m_regionData + 4 * a; }
    float* GetRegionRects() { return m_clipPlane; }
    const float* GetRegionRects() const { return m_clipPlane; }
};
static_assert(sizeof(TerrainNodeQuery) == 1248 && __builtin_offsetof(TerrainNodeQuery, m_volume) == 32 &&
                  __builtin_offsetof(TerrainNodeQuery, m_shadowHull) == 128 &&
                  __builtin_offsetof(TerrainNodeQuery, m_regionData) == 1152 &&
                  __builtin_offsetof(TerrainNodeQuery, m_clipPlane) == 1184,
              "terrain query layout");

class SceneCell;
class SceneCellGroup;
class SceneLight;
struct CellTerrainRecord;
struct PackedConvexHull;

class SceneTerrain
{
public:
    enum : uint32
    {
        kMaxDivisions = 64,
        kBranchPointSize = 2048,
        kViewBit = 0x1000,
        kClipPlaneBit = 0x2000,
        kMaxLightSlots = 12,      // in buffer 0; each further buffer holds 16
        kMaxBuffers = 8,
        kMaxRegisteredLights = 64,
    };

    // A terrain of the caller's node tree (depth first, `count` nodes that must
    // outlive it) placed at `offset`, lit by every light of the view that reaches it.
    SceneTerrain(Scene* scene, const TerrainNode* nodes, uint32 count, const Vector3& offset);
    // A terrain of the unit data: the record's object placed at `translation`
    // (its root's translation included), owned by `owner`'s group. Shared
    // terrain is listed by the cells it reaches; a cell's terrain group by its cell.
    SceneTerrain(Scene* scene, const CellTerrainRecord& record, SceneCellGroup* owner, const Vector3& translation,
                 bool shared);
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
    // The record's object (the key a cell finds its terrain group by), or null.
    const void* GetKey() const { return m_key; }
    const char* GetName() const { return m_name; }
    bool IsShared() const { return m_shared; }
    // A dynamic group moves: lights test it per view instead of registering.
    bool IsDynamic() const { return (m_recordFlags & 1u) != 0; }
    bool CastsShadows() const { return m_castsShadows; }
    uint32 GetRegionBits() const { return m_regionBits; }
    SceneCellGroup* GetOwnerGroup() const { return m_pOwnerGroup; }
    void Translate(const Vector3& offset);
    // Cells that list this shared terrain.
    Array<SceneCell*>& GetCells() { return m_cells; }

    // Static lights that cull objects register with the terrain groups of the
    // cells they reach; a light's position in this list is its light bit, and
    // each node keeps a 64-bit mask of the registered lights that reach it.
    bool RegisterLight(SceneLight* light);
    void UnregisterLight(SceneLight* light);
    const Array<SceneLight*>& GetRegisteredLights() const { return m_registeredLights; }
    uint64 GetNodeLightMask(uint32 node) const { return m_lightData && node < m_numNodes ? m_lightData[node] : 0; }

    // This view's node words (null when the terrain was not queried in the last
    // view); valid until the next render. Buffer 0 holds the view's bits and
    // light slots 0..11; buffer b > 0 the slots 12 + 16 (b - 1) onwards.
    const uint32* GetViewWords() const { return m_viewStamp ? m_buffers[0] : nullptr; }
    uint32 GetViewStamp() const { return m_viewStamp; }
    uint32 GetNumBuffers() const { return m_numBuffers; }
    const uint32* GetBuffer(uint32 i) const { return i < m_numBuffers ? m_buffers[i] : nullptr; }
    // The render lights of the light slots of this view.
    uint32 GetNumLightSlots() const { return m_numSlots; }
    SceneLight* GetSlotLight(uint32 slot) const { return slot < m_numSlots ? m_slotLights[slot] : nullptr; }
    bool IsShadowOnly() const { return m_shadowOnly; }

    // Per view (the scene's view code): the visible and listed marks and the
    // trees through which the view's cells see the terrain (shared terrain).
    void ResetForView(uint32 frame);
    uint32 m_frameStamp;
    bool m_visible;
    bool m_listed;
    struct ViewTreeLink
    {
        const StaticOcclusionTree* m_tree;
        ViewTreeLink* m_next;
    };
    ViewTreeLink* m_pViewTrees;
    // Prepares the view's words: the view through the given trees (or the
    // frustum with portal culling off), the clip plane, and the view's lights
    // in slots; shadow-only when only the lights' shadows need the terrain.
    void UpdateVisibility(const StaticOcclusionTree* const* trees, uint32 numTrees, bool shadowOnly);

    // Queries of one view (UpdateVisibility kicks them).
    void BeginView(uint32 frame, uint32* words);
    void KickStaticTreeQuery(const StaticOcclusionTree* tree);
    void KickAllNodesQuery(uint16 pattern);
    void KickVolumeQuery(const BasicCullingVolume& volume, uint16 pattern, bool shadow);
    void KickClipPlaneQuery(const Vector3& plane);
    // The remaining kinds, into buffer `buffer`.
    void KickQuery(TerrainNodeQuery* query, uint32 buffer);
    TerrainNodeQuery* NewQuery(uint32 kind);

    // The same marks for one query, on the calling thread, without divisions
    // (the reference the jobs are checked against).
    static void MarkDirect(const TerrainNodeQuery& query, const TerrainNode* nodes, uint32 count, const Vector3& offset,
                           const StaticOcclusionTree* tree, uint32* words);

private:
    void BuildDivisions();
    void Kick(TerrainNodeQuery* query, const StaticOcclusionTree* tree);
    void RebuildLightData();
    void MarkLight(uint32 bit, const SceneLight* light);

    Scene* m_pScene;
    const TerrainNode* m_nodes;
    uint32 m_numNodes;
    Vector3 m_offset;
    TerrainNodeTreeData* m_divisions;
    uint32 m_numDivisions;
    uint32* m_buffers[kMaxBuffers];
    uint32 m_numBuffers;
    uint32 m_viewStamp;
    const void* m_key;
    const char* m_name;
    SceneCellGroup* m_pOwnerGroup;
    uint32 m_recordFlags;
    uint32 m_regionBits;
    uint32 m_lightMask;
    bool m_shared;
    bool m_castsShadows;
    bool m_shadowOnly;
    Array<SceneCell*> m_cells;
    Array<SceneLight*> m_registeredLights;
    uint64* m_lightData;
    SceneLight* m_slotLights[kMaxLightSlots + 16 * (kMaxBuffers - 1)];
    uint32 m_numSlots;
};
} // namespace kiv
