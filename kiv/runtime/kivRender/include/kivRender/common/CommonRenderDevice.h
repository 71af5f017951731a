#pragma once
// The device-independent part of the render device as the scene uses it:
// lighting for the next draw and the draw itself. This device keeps a record of
// both calls (the back-ends that submit to a graphics API derive from it);
// tests and tools read the record. The resource factory of the base makes
// nothing yet.

#include "kivMath/Matrix.h"
#include "kivResource/RenderDeviceInterface.h"
#include "kivRender/common/IDrawable.h"
#include "kivSys/Array.h"

namespace kiv
{
class CapturedModel;
class RenderModelInstance;
class Vector3;

// A light as the renderer holds it, made from its resource.
struct RenderLight
{
    int32 m_type;     // 1 cone, 2 directional, 6 directional variant, other point
    float m_range;
    const char* m_name;
    bool m_castsShadows = false;
    bool m_shadowFade = false;
    float m_shadowFadeNear = 0.0f;
    float m_shadowFadeFar = 0.0f;
    // What the world's light manager sets each frame: colour (0..1, alpha
    // last), intensity, and how often the light's shadow was refreshed.
    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float m_intensity = 1.0f;
    uint32 m_shadowRefreshes = 0;
    // Where the light stands (world space), for drawables that light themselves.
    float m_position[3] = {0.0f, 0.0f, 0.0f};
};

// One draw as the device received it, with the lighting set for it.
struct RenderDrawRecord
{
    IDrawable* m_drawable;
    Matrix m_transform;
    DrawParams m_params;
    bool m_lit;
    uint32 m_firstLight;       // into GetRecordedLights()
    uint32 m_numLights;
    uint32 m_numShadowLights;  // following the lit ones
    uint32 m_regionMask;
};

class CommonRenderDevice : public RenderDevice
{
public:
    CommonRenderDevice();
    ~CommonRenderDevice() override;

    TextureMap* CreateTexture(uint32) override { return nullptr; }
    RenderMesh* CreateRenderModel(uint32) override { return nullptr; }
    IRenderTerrain* CreateRenderTerrain(uint32) override { return nullptr; }
    IShaderLib* CreateShaderLib(uint32) override { return nullptr; }

    // Creates the render light of a light resource (type and range).
    RenderLight* CreateRenderLight(int32 type, float range, const char* name);
    void ReleaseRenderLight(RenderLight* light);

    // A new empty captured model (CapturedModel.h), or null.
    CapturedModel* CreateCapturedModel();
    // While set, a Draw asks the drawable to capture itself into the model
    // instead of drawing (and records nothing).
    void SetCaptureTarget(CapturedModel* model) { m_pCaptureTarget = model; }

    // Places a model (its data, not owned) in the renderer: an instance, or null.
    RenderModelInstance* CreateRenderModelInstance(const void* model);
    void ReleaseRenderModelInstance(RenderModelInstance* instance);
    // The model instance casts the shadows of the lights, moved by `translation`
    // and scaled by `scale` (recorded).
    void CastModelShadow(RenderModelInstance* instance, RenderLight* const* lights, uint32 numLights,
                         const Vector3& translation, float scale);
    uint32 GetNumModelShadows() const { return m_numModelShadows; }
    uint32 GetLastModelShadowLightCount() const { return m_lastModelShadowLights; }

    // Immediate draws of debug geometry: triangles of 32-byte vertices (x, y, z,
    // packed colour, u, v, two unused words) and lines of 16-byte vertices (x,
    // y, z, packed colour), under `world`. Recorded (counts and last flags).
    void DrawPrimitive(const Matrix& world, const void* material, const void* vertices, uint32 numTriangles,
                       uint32 flags, float depthBias);
    void DrawLines(const Matrix& world, const void* vertices, uint32 numLines, uint32 flags, float depthBias);
    // The draw with the device's default vertex declaration (32-byte vertices),
    // a state call of seven values (the last six to the state object), and a
    // prepared vertex buffer: recorded like the draws above.
    void DrawImmediate(const Matrix& world, const void* texture, const void* vertices, uint32 count, uint32 flags,
                       float depth, const void* extra, uint32 value);
    void SetState(uint32 v0, uint32 v1, uint32 v2, uint32 v3, uint32 v4, int32 v5, uint32 v6);
    void DrawVertexBuffer(const Matrix& world, const void* buffer, uint32 count, uint32 flags, float depth);
    uint32 GetNumPrimitiveDraws() const { return m_numPrimitiveDraws; }
    uint32 GetLastPrimitiveCount() const { return m_lastPrimitiveCount; }
    float GetLastPrimitiveDepth() const { return m_lastPrimitiveDepth; }
    const void* GetLastPrimitiveVertices() const { return m_lastPrimitiveVertices; }
    const void* GetLastPrimitiveTexture() const { return m_lastPrimitiveTexture; }
    const Matrix& GetLastPrimitiveMatrix() const { return m_lastPrimitiveMatrix; }
    uint32 GetNumImmediateDraws() const { return m_numImmediateDraws; }
    uint32 GetNumVertexBufferDraws() const { return m_numVertexBufferDraws; }
    uint32 GetNumPrimitiveTriangles() const { return m_numPrimitiveTriangles; }
    uint32 GetNumPrimitiveLines() const { return m_numPrimitiveLines; }
    uint32 GetLastPrimitiveFlags() const { return m_lastPrimitiveFlags; }

    // The lights of the next draw (lists are copied).
    void SetLighting(bool lit, RenderLight* const* lights, uint32 numLights, RenderLight* const* shadowLights,
                     uint32 numShadowLights, uint32 regionMask, bool clip);
    // Draws with the lighting set last, then forgets it.
    void Draw(IDrawable* drawable, const Matrix& transform, const DrawParams& params);

    // The shadow map splits: the count (at most 4) and four distances, each
    // raised to at least 0 and at least the one before; the distances beyond
    // the count repeat the last counted one.
    void SetShadowSplits(int32 count, float d0, float d1, float d2, float d3);
    int32 GetShadowSplitCount() const { return m_shadowSplitCount; }
    float GetShadowSplit(uint32 i) const { return i < 4 ? m_shadowSplits[i] : 0.0f; }

    // The record.
    void SetRecording(bool on) { m_recording = on; }
    void ClearRecord();
    uint32 GetNumDraws() const { return m_draws.size(); }
    const RenderDrawRecord& GetDraw(uint32 i) const { return m_draws[i]; }
    RenderLight* GetRecordedLight(uint32 i) const { return m_lightRecord[i]; }
    uint32 GetNumSetLighting() const { return m_numSetLighting; }

private:
    bool m_recording;
    bool m_lit;
    uint32 m_regionMask;
    uint32 m_numSetLighting;
    Array<RenderLight*> m_pendingLights;
    uint32 m_pendingShadowCount;
    Array<RenderDrawRecord> m_draws;
    Array<RenderLight*> m_lightRecord;
    uint32 m_numModelShadows = 0;
    CapturedModel* m_pCaptureTarget = nullptr;
    uint32 m_numPrimitiveTriangles = 0;
    uint32 m_numPrimitiveLines = 0;
    uint32 m_lastPrimitiveFlags = 0;
    uint32 m_lastModelShadowLights = 0;
    int32 m_shadowSplitCount = 0;
    uint32 m_numPrimitiveDraws = 0;
    uint32 m_lastPrimitiveCount = 0;
    float m_lastPrimitiveDepth = 0.0f;
    const void* m_lastPrimitiveVertices = nullptr;
    const void* m_lastPrimitiveTexture = nullptr;
    Matrix m_lastPrimitiveMatrix;
    uint32 m_numImmediateDraws = 0;
    uint32 m_numVertexBufferDraws = 0;
    uint32 m_lastStateWord = 0;
    float m_shadowSplits[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
} // namespace kiv
