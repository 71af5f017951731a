#pragma once
// kiv::RenderModelInstance: one drawable copy of a model, with its fade, its
// enabled pass mask and its render flags; kiv::RenderMatrixState: the bone
// matrices a draw uses (root, then skinning matrices 1..n-1, the previous
// frame's beside them). Until the device-independent renderer exists, a draw
// is handed to the installed kiv::IDrawRecorder (tests, tools) instead of a
// device; without a recorder it only counts.

#include "kivMath/Matrix.h"
#include "kivSys/Types.h"

namespace kiv
{
class RenderModelInstance;

struct RenderMatrixState
{
    enum
    {
        kMaxBones = 256
    };
    Matrix* m_current;  // m_capacity matrices
    Matrix* m_previous; // m_capacity matrices
    uint32 m_capacity;
    uint32 m_numBones;
    bool m_hasPrevious;
    bool m_isCurrent; // set up for this frame

    // A state for up to `capacity` bones (at most kMaxBones), or null when out
    // of memory. Destroy(null) does nothing.
    static RenderMatrixState* Create(uint32 capacity);
    static void Destroy(RenderMatrixState* state);
};

class IDrawRecorder
{
public:
    virtual ~IDrawRecorder() {}
    virtual void OnDraw(const RenderModelInstance& model, const RenderMatrixState* state, float weight) = 0;
};

class RenderModelInstance
{
public:
    // `modelData` is the model's record (not owned), `numBones` its bone count.
    enum
    {
        // Nodes whose material can be overridden (one per bone, at most this many).
        kMaxNodes = 32,
        kNoOverride = -1,
    };

    RenderModelInstance(const void* modelData, uint32 numBones, uint32 owner)
        : m_modelData(modelData), m_numBones(numBones), m_owner(owner), m_fade(1.0f), m_passMaskLow(0),
          m_passMaskHigh(0), m_renderFlags(0)
    {
        for (uint32 i = 0; i < kMaxNodes; ++i)
            m_overrides[i] = kNoOverride;
    }

    const void* GetModelData() const { return m_modelData; }
    uint32 GetNumBones() const { return m_numBones; }
    // The instance slot that owns the model (for recorders).
    uint32 GetOwner() const { return m_owner; }
    void SetFade(float fade) { m_fade = fade; }
    float GetFade() const { return m_fade; }
    void SetPassMask(uint32 low, uint32 high)
    {
        m_passMaskLow = low;
        m_passMaskHigh = high;
    }
    uint32 GetRenderFlags() const { return m_renderFlags; }
    // Standard instance parameters: four floats each, index below
    // kNumStandardInstanceParams (asserted; another index changes nothing).
    enum
    {
        kNumStandardInstanceParams = 8,
    };
    void SetStandardInstanceParam(uint32 index, const float* value);
    const float* GetStandardInstanceParam(uint32 index) const;
    void SetRenderFlags(uint32 flags) { m_renderFlags = flags; }

    // Material overrides of the model's nodes (a node per bone, at least one).
    uint32 GetNumNodes() const { return m_numBones == 0 ? 1u : (m_numBones < uint32(kMaxNodes) ? m_numBones : uint32(kMaxNodes)); }
    // Puts material `material` on the node's slot `slot` (kNoOverride clears).
    void SetMaterialOverride(uint32 node, int32 material, uint32 slot)
    {
        if (node < GetNumNodes())
        {
            m_overrides[node] = material;
            m_overrideSlots[node] = slot;
        }
    }
    int32 GetMaterialOverride(uint32 node) const { return node < GetNumNodes() ? m_overrides[node] : kNoOverride; }
    uint32 GetMaterialSlot(uint32 node) const { return node < GetNumNodes() ? m_overrideSlots[node] : 0u; }
    // LOD distances are scaled by `scale` and moved by `offset`.
    void SetLodScaleOffset(float scale, float offset)
    {
        m_lodScale = scale;
        m_lodOffset = offset;
    }
    float GetLodScale() const { return m_lodScale; }
    float GetLodOffset() const { return m_lodOffset; }

    // Mesh groups 1-32 switched on for drawing (bit g - 1 for group g).
    void SetMeshGroupEnabled(uint32 group, bool on)
    {
        if (group < 1 || group > 32)
            return;
        const uint32 bit = 1u << (group - 1);
        m_meshGroups = on ? (m_meshGroups | bit) : (m_meshGroups & ~bit);
    }
    uint32 GetMeshGroupMask() const { return m_meshGroups; }

    // Draws with `state` (null for a model without bones) at `weight`.
    void Draw(const RenderMatrixState* state, float weight) const;

    static void SetDrawRecorder(IDrawRecorder* recorder);
    static uint32 GetDrawCount();
    static void ResetDrawCount();

private:
    const void* m_modelData;
    uint32 m_numBones;
    uint32 m_owner;
    float m_fade;
    uint32 m_passMaskLow;
    uint32 m_passMaskHigh;
    uint32 m_renderFlags;
    float m_standardParams[kNumStandardInstanceParams][4] = {};
    int32 m_overrides[kMaxNodes];
    uint32 m_overrideSlots[kMaxNodes] = {};
    float m_lodScale = 1.0f;
    float m_lodOffset = 0.0f;
    uint32 m_meshGroups = 0;
};
} // namespace kiv
