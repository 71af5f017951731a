#pragma once
// kiv::TransformComponent: an instance's segment matrices. Two pools of world
// matrices (current and previous frame) swap each time the transforms are
// built; the pool holds one matrix per segment of the instance's current
// model, the root first, and the slot just before each pool holds the
// instance's root matrix (used apart from the pool by animated and
// multi-segment instances). This is the least the instance and drawable code
// need until the animation system owns it: pools, scale, the two activation
// parameters, flags.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
class TransformComponent
{
public:
    enum Flag : uint32
    {
        kRebuild = 0x01,
        kCopyToPrevious = 0x02,
        kNeverRebuild = 0x04,
        kNotAnimDriven = 0x08, // animation does not drive the pool (objects without animations)
        kRebuildRequested = 0x10,
        // The instance pass sets the same bit when the instance moved: a
        // position written between frames is built like a requested rebuild,
        // and the build clears it.
        kMoved = kRebuildRequested,
    };

    TransformComponent();
    ~TransformComponent();
    TransformComponent(const TransformComponent&) = delete;
    TransformComponent& operator=(const TransformComponent&) = delete;

    // (Re)allocates both pools for `count` matrices (identity); false when out
    // of memory (the component then has no pools). Count 0 frees them.
    bool PreparePools(uint32 count);
    // Makes the previous pool the current one (the build writes into it).
    void SwapPools() { m_current ^= 1; }
    Matrix* GetCurrentPool() const { return m_pools[m_current]; }
    Matrix* GetPreviousPool() const { return m_pools[m_current ^ 1]; }
    // The root slot before the current / previous pool (null without pools).
    Matrix* GetRootSlot() const { return m_pools[m_current] ? m_pools[m_current] - 1 : nullptr; }
    Matrix* GetPreviousRootSlot() const { return m_pools[m_current ^ 1] ? m_pools[m_current ^ 1] - 1 : nullptr; }
    // The start of pool `index`'s allocation (its root slot).
    const Matrix* GetMatrixPool(uint32 index) const { return m_pools[index & 1] ? m_pools[index & 1] - 1 : nullptr; }
    uint32 GetMatrixCount() const { return m_count; }
    bool HasMatrices() const { return m_pools[m_current] != nullptr; }
    // Copies the current pool (its root slot and `count` matrices, all when
    // more than it has) into the previous one.
    void CopyCurrentToPrevious(uint32 count = 0xFFFFFFFFu);

    Vector3 m_scale;
    uint32 m_flags;
    uint16 m_rootSegment;
    uint16 m_counter;
    float m_radius;
    int32 m_param[2];      // the object's two activation distances
    float m_paramFloat[2]; // and their float copies
    float m_radialRemoval; // radial intros: distance beyond which the instance goes

private:
    Matrix* m_pools[2];
    uint32 m_current;
    uint32 m_count;
};
} // namespace kiv
