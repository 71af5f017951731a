#pragma once
// kiv::CollideComponent: an instance's collision presence. Until the collision
// system owns it, this is the least the instance code calls: the flag word
// (bit 1 collision suppressed, bit 3 kept out while hidden), the dirty mark
// and state updates, the instance's own copy of its model's hit primitives
// (8-byte entries), its markers, and the two motion values that attaching
// resets.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
// A hit primitive of a model, as the model data store it (8 bytes).
struct HitPrim
{
    enum Flag : uint8
    {
        kEnabled = 1u << 0,
        kCollisionFlagA = 1u << 1, // the two collision flags armor can switch
        kCollisionFlagB = 1u << 2,
    };
    uint8 m_flags;
    uint8 m_kind;     // primitive type: 1, 5, 10 and 13 can carry armor
    uint8 m_id;       // id within its type
    uint8 m_material;
    int8 m_hprimId;   // -1: none
    uint8 m_shapeKind; // kinds 7 and 9 never carry armor
    uint8 m_pad[2];
};
static_assert(sizeof(HitPrim) == 8, "hit primitives are 8-byte entries");

// A marker added at run time: a point on a segment of the instance's model.
struct CollideMarker
{
    int32 m_segment;
    int32 m_id;
    Vector3 m_position; // local to the segment
    Vector3 m_rotation; // Euler angles
};

class CollideComponent
{
public:
    enum Flag : uint32
    {
        kSuppressed = 1u << 1,
        kDirtyHidden = 1u << 3,
    };
    enum
    {
        kMaxMarkers = 16,
        // Ids of markers added at run time start here.
        kFirstAddedMarkerId = 1000,
    };

    CollideComponent();
    ~CollideComponent();
    CollideComponent(const CollideComponent&) = delete;
    CollideComponent& operator=(const CollideComponent&) = delete;

    // Sets / clears flag bit 3 and updates the collision state.
    void MarkDirty()
    {
        m_flags |= kDirtyHidden;
        ++m_updates;
    }
    void ClearDirty()
    {
        m_flags &= ~uint32(kDirtyHidden);
        ++m_updates;
    }
    // Updates the state; `enable` re-enters the collision world.
    void Update(bool enable)
    {
        KIV_UNUSED(enable);
        ++m_updates;
    }
    // The body follows the instance's new root matrix.
    void UpdateBody(const Matrix& root)
    {
        m_bodyMatrix = root;
        ++m_bodyUpdates;
    }
    // Takes a copy of the model's hit-primitive list (the instance's own: armor
    // and saves change its entries). False when the copy could not be made
    // (the component then has none).
    bool SetHitPrimList(const HitPrim* prims, uint32 count);
    HitPrim* GetHitPrimList(uint32& count) const
    {
        count = m_numHitPrims;
        return m_hitPrims;
    }

    // Markers added at run time (the hierarchy's link-attach): answers the new
    // marker id, or 0 when the table is full.
    int32 AddMarker(int32 segment, const Vector3& position, const Vector3& rotation);
    const CollideMarker* FindMarker(int32 id) const;
    uint32 GetNumMarkers() const { return m_numMarkers; }

    uint32 m_flags;
    uint32 m_updates; // state updates requested (tests and statistics)
    float m_motion[2]; // reset to 0 when the instance is attached to a parent
    bool m_hasObstacle;
    bool m_hasBody;
    Matrix m_bodyMatrix;
    uint32 m_bodyUpdates;
    // The collision layer's per-model table (null without one).
    const void* const* m_modelTable;

private:
    void FreeHitPrims();

    HitPrim* m_hitPrims;
    uint32 m_numHitPrims;
    CollideMarker m_markers[kMaxMarkers];
    uint32 m_numMarkers;
    int32 m_nextMarkerId;
};
} // namespace kiv
