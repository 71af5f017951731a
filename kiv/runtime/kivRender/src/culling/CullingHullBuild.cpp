// Shadow hulls: a frustum (or its part in front of a plane) joined with a light
// position, or swept away from a directional light.
#include "kivRender/culling/CullingHull.h"

#include "culling/CullingHullBuilder.h"
#include "kivSys/Assert.h"

#include <algorithm>
#include <initializer_list>

namespace kiv
{
bool CullingHullBuilder::ReserveHull(uint32 vertices, uint32 normals, uint32 edges)
{
    if (m_hull.m_vertices.Reserve(m_hull.Context(kCullingCategoryHullVertices), vertices) &&
        m_hull.m_planeNormals.Reserve(m_hull.Context(kCullingCategoryHullNormals), normals) &&
        m_hull.m_edgeDirections.Reserve(m_hull.Context(kCullingCategoryHullEdges), edges))
        return true;
    m_hull.Clear();
    return false;
}

bool CullingHullBuilder::AllocFlags(CullingArray<uint8>& flags, uint32 count)
{
    return flags.Resize(m_hull.Context(kCullingCategoryTemporary), count);
}

void CullingHullBuilder::ReleaseFlags(CullingArray<uint8>& flags)
{
    flags.Release(m_hull.Context(kCullingCategoryTemporary));
}

void CullingHull::BuildFromFrustumAndPoint(const CullingFrustum& frustum, const Vector3& point, bool isPoint)
{
    CullingHullBuilder builder(*this);
    const FrustumPolyhedron poly(frustum);
    if (isPoint)
        builder.BuildWithPoint(poly, point);
    else
        builder.BuildSwept(poly, point);
}

void CullingHull::BuildFromFrustumPointAndPlane(const CullingFrustum& frustum, const CullingPlane& plane,
                                                const Vector3& point, bool isPoint)
{
    Clear();
    const FrustumPolyhedron poly(frustum);
    if (poly.IsValid())
    {
        CullingArray<float> side;
        const CullingAllocContext temp{m_allocator, kCullingCategoryTemporary};
        if (side.SetSize(temp, poly.NumVertices()))
        {
            bool anyBehind = false;
            bool anyAhead = false;
            for (uint32 v = 0; v < poly.NumVertices(); ++v)
            {
                side[v] = plane.DistanceTo(poly.Vertex(v));
                anyBehind = anyBehind || side[v] < 0.0f;
                anyAhead = anyAhead || side[v] > 0.0f;
            }
            if (!anyBehind)
            {
                BuildFromFrustumAndPoint(frustum, point, isPoint);
            }
            else if (anyAhead)
            {
                CutPolyhedron cut(m_allocator);
                if (cut.Cut(poly, plane, side.data()))
                {
                    CullingHullBuilder builder(*this);
                    if (isPoint)
                        builder.BuildWithPoint(cut, point);
                    else
                        builder.BuildSwept(cut, point);
                }
            }
            side.Release(temp);
        }
    }
    KIV_ASSERT_MSG(!m_vertices.empty() && !m_planeNormals.empty(), "!m_vertices.empty() && !m_planeNormals.empty()");
}

CutPolyhedron::~CutPolyhedron()
{
    m_vertices.Release(Temp());
    m_faces.Release(Temp());
    m_edges.Release(Temp());
}

namespace
{
// The points where a face's edges cross the cutting plane (two for a face that
// is cut through).
struct FaceCrossings
{
    int32 m_newFace; // -1 while the face keeps nothing
    uint32 m_count;
    uint32 m_points[2];
};
} // namespace

// Keeps every vertex with s >= 0, puts a vertex where an edge crosses from
// s >= 0 to s < 0, keeps the faces that keep something (renumbered in order)
// and closes the cut with a face in the plane, facing away from the kept side.
bool CutPolyhedron::Cut(const FrustumPolyhedron& frustum, const CullingPlane& plane, const float* s)
{
    const uint32 numVertices = frustum.NumVertices();
    const uint32 numFaces = frustum.NumFaces();
    const uint32 numEdges = frustum.NumEdges();
    CullingArray<int32> newVertex;
    CullingArray<FaceCrossings> faces;
    const bool room = newVertex.SetSize(Temp(), numVertices) && faces.SetSize(Temp(), numFaces) &&
                      m_vertices.Reserve(Temp(), numVertices + numEdges) && m_faces.Reserve(Temp(), numFaces + 1) &&
                      m_edges.Reserve(Temp(), numEdges + numFaces);
    if (room)
    {
        for (uint32 v = 0; v < numVertices; ++v)
        {
            newVertex[v] = s[v] >= 0.0f ? int32(m_vertices.size()) : -1;
            if (s[v] >= 0.0f)
                m_vertices.PushBack(frustum.Vertex(v));
        }
        for (uint32 f = 0; f < numFaces; ++f)
            faces[f] = FaceCrossings{-1, 0, {0, 0}};

        for (uint32 e = 0; e < numEdges; ++e)
        {
            const HullEdge edge = frustum.Edge(e);
            const bool keep0 = s[edge.m_v0] >= 0.0f;
            const bool keep1 = s[edge.m_v1] >= 0.0f;
            if (!keep0 && !keep1)
                continue;
            HullEdge kept = edge;
            if (keep0 && keep1)
            {
                kept.m_v0 = uint32(newVertex[edge.m_v0]);
                kept.m_v1 = uint32(newVertex[edge.m_v1]);
            }
            else
            {
                const uint32 in = keep0 ? edge.m_v0 : edge.m_v1;
                const uint32 out = keep0 ? edge.m_v1 : edge.m_v0;
                uint32 crossing = uint32(newVertex[in]);
                if (s[in] > 0.0f)
                {
                    const float t = s[in] / (s[in] - s[out]);
                    crossing = m_vertices.size();
                    m_vertices.PushBack(frustum.Vertex(in) + (frustum.Vertex(out) - frustum.Vertex(in)) * t);
                }
                for (uint32 f : {edge.m_f0, edge.m_f1})
                {
                    FaceCrossings& fc = faces[f];
                    if (fc.m_count < 2 && (fc.m_count == 0 || fc.m_points[0] != crossing))
                        fc.m_points[fc.m_count++] = crossing;
                }
                kept.m_v0 = uint32(newVertex[in]);
                kept.m_v1 = crossing;
            }
            faces[edge.m_f0].m_newFace = 0;
            faces[edge.m_f1].m_newFace = 0;
            if (kept.m_v0 != kept.m_v1)
                m_edges.PushBack(kept);
        }
        for (uint32 f = 0; f < numFaces; ++f)
        {
            if (faces[f].m_newFace < 0)
                continue;
            faces[f].m_newFace = int32(m_faces.size());
            m_faces.PushBack(frustum.Face(f));
        }
        const uint32 capFace = m_faces.size();
        m_faces.PushBack(CullingPlane(-plane.x, -plane.y, -plane.z, -plane.w));
        for (HullEdge& edge : m_edges)
        {
            KIV_ASSERT_MSG(faces[edge.m_f0].m_newFace != -1, "pUsedFaces[state] != -1");
            KIV_ASSERT_MSG(faces[edge.m_f1].m_newFace != -1, "pUsedFaces[planeIdx] != -1");
            edge.m_f0 = uint32(std::max(faces[edge.m_f0].m_newFace, 0));
            edge.m_f1 = uint32(std::max(faces[edge.m_f1].m_newFace, 0));
        }
        for (uint32 f = 0; f < numFaces; ++f)
            if (faces[f].m_newFace >= 0 && faces[f].m_count == 2)
                m_edges.PushBack(HullEdge{faces[f].m_points[0], faces[f].m_points[1], uint32(faces[f].m_newFace),
                                          capFace});
    }
    newVertex.Release(Temp());
    faces.Release(Temp());
    return room;
}
} // namespace kiv
