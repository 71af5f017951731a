#pragma once
// kiv::RMIDrawableBase: the scene-side drawable of anything drawn as exactly
// one render model instance with a matrix state of its own: a placed model of
// a unit drawn as an entity of its own (IMFObjectDrawable), an object's model
// drawn rigid (GenericModelDrawable) and an instance's current model drawn
// with its skeleton (GenericInstanceDrawable). The scene entity that holds one
// tells it when it goes (OnRemovedFromScene), and it deletes itself then
// unless its owner keeps it (IMF drawables). Main thread.

#include "kivRender/common/IDrawable.h"
#include "kivSys/InstanceHandle.h"

class Instance;

namespace kiv
{
class CommonRenderDevice;
class RenderModelInstance;
struct RenderMatrixState;
struct RenderModel;

class RMIDrawableBase : public IDrawable
{
public:
    // Lighting flags (their debug labels sc, lit, SH).
    enum : uint32
    {
        kLightingSc = 0x01,
        kLightingLitModel = 0x40,
        kLightingSH = 0x80,
    };

    // A model instance of `model` (asserted given) and a matrix state, made by
    // the device (the global render device, else the scene layer's).
    explicit RMIDrawableBase(const RenderModel* model, uint32 numBones = 0);
    ~RMIDrawableBase() override;

    // Deletes the drawable (the scene entity that held it is going).
    void OnRemovedFromScene() override;
    // The model's local box (false without one).
    bool GetBoundingBox(Vector3* centre, Vector3* halfExtents) const override;
    uint32 GetLightMask() const override { return 0xFFFFFFFFu; }
    uint32 GetLightingFlags() const override;
    // The model's draw-distance range; true when it limits the distances.
    bool GetLodRange(float* minDistance, float* maxDistance, bool* toBounds) const override;
    // Prepares the matrix state once (matrix 0 the transform) and draws.
    void Draw(const Matrix& transform, const DrawParams& params) override;
    void Capture(CapturedModel& model, const Matrix& transform) override;

    // Instance textures 0..3 by render-resource id (0: left alone) or given directly.
    void SetInstanceTexturesById(const uint32* ids);
    void SetInstanceTextures(const void* const* textures);
    const void* GetInstanceTexture(uint32 index) const { return index < 4 ? m_textures[index] : nullptr; }

    RenderModelInstance* GetRenderModelInstance() const { return m_renderModelInstance; }
    RenderMatrixState* GetMatrixState() const { return m_matrixState; }
    const RenderModel* GetRenderModel() const;
    // A new frame: the matrix state is prepared again at the next draw.
    void InvalidateMatrixState();
    // Whether the owner keeps the drawable alive when its entity goes.
    bool IsOwnedElsewhere() const { return m_ownedElsewhere; }

    // Render-resource lookup by id (null: none); set by the resource layer.
    typedef const void* (*TextureLookup)(uint32 id);
    static void SetTextureLookup(TextureLookup lookup);

protected:
    void PrepareMatrixState(const Matrix& transform);

    RenderModelInstance* m_renderModelInstance;
    RenderMatrixState* m_matrixState;
    CommonRenderDevice* m_device;
    const void* m_textures[4];
    bool m_ownedElsewhere;
};

// An object's model drawn as a plain rigid model.
class GenericModelDrawable : public RMIDrawableBase
{
public:
    explicit GenericModelDrawable(const RenderModel* model) : RMIDrawableBase(model) {}
};

// An instance's current model drawn with the instance's skeleton.
class GenericInstanceDrawable : public RMIDrawableBase
{
public:
    GenericInstanceDrawable(const RenderModel* model, Instance* instance);
    // Fills the matrix state with the instance's segment matrices, then draws.
    void Draw(const Matrix& transform, const DrawParams& params) override;

private:
    InstanceHandle m_instance;
};
} // namespace kiv
