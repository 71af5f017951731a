#pragma once
// kiv::CollisionWorld: the least of the collision world that the debug views
// read until the collision system owns it: its geometries in list order (a
// position, the geometries whose boxes overlap it, the shape's kind and box,
// the kind-colour mark, the bounds flags and the owner record naming the
// owner instance, collision prim, physics body and proxy) and the root of its
// bounding-box tree. The world neither owns nor moves them: whoever keeps a
// geometry links it in and out. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/InstanceHandle.h"

namespace kiv
{
struct HitPrim;

struct CollisionGeometry
{
    enum
    {
        kMaxOverlaps = 8,
    };
    struct Shape
    {
        uint8 m_kind;
        Vector3 m_min;
        Vector3 m_max;
    };
    struct Proxy
    {
        uint8 m_flags; // bit 1: enabled
    };
    struct Owner
    {
        InstanceHandle m_instance;
        const HitPrim* m_prim;
        const void* m_body;
        const Proxy* m_proxy;
    };

    Vector3 m_position;
    Shape m_shape;
    uint8 m_kindColours; // drawn in the colours of its shape's kind
    uint8 m_boundsFlags; // bit 0 picks the box colour
    Owner m_owner;
    CollisionGeometry* m_overlaps[kMaxOverlaps];
    uint32 m_numOverlaps;
    CollisionGeometry* m_next;
};

struct CollisionTreeNode
{
    Vector3 m_min;
    Vector3 m_max;
    CollisionTreeNode* m_child[2];
};

class CollisionWorld
{
public:
    static CollisionWorld& Get();

    void AddGeometry(CollisionGeometry* geometry);
    void RemoveGeometry(CollisionGeometry* geometry);
    CollisionGeometry* GetFirstGeometry() const { return m_first; }
    void SetTreeRoot(CollisionTreeNode* root) { m_root = root; }
    CollisionTreeNode* GetTreeRoot() const { return m_root; }
    // The body the physics debug manipulator holds (drawn green).
    void SetHeldBody(const void* body) { m_heldBody = body; }
    const void* GetHeldBody() const { return m_heldBody; }
    void Clear();

private:
    CollisionGeometry* m_first = nullptr;
    CollisionGeometry* m_last = nullptr;
    CollisionTreeNode* m_root = nullptr;
    const void* m_heldBody = nullptr;
};
} // namespace kiv
