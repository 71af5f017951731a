#include "kivGeom/GeomHull.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libqhull_r/libqhull_r.h>
}

namespace kiv
{
namespace
{
uint32 FloatBits(float f)
{
    f += 0.0f; // -0 becomes +0, so the two hash alike as they compare alike
    uint32 bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

uint32 PointHash(const float* p)
{
    uint32 h = FloatBits(p[0]) * 0x9E3779B1u;
    h ^= FloatBits(p[1]) * 0x85EBCA77u + (h << 6) + (h >> 2);
    h ^= FloatBits(p[2]) * 0xC2B2AE3Du + (h << 6) + (h >> 2);
    return h;
}

// Symmetric in the two ends, so both directions of an edge share a slot chain.
uint32 EdgeHash(const float* from, const float* to)
{
    const uint32 a = PointHash(from);
    const uint32 b = PointHash(to);
    return (a ^ b) + (a * b);
}

bool SamePoint(const float* a, const float* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

bool SameEdge(const GeomHullEdge& e, const float* from, const float* to)
{
    return (SamePoint(e.m_from, from) && SamePoint(e.m_to, to)) ||
           (SamePoint(e.m_from, to) && SamePoint(e.m_to, from));
}
} // namespace

GeomHullEdgeList::GeomHullEdgeList() : m_edges(kMemTagDebug), m_index(kMemTagDebug)
{
}

int32 GeomHullEdgeList::FindSlot(const float* from, const float* to, uint32 hash) const
{
    // Returns the slot holding the edge, or -(free slot + 1).
    const uint32 mask = m_index.size() - 1u;
    for (uint32 slot = hash & mask;; slot = (slot + 1u) & mask)
    {
        const uint32 entry = m_index[slot];
        if (entry == 0)
            return -int32(slot) - 1;
        if (SameEdge(m_edges[entry - 1u], from, to))
            return int32(slot);
    }
}

bool GeomHullEdgeList::GrowIndex()
{
    const uint32 newSize = m_index.empty() ? 64u : m_index.size() * 2u;
    Array<uint32> index(kMemTagDebug);
    if (!index.resize(newSize, 0u))
        return false;
    m_index = static_cast<Array<uint32>&&>(index);
    const uint32 mask = newSize - 1u;
    for (uint32 i = 0; i < m_edges.size(); ++i)
    {
        uint32 slot = EdgeHash(m_edges[i].m_from, m_edges[i].m_to) & mask;
        while (m_index[slot] != 0)
            slot = (slot + 1u) & mask;
        m_index[slot] = i + 1u;
    }
    return true;
}

bool GeomHullEdgeList::Contains(const float* from, const float* to) const
{
    if (m_index.empty())
        return false;
    return FindSlot(from, to, EdgeHash(from, to)) >= 0;
}

bool GeomHullEdgeList::Add(const float* from, const float* to)
{
    // Keep the index at most half full so probe chains stay short.
    if ((m_edges.size() + 1u) * 2u > m_index.size() && !GrowIndex())
        return false;
    const int32 slot = FindSlot(from, to, EdgeHash(from, to));
    if (slot >= 0)
        return false;
    GeomHullEdge edge;
    std::memcpy(edge.m_from, from, sizeof(edge.m_from));
    std::memcpy(edge.m_to, to, sizeof(edge.m_to));
    if (!m_edges.push_back(edge))
        return false;
    m_index[uint32(-slot - 1)] = m_edges.size();
    return true;
}

namespace
{
const uint32 kMaxFacetVertices = 512; // a flat cap of a finely sampled shape has many

// qhull keeps a merged (non-triangular) facet's vertices sorted by id, not in
// order around the facet, so neighbours in that list need not share an edge.
// Ordering them by angle about the facet's centroid in the facet plane makes
// each consecutive pair an edge of the polygon.
uint32 GatherFacetVertices(qhT* qh, facetT* facet, const double* (&points)[kMaxFacetVertices])
{
    uint32 n = 0;
    vertexT* vertex;
    vertexT** vertexp;
    FOREACHvertex_(facet->vertices)
    {
        if (n < kMaxFacetVertices)
            points[n++] = vertex->point;
    }
    (void)qh;
    if (n <= 3 || facet->simplicial)
        return n;

    double centre[3] = {0.0, 0.0, 0.0};
    for (uint32 i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            centre[c] += points[i][c] / double(n);
    const double* normal = facet->normal;
    double u[3] = {points[0][0] - centre[0], points[0][1] - centre[1], points[0][2] - centre[2]};
    const double v[3] = {normal[1] * u[2] - normal[2] * u[1], normal[2] * u[0] - normal[0] * u[2],
                         normal[0] * u[1] - normal[1] * u[0]};
    double angle[kMaxFacetVertices];
    for (uint32 i = 0; i < n; ++i)
    {
        const double d[3] = {points[i][0] - centre[0], points[i][1] - centre[1], points[i][2] - centre[2]};
        angle[i] = std::atan2(d[0] * v[0] + d[1] * v[1] + d[2] * v[2], d[0] * u[0] + d[1] * u[1] + d[2] * u[2]);
    }
    // Insertion sort: facets have few vertices.
    for (uint32 i = 1; i < n; ++i)
    {
        const double a = angle[i];
        const double* p = points[i];
        uint32 j = i;
        for (; j > 0 && angle[j - 1] > a; --j)
        {
            angle[j] = angle[j - 1];
            points[j] = points[j - 1];
        }
        angle[j] = a;
        points[j] = p;
    }
    return n;
}
} // namespace

bool ComputeHullEdges(const double* xyz, uint32 count, GeomHullEdgeList* edges)
{
    KIV_ASSERT(edges != nullptr);
    if (edges == nullptr || xyz == nullptr || count > 0x7FFFFFFFu)
        return false;

    // The qhull state is large; keep it off the stack.
    qhT* qh = static_cast<qhT*>(KIV_ALLOC(Alloc::GetDefaultAllocator(), sizeof(qhT), kMemTagDebug));
    if (qh == nullptr)
        return false;
    qh_zero(qh, stderr);

    char command[] = "qhull ";
    // qhull does not write the points when it does not own them.
    const int exitCode = qh_new_qhull(qh, 3, int(count), const_cast<double*>(xyz), False, command, nullptr, stderr);
    if (exitCode == 0)
    {
        facetT* facet;
        FORALLfacets
        {
            const double* points[kMaxFacetVertices];
            const uint32 n = GatherFacetVertices(qh, facet, points);
            for (uint32 i = 0; i < n; ++i)
            {
                const double* a = points[i];
                const double* b = points[(i + 1u) % n];
                const float from[3] = {float(a[0]), float(a[1]), float(a[2])};
                const float to[3] = {float(b[0]), float(b[1]), float(b[2])};
                edges->Add(from, to);
            }
        }
    }

    int curLong = 0;
    int totLong = 0;
    qh_freeqhull(qh, !qh_ALL);
    qh_memfreeshort(qh, &curLong, &totLong);
    KIV_FREE(Alloc::GetDefaultAllocator(), qh);
    return exitCode == 0;
}
} // namespace kiv
