#include "kivScene/OcclusionTree.h"

#include "kivRender/debug/DebugDisplay.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/StaticOcclusionTree.h"
#include "kivSys/Alloc.h"
#include "kivSys/TransientHeapAllocator.h"

#include <alloca.h>
#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
const uint32 kNodesPerPage = 16;
// Room a per-view tree leaves in its heap: the heap's owner needs some, and
// several job threads may take pages at once.
const uint32 kHeapReserve = 0x10000;
const float kSplitEpsilon = 1e-4f;
// Pushes deeper than this stop: a portal part is then left open and an occluder
// part is dropped (both hide less, never more), which bounds the stack a push takes.
const uint32 kMaxPushDepth = 24;
} // namespace

// A convex polygon with one flag per edge (edge i runs from vertex i to i + 1):
// set for edges of the original outline, clear for edges made by splits, which
// already lie on planes of the tree.
struct OcclusionTree::Polygon
{
    Vector3 m_verts[kMaxPolygonVertices];
    uint8 m_boundary[kMaxPolygonVertices];
    uint32 m_count;

    // Returns 1 wholly in front, -1 wholly behind (on-plane counts as both, and
    // goes back), 0 when split into front and back (both with >= 3 vertices).
    int Split(const Vector3& plane, Polygon& front, Polygon& back) const
    {
        float dist[kMaxPolygonVertices];
        bool anyFront = false, anyBack = false;
        for (uint32 i = 0; i < m_count; ++i)
        {
            float d = PlaneDistance(plane, m_verts[i]);
            if (d > -kSplitEpsilon && d < kSplitEpsilon)
                d = 0.0f;
            dist[i] = d;
            anyFront |= d > 0.0f;
            anyBack |= d < 0.0f;
        }
        if (!anyBack && anyFront)
            return 1;
        if (!anyFront)
            return -1;
        front.m_count = back.m_count = 0;
        ClipSide(dist, 1.0f, front);
        ClipSide(dist, -1.0f, back);
        if (front.m_count < 3)
            return -1;
        if (back.m_count < 3)
            return 1;
        return 0;
    }

    void ClipSide(const float* dist, float sign, Polygon& out) const
    {
        for (uint32 i = 0; i < m_count; ++i)
        {
            const uint32 j = (i + 1) % m_count;
            const float da = dist[i] * sign, db = dist[j] * sign;
            const uint8 f = m_boundary[i];
            if (out.m_count + 2 > kMaxPolygonVertices)
                return;
            if (da >= 0.0f)
            {
                if (db >= 0.0f)
                    out.Add(m_verts[i], f);
                else if (da == 0.0f)
                    out.Add(m_verts[i], 0);
                else
                {
                    out.Add(m_verts[i], f);
                    out.Add(Intersect(i, j, da, db), 0);
                }
            }
            else if (db > 0.0f)
                out.Add(Intersect(i, j, da, db), f);
        }
    }

    Vector3 Intersect(uint32 i, uint32 j, float da, float db) const
    {
        const float t = da / (da - db);
        return m_verts[i] + (m_verts[j] - m_verts[i]) * t;
    }

    void Add(const Vector3& v, uint8 boundary)
    {
        m_verts[m_count] = v;
        m_boundary[m_count] = boundary;
        ++m_count;
    }

    Vector3 Centroid() const
    {
        Vector3 c(0, 0, 0, 0);
        for (uint32 i = 0; i < m_count; ++i)
            c += m_verts[i];
        return c * (1.0f / float(m_count));
    }
};

OcclusionTree::OcclusionTree(TransientHeapAllocator* heap, bool threadSafe)
    : m_heap(heap), m_threadSafe(threadSafe), m_orthographic(false), m_outOfNodes(false), m_hasDepthRange(false), m_hasClipPlane(false),
      m_minDepth(0.0f), m_maxDepth(0.0f), m_root(nullptr), m_pages(nullptr), m_numPages(0),
      m_pageCapacity(0), m_page(nullptr), m_pageUsed(kNodesPerPage), m_nodeCount(0)
{
}

OcclusionTree::OcclusionTree(const OcclusionTree& other, TransientHeapAllocator* heap, bool threadSafe)
    : OcclusionTree(heap, threadSafe)
{
    m_eye = other.m_eye;
    m_forward = other.m_forward;
    m_orthographic = other.m_orthographic;
    CopyViewLimits(other);
    m_root = CopySubtree(other.m_root);
}

OcclusionTree::~OcclusionTree()
{
    FreePages();
}

void OcclusionTree::FreePages()
{
    for (uint32 i = 0; i < m_numPages; ++i)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pages[i]);
    if (m_pages)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_pages);
    m_pages = nullptr;
    m_numPages = m_pageCapacity = 0;
}

OcclusionTree::Node* OcclusionTree::NewNode()
{
    if (m_pageUsed == kNodesPerPage)
    {
        const uint32 bytes = kNodesPerPage * sizeof(Node);
        Node* page = nullptr;
        if (m_heap)
        {
            if (m_heap->GetFree() < bytes + kHeapReserve)
            {
                m_outOfNodes = true;
                return nullptr;
            }
            page = static_cast<Node*>(m_threadSafe ? m_heap->AllocThreadSafe(bytes, 7) : m_heap->Alloc(bytes, 7));
        }
        else
        {
            if (m_numPages == m_pageCapacity)
            {
                const uint32 cap = m_pageCapacity ? 2 * m_pageCapacity : 4;
                Node** pages = static_cast<Node**>(
                    KIV_ALLOC(Alloc::GetDefaultAllocator(), cap * sizeof(Node*), SceneMemTags::OcclusionTree()));
                if (!pages)
                    return nullptr;
                if (m_pages)
                {
                    memcpy(pages, m_pages, m_numPages * sizeof(Node*));
                    KIV_FREE(Alloc::GetDefaultAllocator(), m_pages);
                }
                m_pages = pages;
                m_pageCapacity = cap;
            }
            page = static_cast<Node*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), bytes, SceneMemTags::OcclusionTree()));
            if (page)
                m_pages[m_numPages++] = page;
        }
        if (!page)
        {
            m_outOfNodes = true;
            return nullptr;
        }
        m_page = page;
        m_pageUsed = 0;
    }
    Node* node = &m_page[m_pageUsed++];
    memset(static_cast<void*>(node), 0, sizeof(Node));
    ++m_nodeCount;
    return node;
}

OcclusionTree::Node* OcclusionTree::NewLeaf(bool solid)
{
    Node* n = NewNode();
    if (n)
        n->m_flags = kLeaf | (solid ? uint32(kSolid) : 0u);
    return n;
}

OcclusionTree::Node* OcclusionTree::CopySubtree(const Node* node)
{
    if (!node)
        return nullptr;
    Node* n = NewNode();
    if (!n)
        return nullptr;
    n->m_plane = node->m_plane;
    n->m_flags = node->m_flags;
    if (!(node->m_flags & kLeaf))
    {
        n->m_front = CopySubtree(node->m_front);
        n->m_back = CopySubtree(node->m_back);
    }
    return n;
}

void OcclusionTree::InitFromPlanes(const Vector3& eye, const Vector3& forward, const Vector3* planes,
                                   uint32 numPlanes)
{
    m_eye = eye;
    m_forward = forward;
    m_root = nullptr;
    Node** slot = &m_root;
    for (uint32 i = 0; i < numPlanes; ++i)
    {
        Node* n = NewNode();
        if (!n)
            break;
        n->m_plane = planes[i];
        n->m_front = NewLeaf(true);
        *slot = n;
        slot = &n->m_back;
    }
    *slot = NewLeaf(false);
}

void OcclusionTree::SetViewLimits(float minDepth, float maxDepth, const Vector3* clipPlane)
{
    m_hasDepthRange = true;
    m_minDepth = minDepth;
    m_maxDepth = maxDepth;
    m_hasClipPlane = clipPlane != nullptr;
    if (clipPlane)
        m_clipPlane = *clipPlane;
}

void OcclusionTree::CopyViewLimits(const OcclusionTree& other)
{
    m_hasDepthRange = other.m_hasDepthRange;
    m_minDepth = other.m_minDepth;
    m_maxDepth = other.m_maxDepth;
    m_hasClipPlane = other.m_hasClipPlane;
    m_clipPlane = other.m_clipPlane;
}

void OcclusionTree::InitOpen(const Vector3& eye)
{
    m_eye = eye;
    m_root = NewLeaf(false);
}

void OcclusionTree::InitOrthographic(const Vector3& direction, const Vector3* points, uint32 numPoints)
{
    m_orthographic = true;
    Vector3 d = direction;
    d.w = 0.0f;
    d.SafeNormalize3();
    m_forward = d;
    m_eye = d;  // an orthographic tree keeps its direction where a view keeps its eye
    m_root = nullptr;
    // Two axes across the direction; the points' outline in them (convex hull,
    // counter-clockwise: monotone chain).
    Vector3 u = Cross3(std::fabs(d.z) < 0.9f ? Vector3(0, 0, 1, 0) : Vector3(1, 0, 0, 0), d);
    u.w = 0.0f;
    u.SafeNormalize3();
    Vector3 v = Cross3(d, u);
    v.w = 0.0f;
    if (numPoints > kMaxPolygonVertices)
        numPoints = kMaxPolygonVertices;
    struct P2
    {
        float x, y;
        uint32 i;
    } pts[kMaxPolygonVertices], hull[2 * kMaxPolygonVertices];
    for (uint32 i = 0; i < numPoints; ++i)
        pts[i] = P2{Dot3Scalar(points[i], u), Dot3Scalar(points[i], v), i};
    for (uint32 i = 1; i < numPoints; ++i)
    {
        for (uint32 j = i; j > 0 && (pts[j].x < pts[j - 1].x || (pts[j].x == pts[j - 1].x && pts[j].y < pts[j - 1].y)); --j)
        {
            const P2 t = pts[j];
            pts[j] = pts[j - 1];
            pts[j - 1] = t;
        }
    }
    const auto cross = [](const P2& o, const P2& a, const P2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    uint32 k = 0;
    for (uint32 i = 0; i < numPoints; ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f)
            --k;
        hull[k++] = pts[i];
    }
    for (uint32 i = numPoints - 1, t = k + 1; numPoints > 1 && i-- > 0;)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f)
            --k;
        hull[k++] = pts[i];
    }
    const uint32 numOutline = k > 1 ? k - 1 : 0;
    if (numOutline < 3)
    {
        // The points seen along the direction cover no area: nothing is open.
        m_root = NewLeaf(true);
        return;
    }
    // One plane per outline edge, along the direction and facing out: a chain
    // whose outside is solid and whose last inside is open.
    Vector3 centre(0, 0, 0, 0);
    for (uint32 e = 0; e < numOutline; ++e)
        centre += points[hull[e].i];
    centre = centre * (1.0f / float(numOutline));
    Node** slot = &m_root;
    for (uint32 e = 0; e < numOutline; ++e)
    {
        const Vector3& a = points[hull[e].i];
        const Vector3& b = points[hull[(e + 1) % numOutline].i];
        Vector3 n = Cross3(b - a, d);
        n.w = 0.0f;
        if (!n.CanNormalize3())
            continue;
        n.Normalize3();
        n.w = Dot3Scalar(n, a);
        if (PlaneDistance(n, centre) > 0.0f)
            n = Vector3(-n.x, -n.y, -n.z, -n.w);
        Node* node = NewNode();
        Node* solid = NewLeaf(true);
        if (!node || !solid)
            break;
        node->m_plane = n;
        node->m_front = solid;
        *slot = node;
        slot = &node->m_back;
    }
    *slot = NewLeaf(false);
}

bool OcclusionTree::EdgePlane(const Vector3& a, const Vector3& b, Vector3* plane) const
{
    Vector3 n = m_orthographic ? Cross3(b - a, m_forward) : Cross3(a - m_eye, b - m_eye);
    n.w = 0.0f;
    if (!n.CanNormalize3())
        return false;
    n.Normalize3();
    n.w = Dot3Scalar(n, m_orthographic ? a : m_eye);
    *plane = n;
    return true;
}

OcclusionTree::Node* OcclusionTree::BuildEdgeChain(const Polygon& poly, Node* inside, bool outsideSolid)
{
    // One plane per outline edge through the eye, facing away from the
    // polygon: inside the cone the chain goes on to `inside`, outside it ends
    // in a leaf (solid for a portal's window, open around an occluder).
    const Vector3 centre = poly.Centroid();
    Node* first = inside;
    Node** slot = &first;
    for (uint32 i = 0; i < poly.m_count; ++i)
    {
        if (!poly.m_boundary[i])
            continue;
        const Vector3& a = poly.m_verts[i];
        const Vector3& b = poly.m_verts[(i + 1) % poly.m_count];
        Vector3 n;
        if (!EdgePlane(a, b, &n))
            continue;
        if (PlaneDistance(n, centre) > 0.0f)
            n = Vector3(-n.x, -n.y, -n.z, -n.w);
        Node* node = NewNode();
        Node* outside = NewLeaf(outsideSolid);
        if (!node || !outside)
            break;
        node->m_plane = n;
        node->m_front = outside;
        node->m_back = inside;
        *slot = node;
        slot = &node->m_back;
    }
    return first;
}

void OcclusionTree::PushPortal(Node** slot, const Node* parent, Polygon& poly, uint32 depth)
{
    // Walks down while the polygon stays on one side; only splits recurse.
    for (;;)
    {
        Node* child = *slot;
        if (!child || !parent)
            return;
        if (depth > kMaxPushDepth)
        {
            child->m_flags = kLeaf | kPortalLeaf;
            return;
        }
        if (!(child->m_flags & kLeaf))
        {
            Polygon front, back;
            const int side = poly.Split(child->m_plane, front, back);
            if (side == 0)
            {
                PushPortal(&child->m_front, parent, front, depth + 1);
                PushPortal(&child->m_back, parent, back, depth + 1);
                return;
            }
            slot = side > 0 ? &child->m_front : &child->m_back;
            continue;
        }
        if ((child->m_flags & kPortalLeaf) && SceneOptions::EnablePortalClippingFix())
            return;
        // A leaf of the child: push the polygon through the parent, building under it.
        if (!(parent->m_flags & kLeaf))
        {
            Polygon front, back;
            const int side = poly.Split(parent->m_plane, front, back);
            if (side != 0)
            {
                parent = side > 0 ? parent->m_front : parent->m_back;
                continue;
            }
            Node* split = NewNode();
            Node* frontLeaf = NewLeaf(true);
            Node* backLeaf = NewLeaf(true);
            if (!split || !frontLeaf || !backLeaf)
            {
                child->m_flags = kLeaf | kPortalLeaf;  // out of nodes: hide nothing here
                return;
            }
            split->m_plane = parent->m_plane;
            split->m_front = frontLeaf;
            split->m_back = backLeaf;
            *slot = split;
            PushPortal(&split->m_front, parent->m_front, front, depth + 1);
            PushPortal(&split->m_back, parent->m_back, back, depth + 1);
            return;
        }
        if (parent->m_flags & kSolid)
        {
            child->m_flags = kLeaf | kSolid;
            return;
        }
        Node* inside = NewLeaf(false);
        if (!inside)
        {
            child->m_flags = kLeaf | kPortalLeaf;
            return;
        }
        inside->m_flags |= kPortalLeaf;
        *slot = BuildEdgeChain(poly, inside, true);
        return;
    }
}

bool OcclusionTree::InitThroughPortals(const OcclusionTree& parent, const Vector3* const* polygons,
                                       const uint32* counts, uint32 numPolygons)
{
    m_eye = parent.m_eye;
    m_forward = parent.m_forward;
    m_orthographic = parent.m_orthographic;
    CopyViewLimits(parent);
    m_root = NewLeaf(false);
    for (uint32 p = 0; p < numPolygons; ++p)
    {
        if (counts[p] < 3)
            continue;
        Polygon* poly = static_cast<Polygon*>(alloca(sizeof(Polygon)));
        poly->m_count = 0;
        const uint32 n = counts[p] < kMaxPolygonVertices / 2 ? counts[p] : kMaxPolygonVertices / 2;
        for (uint32 v = 0; v < n; ++v)
            poly->Add(polygons[p][v], 1);
        PushPortal(&m_root, parent.m_root, *poly, 0);
    }
    // The initial open leaf stays open only where no polygon reached it; without
    // any polygon the child sees nothing.
    if (m_root && (m_root->m_flags & kLeaf) && !(m_root->m_flags & kPortalLeaf))
        m_root->m_flags = kLeaf | kSolid;
    return !IsEmpty();
}

void OcclusionTree::PushOccluder(Node** slot, Polygon& poly, const Vector3& occluderPlane, uint32 depth)
{
    Node* node = *slot;
    while (node && !(node->m_flags & kLeaf))
    {
        if (depth > kMaxPushDepth)
            return;
        Polygon front, back;
        const int side = poly.Split(node->m_plane, front, back);
        if (side == 0)
        {
            PushOccluder(&node->m_front, front, occluderPlane, depth + 1);
            PushOccluder(&node->m_back, back, occluderPlane, depth + 1);
            return;
        }
        slot = side > 0 ? &node->m_front : &node->m_back;
        node = *slot;
    }
    if (!node || (node->m_flags & kSolid))
        return;
    // An open leaf: inside the cone from the eye through the polygon and beyond
    // its plane becomes solid; everything else stays open.
    Node* depthNode = NewNode();
    Node* open = NewLeaf(false);
    Node* solid = NewLeaf(true);
    if (!depthNode || !open || !solid)
        return;
    depthNode->m_plane = occluderPlane;
    depthNode->m_front = open;
    depthNode->m_back = solid;
    *slot = BuildEdgeChain(poly, depthNode, false);
}

void OcclusionTree::InsertOccluder(const Vector3* vertices, uint32 count)
{
    if (count < 3 || !m_root)
        return;
    Vector3 n = Cross3(vertices[1] - vertices[0], vertices[2] - vertices[0]);
    n.w = 0.0f;
    if (!n.CanNormalize3())
        return;
    n.Normalize3();
    n.w = Dot3Scalar(n, vertices[0]);
    // The side of the eye; for an orthographic tree, the side the direction comes from.
    const float eyeSide = m_orthographic ? -Dot3Scalar(n, m_forward) : PlaneDistance(n, m_eye);
    if (std::fabs(eyeSide) < kSplitEpsilon)
        return;  // seen edge-on: hides nothing
    if (eyeSide < 0.0f)
        n = Vector3(-n.x, -n.y, -n.z, -n.w);
    Polygon* poly = static_cast<Polygon*>(alloca(sizeof(Polygon)));
    poly->m_count = 0;
    const uint32 limit = count < kMaxPolygonVertices / 2 ? count : kMaxPolygonVertices / 2;
    for (uint32 v = 0; v < limit; ++v)
        poly->Add(vertices[v], 1);
    PushOccluder(&m_root, *poly, n, 0);
}

namespace
{
// `interval(plane, &lo, &hi)` gives the shape's range of dot(n, p) across the plane's normal.
template <class Interval>
bool OcclusionNodeVisible(const OcclusionTree::Node* node, const Interval& interval, uint32 depth)
{
    while (node && depth < 4096)
    {
        if (node->m_flags & OcclusionTree::kLeaf)
            return !(node->m_flags & OcclusionTree::kSolid);
        float lo, hi;
        interval(node->m_plane, &lo, &hi);
        const float d = node->m_plane.w;
        const bool front = hi >= d;
        const bool back = lo <= d;
        if (front && back)
        {
            if (OcclusionNodeVisible(node->m_back, interval, depth + 1))
                return true;
            node = node->m_front;
        }
        else
            node = front ? node->m_front : node->m_back;
        ++depth;
    }
    return false;
}

uint32 FlattenOcclusionNode(const OcclusionTree::Node* node, StaticOcclusionTree::Node* out, uint32 index,
                            uint32* next)
{
    StaticOcclusionTree::Node& dst = out[index];
    dst.m_plane[0] = node->m_plane.x;
    dst.m_plane[1] = node->m_plane.y;
    dst.m_plane[2] = node->m_plane.z;
    dst.m_plane[3] = node->m_plane.w;
    if (node->m_flags & OcclusionTree::kLeaf)
    {
        dst.m_word = StaticOcclusionTree::kLeafBit |
                     ((node->m_flags & OcclusionTree::kSolid) ? uint32(StaticOcclusionTree::kOccludedBit) : 0u);
        return index;
    }
    // The positive (front) child follows directly; the negative child's index is stored.
    ++*next;
    FlattenOcclusionNode(node->m_front, out, index + 1, next);
    const uint32 backIndex = ++*next;
    dst.m_word = backIndex & StaticOcclusionTree::kChildMask;
    FlattenOcclusionNode(node->m_back, out, backIndex, next);
    return index;
}

uint32 CountOcclusionNodes(const OcclusionTree::Node* node)
{
    if (!node)
        return 0;
    if (node->m_flags & OcclusionTree::kLeaf)
        return 1;
    return 1 + CountOcclusionNodes(node->m_front) + CountOcclusionNodes(node->m_back);
}
} // namespace

void OcclusionPolygonList::Add(const Vector3* vertices, uint32 count, uint32 kind)
{
    if (count < 3)
        return;
    m_first.push_back(m_vertices.size());
    m_countAndKind.push_back((count & 0xFFFF) | ((kind & 0xFF) << 16));
    for (uint32 i = 0; i < count; ++i)
        m_vertices.push_back(vertices[i]);
}

void OcclusionTree::CollectOpenNode(const Node* node, Polygon& poly, uint32 kind, OcclusionPolygonList& out,
                                    uint32 depth) const
{
    while (node && !(node->m_flags & kLeaf) && depth < 64)
    {
        Polygon front, back;
        const int side = poly.Split(node->m_plane, front, back);
        if (side == 0)
        {
            CollectOpenNode(node->m_front, front, kind, out, depth + 1);
            CollectOpenNode(node->m_back, back, kind, out, depth + 1);
            return;
        }
        node = side > 0 ? node->m_front : node->m_back;
        ++depth;
    }
    if (node && (node->m_flags & kLeaf) && !(node->m_flags & kSolid))
        out.Add(poly.m_verts, poly.m_count, kind);
}

void OcclusionTree::CollectOpen(const Vector3* vertices, uint32 count, uint32 kind, OcclusionPolygonList& out) const
{
    if (count < 3 || !m_root)
        return;
    Polygon* poly = static_cast<Polygon*>(alloca(sizeof(Polygon)));
    poly->m_count = 0;
    const uint32 n = count < kMaxPolygonVertices / 2 ? count : kMaxPolygonVertices / 2;
    for (uint32 v = 0; v < n; ++v)
        poly->Add(vertices[v], 1);
    CollectOpenNode(m_root, *poly, kind, out, 0);
}

void OcclusionTree::DrawOpenRegion(OcclusionPolygonList& out) const
{
    if (m_orthographic)
    {
        Vector3 u = Cross3(std::fabs(m_forward.z) < 0.9f ? Vector3(0, 0, 1, 0) : Vector3(1, 0, 0, 0), m_forward);
        u.w = 0.0f;
        u.SafeNormalize3();
        Vector3 v = Cross3(m_forward, u);
        v.w = 0.0f;
        const float h = 1000000.0f;
        const Vector3 quad[4] = {(u + v) * -h, (u - v) * h, (u + v) * h, (v - u) * h};
        CollectOpen(quad, 4, 0, out);
        return;
    }
    // The six faces of a cube of 40 units around the eye.
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    Vector3 corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = m_eye + Vector3((k & 1) ? 20.0f : -20.0f, (k & 2) ? 20.0f : -20.0f, (k & 4) ? 20.0f : -20.0f, 0);
    for (const int* f : kFaces)
    {
        const Vector3 face[4] = {corners[f[0]], corners[f[1]], corners[f[2]], corners[f[3]]};
        CollectOpen(face, 4, 0, out);
    }
}

void OcclusionTree::DrawDebug(DebugDisplay& render, const Vector3& centre) const
{
    // Walked with an explicit stack; each inner node's plane as a square of
    // lines of 20 units around the centre's projection on it.
    const Node* stack[64];
    uint32 depth = 0;
    if (m_root)
        stack[depth++] = m_root;
    const DebugColour colour{1.0f, 0.8f, 0.2f, 1.0f};
    while (depth)
    {
        const Node* node = stack[--depth];
        if (node->m_flags & kLeaf)
            continue;
        const Vector3& n = node->m_plane;
        const Vector3 p = centre - n * PlaneDistance(n, centre);
        Vector3 u = Cross3(std::fabs(n.z) < 0.9f ? Vector3(0, 0, 1, 0) : Vector3(1, 0, 0, 0), n);
        u.w = 0.0f;
        u.SafeNormalize3();
        Vector3 v = Cross3(n, u);
        v.w = 0.0f;
        const Vector3 c[4] = {p + (u + v) * 10.0f, p + (u - v) * 10.0f, p - (u + v) * 10.0f, p + (v - u) * 10.0f};
        for (int k = 0; k < 4; ++k)
            render.DrawLine(c[k], c[(k + 1) % 4], colour);
        if (depth + 2 <= 64)
        {
            stack[depth++] = node->m_front;
            stack[depth++] = node->m_back;
        }
    }
}

bool OcclusionTree::IsVisible(const BasicCullingVolume& volume) const
{
    return OcclusionNodeVisible(
        m_root, [&volume](const Vector3& plane, float* lo, float* hi) { VolumeInterval(volume, plane, lo, hi); }, 0);
}

bool OcclusionTree::IsHullVisible(const Vector3* points, uint32 numPoints) const
{
    if (!numPoints)
        return false;
    return OcclusionNodeVisible(
        m_root,
        [points, numPoints](const Vector3& plane, float* lo, float* hi) {
            float a = Dot3Scalar(plane, points[0]);
            float b = a;
            for (uint32 i = 1; i < numPoints; ++i)
            {
                const float d = Dot3Scalar(plane, points[i]);
                a = d < a ? d : a;
                b = d > b ? d : b;
            }
            *lo = a;
            *hi = b;
        },
        0);
}

uint32 OcclusionTree::GetFlattenedSize() const
{
    uint32 n = CountOcclusionNodes(m_root);
    if (n > StaticOcclusionTree::kMaxNodes)
        n = 1;
    return StaticOcclusionTree::GetSizeFor(n);
}

void OcclusionTree::Flatten(void* out) const
{
    StaticOcclusionTree* tree = static_cast<StaticOcclusionTree*>(out);
    memset(tree, 0, sizeof(StaticOcclusionTree));
    tree->m_forward[0] = m_forward.x;
    tree->m_forward[1] = m_forward.y;
    tree->m_forward[2] = m_forward.z;
    uint32 limits = 0;
    if (m_hasDepthRange)
    {
        tree->m_minDepth = m_minDepth;
        tree->m_maxDepth = m_maxDepth;
        limits |= StaticOcclusionTree::kDepthRangeBit;
    }
    if (m_hasClipPlane)
    {
        // Stored with the kept side positive.
        tree->m_clipPlane[0] = -m_clipPlane.x;
        tree->m_clipPlane[1] = -m_clipPlane.y;
        tree->m_clipPlane[2] = -m_clipPlane.z;
        tree->m_clipPlane[3] = -m_clipPlane.w;
        limits |= StaticOcclusionTree::kClipPlaneBit;
    }
    uint32 n = CountOcclusionNodes(m_root);
    StaticOcclusionTree::Node* nodes = tree->GetNodes();
    if (n > StaticOcclusionTree::kMaxNodes)
    {
        // Too big for 13-bit child indices: one open leaf, which hides nothing.
        memset(nodes, 0, sizeof(StaticOcclusionTree::Node));
        nodes[0].m_word = StaticOcclusionTree::kLeafBit;
        tree->m_flags = 1 | limits;
        return;
    }
    tree->m_flags = n | limits;
    if (n)
    {
        uint32 next = 0;
        FlattenOcclusionNode(m_root, nodes, 0, &next);
    }
}
} // namespace kiv
