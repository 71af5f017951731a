#include "kivWorld/drawable/FXEmitterDrawable.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/drawable/RMIDrawableBase.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/common/RenderDeviceGlobal.h"
#include "kivRender/common/RenderModel.h"
#include "kivScene/Scene.h"
#include "kivSys/Assert.h"

#include <cmath>

namespace kiv
{
namespace
{
uint32 s_numModelDrawables = 0;

CommonRenderDevice* EmitterDevice()
{
    if (CommonRenderDevice* d = GetRenderDevice())
        return d;
    Scene* scene = SceneLayer::GetScene();
    return scene ? scene->GetRenderDevice() : nullptr;
}

Vector3 EmitterLightColour(const RenderLight* light)
{
    return Vector3(light->m_colour[0] * light->m_intensity, light->m_colour[1] * light->m_intensity,
                   light->m_colour[2] * light->m_intensity, 0.0f);
}

float DistanceSquaredTo(const RenderLight* light, const Vector3& p)
{
    const float dx = light->m_position[0] - p.x, dy = light->m_position[1] - p.y, dz = light->m_position[2] - p.z;
    return dx * dx + dy * dy + dz * dz;
}

float Length3(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace

FXEmitterDrawable::FXEmitterDrawable(FXEmitterInst* emitter)
    : m_emitterInstance(emitter), m_model(nullptr), m_renderModelInstance(nullptr), m_matrixState(nullptr),
      m_device(EmitterDevice())
{
    if (!emitter)
        return;
    KIV_ASSERT_MSG(emitter->base, "ERROR: The emitter instance has no emitter base.");
    // Decals capture the geometry under them; the scene's capture is not
    // asked for here (the effect renderer draws them).
    if (emitter->base && emitter->base->kind != FXEmitterBase::kDecal)
        CreateModelInstance();
}

FXEmitterDrawable::~FXEmitterDrawable()
{
    ReleaseModelInstance();
}

uint32 FXEmitterDrawable::GetNumModelDrawables()
{
    return s_numModelDrawables;
}

void FXEmitterDrawable::CreateModelInstance()
{
    const FXEmitterBase* base = m_emitterInstance ? m_emitterInstance->base : nullptr;
    if (!base || !base->model || s_numModelDrawables >= kMaxModelDrawables || !m_device)
        return;
    Instance* owner = m_emitterInstance->owner;
    KIV_ASSERT_MSG(owner, "ERROR: The emitter instance has no instance (%s : %s).\n");
    if (!owner)
        return;
    KIV_ASSERT_MSG(owner->object, "ERROR: The emitter instance has no object.\n");
    if (!owner->object)
        return;
    m_renderModelInstance = m_device->CreateRenderModelInstance(base->model);
    m_matrixState = RenderMatrixState::Create(base->model->m_numBones ? base->model->m_numBones : 1u);
    const InstanceDrawable* drawable = owner->GetDrawableComponent();
    const RenderModelInstance* ownerModel = drawable ? drawable->GetCurrentModel() : nullptr;
    if (ownerModel && m_renderModelInstance)
        for (uint32 i = 0; i < RenderModelInstance::kNumStandardInstanceParams; ++i)
            if (const float* value = ownerModel->GetStandardInstanceParam(i))
                m_renderModelInstance->SetStandardInstanceParam(i, value);
    m_model = base->model;
    ++s_numModelDrawables;
}

void FXEmitterDrawable::ReleaseModelInstance()
{
    if (m_model && s_numModelDrawables > 0)
        --s_numModelDrawables;
    if (m_renderModelInstance && m_device)
        m_device->ReleaseRenderModelInstance(m_renderModelInstance);
    RenderMatrixState::Destroy(m_matrixState);
    m_renderModelInstance = nullptr;
    m_matrixState = nullptr;
    m_model = nullptr;
}

void FXEmitterDrawable::GetBoundingSphere(Vector3* centre, float* radius) const
{
    Vector3 c;
    float r = 500.0f;
    const FXEmitterInst* e = m_emitterInstance;
    const FXEmitterBase* base = e ? e->base : nullptr;
    KIV_ASSERT_MSG(!e || base, "Everything needs an EmitterBase");
    if (e && base)
    {
        switch (base->kind)
        {
        case FXEmitterBase::kAttachedBounded:
        case FXEmitterBase::kAttachedBoundedHidden:
            if (e->attachment)
            {
                c = e->attachment->TransformPoint(
                    Vector3(0.0f, 0.0f, base->extent.z + e->attachmentSize + 100.0f, 1.0f));
                r = e->attachmentSize * e->attachmentSize;
            }
            break;
        case FXEmitterBase::kExtentBounded:
            c = e->worldPosition;
            r = Length3(e->worldPosition + base->extent - e->referencePoint);
            break;
        case FXEmitterBase::kRadiusBounded:
            c = e->worldPosition;
            r = e->radius;
            break;
        default:
        {
            Vector3 local = e->position;
            if (e->attachment && !base->ignoresAttachment)
                local = e->attachment->GetTranslation();
            local = local + e->offset;
            c = e->attachment ? e->attachment->TransformPoint(Vector3(local.x, local.y, local.z, 1.0f)) : local;
            r = Length3(c - local) + e->radius + base->maxParticleExtent;
            break;
        }
        }
    }
    if (centre)
        *centre = Vector3(c.x, c.y, c.z, 0.0f);
    if (radius)
        *radius = r;
}

bool FXEmitterDrawable::GetBoundingBox(Vector3* centre, Vector3* halfExtents) const
{
    float r = 0.0f;
    GetBoundingSphere(centre, &r);
    if (halfExtents)
        *halfExtents = Vector3(r, r, r, 0.0f);
    return true;
}

uint32 FXEmitterDrawable::GetLightingFlags() const
{
    if (m_renderModelInstance)
    {
        const uint32 f = m_renderModelInstance->GetRenderFlags();
        return ((f >> 30) & 1u ? RMIDrawableBase::kLightingSc : 0u) |
               ((f >> 31) & 1u ? RMIDrawableBase::kLightingLitModel : 0u) | (f & 1u ? RMIDrawableBase::kLightingSH : 0u);
    }
    const FXEmitterBase* base = m_emitterInstance ? m_emitterInstance->base : nullptr;
    return base && base->kind != FXEmitterBase::kDecal && base->lit ? (kLightingLit | kLightingGatherLights) : 0u;
}

void FXEmitterDrawable::GatherLights(bool lit, RenderLight* const* lights, uint32 numLights,
                                     RenderLight* const* shadowLights, uint32 numShadowLights, uint32 regionMask,
                                     bool clip)
{
    KIV_UNUSED(lit);
    KIV_UNUSED(shadowLights);
    KIV_UNUSED(numShadowLights);
    KIV_UNUSED(regionMask);
    KIV_UNUSED(clip);
    ReceiveLights(lights, numLights);
}

void FXEmitterDrawable::ReceiveLights(RenderLight* const* lights, uint32 numLights)
{
    FXEmitterInst* e = m_emitterInstance;
    if (!e)
        return;
    const Vector3 at = e->worldPosition;
    Vector3 directional(0.0f, 0.0f, 0.0f, 1.0f), points(0.0f, 0.0f, 0.0f, 1.0f);
    const RenderLight* nearest[4] = {nullptr, nullptr, nullptr, nullptr};
    float distances[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32 i = 0; i < numLights; ++i)
    {
        const RenderLight* light = lights ? lights[i] : nullptr;
        if (!light)
            continue;
        if (light->m_type == 2)
        {
            directional = directional + EmitterLightColour(light);
            continue;
        }
        const float d = DistanceSquaredTo(light, at);
        for (uint32 k = 0; k < 4; ++k)
        {
            if (nearest[k] && distances[k] <= d)
                continue;
            for (uint32 m = 3; m > k; --m)
            {
                nearest[m] = nearest[m - 1];
                distances[m] = distances[m - 1];
            }
            nearest[k] = light;
            distances[k] = d;
            break;
        }
    }
    const float factor = e->base ? e->base->pointLightFactor : 0.0f;
    if (factor > 0.0f)
    {
        for (const RenderLight* light : nearest)
            if (light)
                points = points + EmitterLightColour(light);
        points = points * factor;
    }
    const Vector3 sum = directional + points;
    e->lightColour[0] = sum.x;
    e->lightColour[1] = sum.y;
    e->lightColour[2] = sum.z;
    e->lightColour[3] = 1.0f;
}

void FXEmitterDrawable::Draw(const Matrix& transform, const DrawParams& params)
{
    KIV_UNUSED(transform);
    KIV_UNUSED(params);
    FXEmitterInst* e = m_emitterInstance;
    if (!e)
        return;
    const FXEmitterBase* base = e->base;
    if (!base || !base->loaded)
        return;
    const bool hidden = base->kind == FXEmitterBase::kAttachedBoundedHidden && (e->flags & (1u << 26));
    if (hidden || e->numParticles == 0 || !(e->flags & 0x000FFF00u))
        return;
    if (base->model != m_model)
    {
        ReleaseModelInstance();
        CreateModelInstance();
    }
    if (e->hasModelParticles && m_renderModelInstance && base->modelDrawDistance > e->cameraDistance[0])
        DrawModelParticles();
}

void FXEmitterDrawable::DrawModelParticles()
{
    FXEmitterInst* e = m_emitterInstance;
    const FXEmitterBase* base = e->base;
    const uint32 bones = m_model && m_model->m_numBones ? m_model->m_numBones : 1u;
    // Models of several bones follow the owner's skeleton, which this
    // drawable does not read: they are not drawn.
    if (bones > 1 || !m_matrixState || !e->particles)
        return;
    float lastOpacity = -1.0f;
    for (uint32 n = 0; n < e->numParticles; ++n)
    {
        const uint32 i = base->sortOrder == 1 ? e->numParticles - 1 - n : n;
        const FXParticle& p = e->particles[i];
        const float visibility = p.visibility[0];
        if (!(visibility > 0.0f))
            continue;
        Matrix m = p.matrix;
        const float scale = p.size * base->sizeRatio;
        if (!(scale > 0.99f && scale < 1.01f))
        {
            m.Row(0) = m.Row(0) * scale;
            m.Row(1) = m.Row(1) * scale;
            m.Row(2) = m.Row(2) * scale;
        }
        if (visibility != lastOpacity)
        {
            m_renderModelInstance->SetFade(visibility);
            lastOpacity = visibility;
        }
        m_matrixState->m_numBones = 1;
        m_matrixState->m_current[0] = m;
        m_matrixState->m_isCurrent = true;
        m_renderModelInstance->Draw(m_matrixState, 1.0f);
    }
    for (uint32 g = 1; g <= 24; ++g)
        m_renderModelInstance->SetMeshGroupEnabled(g, false);
}
} // namespace kiv
