#pragma once
// kiv::TerrainRenderInstance: the renderer's instance of a piece of terrain
// (a terrain group of a unit, or an instanced terrain IMF), as far as the
// world's terrain callback sets it up before a draw: a render switch, a float
// setting, five textures and five texture transforms (slot 4: water), and
// material replacements. kiv::WaterSurface: the surface object of a water
// terrain group. Until the renderer's terrain exists these only keep what
// they are told. Main thread.

#include "kivSys/Types.h"

namespace kiv
{
// What the scene hands the callback with a terrain instance.
struct TerrainRenderParams
{
    float origin[4];  // the water plane's origin relative to the camera
    uint32 value;     // copied from the group's settings
    uint32 flags;     // render word
    uint8 flagByte;   // render byte
};

class TerrainRenderInstance
{
public:
    enum : uint32
    {
        kFlagInstancedImf = 1u << 1,
        kNumTextures = 5,
        kMaxMaterialOverrides = 16,
    };

    uint32 m_flags = 0;
    const void* m_terrainGroup = nullptr;  // the world's terrain group, or null
    const void* m_imfReference = nullptr;  // the first IMF reference of an instanced terrain, or null
    bool m_renderSwitchA = false;
    float m_floatSetting = 0.0f;
    const void* m_textures[kNumTextures] = {};
    float m_textureTransforms[kNumTextures][4] = {};
    // Every material replaced by this one (null: none).
    const void* m_replaceAll = nullptr;
    struct MaterialOverride
    {
        const void* source;
        const void* replacement;
    };
    MaterialOverride m_overrides[kMaxMaterialOverrides] = {};
    uint32 m_numOverrides = 0;

    // Replaces `source` (a later call for the same source wins); overrides
    // beyond the capacity are dropped.
    void SetMaterialOverride(const void* source, const void* replacement);
};

class WaterSurface
{
public:
    // A surface from four floats of the group's settings.
    explicit WaterSurface(const float* settings);
    ~WaterSurface() {}
    const void* GetDynamicTexture() const { return &m_dynamicTexture; }
    const void* GetStaticTexture() const { return &m_staticTexture; }
    void Update(const float* points, uint32 numPoints, const float* segments, uint32 numSegments, const float* centre,
                float lodFactor);
    uint32 GetUpdateCount() const { return m_updates; }
    float GetLastLodFactor() const { return m_lastLod; }
    const float* GetSettings() const { return m_settings; }

private:
    float m_settings[4];
    uint32 m_dynamicTexture = 1;
    uint32 m_staticTexture = 2;
    uint32 m_updates = 0;
    float m_lastLod = 0.0f;
};
} // namespace kiv
