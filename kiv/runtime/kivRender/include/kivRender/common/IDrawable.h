#pragma once
// The scene-side drawable that entities hold: what the scene asks of the thing
// it places, lights and draws. The renderer's model instances implement it.

#include "kivSys/Types.h"

namespace kiv
{
class Matrix;
class Vector3;

// Flags word and draw value handed to a draw.
struct DrawParams
{
    uint32 m_flags;     // bit 0 visible to the camera, bit 1 lit or shadowed, bit 2 casts a shadow
    float m_drawValue;  // LOD distance
};

class IDrawable
{
public:
    virtual ~IDrawable() {}
    // The entity that held the drawable is being destroyed.
    virtual void OnRemovedFromScene() {}
    // Local bounds as an axis-aligned box; false when the drawable has none.
    virtual bool GetBoundingBox(Vector3* centre, Vector3* halfExtents) const = 0;
    virtual uint32 GetLightMask() const { return 0xFFFFFFFF; }
    // The draw-distance range: drawn while the (LOD-scaled) distance from the
    // eye lies in [minDistance, maxDistance], measured to the bounds when
    // `toBounds`, else to the position. False: drawn at any distance.
    virtual bool GetLodRange(float* minDistance, float* maxDistance, bool* toBounds) const
    {
        (void)minDistance;
        (void)maxDistance;
        (void)toBounds;
        return false;
    }
    // Asked once per view before the draw, for entities that want the check:
    // false leaves the drawable out of this view.
    virtual bool PrepareDraw(const Matrix& transform, const DrawParams& params)
    {
        (void)transform;
        (void)params;
        return true;
    }
    virtual void Draw(const Matrix& transform, const DrawParams& params) = 0;
};
} // namespace kiv
