#include "kivWorld/drawable/IMFObjectDrawable.h"

#include "kivWorld/SceneLayer.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/WorldOptions.h"
#include "kivWorld/unit/WorldData.h"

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
      m_entity(nullptr), m_enabled(true)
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
    p.m_transform = ref ? MatrixOfImf(ref) : Matrix();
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
