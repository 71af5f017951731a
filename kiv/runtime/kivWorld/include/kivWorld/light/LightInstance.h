#pragma once
// kiv::LightInstance: one placed light, 800 bytes. The lights stored in a
// unit's world data have this layout (the loader resolves their name pointer
// in place), and the light manager registers records of it. Pinned layout:
// pointers are 32-bit; the rendering properties between 539 and 783 are
// copied from the light resource and handed to the scene light, the manager
// reads only the fields named by the accessors below.

#include "kivSys/Types.h"

#include <cstddef>
#include <cstring>

namespace kiv
{
class SceneLight;
struct StreamUnit;

struct LightInstance
{
    enum Type : uint32
    {
        kTypePoint = 0,
        kTypeSpot = 1,
        kTypeDirectional = 2,
        kTypeBox = 5,
        kTypeFixedRange = 6,
    };
    enum Visibility : uint8
    {
        kShownInGameplay = 1u << 0,
        kShownInCinematic = 1u << 1,
    };

    float world[16];        // 0: rows 0-2 orientation, row 3 position
    float local[16];        // 64: relative to the parent instance
    uint8 localComputed;    // 128
    uint8 pad129[3];
    const char* name;       // 132
    int32 id;               // 136 (-1 while not registered)
    SceneLight* sceneLight; // 140 the light in the scene (null while not in it)
    StreamUnit* streamUnit; // 144
    uint8 keepInCellGroup;  // 148
    uint8 pad149;
    uint16 cellIndex;       // 150
    uint8 parented;         // 152
    uint8 keepOffset;       // 153
    uint16 parentInstanceId; // 154
    uint16 parentSegment;   // 156
    uint8 parentMarker[6];  // 158
    uint8 disabled;         // 164
    uint8 globalCell;       // 165
    uint16 globalGroup;     // 166 (0 none, 1..17)
    uint16 unitGroupUnit;   // 168 (0 none)
    uint8 unitGroupIndex;   // 170
    uint8 pad171;
    uint8 distanceFade;     // 172
    uint8 distanceFadeInverted; // 173
    uint8 pad174[2];
    float fadeStart;        // 176
    float fadeLength;       // 180
    uint8 visibility;       // 184
    uint8 pad185[3];
    float effectiveRangeScale; // 188
    float rangeScale;       // 192 (0 < value <= 1)
    uint32 type;            // 196
    uint32 category;        // 200
    float range;            // 204
    float intensity;        // 208
    float shape[3];         // 212
    float box[6];           // 224: x0, x1, y0, y1, z0, z1
    uint8 pad248[32];
    uint8 colour[3];        // 280
    uint8 attenuation[256]; // 283
    uint8 render[245];      // 539 .. 783
    float defaultIntensity; // 784
    uint8 defaultColour[3]; // 788
    uint8 pad791;
    float defaultRangeScale; // 792
    uint8 pad796[4];

    // Fields inside the rendering properties (absolute offsets).
    enum : uint32
    {
        kRenderBase = 539,
        kCastsShadows = 596,
        kRefreshSetting = 656,
        kColourScaleIndex = 668,
        kLightMask = 670,
        kShadowMask = 684,
    };
    uint8 RenderByte(uint32 offset) const { return render[offset - kRenderBase]; }
    void SetRenderByte(uint32 offset, uint8 v) { render[offset - kRenderBase] = v; }
    uint16 RenderHalf(uint32 offset) const
    {
        uint16 v;
        std::memcpy(&v, render + (offset - kRenderBase), 2);
        return v;
    }
    void SetRenderHalf(uint32 offset, uint16 v) { std::memcpy(render + (offset - kRenderBase), &v, 2); }
    void GetPosition(float* out) const
    {
        out[0] = world[12];
        out[1] = world[13];
        out[2] = world[14];
    }
};
static_assert(sizeof(LightInstance) == 800, "light record layout");
static_assert(offsetof(LightInstance, name) == 132 && offsetof(LightInstance, sceneLight) == 140,
              "light record layout");
static_assert(offsetof(LightInstance, disabled) == 164 && offsetof(LightInstance, visibility) == 184,
              "light record layout");
static_assert(offsetof(LightInstance, type) == 196 && offsetof(LightInstance, colour) == 280,
              "light record layout");
static_assert(offsetof(LightInstance, attenuation) == 283 && offsetof(LightInstance, defaultIntensity) == 784,
              "light record layout");


// A unit's sun: the active one and the one fading out (in its cell group).
struct SunLightProps
{
    SceneLight* sceneLight = nullptr;
    LightInstance* light = nullptr;
    float colour[4] = {0, 0, 0, 1};
    float intensity = 0.0f;
    float fade = 1.0f;
};

// Masks of the scene light from the record's mask bytes and visibility flags.
uint32 BuildLightMask(const uint8* maskBytes, uint8 visibility);
} // namespace kiv
