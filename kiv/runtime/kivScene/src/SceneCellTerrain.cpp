// A cell's terrain: the terrain groups of its data, of its stream data and of
// its instanced placement, the shared terrain that reaches it, the lights that
// light them, and the cell's own mesh in the renderer.

#include "kivScene/SceneCell.h"

#include "kivRender/RenderModelInstance.h"
#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/CellData.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneDebug.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTerrain.h"
#include "kivSys/Alloc.h"
#include "SceneArrayUtil.h"

namespace kiv
{
SceneTerrain* SceneCell::AddTerrainGroup(const CellTerrainRecord& record, SceneCellGroup* owner,
                                         const CellDataVec4* placement)
{
    if (!record.object)
        return nullptr;
    const CellDataVec4& root = record.object->rootMatrix[3];
    Vector3 at(root.x, root.y, root.z, 0);
    if (placement)
        at = Vector3(placement[0].x, placement[0].y, placement[0].z, 0) * root.x +
             Vector3(placement[1].x, placement[1].y, placement[1].z, 0) * root.y +
             Vector3(placement[2].x, placement[2].y, placement[2].z, 0) * root.z +
             Vector3(placement[3].x, placement[3].y, placement[3].z, 0);
    at += owner->GetOffset();
    at.w = 0.0f;
    SceneTerrain* terrain = KIV_NEW(SceneTerrain, SceneMemTags::TerrainData(), m_pScene, record, owner, at, false);
    if (!terrain)
        return nullptr;
    m_terrainGroups.push_back(terrain);
    if (!terrain->IsDynamic())
    {
        for (SceneLight* light : m_staticLights)
        {
            if (light && light->IsCullingObjects())
                terrain->RegisterLight(light);
        }
    }
    if (ISceneMutationListener* listener = m_pScene->GetDebug().GetMutationListener())
        listener->OnCellContentAdded(terrain, this);
    return terrain;
}

void SceneCell::RemoveTerrainGroup(const void* key)
{
    for (uint32 i = 0; i < m_terrainGroups.size(); ++i)
    {
        SceneTerrain* terrain = m_terrainGroups[i];
        if (terrain->GetKey() != key)
            continue;
        if (ISceneMutationListener* listener = m_pScene->GetDebug().GetMutationListener())
            listener->OnCellContentRemoved(terrain, this);
        m_pScene->ForgetTerrain(terrain);
        m_terrainGroups[i] = m_terrainGroups.back();
        m_terrainGroups.pop_back();
        KIV_DELETE(terrain);
        return;
    }
}

void SceneCell::SetStreamData(const uint32* list)
{
    KIV_ASSERT_MSG(m_pStreamData == nullptr, "m_pStreamData == 0");
    KIV_ASSERT_MSG(m_pCellData, "m_pCellData");
    if (m_pStreamData || !m_pCellData || !list)
        return;
    m_pStreamData = list;
    const CellTerrainRecord* records = reinterpret_cast<const CellTerrainRecord*>(list + 1);
    for (uint32 i = 0; i < list[0]; ++i)
        AddTerrainGroup(records[i], m_pOwnerGroup);
}

void SceneCell::ClearStreamData()
{
    if (!m_pStreamData)
        return;
    const CellTerrainRecord* records = reinterpret_cast<const CellTerrainRecord*>(m_pStreamData + 1);
    for (uint32 i = 0; i < m_pStreamData[0]; ++i)
    {
        if (records[i].object)
            RemoveTerrainGroup(records[i].object);
    }
    m_pStreamData = nullptr;
}

void SceneCell::AddSharedTerrain(SceneTerrain* terrain)
{
    if (SceneArrayContains(m_sharedTerrainGroups, terrain))
        return;
    m_sharedTerrainGroups.push_back(terrain);
    terrain->GetCells().push_back(this);
    if (!terrain->IsDynamic())
    {
        for (SceneLight* light : m_staticLights)
        {
            if (light && light->IsCullingObjects())
                terrain->RegisterLight(light);
        }
    }
    if (ISceneMutationListener* listener = m_pScene->GetDebug().GetMutationListener())
        listener->OnCellContentAdded(terrain, this);
}

void SceneCell::RemoveSharedTerrain(SceneTerrain* terrain)
{
    if (!SceneArraySwapRemove(m_sharedTerrainGroups, terrain))
        return;
    SceneArraySwapRemove(terrain->GetCells(), static_cast<SceneCell*>(this));
    // The lights that reach it only through this cell leave it.
    for (SceneLight* light : m_staticLights)
    {
        if (!light)
            continue;
        bool elsewhere = false;
        for (SceneCell* other : terrain->GetCells())
            elsewhere |= other->FindLightEntry(light) >= 0;
        if (!elsewhere)
            terrain->UnregisterLight(light);
    }
    if (ISceneMutationListener* listener = m_pScene->GetDebug().GetMutationListener())
        listener->OnCellContentRemoved(terrain, this);
}

void SceneCell::TranslateTerrainGroups(SceneCellGroup* owner, const Vector3& offset)
{
    for (SceneTerrain* terrain : m_terrainGroups)
    {
        if (terrain->GetOwnerGroup() == owner)
            terrain->Translate(offset);
    }
}

void SceneCell::RegisterLightWithTerrain(SceneLight* light)
{
    for (SceneTerrain* terrain : m_terrainGroups)
    {
        if (!terrain->IsDynamic())
            terrain->RegisterLight(light);
    }
    for (SceneTerrain* terrain : m_sharedTerrainGroups)
    {
        if (!terrain->IsDynamic())
            terrain->RegisterLight(light);
    }
}

void SceneCell::UnregisterLightFromTerrain(SceneLight* light)
{
    for (SceneTerrain* terrain : m_terrainGroups)
        terrain->UnregisterLight(light);
    for (SceneTerrain* terrain : m_sharedTerrainGroups)
    {
        bool elsewhere = false;
        for (SceneCell* other : terrain->GetCells())
            elsewhere |= other != this && other->FindLightEntry(light) >= 0;
        if (!elsewhere)
            terrain->UnregisterLight(light);
    }
}

void SceneCell::InitTerrainAndMesh()
{
    const CellHeader* h = m_pCellData->header;
    m_terrainGroups.reserve(h->numTerrainGroups + (h->instancedTerrain ? h->instancedTerrain->count : 0));
    for (uint32 i = 0; i < h->numTerrainGroups; ++i)
        AddTerrainGroup(m_pCellData->terrainGroups[i], m_pOwnerGroup);
    // Instanced terrain: one placement for all its records, the IMF
    // reference's matrix or its transform with extra data.
    if (h->instancedTerrain && h->imfReference)
    {
        const CellImfReference* ref = h->imfReference;
        const CellDataVec4* placement = ref->transformExtra ? ref->transformExtra : ref->matrix;
        for (uint32 i = 0; i < h->instancedTerrain->count; ++i)
            AddTerrainGroup(h->instancedTerrain->records[i], m_pOwnerGroup, placement);
    }
    if (m_pCellData->cellMesh)
    {
        if (CommonRenderDevice* device = m_pScene->GetRenderDevice())
        {
            m_pMeshModel = device->CreateRenderModelInstance(m_pCellData->cellMesh);
            if (m_pMeshModel)
            {
                const float tint[4] = {m_debugColour.x, m_debugColour.y, m_debugColour.z, m_debugColour.w};
                m_pMeshModel->SetStandardInstanceParam(0, tint);
            }
        }
    }
}

void SceneCell::ReleaseTerrainAndMesh()
{
    ClearStreamData();
    if (m_pMeshModel)
    {
        m_pScene->GetRenderDevice()->ReleaseRenderModelInstance(m_pMeshModel);
        m_pMeshModel = nullptr;
    }
    while (!m_sharedTerrainGroups.empty())
        RemoveSharedTerrain(m_sharedTerrainGroups.back());
    while (!m_terrainGroups.empty())
        RemoveTerrainGroup(m_terrainGroups.back()->GetKey());
}
} // namespace kiv
