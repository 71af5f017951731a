#pragma once
// FXEmitterDrawable: the scene-side drawable of one effect emitter instance
// and its particles. The effect system owns it (removal from the scene does
// not delete it). Emitters whose base has a model get a model instance
// while fewer than 200 such drawables exist; their model particles are drawn
// as that model, once per particle. The emitter's light colour is gathered
// from the lights of the draw: every directional light, and the four nearest
// of the others scaled by the base's point-light factor.
//
// The effect system is not built: FXEmitterBase and FXEmitterInst below are
// the least of its records this drawable reads. Main thread only.

#include "kivMath/Matrix.h"
#include "kivRender/common/IDrawable.h"

class Instance;

namespace kiv
{
class CommonRenderDevice;
class RenderModelInstance;
struct RenderMatrixState;
struct RenderModel;

struct FXEmitterBase
{
    enum Kind : uint8
    {
        kRibbon = 1,
        kAttachedBounded = 2,
        kAttachedBoundedHidden = 3,
        kExtentBounded = 4,
        kRadiusBounded = 5,
        kDecal = 7,
    };
    uint8 kind = 0;
    uint8 sortOrder = 0; // 1: the particle list from its tail
    uint8 lit = 0;
    bool loaded = true;
    bool ignoresAttachment = false;
    const RenderModel* model = nullptr;
    Vector3 extent;
    float maxParticleExtent = 0.0f;
    float modelDrawDistance = 0.0f;
    float pointLightFactor = 0.0f;
    float sizeRatio = 1.0f;
};

struct FXParticle
{
    Matrix matrix;
    float size = 1.0f;
    float visibility[4] = {1.0f, 0.0f, 0.0f, 0.0f}; // per view
};

struct FXEmitterInst
{
    const FXEmitterBase* base = nullptr;
    Instance* owner = nullptr;
    const Matrix* attachment = nullptr; // null: none
    float attachmentSize = 0.0f;
    Vector3 position;       // local, before the attachment
    Vector3 offset;
    Vector3 worldPosition;
    Vector3 referencePoint;
    float radius = 0.0f;
    uint32 flags = 0;       // bits 8-19: drawn; bit 26: hidden (kind 3)
    float cameraDistance[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool hasModelParticles = false;
    FXParticle* particles = nullptr;
    uint32 numParticles = 0;
    float lightColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

class FXEmitterDrawable : public IDrawable
{
public:
    enum : uint32
    {
        kMaxModelDrawables = 200,
        kLightMask = 4,
    };
    explicit FXEmitterDrawable(FXEmitterInst* emitter);
    ~FXEmitterDrawable() override;
    FXEmitterDrawable(const FXEmitterDrawable&) = delete;
    FXEmitterDrawable& operator=(const FXEmitterDrawable&) = delete;

    // The effect system deletes it.
    void OnRemovedFromScene() override {}
    // The bounding sphere by emitter kind, as a box around its centre; 500
    // around the origin without an emitter or base.
    bool GetBoundingBox(Vector3* centre, Vector3* halfExtents) const override;
    void GetBoundingSphere(Vector3* centre, float* radius) const;
    uint32 GetLightMask() const override { return kLightMask; }
    uint32 GetLightingFlags() const override;
    // Sums the emitter's light colour from the draw's lights.
    void GatherLights(bool lit, RenderLight* const* lights, uint32 numLights, RenderLight* const* shadowLights,
                      uint32 numShadowLights, uint32 regionMask, bool clip) override;
    void ReceiveLights(RenderLight* const* lights, uint32 numLights);
    // Model particles; the quad, ribbon, screen and decal paths belong to the
    // effect renderer, which is not built.
    void Draw(const Matrix& transform, const DrawParams& params) override;

    RenderModelInstance* GetRenderModelInstance() const { return m_renderModelInstance; }
    static uint32 GetNumModelDrawables();

private:
    void CreateModelInstance();
    void ReleaseModelInstance();
    void DrawModelParticles();

    FXEmitterInst* m_emitterInstance;
    const RenderModel* m_model;
    RenderModelInstance* m_renderModelInstance;
    RenderMatrixState* m_matrixState;
    CommonRenderDevice* m_device;
};
} // namespace kiv
