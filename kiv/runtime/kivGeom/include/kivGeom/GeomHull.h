#pragma once
// Convex hull edges for the geometry debug view. The hull itself comes from
// qhull; this module keeps only the distinct edges of its facets.

#include "kivSys/Array.h"
#include "kivSys/Types.h"

namespace kiv
{
// One hull edge (plain floats: the list needs no 16-byte alignment).
struct GeomHullEdge
{
    float m_from[3];
    float m_to[3];
};
static_assert(sizeof(GeomHullEdge) == 24, "two packed points");

// The distinct edges of a hull. An edge is added only when the list holds it in
// neither direction (exact comparison of x, y, z; +0 and -0 compare equal).
class GeomHullEdgeList
{
public:
    GeomHullEdgeList();

    // Appends the edge unless already present. False when it was present or the
    // list could not grow.
    bool Add(const float* from, const float* to);

    uint32 GetCount() const { return m_edges.size(); }
    const GeomHullEdge& GetEdge(uint32 index) const { return m_edges[index]; }
    // True when the list holds the edge in either direction.
    bool Contains(const float* from, const float* to) const;

private:
    int32 FindSlot(const float* from, const float* to, uint32 hash) const;
    bool GrowIndex();

    Array<GeomHullEdge> m_edges;
    // Open-addressed index of m_edges (entry = edge index + 1, 0 = empty); keeps
    // the duplicate test constant-time for the thousands of edges of a fine view.
    Array<uint32> m_index;
};

// Convex hull of `count` points given as x, y, z doubles, computed by qhull
// (3 dimensions, command "qhull "; qhull's errors go to standard error). Each
// facet's vertices are taken in order around the facet and every pair of
// neighbours (the last with the first) is added to `edges`, converted to float.
// Returns false, leaving `edges` as it was, when qhull fails (fewer than four
// points, or all of them coplanar or collinear).
bool ComputeHullEdges(const double* xyz, uint32 count, GeomHullEdgeList* edges);
} // namespace kiv
