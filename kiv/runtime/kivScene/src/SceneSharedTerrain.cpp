#include "kivScene/SceneSharedTerrain.h"

#include "kivScene/CellData.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTerrain.h"
#include "kivSys/Alloc.h"

namespace kiv
{
namespace
{
const uint32 kMaxSharedTerrainCells = 128;
} // namespace

SharedTerrainContainer::~SharedTerrainContainer()
{
    DetachFromCells();
    for (SceneTerrain* t : m_records)
        KIV_DELETE(t);
    m_records.clear();
}

void SharedTerrainContainer::AddRecords(const CellTerrainRecord* records, uint32 count, const Vector3& placement,
                                        const Vector3* axes)
{
    for (uint32 i = 0; i < count; ++i)
    {
        const CellTerrainRecord& r = records[i];
        if (!r.object)
            continue;
        // The object's root translation placed by the reference's axes (when
        // given), then moved to the placement.
        const CellDataVec4& root = r.object->rootMatrix[3];
        Vector3 at = placement;
        if (axes)
            at += axes[0] * root.x + axes[1] * root.y + axes[2] * root.z;
        else
            at += Vector3(root.x, root.y, root.z, 0);
        at.w = 0.0f;
        SceneTerrain* terrain = KIV_NEW(SceneTerrain, SceneMemTags::TerrainData(), m_pScene, r, m_pGroup, at, true);
        if (terrain)
            m_records.push_back(terrain);
    }
}

void SharedTerrainContainer::AttachToCells(SceneCellContainer* container)
{
    for (SceneTerrain* terrain : m_records)
    {
        Vector3 c, h;
        terrain->GetBounds(&c, &h);
        SceneCell* cells[kMaxSharedTerrainCells];
        uint32 count = 0;
        container->GatherCells(MakeAabbVolume(c, h), cells, &count, kMaxSharedTerrainCells, false);
        KIV_ASSERT_MSG(count <= kMaxSharedTerrainCells, "numCells <= kMaxCells");
        if (count > kMaxSharedTerrainCells)
            count = kMaxSharedTerrainCells;
        for (uint32 i = 0; i < count; ++i)
            cells[i]->AddSharedTerrain(terrain);
    }
}

void SharedTerrainContainer::DetachFromCells()
{
    for (SceneTerrain* terrain : m_records)
    {
        while (!terrain->GetCells().empty())
            terrain->GetCells().back()->RemoveSharedTerrain(terrain);
    }
}

void SharedTerrainContainer::Translate(const Vector3& offset)
{
    for (SceneTerrain* terrain : m_records)
        terrain->Translate(offset);
}

IMFRefSharedTerrainData::IMFRefSharedTerrainData(Scene* scene, SceneCellGroup* group, CellImfReference* ref)
    : SharedTerrainContainer(scene, group), m_pImfRef(ref)
{
    KIV_ASSERT_MSG(m_pImfRef, "m_pImfRef");
    if (!ref || !ref->imf)
        return;
    Vector3 axes[3];
    for (int a = 0; a < 3; ++a)
    {
        const CellDataVec4& row = ref->matrix[a];
        const float s = (ref->flags & CellImfReference::kFlagScaled) ? (&ref->scale.x)[a] : 1.0f;
        axes[a] = Vector3(row.x * s, row.y * s, row.z * s, 0);
    }
    const CellDataVec4& t = ref->matrix[3];
    const Vector3 placement = Vector3(t.x, t.y, t.z, 0) + group->GetOffset();
    AddRecords(ref->imf->sharedTerrain, ref->imf->numSharedTerrain, placement, axes);
    ref->runtimeData = this;
}

IMFRefSharedTerrainData::~IMFRefSharedTerrainData()
{
    if (m_pImfRef && m_pImfRef->runtimeData == this)
        m_pImfRef->runtimeData = nullptr;
}
} // namespace kiv
