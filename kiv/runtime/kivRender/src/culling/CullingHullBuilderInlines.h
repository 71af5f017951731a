#pragma once
// Template bodies of CullingHullBuilder (included by CullingHullBuilder.h).

#include <cmath>
#include <initializer_list>

namespace kiv
{
namespace cullhull
{
// A silhouette normal this short carries no direction and is left out (the
// hull then keeps one face fewer, which only makes it larger).
inline bool IsUsableNormal(const Vector3& n)
{
    return std::fabs(n.x) > kMathEpsilon14 || std::fabs(n.y) > kMathEpsilon14 || std::fabs(n.z) > kMathEpsilon14;
}

inline bool FaceFacesPoint(const CullingPlane& face, const Vector3& point)
{
    return cullmath::Dot(face, point) - face.w > 0.0f;
}

enum VertexFlags : uint8
{
    kVertexTaken = 1,
    kVertexAnyFacing = 2,
    kVertexSomeBack = 4,
};
} // namespace cullhull

template <class Poly>
void CullingHullBuilder::BuildWithPoint(const Poly& poly, const Vector3& point)
{
    m_hull.Clear();
    if (!poly.IsValid())
        return;
    const uint32 numFaces = poly.NumFaces();
    const uint32 numVertices = poly.NumVertices();
    const uint32 numEdges = poly.NumEdges();
    const Vector3 p = cullmath::Xyz(point);

    CullingArray<uint8> facing;
    CullingArray<uint8> taken;
    if (!AllocFlags(facing, numFaces) || !AllocFlags(taken, numVertices))
    {
        ReleaseFlags(facing);
        ReleaseFlags(taken);
        return;
    }
    uint32 numBack = 0;
    for (uint32 f = 0; f < numFaces; ++f)
    {
        facing[f] = cullhull::FaceFacesPoint(poly.Face(f), p) ? 1 : 0;
        numBack += facing[f] ? 0 : 1;
    }

    if (numBack == numFaces)
    {
        // The point lies inside (or on) the polyhedron: the hull is the polyhedron.
        if (ReserveHull(numVertices, numFaces, numEdges))
        {
            for (uint32 v = 0; v < numVertices; ++v)
                m_hull.m_vertices.PushBack(poly.Vertex(v));
            for (uint32 f = 0; f < numFaces; ++f)
                m_hull.m_planeNormals.PushBack(cullmath::Xyz(poly.Face(f)));
            for (uint32 e = 0; e < numEdges; ++e)
            {
                const HullEdge edge = poly.Edge(e);
                m_hull.m_edgeDirections.PushBack(cullmath::Xyz(poly.Vertex(edge.m_v1) - poly.Vertex(edge.m_v0)));
            }
        }
    }
    else
    {
        // Count first, then push into arrays of exactly that size.
        uint32 vertexCount = 1;
        uint32 normalCount = numBack;
        uint32 edgeCount = 0;
        for (uint32 e = 0; e < numEdges; ++e)
        {
            const HullEdge edge = poly.Edge(e);
            const bool back0 = !facing[edge.m_f0];
            const bool back1 = !facing[edge.m_f1];
            if (back0 || back1)
            {
                for (uint32 v : {edge.m_v0, edge.m_v1})
                {
                    vertexCount += taken[v] ? 0 : 1;
                    taken[v] = 1;
                }
            }
            if (!back0 || !back1)
                ++edgeCount;
            if (back0 != back1)
            {
                edgeCount += 2;
                const Vector3 n = Cross3(poly.Vertex(edge.m_v0) - p, poly.Vertex(edge.m_v1) - p);
                normalCount += cullhull::IsUsableNormal(n) ? 1 : 0;
            }
        }
        if (ReserveHull(vertexCount, normalCount, edgeCount))
        {
            m_hull.m_vertices.PushBack(p);
            for (uint32 v = 0; v < numVertices; ++v)
                if (taken[v])
                    m_hull.m_vertices.PushBack(poly.Vertex(v));
            for (uint32 f = 0; f < numFaces; ++f)
                if (!facing[f])
                    m_hull.m_planeNormals.PushBack(cullmath::Xyz(poly.Face(f)));
            for (uint32 e = 0; e < numEdges; ++e)
            {
                const HullEdge edge = poly.Edge(e);
                const bool back0 = !facing[edge.m_f0];
                const bool back1 = !facing[edge.m_f1];
                const Vector3 a = cullmath::Xyz(poly.Vertex(edge.m_v0));
                const Vector3 b = cullmath::Xyz(poly.Vertex(edge.m_v1));
                if (!back0 || !back1)
                    m_hull.m_edgeDirections.PushBack(b - a);
                if (back0 != back1)
                {
                    const Vector3 n = Cross3(a - p, b - p);
                    if (cullhull::IsUsableNormal(n))
                        m_hull.m_planeNormals.PushBack(n);
                    m_hull.m_edgeDirections.PushBack(a - p);
                    m_hull.m_edgeDirections.PushBack(b - p);
                }
            }
        }
    }
    ReleaseFlags(facing);
    ReleaseFlags(taken);
    m_hull.ComputeIntervals();
}

template <class Poly>
void CullingHullBuilder::BuildSwept(const Poly& poly, const Vector3& sweep)
{
    m_hull.Clear();
    if (!poly.IsValid())
        return;
    const uint32 numFaces = poly.NumFaces();
    const uint32 numVertices = poly.NumVertices();
    const uint32 numEdges = poly.NumEdges();
    const Vector3 move = cullmath::Xyz(sweep);
    Vector3 direction = move;
    direction.SafeNormalize3();

    CullingArray<uint8> facing;
    CullingArray<uint8> around;
    if (!AllocFlags(facing, numFaces) || !AllocFlags(around, numVertices))
    {
        ReleaseFlags(facing);
        ReleaseFlags(around);
        return;
    }
    for (uint32 f = 0; f < numFaces; ++f)
        facing[f] = cullmath::Dot(poly.Face(f), direction) > 0.0f ? 1 : 0;

    uint32 normalCount = numFaces;
    for (uint32 e = 0; e < numEdges; ++e)
    {
        const HullEdge edge = poly.Edge(e);
        const uint8 flags = uint8((facing[edge.m_f0] || facing[edge.m_f1] ? cullhull::kVertexAnyFacing : 0) |
                                  (!facing[edge.m_f0] || !facing[edge.m_f1] ? cullhull::kVertexSomeBack : 0));
        around[edge.m_v0] |= flags;
        around[edge.m_v1] |= flags;
        if (facing[edge.m_f0] != facing[edge.m_f1])
        {
            const Vector3 n = Cross3(direction, poly.Vertex(edge.m_v1) - poly.Vertex(edge.m_v0));
            normalCount += cullhull::IsUsableNormal(n) ? 1 : 0;
        }
    }
    uint32 vertexCount = 0;
    for (uint32 v = 0; v < numVertices; ++v)
    {
        // Kept where some face around it does not face the sweep; copied ahead
        // where some face does.
        vertexCount += (around[v] & cullhull::kVertexSomeBack) ? 1 : 0;
        vertexCount += (around[v] & cullhull::kVertexAnyFacing) ? 1 : 0;
    }

    if (ReserveHull(vertexCount, normalCount, numEdges + 1))
    {
        m_hull.m_edgeDirections.PushBack(direction);
        for (uint32 f = 0; f < numFaces; ++f)
            m_hull.m_planeNormals.PushBack(cullmath::Xyz(poly.Face(f)));
        for (uint32 e = 0; e < numEdges; ++e)
        {
            const HullEdge edge = poly.Edge(e);
            const Vector3 along = cullmath::Xyz(poly.Vertex(edge.m_v1) - poly.Vertex(edge.m_v0));
            m_hull.m_edgeDirections.PushBack(along);
            if (facing[edge.m_f0] != facing[edge.m_f1])
            {
                const Vector3 n = Cross3(direction, along);
                if (cullhull::IsUsableNormal(n))
                    m_hull.m_planeNormals.PushBack(n);
            }
        }
        for (uint32 v = 0; v < numVertices; ++v)
        {
            const Vector3 at = cullmath::Xyz(poly.Vertex(v));
            if (around[v] & cullhull::kVertexSomeBack)
                m_hull.m_vertices.PushBack(at);
            if (around[v] & cullhull::kVertexAnyFacing)
                m_hull.m_vertices.PushBack(at + move);
        }
    }
    ReleaseFlags(facing);
    ReleaseFlags(around);
    m_hull.ComputeIntervals();
}
} // namespace kiv
