#include "kivWorld/drawable/RMIDrawableBase.h"

#include "kivWorld/SceneLayer.h"

#include "kivAnim/TransformComponent.h"
#include "kivObjects/Instance.h"
#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/CapturedModel.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderDeviceGlobal.h"
#include "kivRender/common/RenderModel.h"
#include "kivScene/Scene.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cfloat>

namespace kiv
{
namespace
{
RMIDrawableBase::TextureLookup s_textureLookup = nullptr;

CommonRenderDevice* DrawableDevice()
{
    if (CommonRenderDevice* d = GetRenderDevice())
        return d;
    Scene* scene = SceneLayer::GetScene();
    return scene ? scene->GetRenderDevice() : nullptr;
}
} // namespace

void RMIDrawableBase::SetTextureLookup(TextureLookup lookup)
{
    s_textureLookup = lookup;
}

RMIDrawableBase::RMIDrawableBase(const RenderModel* model, uint32 numBones)
    : m_renderModelInstance(nullptr), m_matrixState(nullptr), m_device(DrawableDevice()), m_textures(),
      m_ownedElsewhere(false)
{
    KIV_ASSERT_MSG(model, "pRM");
    if (m_device)
        m_renderModelInstance = m_device->CreateRenderModelInstance(model);
    const uint32 bones = numBones ? numBones : (model && model->m_numBones ? model->m_numBones : 1u);
    m_matrixState = RenderMatrixState::Create(bones);
}

RMIDrawableBase::~RMIDrawableBase()
{
    if (m_renderModelInstance && m_device)
        m_device->ReleaseRenderModelInstance(m_renderModelInstance);
    RenderMatrixState::Destroy(m_matrixState);
    m_renderModelInstance = nullptr;
    m_matrixState = nullptr;
}

void RMIDrawableBase::OnRemovedFromScene()
{
    if (m_ownedElsewhere)
        return;
    RMIDrawableBase* self = this;
    KIV_DELETE(self);
}

const RenderModel* RMIDrawableBase::GetRenderModel() const
{
    return m_renderModelInstance ? static_cast<const RenderModel*>(m_renderModelInstance->GetModelData()) : nullptr;
}

bool RMIDrawableBase::GetBoundingBox(Vector3* centre, Vector3* halfExtents) const
{
    const RenderModel* model = GetRenderModel();
    Vector3 lo, hi;
    if (!model || !model->GetLocalBoundingBox(&lo, &hi))
        return false;
    *centre = (lo + hi) * 0.5f;
    *halfExtents = (hi - lo) * 0.5f;
    return true;
}

bool RMIDrawableBase::GetLodRange(float* minDistance, float* maxDistance, bool* toBounds) const
{
    const RenderModel* model = GetRenderModel();
    *minDistance = model ? model->m_nearDistance : 0.0f;
    *maxDistance = model ? model->m_farDistance : FLT_MAX;
    *toBounds = false;
    return *minDistance > 0.0f || *maxDistance < FLT_MAX;
}

uint32 RMIDrawableBase::GetLightingFlags() const
{
    const uint32 f = m_renderModelInstance ? m_renderModelInstance->GetRenderFlags() : 0u;
    return ((f >> 30) & 1u ? kLightingSc : 0u) | ((f >> 31) & 1u ? kLightingLitModel : 0u) | (f & 1u ? kLightingSH : 0u);
}

void RMIDrawableBase::PrepareMatrixState(const Matrix& transform)
{
    if (!m_matrixState || m_matrixState->m_isCurrent)
        return;
    m_matrixState->m_numBones = m_matrixState->m_numBones ? m_matrixState->m_numBones : 1u;
    m_matrixState->m_current[0] = transform;
    m_matrixState->m_isCurrent = true;
}

void RMIDrawableBase::InvalidateMatrixState()
{
    if (m_matrixState)
        m_matrixState->m_isCurrent = false;
}

void RMIDrawableBase::Draw(const Matrix& transform, const DrawParams& params)
{
    (void)params;
    PrepareMatrixState(transform);
    if (m_renderModelInstance)
        m_renderModelInstance->Draw(m_matrixState, 1.0f);
}

void RMIDrawableBase::Capture(CapturedModel& model, const Matrix& transform)
{
    PrepareMatrixState(transform);
    model.CountDrawable();
}

void RMIDrawableBase::SetInstanceTexturesById(const uint32* ids)
{
    KIV_ASSERT_MSG(s_textureLookup, "pSection");
    for (uint32 i = 0; ids && i < 4; ++i)
        if (ids[i] != 0 && s_textureLookup)
            m_textures[i] = s_textureLookup(ids[i]);
}

void RMIDrawableBase::SetInstanceTextures(const void* const* textures)
{
    for (uint32 i = 0; textures && i < 4; ++i)
        if (textures[i])
            m_textures[i] = textures[i];
}

GenericInstanceDrawable::GenericInstanceDrawable(const RenderModel* model, Instance* instance)
    : RMIDrawableBase(model), m_instance(instance ? instance->GetHandle() : InstanceHandle())
{
}

void GenericInstanceDrawable::Draw(const Matrix& transform, const DrawParams& params)
{
    Instance* instance = m_instance.GetInstance();
    const TransformComponent* tc = instance ? instance->GetTransformComponent() : nullptr;
    if (tc && tc->HasMatrices() && m_matrixState && !m_matrixState->m_isCurrent)
    {
        const uint32 n = tc->GetMatrixCount() < m_matrixState->m_capacity ? tc->GetMatrixCount() : m_matrixState->m_capacity;
        for (uint32 i = 0; i < n; ++i)
            m_matrixState->m_current[i] = tc->GetCurrentPool()[i];
        m_matrixState->m_numBones = n;
        m_matrixState->m_isCurrent = true;
    }
    RMIDrawableBase::Draw(transform, params);
}
} // namespace kiv
