#pragma once
// Unit graphics blending: once per displayed frame, the look of the unit the
// camera's instance stands in (fog, far distance, ambient and secondary
// ambient light, rim light, nine ambient coefficients, its render-settings
// block and its shadow-map splits) mixed with the looks of its neighbours by
// the blend weights of the terrain (kivWorld/scene/TerrainCallback.h), with
// the game's rim-light and shadow-split overrides laid over it, handed to the
// game's renderer and the render device. The game renderer sits above the
// world: it installs its IUnitGraphicsRenderer (none: the results only reach
// the render device). Main thread.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
struct StreamUnit;

// A graphics override of the game renderer: blended in by the eased mix of its
// start and end weights.
struct GraphicsOverrideState
{
    bool active = false;
    float startWeight = 0.0f;
    float endWeight = 0.0f;
    int32 ease = 0;
    float progress = 0.0f;
};

struct RimOverrideState : GraphicsOverrideState
{
    uint8 rimColour[3] = {0, 0, 0};
    float rim1 = 0.0f, rim2 = 0.0f;
    float rim3 = 0.0f, rim4 = 0.0f, rim5 = 0.0f, rim6 = 0.0f;
};

struct ShadowSplitOverride
{
    bool absolute = false;
    int32 count = 0;
    float weight = 0.0f;
    float distances[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class IUnitGraphicsRenderer
{
public:
    virtual ~IUnitGraphicsRenderer() {}
    // Accumulates a unit's 544-byte render-settings block by the weight.
    virtual void BlendUnitRenderSettings(const uint8* block, float weight, const Vector3& unitTranslation)
    {
        (void)block;
        (void)weight;
        (void)unitTranslation;
    }
    // The rim override of a priority (0..3) of screen 0, or null.
    virtual RimOverrideState* GetRimOverride(int32 priority)
    {
        (void)priority;
        return nullptr;
    }
    // The shadow-split override of screen 0 when it is active.
    virtual bool GetShadowSplitOverride(ShadowSplitOverride* out)
    {
        (void)out;
        return false;
    }
    // Colours on the 0..255 scale.
    virtual void SetAmbientColour(const Vector3& colour) { (void)colour; }
    virtual void SetSecondaryAmbientColour(const Vector3& colour) { (void)colour; }
    virtual void SetRimRenderData(const Vector3& colour, const Vector3& v2, const Vector3& v3)
    {
        (void)colour;
        (void)v2;
        (void)v3;
    }
    virtual void SetFogColour(const Vector3& colour) { (void)colour; }
    virtual void SetFog(int32 mode, const Vector3& colour, float nearDistance, float farDistance)
    {
        (void)mode;
        (void)colour;
        (void)nearDistance;
        (void)farDistance;
    }
    virtual void SetFarPlane(float distance) { (void)distance; }
    virtual void SetAmbientCoefficients(const Vector3* nine) { (void)nine; }
};

void STREAM_SetUnitGraphicsRenderer(IUnitGraphicsRenderer* renderer);

// A unit's own fog and far distance: the record's override when it has one,
// else the unit data's; a fog far not beyond the fog near moves the near to far - 1.
struct UnitFog
{
    float red, green, blue; // 0..255
    float fogNear, fogFar, farDistance;
};
UnitFog STREAM_GetUnitFog(const StreamUnit* unit);

// The frame's blend for the instance's unit.
void STREAM_UpdateUnitGraphics(Instance* instance);

// t eased: 1 sine in, 2 sine out, 3 sine in-out, 4 cubic, else linear.
float ApplyEaseCurve(float t, int32 ease);
} // namespace kiv
