#include "kivWorld/drawable/IMFObjectDrawable.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/unit/WorldData.h"

#include "kivRender/RenderModelInstance.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneEntity.h"

namespace kiv
{
namespace
{
Matrix MatrixOfImf(const ImfRef* ref)
{
    Matrix m;
    for (int r = 0; r < 4; ++r)
        m.Row(r) = Vector3(ref->matrix[4 * r], ref->matrix[4 * r + 1], ref->matrix[4 * r + 2], ref->matrix[4 * r + 3]);
    return m;
}
} // namespace

IMFObjectDrawable::IMFObjectDrawable(ImfRef* ref, StreamUnit* unit, const RenderModel* model)
    : IMFRefRuntimeInstanceBase(IMFType_ModelInstance), RMIDrawableBase(model), m_ref(ref), m_unit(unit),
      m_entity(nullptr), m_enabled(true), m_lastFade(1.0f)
{
    m_ownedElsewhere = true;
    if (m_ref)
        m_ref->runtime = static_cast<IMFRefRuntimeInstanceBase*>(this);
    Scene* scene = SceneLayer::GetScene();
    StreamUnit* owner = unit && unit->pCoreUnit ? unit->pCoreUnit : unit;
    if (!scene || !owner || !owner->pCellGroup)
        return;
    m_entity = scene->CreateEntity();
    if (!m_entity)
        return;
    SceneEntityProperties p;
    p.m_mask = SceneEntityProperties::kDrawable | SceneEntityProperties::kCellGroup | SceneEntityProperties::kTransform |
               SceneEntityProperties::kUpdateMode | SceneEntityProperties::kBoundsFromDrawable |
               SceneEntityProperties::kLodData;
    p.m_pDrawable = this;
    p.m_pCellGroup = owner->pCellGroup;
    // The placement: the second transform when the reference has one, in
    // the world (the unit's origin added).
    if (ref)
        IMFInstanceHelper::GetWorldTransform(p.m_transform, ref, unit, ref->secondTransform != nullptr, true);
    p.m_updateMode = WorldOptions::MakeImfModelsDynamic().Get() ? SceneEntity::kDynamic : SceneEntity::kStatic;
    m_entity->ApplyProperties(p);
    if (ref && ref->name)
        m_entity->SetName(ref->name);
}

IMFObjectDrawable::~IMFObjectDrawable()
{
    if (m_entity)
    {
        SceneEntity* e = m_entity;
        m_entity = nullptr;
        e->Release();
    }
    if (m_ref && m_ref->runtime == static_cast<IMFRefRuntimeInstanceBase*>(this))
        m_ref->runtime = nullptr;
}

IMFObjectDrawable* IMFObjectDrawable::FromRuntime(void* runtime)
{
    IMFRefRuntimeInstanceBase* base = static_cast<IMFRefRuntimeInstanceBase*>(runtime);
    return base && base->m_type == IMFType_ModelInstance ? static_cast<IMFObjectDrawable*>(base) : nullptr;
}

void IMFObjectDrawable::Draw(const Matrix& transform, const DrawParams& params)
{
    KIV_UNUSED(params);
    const Vector3 camera = SceneLayer::GetCameraPosition();
    const float fade = m_ref ? IMFInstanceHelper::GetNestedLodFade(m_ref, m_unit,
                                                                   SceneLayer::HasCameraPosition() ? &camera : nullptr,
                                                                   m_ref->lodIndex)
                             : 1.0f;
    m_lastFade = fade;
    if (fade == 0.0f)
        return;
    PrepareMatrixState(transform);
    if (m_renderModelInstance)
    {
        m_renderModelInstance->SetFade(fade);
        m_renderModelInstance->Draw(m_matrixState, 1.0f);
    }
}

void IMFObjectDrawable::OnReferenceChanged(uint32 changedStart, uint32 changedLength)
{
    if (!m_ref)
        return;
    if (m_renderModelInstance)
        IMFInstanceHelper::SetupRenderModelInstance(m_renderModelInstance, m_ref, m_unit, false);
    // The transform (bytes 0..63) and the second transform's pointer (128).
    const uint32 end = changedStart + changedLength;
    const bool transform = changedStart < 64 || (changedStart <= 128 && end > 128);
    if (transform)
    {
        Matrix world;
        IMFInstanceHelper::GetWorldTransform(world, m_ref, m_unit, m_ref->secondTransform != nullptr, true);
        SetMatrix(world);
    }
}

void IMFObjectDrawable::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_entity)
        m_entity->SetEnabled(enabled);
}

Matrix IMFObjectDrawable::GetMatrix() const
{
    return m_entity ? m_entity->GetTransform() : (m_ref ? MatrixOfImf(m_ref) : Matrix());
}

void IMFObjectDrawable::SetMatrix(const Matrix& matrix)
{
    InvalidateMatrixState();
    if (m_entity)
        m_entity->SetTransform(matrix);
}
} // namespace kiv
