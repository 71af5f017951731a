#pragma once
// Building a convex hull from a convex polyhedron (a frustum, or a frustum cut by
// a plane) and a point, or the polyhedron swept along a vector (private to the
// module).
//
// A polyhedron is seen through its vertices, its face planes (outward) and its
// edges, each edge naming its two vertices and its two faces. Every count is
// taken first, so each hull array is allocated exactly once and the fixed pushes
// never run out of room.

#include "culling/CullingMath.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingHull.h"

namespace kiv
{
struct HullEdge
{
    uint32 m_v0;
    uint32 m_v1;
    uint32 m_f0;
    uint32 m_f1;
};

// A frustum's rings as a polyhedron: per ring position i the near-ring edge
// (between the near plane and side i), the far-ring edge (far plane, side i) and
// the connecting edge at i (side i, side i + 1).
class FrustumPolyhedron
{
public:
    explicit FrustumPolyhedron(const CullingFrustum& frustum)
        : m_frustum(frustum), m_n(frustum.GetRingSize()),
          m_valid(m_n >= 3 && frustum.GetPlanes().size() == m_n + 2)
    {
    }

    bool IsValid() const { return m_valid; }
    uint32 NumVertices() const { return 2 * m_n; }
    const Vector3& Vertex(uint32 i) const { return m_frustum.GetVertices()[i]; }
    uint32 NumFaces() const { return m_n + 2; }
    const CullingPlane& Face(uint32 i) const { return m_frustum.GetPlanes()[i]; }
    uint32 NumEdges() const { return 3 * m_n; }
    HullEdge Edge(uint32 e) const
    {
        const uint32 i = e / 3;
        const uint32 prev = (i + m_n - 1) % m_n;
        switch (e % 3)
        {
        case 0:
            return HullEdge{prev, i, 0, 2 + i};
        case 1:
            return HullEdge{m_n + prev, m_n + i, 1, 2 + i};
        default:
            return HullEdge{i, m_n + i, 2 + i, 2 + (i + 1) % m_n};
        }
    }

private:
    const CullingFrustum& m_frustum;
    uint32 m_n;
    bool m_valid;
};

// A general convex polyhedron in temporary arrays of a culling allocator.
class CutPolyhedron
{
public:
    explicit CutPolyhedron(CullingAllocator* allocator) : m_allocator(allocator) {}
    ~CutPolyhedron();
    CutPolyhedron(const CutPolyhedron&) = delete;
    CutPolyhedron& operator=(const CutPolyhedron&) = delete;

    // The part of the frustum with dot(n, x) - d >= 0 (s given per frustum
    // vertex), closed by a face in the cutting plane. False when the allocator
    // could not provide the room.
    bool Cut(const FrustumPolyhedron& frustum, const CullingPlane& plane, const float* s);

    bool IsValid() const { return !m_vertices.empty() && !m_faces.empty(); }
    uint32 NumVertices() const { return m_vertices.size(); }
    const Vector3& Vertex(uint32 i) const { return m_vertices[i]; }
    uint32 NumFaces() const { return m_faces.size(); }
    const CullingPlane& Face(uint32 i) const { return m_faces[i]; }
    uint32 NumEdges() const { return m_edges.size(); }
    HullEdge Edge(uint32 e) const { return m_edges[e]; }

private:
    CullingAllocContext Temp() const { return CullingAllocContext{m_allocator, kCullingCategoryTemporary}; }

    CullingAllocator* m_allocator;
    CullingArray<Vector3> m_vertices;
    CullingArray<CullingPlane> m_faces;
    CullingArray<HullEdge> m_edges;
};

// Writes the hull through CullingHull's private arrays.
class CullingHullBuilder
{
public:
    explicit CullingHullBuilder(CullingHull& hull) : m_hull(hull) {}

    // The hull of the polyhedron and P. No face facing P: the polyhedron itself.
    // Otherwise P, the vertices of the faces turned away from P and their
    // normals, for every edge between a face turned away and one facing P (the
    // silhouette) the normal of the plane through the edge and P, and as edge
    // directions every edge that touches a face facing P plus the two vectors
    // from P to the ends of each silhouette edge.
    template <class Poly>
    void BuildWithPoint(const Poly& poly, const Vector3& point);
    // The polyhedron swept along `sweep`: every face normal and edge direction
    // and the sweep direction; each vertex where it is not swept over and moved
    // by the sweep where a face around it faces the sweep; the silhouette edges
    // swept give the normals cross(sweep, edge).
    template <class Poly>
    void BuildSwept(const Poly& poly, const Vector3& sweep);

private:
    bool ReserveHull(uint32 vertices, uint32 normals, uint32 edges);
    bool AllocFlags(CullingArray<uint8>& flags, uint32 count);
    void ReleaseFlags(CullingArray<uint8>& flags);

    CullingHull& m_hull;
};
} // namespace kiv

#include "culling/CullingHullBuilderInlines.h"
