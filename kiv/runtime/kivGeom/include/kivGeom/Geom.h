#pragma once
// kiv::Geom: the engine's family of convex shapes for queries that need no
// collision mesh (light volumes, trigger and probe shapes, planner probes,
// debug drawing). Every shape is defined by its support function: the point of
// the shape farthest along a direction. On top of it this module offers
// bounding boxes, an overlap test, a contact query and swept tests by Minkowski
// Portal Refinement, a factory for geometry description records and a debug
// view of the shape's convex hull.
//
// Units are world units; directions need not be unit length unless stated.
// Threads: a shape is not shared between threads during a query (the cached
// transform is per shape and set and cleared by the query that uses it). The
// operation tables are constant data.

#include "kivMath/Matrix.h"
#include "kivMath/Quat.h"
#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

#include <cstddef>

namespace kiv
{
class Geom;
class GeomHullEdgeList;

// Per-shape-type operations. A null slot takes the default behaviour given here.
struct GeomOps
{
    // 0: farthest point along `dir` in shape space (default: the zero vector).
    Vector3 (*localSupport)(const Geom& g, const Vector3& dir);
    // 1: centre in shape space (default: the zero vector).
    Vector3 (*localCentre)(const Geom& g);
    // 2: farthest world point along a world direction (default: the direction
    //    rotated into shape space, the local support, rotated back, plus the
    //    position; uses the cached rotation when present).
    Vector3 (*worldSupport)(const Geom& g, const Vector3& dir);
    // 3: centre in the world (default: the position plus the rotated local
    //    centre, i.e. the position for every shape centred on its origin).
    Vector3 (*worldCentre)(const Geom& g);
};

// Caller-owned storage for a shape's rotation during one query: the
// orientation's matrix and its transpose (3x3 parts used).
struct GeomTransformCache
{
    Matrix m_rotation;
    Matrix m_transpose;
};

// Geometry description record, read in place from design data (32-bit layout).
struct GeomDescription
{
    enum Type : int16
    {
        kSphere = 0,   // position, radius = m_a[0]
        kBox = 1,      // position, Euler angles m_a, half extents m_b
        kRect = 2,     // position, Euler angles m_a, half extents m_b[0], m_b[1]
        kDisc = 3,     // position, Euler angles m_a (axis = rotated +Z), radius m_b[0]
        kPoint = 4,    // position
        kSweep = 5,    // children, position added, Euler angles m_a
        kWrap = 6,     // children, position added, Euler angles m_a
        kSegment = 7,  // end points m_a, m_b relative to the position
        kTriangle = 8, // vertices m_a, m_b, m_c relative to the position
        kNumTypes = 9,
    };

    GeomDescription* m_child0; // types 5, 6
    GeomDescription* m_child1; // types 5, 6
    int16 m_type;
    uint8 m_unused[6];
    float* m_params; // set by the factory to &m_position
    float m_position[3];
    float m_a[3];
    float m_b[3];
    float m_c[3];
};
static_assert(offsetof(GeomDescription, m_type) == 8 && offsetof(GeomDescription, m_params) == 16 &&
                  offsetof(GeomDescription, m_position) == 20 && offsetof(GeomDescription, m_a) == 32 &&
                  offsetof(GeomDescription, m_b) == 44 && offsetof(GeomDescription, m_c) == 56,
              "geometry description records are read in place");

class Geom
{
public:
    explicit Geom(const GeomOps* ops);
    Geom(const GeomOps* ops, const Quat& orientation);
    Geom(const GeomOps* ops, const Vector3& position);
    Geom(const GeomOps* ops, const Vector3& position, const Quat& orientation);
    // Frees the hull edge list.
    virtual ~Geom();

    Geom(const Geom&) = delete;
    Geom& operator=(const Geom&) = delete;

    // Builds a shape from a description (children of sweeps and wraps are built
    // recursively). Writes the record's parameter pointer. Returns null for a
    // type outside 0..8, a failed allocation, or a sweep or wrap whose child
    // cannot be built. Delete the result with KIV_DELETE.
    static Geom* Create(GeomDescription* desc);

    Vector3 WorldSupport(const Vector3& dir) const;
    Vector3 WorldCentre() const;
    Vector3 LocalSupport(const Vector3& dir) const;
    Vector3 LocalCentre() const;

    // Points the shape at caller storage holding its rotation and transpose, so
    // repeated supports during one query skip the quaternion rotation. The
    // storage must outlive the query; ClearCachedTransform ends its use.
    void CacheTransform(GeomTransformCache* storage);
    void ClearCachedTransform() { m_cachedTransform = nullptr; }
    const GeomTransformCache* GetCachedTransform() const { return m_cachedTransform; }

    // Axis-aligned bounds from the world supports along the six axes. Both
    // outputs must be non-null (asserts "min != 0 && max != 0").
    void GetBoundingBox(Vector3* min, Vector3* max) const;

    // Direction `dir` turned into shape space and a shape-space vector turned
    // back (cached matrices when present, else the quaternion).
    Vector3 RotateToLocal(const Vector3& dir) const;
    Vector3 RotateToWorld(const Vector3& v) const;

    // True when A and B overlap. `tolerance` ends the refinement once the portal
    // moves by no more than it (collision callers pass 0.01); the discovery and
    // the refinement share `maxIterations` (callers pass 20). An exhausted
    // budget reports no overlap.
    static bool Overlap(const Geom& a, const Geom& b, float tolerance, uint32 maxIterations);

    // Contact query by the same portal search. `startDir` (may be null) replaces
    // the centre difference as the search's interior direction. On a result the
    // outputs (each may be null) receive the normal from A towards B, the points
    // on A and B, and the separation (negative: depth of penetration along the
    // start direction; 0: apart). Returns false without writing anything when
    // the search ends early without overlap; once the refinement ran to its end
    // the outputs are written even when the result is false.
    static bool Contact(const Geom& a, const Geom& b, const Vector3* startDir, float tolerance,
                        uint32 maxIterations, Vector3* normalOut, Vector3* pointOnAOut, Vector3* pointOnBOut,
                        float* separationOut);

    // Moves `moving` (placed by the translations start .. end added to its world
    // supports) against `fixed`. On a hit: normal, the point on `fixed`, and the
    // fraction of the way at first touch (0 = already touching at start). The
    // outputs may be null. start == end reports no hit.
    static bool Sweep(const Geom& fixed, const Geom& moving, const Vector3& start, const Vector3& end,
                      Vector3* normalOut, Vector3* pointOut, float* fractionOut, float tolerance,
                      uint32 maxIterations);

    // Sweep limited to the window where the two shapes' extents along the
    // travel direction meet. *lambda (must not be null; asserts "lambda != 0")
    // holds the largest admissible fraction on entry and the hit fraction on a
    // hit; it is unchanged otherwise. A travel shorter than 0.001 reports no hit.
    // Caches both shapes' transforms for the query.
    static bool SweepWindowed(Geom& fixed, Geom& moving, const Vector3& start, const Vector3& end,
                              Vector3* normalOut, Vector3* pointOut, float* lambda, float tolerance,
                              uint32 maxIterations);

    // Debug view: on first use samples the support function over a subdivided
    // octahedron (maxDepth levels), takes the convex hull of the samples and
    // keeps its edges in shape space; then draws every edge at the shape's
    // current place in `colour` (red bits 0-7, green 8-15, blue 16-23). A hull
    // that cannot be built (e.g. a flat shape) leaves an empty edge list.
    void BuildConvexHull(uint32 colour, uint32 maxDepth);
    // Edges of the debug view; null until BuildConvexHull has run.
    const GeomHullEdgeList* GetHullEdges() const { return m_hullEdges; }

    const GeomOps* GetOps() const { return m_ops; }
    const Vector3& GetPosition() const { return m_position; }
    void SetPosition(const Vector3& position) { m_position = position; }
    const Quat& GetOrientation() const { return m_orientation; }
    void SetOrientation(const Quat& orientation) { m_orientation = orientation; }

protected:
    const GeomOps* m_ops;
    GeomTransformCache* m_cachedTransform; // non-null only during a query
    GeomHullEdgeList* m_hullEdges;         // owned; null until first drawn
    Vector3 m_position;
    Quat m_orientation;
};
} // namespace kiv
