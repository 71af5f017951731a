// A projector's capture of the scene's geometry: the entities and terrain
// under its frustum go into a captured model of the render device.

#include "kivRender/common/CapturedModel.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivRender/culling/CullingFrustum.h"
#include "kivRender/culling/CullingIntersection.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneTerrain.h"

namespace kiv
{
CapturedModel* Scene::CaptureModel(const Matrix& transform, float fovY, float nearZ, float farZ, const void* material)
{
    KIV_ASSERT(!m_isInRender);
    if (m_isInRender || !m_pRenderDevice)
        return nullptr;
    m_sceneHeap.Reset();
    m_jobHeap.Reset();
    ++m_frame;
    m_pViewFrustum->Release();
    m_pViewFrustum->BuildFromCamera(nearZ, farZ, fovY, 1.0f, 0.0f, 0.0f, transform);
    CapturedModel* model = m_pRenderDevice->CreateCapturedModel();
    if (!model)
    {
        m_pViewFrustum->Release();
        return nullptr;
    }
    model->SetProjector(transform, fovY, nearZ, farZ, material);
    m_pRenderDevice->SetCaptureTarget(model);
    for (SceneEntity* e : m_entities)
    {
        if (!e->IsEnabled() || !e->GetDrawable() || !Intersects(*m_pViewFrustum, e->GetBoundingVolume()))
            continue;
        DrawParams params;
        params.m_flags = 0;
        params.m_drawValue = 0.0f;
        m_pRenderDevice->Draw(e->GetDrawable(), e->GetTransform(), params);
    }
    m_pRenderDevice->SetCaptureTarget(nullptr);
    for (SceneCellGroup* group : m_cellGroups)
    {
        for (uint32 c = 0; c < group->GetNumCells(); ++c)
        {
            SceneCell* cell = group->GetCell(c);
            for (uint32 t = 0; t < cell->GetNumTerrainGroups(); ++t)
            {
                SceneTerrain* terrain = cell->GetTerrainGroup(t);
                if ((terrain->GetRegionBits() & m_regionMask) != m_regionValue)
                    continue;
                Vector3 tc, th;
                terrain->GetBounds(&tc, &th);
                if (Intersects(*m_pViewFrustum, MakeAabbVolume(tc, th)))
                    model->AddTerrain(terrain);
            }
        }
    }
    m_pViewFrustum->Release();
    model->Finish();
    return model;
}
} // namespace kiv
