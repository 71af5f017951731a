#pragma once
// kiv::CollisionScene: a small collision scene of its own for subsystems that
// keep private shapes (the flammable volumes): a fixed pool of sphere
// primitives, each with a broad-phase box, user data and a flag byte, a
// broad-phase box query, and a scene query that finds the nearest primitive
// a sphere or a segment touches, through a caller's filter. The box tree of
// the full collision system is a flat list here: refitting it is the
// per-frame update of the boxes. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

namespace kiv
{
struct CollisionMeshInstance;

struct CollisionPrimitive
{
    enum Type : uint8
    {
        kNone = 0,
        kSphere = 3,
    };
    enum Flag : uint8
    {
        kActive = 1u << 2,
    };
    struct Box
    {
        Vector3 m_min;
        Vector3 m_max;
        uint8 m_flags; // bit 0: drawn as marked
    };

    Vector3 m_centre;
    float m_radius;
    float m_volume;
    void* m_userData;
    Box m_box;
    uint8 m_type;
    uint8 m_flags;
    bool m_used;
    CollisionPrimitive* m_next; // used list
};

// A query shape: a sphere, or the segment from `m_a` to `m_b` (radius 0).
struct CollisionQueryShape
{
    enum Kind : uint8
    {
        kSphere = 0,
        kSegment = 1,
    };
    Vector3 m_a;
    Vector3 m_b;
    float m_radius;
    uint8 m_kind;
};

// What a query found: the point, the surface normal there, the distance
// along the shape (segments) or from the sphere's centre, and the primitive.
struct CollisionHitReport
{
    Vector3 m_position;
    Vector3 m_normal;
    float m_distance;
    CollisionPrimitive* m_primitive;
};

class CollisionScene
{
public:
    // The world's static meshes (the terrain groups' meshes of the loaded
    // units), kept by the one world collision scene.
    enum : uint32
    {
        kMaxMeshes = 4096,
    };
    // False when the set is full (reported) or the instance is already in it.
    static bool AddMesh(const CollisionMeshInstance* instance);
    static void RemoveMesh(const CollisionMeshInstance* instance);
    static bool Contains(const CollisionMeshInstance* instance);
    static uint32 GetNumMeshes();
    static void Clear();

    // Accepts (true) or rejects a candidate primitive for a query.
    typedef bool (*Filter)(const CollisionPrimitive* primitive, void* filterRecord);

    // `maxPrimitives` primitives at most; the other two settings belong to the
    // full collision system and are kept as given.
    CollisionScene(uint32 maxPrimitives, uint32 setting2, uint32 setting3);
    ~CollisionScene();
    CollisionScene(const CollisionScene&) = delete;
    CollisionScene& operator=(const CollisionScene&) = delete;

    // A free primitive (type none, zeroed), or null when the pool is used up.
    CollisionPrimitive* AllocPrimitive();
    void FreePrimitive(CollisionPrimitive* primitive);
    // Makes `primitive` a sphere (radius > 0, asserted); with `updateBox` its
    // broad-phase box follows at once.
    void SetSphere(CollisionPrimitive* primitive, const Vector3& centre, float radius, bool updateBox);
    static void SetFlags(CollisionPrimitive* primitive, uint8 flags) { primitive->m_flags = flags; }

    // The primitives whose boxes overlap [minimum, maximum], at most `max` of
    // them, in list order; answers their number.
    uint32 QueryBox(const Vector3& minimum, const Vector3& maximum, CollisionPrimitive** out, uint32 max) const;
    // The nearest primitive the shape touches that the filter accepts; false
    // when there is none (the report is left alone).
    bool Query(const CollisionQueryShape& shape, Filter filter, void* filterRecord, CollisionHitReport& report) const;

    CollisionPrimitive* GetFirst() const { return m_first; }
    static CollisionPrimitive* GetNext(const CollisionPrimitive* primitive) { return primitive->m_next; }
    uint32 GetCount() const { return m_count; }
    uint32 GetCapacity() const { return m_capacity; }

    // The broad phase's two flag bytes and the refit of every box.
    uint8 m_treeFlags[2];
    void RefitBoxes();

private:
    static void UpdateBox(CollisionPrimitive* primitive);

    CollisionPrimitive* m_pool;
    uint32 m_capacity;
    uint32 m_count;
    CollisionPrimitive* m_first;
    uint32 m_settings[2];
};
} // namespace kiv
