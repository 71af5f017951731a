#pragma once
// kiv::ModelParticleDrawable: one model particle of the effect system drawn as
// a scene entity of its own: its model instance with the mesh groups of a
// mask switched on around the draw (-1 draws nothing) and an optional colour
// whose alpha becomes the model's opacity. The scene entity owns it: removal
// from the scene deletes it. Main thread only.

#include "kivRender/common/IDrawable.h"

class Instance;

namespace kiv
{
class CommonRenderDevice;
class RenderModelInstance;
struct RenderMatrixState;
struct RenderModel;

// What the drawable reads of the effect system's particle record.
struct FXModelParticle
{
    const RenderModel* model; // null: the particle draws nothing
    float size;
};

class ModelParticleDrawable : public IDrawable
{
public:
    enum : uint32
    {
        kLightMask = 4,
        kDrawNothing = 0xFFFFFFFFu,
    };
    // A model instance of the particle's model (none without one) and a matrix
    // state; the owner's standard instance parameters are copied when its
    // drawable shows a model.
    ModelParticleDrawable(const FXModelParticle* particle, uint32 meshGroupMask, Instance* owner);
    ~ModelParticleDrawable() override;
    ModelParticleDrawable(const ModelParticleDrawable&) = delete;
    ModelParticleDrawable& operator=(const ModelParticleDrawable&) = delete;

    void OnRemovedFromScene() override;
    // A sphere at the local origin with the particle's size as radius (as its box).
    bool GetBoundingBox(Vector3* centre, Vector3* halfExtents) const override;
    uint32 GetLightMask() const override { return kLightMask; }
    uint32 GetLightingFlags() const override;
    void Draw(const Matrix& transform, const DrawParams& params) override;

    const uint8* GetColor() const { return m_color; }
    void SetColor(const uint8* color) { m_color = color; }
    RenderModelInstance* GetRenderModelInstance() const { return m_renderModelInstance; }
    // The particle went: nothing is drawn any more.
    void ClearParticle() { m_particle = nullptr; }

private:
    const FXModelParticle* m_particle;
    RenderModelInstance* m_renderModelInstance;
    uint32 m_meshGroupMask;
    const uint8* m_color; // R, G, B, A
    RenderMatrixState* m_matrixState;
    CommonRenderDevice* m_device;
};
} // namespace kiv
