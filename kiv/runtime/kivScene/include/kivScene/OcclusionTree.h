#pragma once
// An occlusion tree: a BSP of planes whose leaves are open (visible) or solid
// (hidden). It describes what a view (or a light) can see: the view frustum,
// narrowed through the portals a cell was reached by, with occluders punched
// into it. Planes hold the normal in x, y, z and the distance in w; front is
// dot(n, p) - w > 0.
//
// Nodes come in pages of 16 from a transient heap (per-view trees) or the
// engine heap (trees that outlive a view). Planes through the eye are exact;
// occluder planes are handled conservatively: a tree never hides what its view
// can see.

#include "kivScene/SceneVolumes.h"
#include "kivSys/Array.h"

namespace kiv
{
class DebugDisplay;
class TransientHeapAllocator;

// Polygons for debug displays: vertices, and per polygon its first vertex,
// its vertex count (bits 0..15) and a kind (bits 16..23).
struct OcclusionPolygonList
{
    Array<Vector3> m_vertices;
    Array<uint32> m_first;
    Array<uint32> m_countAndKind;
    void Add(const Vector3* vertices, uint32 count, uint32 kind);
    uint32 GetNumPolygons() const { return m_first.size(); }
    void Clear()
    {
        m_vertices.clear();
        m_first.clear();
        m_countAndKind.clear();
    }
};

class OcclusionTree
{
public:
    enum : uint32
    {
        kMaxPolygonVertices = 48,
    };
    struct Node
    {
        Vector3 m_plane;
        Node* m_front;
        Node* m_back;
        uint32 m_flags;  // kLeaf, kSolid, kPortalLeaf
    };
    enum : uint32
    {
        kLeaf = 1u << 0,
        kSolid = 1u << 1,
        kPortalLeaf = 1u << 4,
    };

    // Nodes from `heap` (thread-safe allocation when `threadSafe`), or from the
    // engine heap when `heap` is null. The tree starts empty (no root: hidden).
    explicit OcclusionTree(TransientHeapAllocator* heap = nullptr, bool threadSafe = false);
    // A node-for-node copy of `other` on the given heap.
    OcclusionTree(const OcclusionTree& other, TransientHeapAllocator* heap, bool threadSafe);
    ~OcclusionTree();
    OcclusionTree(const OcclusionTree&) = delete;
    OcclusionTree& operator=(const OcclusionTree&) = delete;

    // A perspective view: inside all planes (normals facing outwards) is open.
    void InitFromPlanes(const Vector3& eye, const Vector3& forward, const Vector3* planes, uint32 numPlanes);
    // A tree that sees everything.
    void InitOpen(const Vector3& eye);
    // An orthographic tree along `direction` (a sun's): open inside the prism
    // swept along the direction by the outline of the points seen along it
    // (their convex hull projected on a plane across the direction; up to
    // kMaxPolygonVertices points). Children built through portals and the
    // occluders inserted into it follow the direction instead of an eye.
    void InitOrthographic(const Vector3& direction, const Vector3* points, uint32 numPoints);
    bool IsOrthographic() const { return m_orthographic; }
    // The direction of an orthographic tree.
    const Vector3& GetDirection() const { return m_forward; }
    // The view's depth range along the forward axis (dot(forward, p) in
    // [minDepth, maxDepth]) and optional clip plane (clipped where dot(n, p) - w > 0).
    // Children built through portals and copies keep them; flattened trees test
    // them before their nodes (the nodes leave the non-eye planes to them).
    void SetViewLimits(float minDepth, float maxDepth, const Vector3* clipPlane);
    // The child of `parent` seen through the portal polygons: regions of the
    // parent that the polygons reach, narrowed to the cone from the eye through
    // each polygon. False when nothing stays visible (the tree is then solid).
    bool InitThroughPortals(const OcclusionTree& parent, const Vector3* const* polygons, const uint32* counts,
                            uint32 numPolygons);
    // Punches an occluder polygon into the tree: seen from the eye, the space
    // behind it becomes solid.
    void InsertOccluder(const Vector3* vertices, uint32 count);

    // Whether any part of the volume lies in an open region.
    bool IsVisible(const BasicCullingVolume& volume) const;
    // Whether any part of the convex hull of the points (a frustum's corners)
    // lies in an open region; false without points.
    bool IsHullVisible(const Vector3* points, uint32 numPoints) const;
    bool IsEmpty() const { return !m_root || (m_root->m_flags & (kLeaf | kSolid)) == (kLeaf | kSolid); }
    const Vector3& GetEye() const { return m_eye; }
    const Node* GetRoot() const { return m_root; }
    uint32 GetNodeCount() const { return m_nodeCount; }
    // A node could not be had (its heap was full): the tree is incomplete and
    // must not be trusted to hide anything.
    bool RanOutOfNodes() const { return m_outOfNodes; }

    // Development displays. The parts of the polygon that reach open leaves
    // are appended to `out` with the kind.
    void CollectOpen(const Vector3* vertices, uint32 count, uint32 kind, OcclusionPolygonList& out) const;
    // What the tree leaves open, as polygons (kind 0): for a perspective tree
    // the faces of a 40-unit cube around the eye, for an orthographic one a
    // quad 2,000,000 units across the direction, each cut by the tree.
    void DrawOpenRegion(OcclusionPolygonList& out) const;
    // The planes of the tree's inner nodes, as squares of lines around `centre`.
    void DrawDebug(DebugDisplay& render, const Vector3& centre) const;

    // Flattened copy (StaticOcclusionTree.h).
    uint32 GetFlattenedSize() const;
    // Writes GetFlattenedSize() bytes; a tree too big for the format is written
    // as one open leaf (it then hides nothing).
    void Flatten(void* out) const;

private:
    struct Polygon;
    Node* NewNode();
    Node* NewLeaf(bool solid);
    Node* CopySubtree(const Node* node);
    void FreePages();
    void CopyViewLimits(const OcclusionTree& other);
    Node* BuildEdgeChain(const Polygon& poly, Node* inside, bool outsideSolid);
    void PushPortal(Node** child, const Node* parent, Polygon& poly, uint32 depth);
    void PushOccluder(Node** node, Polygon& poly, const Vector3& occluderPlane, uint32 depth);
    void CollectOpenNode(const Node* node, Polygon& poly, uint32 kind, OcclusionPolygonList& out, uint32 depth) const;

    // The plane through the edge a-b and the eye, or along the direction.
    bool EdgePlane(const Vector3& a, const Vector3& b, Vector3* plane) const;

    TransientHeapAllocator* m_heap;
    bool m_threadSafe;
    bool m_orthographic;
    bool m_outOfNodes;
    bool m_hasDepthRange;
    bool m_hasClipPlane;
    float m_minDepth;
    float m_maxDepth;
    Vector3 m_clipPlane;
    Node* m_root;
    Node** m_pages;        // engine-heap pages (only without a heap)
    uint32 m_numPages;
    uint32 m_pageCapacity;
    Node* m_page;          // current page
    uint32 m_pageUsed;
    uint32 m_nodeCount;
    Vector3 m_eye;
    Vector3 m_forward;
};
} // namespace kiv
