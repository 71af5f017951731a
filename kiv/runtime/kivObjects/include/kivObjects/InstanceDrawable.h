#pragma once
// kiv::InstanceDrawable: how the scene sees an instance's models. It owns one
// render model instance per model of the object that has render data, extra
// models, the bone constants, the render matrix state and the list of
// highlight sets. Each frame the scene lets it prepare (queueing a skeleton job
// for large skeletons) and draw; in between, game code marks it dirty and the
// scene refreshes its entity from the global dirty list. One per instance with
// a drawable component ("DrawableArray"). Saves its flags byte.

#include "kivObjects/ISavableComponent.h"

#include "kivMath/Matrix.h"
#include "kivSys/Array.h"

class Instance;

namespace kiv
{
class MeshComponent;
class RenderModelInstance;
struct RenderMatrixState;
struct SkeletonJobInput;

class InstanceDrawable : public ISavableComponent
{
public:
    enum Flag : uint8
    {
        kRequested = 0x01,
        kDrawn = 0x02,
        kHidden = 0x04,
        kNoMesh = 0x08,
        kLighting = 0x10,
        kUseSkeletonJob = 0x20,
    };
    enum DirtyReason : uint8
    {
        kDirtyTransform = 0x01,
        kDirtyBounds = 0x02,
        kDirtyAppearance = 0x04,
        kInDirtyList = 0x08,
    };
    enum
    {
        kInvalidHandle = -1,
        kSkeletonJobBones = 50, // skeletons of this many bones or more go to the job workers
        kMaxLights = 64,
    };

    struct HighlightParams
    {
        uint8 m_enabled;
        uint8 m_keepPassMask;
        Vector3 m_colour;
        int32 m_materialSelector;
        int32 m_renderFlags;
        uint32 m_passMaskLow;
        uint32 m_passMaskHigh;
    };

    InstanceDrawable();
    ~InstanceDrawable() override;

    bool Save(SaveWriter& writer) override;
    bool Restore(SaveReader& reader) override;

    // Binds the drawable to its instance and makes a render model instance for
    // every model of the object that has render data.
    void Init(Instance* instance);
    Instance* GetInstance() const { return m_pInstance; }
    // The override model, else the model at the mesh component's current index.
    RenderModelInstance* GetCurrentModel() const;
    uint32 GetNumModels() const { return m_models.size(); }

    // Dirty protocol (the scene drains the global list).
    void MarkTransformDirty() { MarkReason(kDirtyTransform); }
    void MarkBoundsDirty() { MarkReason(kDirtyBounds); }
    void MarkAppearanceDirty() { MarkReason(kDirtyAppearance); }
    void ClearTransformDirty() { ClearReason(kDirtyTransform); }
    void ClearBoundsDirty() { ClearReason(kDirtyBounds); }
    void ClearAppearanceDirty() { ClearReason(kDirtyAppearance); }
    void MarkAllDirty();
    void ClearDirty();
    bool IsInDirtyList() const { return (m_dirtyReasons & kInDirtyList) != 0; }
    uint8 GetDirtyReasons() const { return m_dirtyReasons; }
    uint32 GetDirtyCount() const { return m_dirtyCount; }
    static InstanceDrawable* GetFirstDirty();
    InstanceDrawable* GetNextDirty() const { return m_dirtyNext; }
    void SetUseSkeletonJob();
    void ClearUseSkeletonJob();
    // Flag 0x20 from the current model: 50 or more bones.
    void UpdateSkeletonJobFlag();

    // Scene insertion (kSceneEntity: the scene has an entity for it; kSceneStatic:
    // the second insertion kind): sets the flag and marks everything dirty.
    enum SceneFlag : uint8
    {
        kSceneEntity = 0x04,
        kSceneStatic = 0x08,
    };
    void AddToScene(uint8 flag);
    void RemoveFromScene(uint8 flag);
    bool IsInScene() const { return (m_sceneFlags & kSceneEntity) != 0; }
    uint8 GetSceneFlags() const { return m_sceneFlags; }
    uint8 GetFlags() const { return m_flags; }
    // The per-frame marks (requested, drawn) cleared for the next frame.
    void ClearFrameFlags() { m_flags &= uint8(~(kRequested | kDrawn)); }
    void SetHidden(bool hidden);
    // Draw groups of the models (0..63) shown or hidden; a group outside that
    // range is always shown. A change marks the appearance dirty.
    void SetDrawGroupVisible(int32 group, bool visible);
    bool IsDrawGroupVisible(int32 group) const;
    uint64 GetHiddenDrawGroups() const { return m_hiddenDrawGroups; }

    // Bone constants (one float4 per bone of the current model); the lane mask
    // selects x, y, z, w. False (asserted) for a range outside the bones.
    bool SetBoneConstants(const Vector3* values, uint32 laneMask, uint32 count);
    bool FillBoneConstants(const Vector3& value, uint32 laneMask, uint32 startBone, uint32 numBones,
                           const float* weight);
    // Copies `numBones` entries of `values` to the bones from `startBone` on.
    bool SetBoneConstantRange(const Vector3* values, uint32 laneMask, uint32 startBone, uint32 numBones);
    const Vector3* GetBoneConstants(uint32& count) const
    {
        count = m_boneConstants.size();
        return m_boneConstants.begin();
    }

    // Highlights: handle 1 is the base set; AddHighlight with `add` appends a
    // set and answers its handle; the last set is the one drawn.
    int32 AddHighlight(int32 materialSelector, int32 renderFlags, uint32 passMaskLow, uint32 passMaskHigh,
                       bool keepPassMask, bool add);
    void SetHighlightParams(int32 materialSelector, int32 renderFlags, uint32 passMaskLow, uint32 passMaskHigh,
                            int32 handle);
    void DisableHighlight(int32 handle);
    void RemoveHighlight(int32 handle);
    const HighlightParams& GetDrawnHighlight() const { return m_highlights[m_highlights.size() - 1]; }
    uint32 GetNumHighlights() const { return m_highlights.size(); }

    // Extra models drawn with the instance (an owned one is destroyed with it).
    void AddAdditionalModel(RenderModelInstance* model, bool owned);
    void RemoveAdditionalModel(RenderModelInstance* model);

    // Distance fading: 0 below `start`, 1 from start + range (a fade reference
    // measures from its point and fades out instead).
    void SetDistanceFade(float start, float range);
    float ComputeFade(float distance) const;

    // Frame processing: PrepareDraw records the request, sets up the matrix
    // state and, for skeletons of kSkeletonJobBones or more, fills the job
    // input that the drawable manager queues. Draw waits for nothing: the
    // manager's chain must be done; it draws the current model (then the
    // highlight pass and the additional models) with the fade.
    void PrepareDraw(float distance, uint32 requestFlags);
    void Draw(float distance);
    // The skeleton job input of this frame, or null (cleared by Draw).
    SkeletonJobInput* GetSkeletonJob() const { return m_pSkeletonJob; }
    const RenderMatrixState* GetMatrixState() const { return m_pMatrixState; }
    float GetCurrentFade() const { return m_currentFade; }
    // The distance of the last prepare (the draw of the same frame uses it).
    float GetDrawDistance() const { return m_drawDistance; }

private:
    void MarkReason(uint8 reason);
    void ClearReason(uint8 reason);
    void AddToDirtyList();
    void RemoveFromDirtyList();
    bool EnsureBoneConstants();
    void SetupMatrixState(const RenderModelInstance* model);
    void FreeModels();

    struct AdditionalModel
    {
        uint32 m_owned;
        RenderModelInstance* m_model;
    };

    // What each frame's prepare and draw read comes first.
    Instance* m_pInstance;
    const MeshComponent* m_pMesh; // the instance's mesh component (made before the drawable)
    RenderModelInstance* m_overrideModel;
    RenderModelInstance* m_frameModel; // chosen by PrepareDraw for this frame's Draw
    SkeletonJobInput* m_pSkeletonJob;
    RenderMatrixState* m_pMatrixState;
    float m_fadeStart;
    float m_fadeRange;
    float m_currentFade;
    float m_drawDistance;
    uint8 m_distanceFade;
    uint8 m_highlightOn; // the drawn highlight set is enabled
    uint8 m_flags;
    uint8 m_sceneFlags;
    Array<RenderModelInstance*> m_models;
    Array<AdditionalModel> m_additionalModels;
    Array<Vector3> m_boneConstants;
    Array<HighlightParams> m_highlights;
    uint64 m_hiddenDrawGroups;
    int32 m_lightMask;
    uint8 m_dirtyReasons;
    uint32 m_dirtyCount;
    InstanceDrawable* m_dirtyPrev;
    InstanceDrawable* m_dirtyNext;
};
} // namespace kiv
