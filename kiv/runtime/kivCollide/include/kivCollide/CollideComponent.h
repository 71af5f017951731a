#pragma once
// kiv::CollideComponent: an instance's collision presence. Until the collision
// system owns it, this is the least the instance code calls: the flag word
// (bit 1 collision suppressed, bit 3 kept out while hidden), the dirty mark
// and state updates, and the hit-primitive list of the current model (8-byte
// entries whose first byte carries flag bit 0 "enabled").

#include "kivSys/Types.h"

namespace kiv
{
struct HitPrim
{
    uint8 m_flags;
    uint8 m_kind;
    uint8 m_id;
    uint8 m_material;
    uint32 m_spare;
};
static_assert(sizeof(HitPrim) == 8, "hit primitives are 8-byte entries");

class CollideComponent
{
public:
    enum Flag : uint32
    {
        kSuppressed = 1u << 1,
        kDirtyHidden = 1u << 3,
    };

    CollideComponent() : m_flags(0), m_updates(0), m_hitPrims(nullptr), m_numHitPrims(0), m_hasObstacle(false) {}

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
    // The hit-primitive list of the current model (owned by the model data).
    void SetHitPrimList(HitPrim* prims, uint32 count)
    {
        m_hitPrims = prims;
        m_numHitPrims = count;
    }
    HitPrim* GetHitPrimList(uint32& count) const
    {
        count = m_numHitPrims;
        return m_hitPrims;
    }

    uint32 m_flags;
    uint32 m_updates; // state updates requested (tests and statistics)

private:
    HitPrim* m_hitPrims;
    uint32 m_numHitPrims;

public:
    bool m_hasObstacle;
};
} // namespace kiv
