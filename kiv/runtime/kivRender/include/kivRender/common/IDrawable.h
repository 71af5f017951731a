#pragma once
// The scene-side drawable that entities hold: what the scene asks of the thing
// it places, lights and draws. The renderer's model instances implement it.

#include "kivSys/Types.h"

namespace kiv
{
class CapturedModel;
class Matrix;
class Vector3;

// Flags word and draw value handed to a draw.
struct DrawParams
{
    uint32 m_flags;     // bit 0 visible to the camera, bit 1 lit or shadowed, bit 2 casts a shadow
    float m_drawValue;  // LOD distance
};

// Lighting flags of a drawable (GetLightingFlags).
enum : uint32
{
    kLightingRegionMask = 1u << 0,    // the region mask of the view's region planes is computed
    kLightingIrradiance = 1u << 5,    // lit by the irradiance of its position (no light list)
    kLightingLit = 1u << 6,           // lit by the lights that reach it
    kLightingGatherLights = 1u << 11, // the drawable gathers its lights itself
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
    virtual uint32 GetLightingFlags() const { return kLightingLit; }
    // The irradiance lighting of this view (nine coefficient vectors), for
    // drawables with kLightingIrradiance.
    virtual void SetSHLighting(const Vector3* coefficients) { (void)coefficients; }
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
    // Feeds the drawable's triangles under the transform to a captured model
    // (CapturedModel::CaptureGroup); drawables without geometry feed nothing.
    virtual void Capture(CapturedModel& model, const Matrix& transform)
    {
        (void)model;
        (void)transform;
    }
    // For drawables with kLightingGatherLights: the lights of the coming draw
    // (the device's own lighting is then set without lights).
    virtual void GatherLights(bool lit, struct RenderLight* const* lights, uint32 numLights,
                              struct RenderLight* const* shadowLights, uint32 numShadowLights, uint32 regionMask,
                              bool clip)
    {
        (void)lit;
        (void)lights;
        (void)numLights;
        (void)shadowLights;
        (void)numShadowLights;
        (void)regionMask;
        (void)clip;
    }
};
} // namespace kiv
