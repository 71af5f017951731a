#include "kivWorld/MarkupAABBCollision.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cfloat>
#include <cstdint>
#include <cstring>

namespace kiv
{
namespace
{
uint32 MarkupTreeTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/MarkupAABBCollision");
    return s_tag;
}

void* PoolAlloc(uint32 bytes)
{
    return Alloc::GetDefaultAllocator()->Alloc(bytes, MarkupTreeTag());
}

void PoolFree(void* block)
{
    if (block)
        Alloc::GetDefaultAllocator()->Free(block);
}

// Partitions on `axis`: nodes nearer the upper bound than the lower one move
// to the front; answers how many did.
uint32 PartitionOnAxis(MarkupAABBCollision::DataNode** nodes, uint32 count, uint32 axis, const float* lo,
                       const float* hi)
{
    uint32 front = 0;
    for (uint32 i = 0; i < count; ++i)
    {
        MarkupAABBCollision::DataNode* n = nodes[i];
        const float toUpper = hi[axis] - n->maximum[axis];
        const float toLower = n->minimum[axis] - lo[axis];
        if (toUpper < toLower)
        {
            nodes[i] = nodes[front];
            nodes[front] = n;
            ++front;
        }
    }
    return front;
}
} // namespace

MarkupAABBCollision::MarkupAABBCollision()
    : m_changed(0), m_treeRootNode(nullptr), m_numTreeNodes(0), m_usedDataHead(kNone), m_freeDataHead(kNone),
      m_dataNumNodes(0), m_dataNumNewNodes(0), m_primBoxes(nullptr), m_freePrimBox(nullptr), m_pairs(nullptr),
      m_freePair(nullptr), m_treeNodes(nullptr), m_freeTreeNode(nullptr), m_dataNodes(nullptr), m_scratch(nullptr),
      m_poolBytes(0), m_maxBoxes(0), m_pairCount(0), m_fullBuildRequested(0)
{
}

MarkupAABBCollision::~MarkupAABBCollision()
{
    ReleasePools();
}

bool MarkupAABBCollision::Init(uint32 maxBoxes, uint32 pairCount)
{
    ReleasePools();
    m_maxBoxes = maxBoxes ? maxBoxes : 1u;
    m_pairCount = pairCount ? pairCount : 1u;
    m_numTreeNodes = 2 * m_maxBoxes + 1;
    m_primBoxes = static_cast<PrimBox*>(PoolAlloc(m_maxBoxes * sizeof(PrimBox)));
    m_pairs = static_cast<PrimBoxPair*>(PoolAlloc(m_pairCount * sizeof(PrimBoxPair)));
    m_dataNodes = static_cast<DataNode*>(PoolAlloc(m_maxBoxes * sizeof(DataNode)));
    m_treeNodes = static_cast<TreeNode*>(PoolAlloc(m_numTreeNodes * sizeof(TreeNode)));
    m_scratch = static_cast<uint32*>(PoolAlloc(m_pairCount * sizeof(uint32)));
    if (!m_primBoxes || !m_pairs || !m_dataNodes || !m_treeNodes || !m_scratch)
    {
        ReleasePools();
        return false;
    }
    std::memset(m_primBoxes, 0, m_maxBoxes * sizeof(PrimBox));
    std::memset(m_pairs, 0, m_pairCount * sizeof(PrimBoxPair));
    std::memset(m_dataNodes, 0, m_maxBoxes * sizeof(DataNode));
    std::memset(m_treeNodes, 0, m_numTreeNodes * sizeof(TreeNode));
    m_poolBytes = m_maxBoxes * uint32(sizeof(PrimBox) + sizeof(DataNode)) + m_pairCount * uint32(sizeof(PrimBoxPair) + 4) +
                  m_numTreeNodes * uint32(sizeof(TreeNode));
    m_boxInsertQueue.reserve(m_maxBoxes);
    m_usedDataHead = kNone;
    return true;
}

void MarkupAABBCollision::Reset()
{
    KIV_ASSERT_MSG(m_primBoxes && m_pairs && m_treeNodes && m_dataNodes, "pools made");
    if (!m_primBoxes || !m_pairs || !m_treeNodes || !m_dataNodes)
        return;
    m_changed = 1;
    m_dataNumNodes = 0;
    m_dataNumNewNodes = 0;
    for (uint32 i = 0; i < m_maxBoxes; ++i)
        m_primBoxes[i].words[2] = i + 1 < m_maxBoxes ? uint32(reinterpret_cast<uintptr_t>(&m_primBoxes[i + 1])) : 0u;
    m_freePrimBox = m_primBoxes;
    for (uint32 i = 0; i < m_pairCount; ++i)
        m_pairs[i].words[1] = i + 1 < m_pairCount ? uint32(reinterpret_cast<uintptr_t>(&m_pairs[i + 1])) : 0u;
    m_freePair = m_pairs;
    for (uint32 i = 0; i < m_numTreeNodes; ++i)
        m_treeNodes[i].nextFree = i + 1 < m_numTreeNodes ? &m_treeNodes[i + 1] : nullptr;
    m_freeTreeNode = m_treeNodes;
    m_dataNodes[0].prev = kNone;
    for (uint32 i = 0; i < m_maxBoxes; ++i)
    {
        m_dataNodes[i].next = i + 1 < m_maxBoxes ? uint16(i + 1) : uint16(kNone);
        m_dataNodes[i].box = nullptr;
        m_dataNodes[i].leaf = nullptr;
    }
    m_freeDataHead = 0;
    // Every data node is free again, so none is in use (after initialisation
    // the head is empty already; a later reset must not keep a stale list).
    m_usedDataHead = kNone;
    m_fullBuildRequested = 0;
    m_treeRootNode = nullptr;
    m_boxInsertQueue.clear();
    for (PrimBox* p = m_freePrimBox; p; p = reinterpret_cast<PrimBox*>(uintptr_t(p->words[2])))
        p->words[0] = 0;
}

void MarkupAABBCollision::ReleasePools()
{
    PoolFree(m_primBoxes);
    PoolFree(m_pairs);
    PoolFree(m_dataNodes);
    PoolFree(m_treeNodes);
    PoolFree(m_scratch);
    m_primBoxes = nullptr;
    m_pairs = nullptr;
    m_dataNodes = nullptr;
    m_treeNodes = nullptr;
    m_scratch = nullptr;
    m_freePrimBox = nullptr;
    m_freePair = nullptr;
    m_freeTreeNode = nullptr;
    m_treeRootNode = nullptr;
}

MarkupAABBCollision::DataNode* MarkupAABBCollision::AddDataNode(void* box, const Vector3& minimum,
                                                                const Vector3& maximum)
{
    if (!m_dataNodes || m_freeDataHead == kNone || m_freeDataHead >= m_maxBoxes)
        return nullptr;
    DataNode* n = &m_dataNodes[m_freeDataHead];
    const uint16 index = m_freeDataHead;
    m_freeDataHead = n->next;
    n->next = m_usedDataHead;
    n->prev = kNone;
    if (m_usedDataHead != kNone)
        m_dataNodes[m_usedDataHead].prev = index;
    m_usedDataHead = index;
    const float lo[4] = {minimum.x, minimum.y, minimum.z, 0.0f};
    const float hi[4] = {maximum.x, maximum.y, maximum.z, 0.0f};
    std::memcpy(n->minimum, lo, sizeof(lo));
    std::memcpy(n->maximum, hi, sizeof(hi));
    n->box = box;
    n->leaf = nullptr;
    ++m_dataNumNodes;
    ++m_dataNumNewNodes;
    m_changed = 1;
    return n;
}

MarkupAABBCollision::TreeNode* MarkupAABBCollision::TakeTreeNode()
{
    TreeNode* n = m_freeTreeNode;
    KIV_ASSERT_MSG(n, "tree node pool exhausted");
    if (n)
        m_freeTreeNode = n->nextFree;
    return n;
}

MarkupAABBCollision::TreeNode* MarkupAABBCollision::BuildSubtree(DataNode** nodes, uint32 count)
{
    if (!nodes || count == 0)
        return nullptr;
    if (count == 1)
    {
        TreeNode* leaf = TakeTreeNode();
        if (!leaf)
            return nullptr;
        std::memcpy(leaf->minimum, nodes[0]->minimum, sizeof(leaf->minimum));
        std::memcpy(leaf->maximum, nodes[0]->maximum, sizeof(leaf->maximum));
        leaf->children[0] = leaf->children[1] = nullptr;
        leaf->parent = nullptr;
        leaf->data = nodes[0];
        nodes[0]->leaf = leaf;
        return leaf;
    }
    float lo[4] = {FLT_MAX, FLT_MAX, FLT_MAX, 0.0f};
    float hi[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f};
    for (uint32 i = 0; i < count; ++i)
        for (uint32 k = 0; k < 4; ++k)
        {
            lo[k] = nodes[i]->minimum[k] < lo[k] ? nodes[i]->minimum[k] : lo[k];
            hi[k] = nodes[i]->maximum[k] > hi[k] ? nodes[i]->maximum[k] : hi[k];
        }
    const float ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
    uint32 axis = ey > ex ? 1u : 0u;
    if (ez > (axis == 1 ? ey : ex))
        axis = 2;
    uint32 front = 0;
    bool accepted = false;
    for (uint32 tries = 0; tries < 3 && !accepted; ++tries, axis = (axis + 1) % 3)
    {
        front = PartitionOnAxis(nodes, count, axis, lo, hi);
        accepted = front != 0 && front != count - 1;
    }
    if (!accepted)
        front = 1;
    TreeNode* inner = TakeTreeNode();
    if (!inner)
        return nullptr;
    std::memcpy(inner->minimum, lo, sizeof(lo));
    std::memcpy(inner->maximum, hi, 3 * sizeof(float));
    inner->data = nullptr;
    inner->parent = nullptr;
    inner->children[0] = BuildSubtree(nodes, front);
    inner->children[1] = BuildSubtree(nodes + front, count - front);
    for (TreeNode* c : inner->children)
        if (c)
            c->parent = inner;
    return inner;
}

void MarkupAABBCollision::BuildTree()
{
    if (!m_treeNodes || !m_dataNodes)
        return;
    for (uint32 i = 0; i < m_numTreeNodes; ++i)
        m_treeNodes[i].nextFree = i + 1 < m_numTreeNodes ? &m_treeNodes[i + 1] : nullptr;
    m_freeTreeNode = m_treeNodes;
    Array<DataNode*> nodes;
    nodes.reserve(m_dataNumNodes);
    for (uint16 i = m_usedDataHead; i != kNone && i < m_maxBoxes; i = m_dataNodes[i].next)
        if (m_dataNodes[i].box)
        {
            m_dataNodes[i].leaf = nullptr;
            nodes.push_back(&m_dataNodes[i]);
        }
    m_treeRootNode = BuildSubtree(nodes.size() ? nodes.data() : nullptr, nodes.size());
    KIV_ASSERT_MSG(!m_treeRootNode || m_treeRootNode->GetParent() == nullptr, "m_treeRootNode->GetParent() == 0");
    if (m_treeRootNode)
        m_treeRootNode->parent = nullptr;
    m_fullBuildRequested = 0;
}
} // namespace kiv
