#include "kivWorld/drawable/ModelParticleDrawable.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/drawable/RMIDrawableBase.h"

#include "kivMath/Matrix.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderDeviceGlobal.h"
#include "kivRender/common/RenderModel.h"
#include "kivScene/Scene.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

namespace kiv
{
namespace
{
CommonRenderDevice* ParticleDevice()
{
    if (CommonRenderDevice* d = GetRenderDevice())
        return d;
    Scene* scene = SceneLayer::GetScene();
    return scene ? scene->GetRenderDevice() : nullptr;
}

void SetMaskGroups(RenderModelInstance* model, uint32 mask, bool on)
{
    for (uint32 i = 0; i < 32; ++i)
        if (mask & (1u << i))
            model->SetMeshGroupEnabled(i + 1, on);
}
} // namespace

ModelParticleDrawable::ModelParticleDrawable(const FXModelParticle* particle, uint32 meshGroupMask, Instance* owner)
    : m_particle(particle), m_renderModelInstance(nullptr), m_meshGroupMask(meshGroupMask), m_color(nullptr),
      m_matrixState(nullptr), m_device(ParticleDevice())
{
    const RenderModel* model = particle ? particle->model : nullptr;
    if (model && m_device)
        m_renderModelInstance = m_device->CreateRenderModelInstance(model);
    m_matrixState = RenderMatrixState::Create(model && model->m_numBones ? model->m_numBones : 1u);
    const InstanceDrawable* ownerDrawable = owner ? owner->GetDrawableComponent() : nullptr;
    const RenderModelInstance* ownerModel = ownerDrawable ? ownerDrawable->GetCurrentModel() : nullptr;
    if (ownerModel && m_renderModelInstance)
        for (uint32 i = 0; i < RenderModelInstance::kNumStandardInstanceParams; ++i)
            if (const float* value = ownerModel->GetStandardInstanceParam(i))
                m_renderModelInstance->SetStandardInstanceParam(i, value);
}

ModelParticleDrawable::~ModelParticleDrawable()
{
    if (m_renderModelInstance && m_device)
        m_device->ReleaseRenderModelInstance(m_renderModelInstance);
    RenderMatrixState::Destroy(m_matrixState);
}

void ModelParticleDrawable::OnRemovedFromScene()
{
    ModelParticleDrawable* self = this;
    KIV_DELETE(self);
}

bool ModelParticleDrawable::GetBoundingBox(Vector3* centre, Vector3* halfExtents) const
{
    const float r = m_particle ? m_particle->size : 0.0f;
    if (centre)
        *centre = Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (halfExtents)
        *halfExtents = Vector3(r, r, r, 0.0f);
    return true;
}

uint32 ModelParticleDrawable::GetLightingFlags() const
{
    // As the model drawables map their model instance's render flags.
    const uint32 f = m_renderModelInstance ? m_renderModelInstance->GetRenderFlags() : 0u;
    return ((f >> 30) & 1u ? RMIDrawableBase::kLightingSc : 0u) |
           ((f >> 31) & 1u ? RMIDrawableBase::kLightingLitModel : 0u) | (f & 1u ? RMIDrawableBase::kLightingSH : 0u);
}

void ModelParticleDrawable::Draw(const Matrix& transform, const DrawParams& params)
{
    KIV_UNUSED(params);
    if (!m_particle || !m_renderModelInstance || m_meshGroupMask == kDrawNothing || !m_matrixState)
        return;
    if (m_color)
        m_renderModelInstance->SetFade(float(m_color[3]) / 255.0f);
    SetMaskGroups(m_renderModelInstance, m_meshGroupMask, true);
    const uint32 bones = m_particle->model && m_particle->model->m_numBones ? m_particle->model->m_numBones : 1u;
    KIV_ASSERT_MSG(bones <= 1, "numBones<=1");
    m_matrixState->m_numBones = 1;
    m_matrixState->m_current[0] = transform;
    m_matrixState->m_isCurrent = true;
    m_renderModelInstance->Draw(m_matrixState, 1.0f);
    SetMaskGroups(m_renderModelInstance, m_meshGroupMask, false);
}
} // namespace kiv
