#pragma once
// kiv::MarkupAABBCollision: the bounding-box tree of the world's markup boxes.
// Every record comes from a fixed pool made at initialisation: prim boxes
// (64 bytes), prim-box pairs (8 bytes), data nodes (48 bytes, one per box)
// and tree nodes (64 bytes, 2 x boxes + 1 of them, enough for any tree over
// the boxes). A full build re-chains the tree-node pool and builds the tree
// top-down over the boxes' data nodes, in place and without allocating.
// One global instance, made by the markup manager. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Array.h"
#include "kivSys/Types.h"

namespace kiv
{
class MarkupAABBCollision
{
public:
    struct DataNode;
    struct TreeNode
    {
        float minimum[4];
        float maximum[4]; // the fourth lane is the node's own; builds leave it
        TreeNode* nextFree;
        TreeNode* children[2];
        TreeNode* parent;
        DataNode* data; // set on leaves only
        uint8 pad[12];

        TreeNode* GetParent() const { return parent; }
    };
    struct DataNode
    {
        float minimum[4];
        float maximum[4];
        uint16 next;
        uint16 prev;
        void* box;       // the markup box it stands for, null when unused
        TreeNode* leaf;
        uint8 pad[4];
    };
    struct PrimBox
    {
        uint32 words[16]; // word 0 cleared while free, word 2 links free prim boxes
    };
    struct PrimBoxPair
    {
        uint32 words[2];  // word 1 links free pairs
    };
    static_assert(sizeof(TreeNode) == 64 && sizeof(DataNode) == 48 && sizeof(PrimBox) == 64 &&
                      sizeof(PrimBoxPair) == 8,
                  "markup tree pool records");
    enum : uint16
    {
        kNone = 0xFFFF,
    };

    MarkupAABBCollision();
    ~MarkupAABBCollision();
    MarkupAABBCollision(const MarkupAABBCollision&) = delete;
    MarkupAABBCollision& operator=(const MarkupAABBCollision&) = delete;

    // Allocates the five pools (counts at least 1); false when out of memory.
    bool Init(uint32 maxBoxes, uint32 pairCount);
    // Changed flag set, counts 0, every pool re-chained, data nodes free,
    // no tree, insert queue empty, free prim boxes' first word cleared.
    void Reset();
    // Releases the prim-box, pair, data-node and tree-node pools and the
    // scratch buffer, in that order.
    void ReleasePools();

    // Takes a free data node for `box` with its corners (null when none is left).
    DataNode* AddDataNode(void* box, const Vector3& minimum, const Vector3& maximum);
    // The top-down build over `count` data nodes (reordered in place); null for
    // a null array. Inner nodes come from the free list before their children.
    TreeNode* BuildSubtree(DataNode** nodes, uint32 count);
    // Re-chains the tree nodes and builds the whole tree over every data node
    // that stands for a box.
    void BuildTree();

    TreeNode* GetRoot() const { return m_treeRootNode; }
    TreeNode* GetTreeNodePool() const { return m_treeNodes; }
    uint32 GetNumTreeNodes() const { return m_numTreeNodes; }
    uint32 GetMaxBoxes() const { return m_maxBoxes; }
    uint32 GetPoolBytes() const { return m_poolBytes; }
    uint16 GetFreeDataHead() const { return m_freeDataHead; }
    uint16 GetUsedDataHead() const { return m_usedDataHead; }
    bool IsChanged() const { return m_changed != 0; }
    DataNode* GetDataNode(uint32 i) const { return i < m_maxBoxes ? &m_dataNodes[i] : nullptr; }

private:
    TreeNode* TakeTreeNode();

    uint8 m_changed;
    TreeNode* m_treeRootNode;
    uint32 m_numTreeNodes;
    uint16 m_usedDataHead;
    uint16 m_freeDataHead;
    uint32 m_dataNumNodes;
    uint32 m_dataNumNewNodes;
    PrimBox* m_primBoxes;
    PrimBox* m_freePrimBox;
    PrimBoxPair* m_pairs;
    PrimBoxPair* m_freePair;
    TreeNode* m_treeNodes;
    TreeNode* m_freeTreeNode;
    DataNode* m_dataNodes;
    uint32* m_scratch;
    Array<DataNode*> m_boxInsertQueue;
    uint32 m_poolBytes;
    uint32 m_maxBoxes;
    uint32 m_pairCount;
    uint8 m_fullBuildRequested;
};
} // namespace kiv
