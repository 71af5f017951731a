#include "kivObjects/InstanceDrawable.h"

#include "kivObjects/Instance.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/SkeletonCalc.h"

#include "kivAnim/TransformComponent.h"
#include "kivRender/RenderModelInstance.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
InstanceDrawable* s_dirtyFirst;
InstanceDrawable* s_dirtyLast;

uint32 DrawableTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivObjects/InstanceDrawable.h");
    return s_tag;
}

// Per-drawable job inputs live beside the drawables, one per instance slot,
// so a frame's preparation allocates nothing.
SkeletonJobInput s_jobInputs[kMaxInstances];

InstanceDrawable::HighlightParams BaseHighlight()
{
    InstanceDrawable::HighlightParams p;
    p.m_enabled = 0;
    p.m_keepPassMask = 0;
    p.m_colour = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    p.m_materialSelector = 0;
    p.m_renderFlags = 0;
    p.m_passMaskLow = 0;
    p.m_passMaskHigh = 0;
    return p;
}

float Blend(float oldValue, float newValue, bool lane, float weight)
{
    const float m = lane ? weight : 0.0f;
    return oldValue * (1.0f - m) + newValue * m;
}
} // namespace

InstanceDrawable::InstanceDrawable()
    : m_pInstance(nullptr), m_pMesh(nullptr), m_overrideModel(nullptr), m_frameModel(nullptr), m_pSkeletonJob(nullptr),
      m_pMatrixState(nullptr), m_fadeStart(0.0f), m_fadeRange(0.0f), m_currentFade(1.0f), m_drawDistance(0.0f),
      m_distanceFade(0), m_highlightOn(0), m_flags(kLighting), m_sceneFlags(0), m_models(DrawableTag()),
      m_additionalModels(DrawableTag()), m_boneConstants(DrawableTag()), m_highlights(DrawableTag()),
      m_hiddenDrawGroups(0), m_lightMask(4), m_dirtyReasons(0), m_dirtyCount(0), m_dirtyPrev(nullptr),
      m_dirtyNext(nullptr)
{
    m_highlights.push_back(BaseHighlight());
}

InstanceDrawable::~InstanceDrawable()
{
    if (IsInDirtyList())
        RemoveFromDirtyList();
    FreeModels();
    for (uint32 i = 0; i < m_additionalModels.size(); ++i)
    {
        if (m_additionalModels[i].m_owned)
            KIV_DELETE(m_additionalModels[i].m_model);
    }
    RenderMatrixState::Destroy(m_pMatrixState);
}

void InstanceDrawable::FreeModels()
{
    for (uint32 i = 0; i < m_models.size(); ++i)
        KIV_DELETE(m_models[i]);
    m_models.clear();
}

bool InstanceDrawable::Save(SaveWriter& writer)
{
    return writer.Write<uint8>(m_flags);
}

bool InstanceDrawable::Restore(SaveReader& reader)
{
    uint8 flags;
    if (!reader.Read(flags))
        return false;
    m_flags = flags;
    return true;
}

void InstanceDrawable::Init(Instance* instance)
{
    m_pInstance = instance;
    m_pMesh = instance ? static_cast<const MeshComponent*>(instance->GetTableEntry(Instance::kPosMesh)) : nullptr;
    m_flags = kLighting;
    FreeModels();
    const Object* object = instance ? instance->object : nullptr;
    const uint32 count = objdata::ModelCountOf(object);
    uint32 maxBones = 0, maxSegments = 0;
    for (uint32 i = 0; i < count; ++i)
    {
        const uint8* model = objdata::ModelOf(object, i);
        RenderModelInstance* rmi = nullptr;
        if (model && objdata::Read<uint32>(model, objdata::kModelRenderData) != 0)
        {
            const uint32 bones = objdata::Read<uint32>(model, objdata::kModelBoneCount);
            const uint32 segments = objdata::Read<uint32>(model, objdata::kModelSegmentCount);
            rmi = KIV_NEW(RenderModelInstance, DrawableTag(), model, bones, instance->handle.m_index);
            if (bones > maxBones)
                maxBones = bones;
            if (segments > maxSegments)
                maxSegments = segments;
        }
        m_models.push_back(rmi);
    }
    if (maxBones > RenderMatrixState::kMaxBones)
        maxBones = RenderMatrixState::kMaxBones;
    RenderMatrixState::Destroy(m_pMatrixState);
    m_pMatrixState = RenderMatrixState::Create(maxBones ? maxBones : 1);
    if (TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr)
        tc->PreparePools(maxSegments ? maxSegments : 1);
    UpdateSkeletonJobFlag();
}

RenderModelInstance* InstanceDrawable::GetCurrentModel() const
{
    if (m_overrideModel)
        return m_overrideModel;
    const uint32 index = m_pMesh ? m_pMesh->GetCurrentModel() : 0;
    return index < m_models.size() ? m_models[index] : nullptr;
}

void InstanceDrawable::MarkReason(uint8 reason)
{
    if (m_dirtyReasons & reason)
        return;
    m_dirtyReasons |= reason;
    ++m_dirtyCount;
    if (!IsInDirtyList())
        AddToDirtyList();
}

void InstanceDrawable::ClearReason(uint8 reason)
{
    if (!(m_dirtyReasons & reason))
        return;
    m_dirtyReasons &= uint8(~reason);
    --m_dirtyCount;
    if (m_dirtyCount == 0 && IsInDirtyList())
        RemoveFromDirtyList();
}

void InstanceDrawable::MarkAllDirty()
{
    m_dirtyReasons |= kDirtyTransform | kDirtyBounds | kDirtyAppearance;
    m_dirtyCount = 3;
    if (!IsInDirtyList())
        AddToDirtyList();
}

void InstanceDrawable::ClearDirty()
{
    m_dirtyReasons &= uint8(~(kDirtyTransform | kDirtyBounds | kDirtyAppearance));
    m_dirtyCount = 0;
    if (IsInDirtyList())
        RemoveFromDirtyList();
}

void InstanceDrawable::AddToDirtyList()
{
    KIV_ASSERT_MSG(!IsInDirtyList(), "!IsInDirtyList()");
    m_dirtyPrev = s_dirtyLast;
    m_dirtyNext = nullptr;
    if (s_dirtyLast)
        s_dirtyLast->m_dirtyNext = this;
    else
        s_dirtyFirst = this;
    s_dirtyLast = this;
    m_dirtyReasons |= kInDirtyList;
}

void InstanceDrawable::RemoveFromDirtyList()
{
    KIV_ASSERT_MSG(IsInDirtyList(), "IsInDirtyList()");
    if (m_dirtyPrev)
        m_dirtyPrev->m_dirtyNext = m_dirtyNext;
    else
        s_dirtyFirst = m_dirtyNext;
    if (m_dirtyNext)
        m_dirtyNext->m_dirtyPrev = m_dirtyPrev;
    else
        s_dirtyLast = m_dirtyPrev;
    m_dirtyPrev = m_dirtyNext = nullptr;
    m_dirtyReasons &= uint8(~kInDirtyList);
}

InstanceDrawable* InstanceDrawable::GetFirstDirty()
{
    return s_dirtyFirst;
}

void InstanceDrawable::SetUseSkeletonJob()
{
    if (m_flags & kUseSkeletonJob)
        return;
    m_flags |= kUseSkeletonJob;
    if (!IsInDirtyList())
        AddToDirtyList();
}

void InstanceDrawable::ClearUseSkeletonJob()
{
    if (!(m_flags & kUseSkeletonJob))
        return;
    m_flags &= uint8(~kUseSkeletonJob);
    if (!IsInDirtyList())
        AddToDirtyList();
}

void InstanceDrawable::UpdateSkeletonJobFlag()
{
    const RenderModelInstance* model = GetCurrentModel();
    if (model && model->GetNumBones() >= kSkeletonJobBones)
        SetUseSkeletonJob();
    else
        ClearUseSkeletonJob();
}

void InstanceDrawable::AddToScene(uint8 flag)
{
    if (m_sceneFlags & flag)
        return;
    m_sceneFlags |= flag;
    MarkAllDirty();
}

void InstanceDrawable::RemoveFromScene(uint8 flag)
{
    if (!(m_sceneFlags & flag))
        return;
    m_sceneFlags &= uint8(~flag);
    MarkAllDirty();
}

void InstanceDrawable::SetHidden(bool hidden)
{
    if (hidden == ((m_flags & kHidden) != 0))
        return;
    MarkAppearanceDirty();
    m_flags = hidden ? uint8(m_flags | kHidden) : uint8(m_flags & ~kHidden);
}

void InstanceDrawable::SetDrawGroupVisible(int32 group, bool visible)
{
    if (group < 0 || group > 63)
        return;
    const uint64 bit = uint64(1) << group;
    const uint64 hidden = visible ? (m_hiddenDrawGroups & ~bit) : (m_hiddenDrawGroups | bit);
    if (hidden == m_hiddenDrawGroups)
        return;
    m_hiddenDrawGroups = hidden;
    MarkAppearanceDirty();
}

bool InstanceDrawable::IsDrawGroupVisible(int32 group) const
{
    return group < 0 || group > 63 || !(m_hiddenDrawGroups & (uint64(1) << group));
}

bool InstanceDrawable::EnsureBoneConstants()
{
    const RenderModelInstance* model = GetCurrentModel();
    const uint32 bones = model ? model->GetNumBones() : 0;
    if (bones == m_boneConstants.size())
        return true;
    m_boneConstants.clear();
    for (uint32 i = 0; i < bones; ++i)
    {
        if (!m_boneConstants.push_back(Vector3(0.0f, 0.0f, 0.0f, 0.0f)))
            return false;
    }
    return true;
}

bool InstanceDrawable::SetBoneConstants(const Vector3* values, uint32 laneMask, uint32 count)
{
    if (!EnsureBoneConstants() || !values)
        return false;
    const uint32 bones = m_boneConstants.size();
    KIV_ASSERT_MSG(count <= bones, "numBoneConstants <= numBones");
    const uint32 n = count == 0 || count > bones ? bones : count;
    for (uint32 i = 0; i < n; ++i)
    {
        Vector3& c = m_boneConstants[i];
        c = Vector3(Blend(c.x, values[i].x, laneMask & 1, 1.0f), Blend(c.y, values[i].y, laneMask & 2, 1.0f),
                    Blend(c.z, values[i].z, laneMask & 4, 1.0f), Blend(c.w, values[i].w, laneMask & 8, 1.0f));
    }
    return true;
}

bool InstanceDrawable::FillBoneConstants(const Vector3& value, uint32 laneMask, uint32 startBone, uint32 numBones,
                                         const float* weight)
{
    if (!EnsureBoneConstants())
        return false;
    const uint32 bones = m_boneConstants.size();
    const bool fits = startBone < bones && numBones <= bones - startBone;
    KIV_ASSERT_MSG(startBone < bones, "startBone < maxNumBones");
    KIV_ASSERT_MSG(fits, "startBone + numBones <= maxNumBones");
    if (!fits)
        return false;
    const float w = weight ? *weight : 1.0f;
    for (uint32 i = startBone; i < startBone + numBones; ++i)
    {
        Vector3& c = m_boneConstants[i];
        c = Vector3(Blend(c.x, value.x, laneMask & 1, w), Blend(c.y, value.y, laneMask & 2, w),
                    Blend(c.z, value.z, laneMask & 4, w), Blend(c.w, value.w, laneMask & 8, w));
    }
    return true;
}

bool InstanceDrawable::SetBoneConstantRange(const Vector3* values, uint32 laneMask, uint32 startBone,
                                            uint32 numBones)
{
    if (!EnsureBoneConstants() || !values || m_boneConstants.size() == 0)
        return false;
    const uint32 bones = m_boneConstants.size();
    const bool fits = startBone < bones && numBones <= bones - startBone;
    KIV_ASSERT_MSG(startBone < bones, "startBone < maxNumBones");
    KIV_ASSERT_MSG(fits, "startBone + numBones <= maxNumBones");
    if (!fits)
        return false;
    for (uint32 i = 0; i < numBones; ++i)
    {
        Vector3& c = m_boneConstants[startBone + i];
        const Vector3& v = values[i];
        c = Vector3(Blend(c.x, v.x, laneMask & 1, 1.0f), Blend(c.y, v.y, laneMask & 2, 1.0f),
                    Blend(c.z, v.z, laneMask & 4, 1.0f), Blend(c.w, v.w, laneMask & 8, 1.0f));
    }
    return true;
}

int32 InstanceDrawable::AddHighlight(int32 materialSelector, int32 renderFlags, uint32 passMaskLow,
                                     uint32 passMaskHigh, bool keepPassMask, bool add)
{
    if (!add)
    {
        SetHighlightParams(materialSelector, renderFlags, passMaskLow, passMaskHigh, kInvalidHandle);
        return 1;
    }
    HighlightParams p = m_highlights[m_highlights.size() - 1];
    p.m_enabled = 1;
    p.m_keepPassMask = keepPassMask ? 1 : 0;
    p.m_materialSelector = materialSelector;
    p.m_renderFlags = renderFlags;
    p.m_passMaskLow = passMaskLow;
    p.m_passMaskHigh = passMaskHigh;
    m_highlights.push_back(p);
    m_highlightOn = 1;
    return int32(m_highlights.size());
}

void InstanceDrawable::SetHighlightParams(int32 materialSelector, int32 renderFlags, uint32 passMaskLow,
                                          uint32 passMaskHigh, int32 handle)
{
    uint32 index = 0;
    if (handle != kInvalidHandle)
    {
        const bool inRange = handle > 0 && uint32(handle) <= m_highlights.size();
        KIV_ASSERT_MSG(inRange, "Handle is out of range. Did you kept a reference after disabling the highlight?");
        index = inRange ? uint32(handle - 1) : 0;
    }
    HighlightParams& p = m_highlights[index];
    p.m_enabled = 1;
    p.m_materialSelector = materialSelector;
    p.m_renderFlags = renderFlags;
    p.m_passMaskLow = passMaskLow;
    p.m_passMaskHigh = passMaskHigh;
    m_highlightOn = GetDrawnHighlight().m_enabled;
}

void InstanceDrawable::DisableHighlight(int32 handle)
{
    KIV_ASSERT_MSG((handle > 0 && uint32(handle) <= m_highlights.size()) || handle == kInvalidHandle,
                   "handle > 0 && handle <= m_highlightParamsList.size() || handle == kInvalidHandle");
    if (handle == kInvalidHandle)
        m_highlights[0].m_enabled = 0;
    else
        RemoveHighlight(handle);
    m_highlightOn = GetDrawnHighlight().m_enabled;
}

void InstanceDrawable::RemoveHighlight(int32 handle)
{
    KIV_ASSERT_MSG(handle != kInvalidHandle, "handle != kInvalidHandle");
    // The base set stays; a handle outside the list removes nothing.
    if (m_highlights.size() <= 1 || handle <= 1 || uint32(handle) > m_highlights.size())
        return;
    m_highlights.erase(m_highlights.begin() + (handle - 1), m_highlights.begin() + handle);
    m_highlightOn = GetDrawnHighlight().m_enabled;
}

void InstanceDrawable::AddAdditionalModel(RenderModelInstance* model, bool owned)
{
    for (uint32 i = 0; i < m_additionalModels.size(); ++i)
    {
        if (m_additionalModels[i].m_model == model)
        {
            KIV_ASSERTF(false, "RMI %x is already in additional model list!", uint32(uintptr_t(model)));
            return;
        }
    }
    for (uint32 i = 0; i < m_models.size(); ++i)
    {
        if (m_models[i] == model)
        {
            KIV_ASSERTF(false, "additional RMI %x is in model list!", uint32(uintptr_t(model)));
            return;
        }
    }
    m_additionalModels.push_back(AdditionalModel{owned ? 1u : 0u, model});
}

void InstanceDrawable::RemoveAdditionalModel(RenderModelInstance* model)
{
    for (uint32 i = 0; i < m_additionalModels.size(); ++i)
    {
        if (m_additionalModels[i].m_model != model)
            continue;
        if (m_additionalModels[i].m_owned)
            KIV_DELETE(model);
        m_additionalModels[i] = m_additionalModels[m_additionalModels.size() - 1];
        m_additionalModels.erase(m_additionalModels.end() - 1, m_additionalModels.end());
        return;
    }
    KIV_ASSERTF(false, "RMI %x is not in additional model list!", uint32(uintptr_t(model)));
}

void InstanceDrawable::SetDistanceFade(float start, float range)
{
    m_distanceFade = range != 0.0f ? 1 : 0;
    m_fadeStart = start;
    m_fadeRange = range;
}

float InstanceDrawable::ComputeFade(float distance) const
{
    if (!m_distanceFade || m_fadeRange == 0.0f)
        return 1.0f;
    float f = (distance - m_fadeStart) / m_fadeRange;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    return f;
}

void InstanceDrawable::SetupMatrixState(const RenderModelInstance* model)
{
    const TransformComponent* tc = m_pInstance ? m_pInstance->GetTransformComponent() : nullptr;
    if (!m_pMatrixState || !tc || !tc->HasMatrices())
        return;
    const uint32 bones = model->GetNumBones();
    m_pMatrixState->m_numBones = bones < m_pMatrixState->m_capacity ? bones : m_pMatrixState->m_capacity;
    m_pMatrixState->m_current[0] = tc->GetCurrentPool()[0];
    m_pMatrixState->m_previous[0] = tc->GetPreviousPool()[0];
    m_pMatrixState->m_hasPrevious = true;
    m_pMatrixState->m_isCurrent = true;
}

void InstanceDrawable::PrepareDraw(float distance, uint32 requestFlags)
{
    m_drawDistance = distance;
    if (requestFlags & 1)
        m_flags |= kRequested;
    m_pSkeletonJob = nullptr;
    RenderModelInstance* model = GetCurrentModel();
    m_frameModel = model;
    // Models without a skeleton draw with the draw matrix: no bone state
    // (nor is it touched).
    if (!model || model->GetNumBones() < 2)
        return;
    if (m_pMatrixState)
        m_pMatrixState->m_isCurrent = false;
    if ((m_flags & (kNoMesh | kHidden)) || ComputeFade(distance) == 0.0f)
        return;
    SetupMatrixState(model);
    const TransformComponent* tc = m_pInstance->GetTransformComponent();
    if (!(m_flags & kUseSkeletonJob) || !tc || !tc->HasMatrices() || !m_pMatrixState)
        return;
    const uint8* modelData = static_cast<const uint8*>(model->GetModelData());
    SkeletonJobInput& in = s_jobInputs[m_pInstance->handle.m_index];
    in.m_pCurrMatrices = tc->GetCurrentPool();
    in.m_pPrevMatrices = tc->GetPreviousPool();
    in.m_numMatrices = model->GetNumBones();
    in.m_pSegments = objdata::ReadPtr(modelData, objdata::kModelSegments);
    in.m_numSegments = objdata::Read<uint32>(modelData, objdata::kModelSegmentCount);
    if (in.m_numSegments > tc->GetMatrixCount())
        in.m_numSegments = tc->GetMatrixCount();
    in.m_pMatrixState = m_pMatrixState;
    m_pSkeletonJob = &in;
}

void InstanceDrawable::Draw(float distance)
{
    // The model PrepareDraw chose this frame, else the current one.
    RenderModelInstance* model = m_frameModel ? m_frameModel : GetCurrentModel();
    m_frameModel = nullptr;
    if (!model || (m_flags & (kNoMesh | kHidden)))
    {
        m_pSkeletonJob = nullptr;
        return;
    }
    const float fade = ComputeFade(distance);
    if (fade == 0.0f)
    {
        m_pSkeletonJob = nullptr;
        return;
    }
    const TransformComponent* tc = model->GetNumBones() >= 2 ? m_pInstance->GetTransformComponent() : nullptr;
    if (m_pSkeletonJob)
        m_pSkeletonJob = nullptr; // the job computed the bones
    else if (m_pMatrixState && tc && tc->HasMatrices())
    {
        if (!m_pMatrixState->m_isCurrent)
            SetupMatrixState(model);
        const uint8* modelData = static_cast<const uint8*>(model->GetModelData());
        uint32 segments = objdata::Read<uint32>(modelData, objdata::kModelSegmentCount);
        if (segments > tc->GetMatrixCount())
            segments = tc->GetMatrixCount();
        CalcSkeleton(tc->GetCurrentPool(), tc->GetPreviousPool(), model->GetNumBones(),
                     objdata::ReadPtr(modelData, objdata::kModelSegments), segments, m_pMatrixState);
    }
    model->SetFade(fade);
    model->Draw(model->GetNumBones() >= 2 ? m_pMatrixState : nullptr, 1.0f);
    if (m_highlightOn)
    {
        const HighlightParams& h = GetDrawnHighlight();
        if (!h.m_keepPassMask)
            model->SetPassMask(h.m_passMaskLow, h.m_passMaskHigh);
        const uint32 saved = model->GetRenderFlags();
        model->SetRenderFlags(uint32(h.m_renderFlags));
        model->Draw(m_pMatrixState, 1.0f);
        model->SetRenderFlags(saved);
    }
    for (uint32 i = 0; i < m_additionalModels.size(); ++i)
    {
        RenderModelInstance* extra = m_additionalModels[i].m_model;
        extra->SetFade(fade);
        extra->Draw(m_pMatrixState, 1.0f);
        extra->SetFade(1.0f);
    }
    m_currentFade = fade;
    m_flags |= kDrawn;
}
} // namespace kiv
