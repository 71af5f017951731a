#include "kivScene/Scene.h"
#include "kivScene/SceneDebug.h"

#include "kivRender/common/CommonRenderDevice.h"
#include "kivScene/CellData.h"
#include "kivScene/CellDataLoader.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneDebugGeometry.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneManager.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneSubCell.h"
#include "kivScene/SceneTerrain.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"
#include "SceneArrayUtil.h"
#include "kivScene/SceneTimers.h"
#include "kivSys/DebugTimer.h"
#include "SceneCullingAllocator.h"
#include "kivRender/culling/CullingFrustum.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kiv
{
namespace
{
const uint32 kMaxEntitySubCells = 128;
const uint32 kCellBufferSize = 80;

} // namespace

Scene::Scene(CommonRenderDevice* device, uint32 sceneHeapSize, uint32 jobHeapSize)
    : m_pRenderDevice(device),
      m_sceneHeap(sceneHeapSize, false, SceneMemTags::Scene(), GetSceneLogId(), 0, nullptr),
      m_jobHeap(jobHeapSize, false, SceneMemTags::Scene(), GetSceneLogId(), 0, nullptr),
      m_pViewAllocator(nullptr), m_pViewFrustum(nullptr), m_viewJobManager(this), m_lightJobManager(this), m_pendingBindings(nullptr), m_flushScheduled(false), m_lightMaskFilter(-1), m_lightSelectMask(0),
      m_lightSelectValue(0), m_regionMask(0), m_regionValue(0),
      m_pFlushList(nullptr), m_pFirstFrustumEntity(nullptr), m_pFirstCacheEntity(nullptr),
      m_pLastCacheEntity(nullptr), m_pIrradianceFallback(nullptr), m_pLastCameraCell(nullptr), m_pForcedCameraCellGroup(nullptr), m_isInRender(false), m_pPendingRenders(nullptr), m_pTraceRoot(nullptr), m_traversalVisits(0),
      m_traversalOverflow(false),
      m_frame(1), m_numViewPlanes(0), m_pViewTree(nullptr), m_pForcedCells(nullptr), m_numForcedCells(0), m_renderMark{0},
      m_subCellsDisabled(SceneOptions::DisableSubCells()), m_partitionActive(false), m_cameraFallback(false),
      m_sceneHeapPeak(0), m_jobHeapPeak(0)
{
    m_jobContext = SceneJobContext();
    m_pFlatViewTree = nullptr;
    m_pCurrentSun = nullptr;
    m_pCapturedGeometry = nullptr;
    m_captureStamp = 0;
    m_sunGathers = m_sunVisits = 0;
    m_pViewAllocator = KIV_NEW(SceneCullingAllocator, SceneMemTags::Scene(), &m_sceneHeap);
    m_pViewFrustum = KIV_NEW(CullingFrustum, SceneMemTags::Scene(), m_pViewAllocator);
    m_cellGroups.reserve(32);
    m_entities.reserve(8192);
    m_lights.reserve(64);
    for (int type = SceneCellGroup::kGlobal; type <= SceneCellGroup::kExterior; ++type)
    {
        SceneCellGroup* group =
            KIV_NEW(SceneCellGroup, SceneMemTags::CellGroupData(), this, SceneCellGroup::BuiltIn(type));
        m_cellGroups.push_back(group);
        group->Init();
    }
}

Scene::~Scene()
{
    KIV_ASSERT(!m_isInRender);
    KIV_DELETE(m_pCapturedGeometry);
    if (m_pViewFrustum)
        m_pViewFrustum->Release();
    KIV_DELETE(m_pViewFrustum);
    KIV_DELETE(m_pViewAllocator);
    while (!m_entities.empty())
        m_entities.front()->Release();
    while (!m_lights.empty())
        m_lights.front()->Release();
    for (SceneTerrain* t : m_terrains)
        KIV_DELETE(t);
    m_terrains.clear();
    while (!m_cellGroups.empty())
    {
        SceneCellGroup* group = m_cellGroups.back();
        m_cellGroups.pop_back();
        KIV_DELETE(group);
    }
    while (m_pendingBindings)
    {
        PendingUnit* next = m_pendingBindings->m_next;
        KIV_DELETE(m_pendingBindings);
        m_pendingBindings = next;
    }
    if (SceneManager* manager = SceneManager::Get())
        manager->RemoveScene(this);
}

SceneCellGroup* Scene::AddCellGroup(void* block, uint32 size)
{
    CellGroupData* data = BindCellGroupData(block, size);
    if (!data)
        return nullptr;
    SceneCellGroup* group = KIV_NEW(SceneCellGroup, SceneMemTags::CellGroupData(), this, data);
    if (!group)
    {
        ReleaseCellGroupData(data);
        return nullptr;
    }
    m_cellGroups.push_back(group);
    group->Init();
    ResolvePendingPortalBindings(group);
    if (ISceneMutationListener* listener = m_debug.GetMutationListener())
        listener->OnCellGroupAdded(group, m_cellGroups.size() - 1);
    return group;
}

void Scene::RemoveCellGroup(SceneCellGroup* group)
{
    KIV_ASSERT(group && !group->IsBuiltIn());
    if (!group || group->IsBuiltIn())
        return;
    if (m_pForcedCameraCellGroup == group)
        m_pForcedCameraCellGroup = nullptr;
    for (uint32 i = 0; i < m_cellGroups.size(); ++i)
    {
        if (m_cellGroups[i] == group)
        {
            m_cellGroups.erase(m_cellGroups.begin() + i);
            DetachFromRemovedGroup(group);
            if (ISceneMutationListener* listener = m_debug.GetMutationListener())
                listener->OnCellGroupRemoved(group, i);
            break;
        }
    }
    KIV_DELETE(group);
}

void Scene::DetachFromRemovedGroup(SceneCellGroup* group)
{
    // Entities and lights still naming the group would keep a pointer to freed
    // memory: each is reported, then placed without a group.
    for (uint32 i = 0; i < m_entities.size(); ++i)
    {
        SceneEntity* e = m_entities[i];
        if (e->GetCellGroup() != group)
            continue;
        TraceLogPrintf(GetSceneLogId(),
                       "Warning: Entity %d \"%s\" is referencing CellGroup \"%s\" on unit dump - A crash might be imminent\n",
                       int(i), e->GetName(), group->GetName());
        e->SetCellGroup(nullptr);
    }
    for (uint32 i = 0; i < m_lights.size(); ++i)
    {
        SceneLight* l = m_lights[i];
        if (l->GetCellGroup() != group)
            continue;
        TraceLogPrintf(GetSceneLogId(),
                       "Warning: Light %d \"%s\" is referencing CellGroup \"%s\" on unit dump - A crash might be imminent\n",
                       int(i), l->GetName(), group->GetName());
        l->SetCellGroup(nullptr);
    }
}

SceneCellGroup* Scene::GetCellGroup(uint32 index) const
{
    KIV_ASSERT_MSG(index < m_cellGroups.size(), "index < (uint32)m_cellGroups.size()");
    return index < m_cellGroups.size() ? m_cellGroups[index] : nullptr;
}

SceneCell* Scene::GetGlobalCell() const
{
    return m_cellGroups.size() > 0 ? m_cellGroups[0]->GetCell(0) : nullptr;
}

SceneCell* Scene::GetExteriorCell() const
{
    return m_cellGroups.size() > 1 ? m_cellGroups[1]->GetCell(0) : nullptr;
}

int32 Scene::FindIdIndex(uint16 id) const
{
    uint32 lo = 0, hi = m_idMap.size();
    while (lo < hi)
    {
        const uint32 mid = (lo + hi) / 2;
        if (m_idMap[mid].m_id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo < m_idMap.size() && m_idMap[lo].m_id == id) ? int32(lo) : -1;
}

void Scene::RegisterId(uint16 id, void* object, bool isCell)
{
    if (id == 0xFFFF)
        return;
    const int32 found = FindIdIndex(id);
    if (found >= 0)
    {
        m_idMap[uint32(found)].m_object = object;
        m_idMap[uint32(found)].m_isCell = isCell;
        return;
    }
    uint32 pos = 0;
    while (pos < m_idMap.size() && m_idMap[pos].m_id < id)
        ++pos;
    m_idMap.insert(m_idMap.begin() + pos, IdEntry{id, isCell, object});
}

void Scene::UnregisterId(uint16 id, const void* object)
{
    const int32 found = FindIdIndex(id);
    if (found >= 0 && m_idMap[uint32(found)].m_object == object)
        m_idMap.erase(m_idMap.begin() + found);
}

SceneCell* Scene::GetCell(uint16 id) const
{
    const int32 found = FindIdIndex(id);
    if (found < 0)
        return nullptr;
    const IdEntry& e = m_idMap[uint32(found)];
    KIV_ASSERT_MSG(e.m_isCell, "Requested ID is not a cell");
    return e.m_isCell ? static_cast<SceneCell*>(e.m_object) : nullptr;
}

OccluderRecord* Scene::SetOccluderEnabled(uint16 id, bool enable)
{
    const int32 found = FindIdIndex(id);
    if (found < 0 || m_idMap[uint32(found)].m_isCell)
    {
        KIV_ASSERTF(false, "No occluder found with id %d", int(id));
        return nullptr;
    }
    OccluderRecord* occ = static_cast<OccluderRecord*>(m_idMap[uint32(found)].m_object);
    occ->flags = uint8(enable ? (occ->flags | OccluderRecord::kFlagEnabled) : (occ->flags & ~OccluderRecord::kFlagEnabled));
    return occ;
}

bool Scene::IsOccluderEnabled(uint16 id) const
{
    const int32 found = FindIdIndex(id);
    if (found < 0 || m_idMap[uint32(found)].m_isCell)
    {
        KIV_ASSERTF(false, "No occluder found with id %d", int(id));
        return false;
    }
    return (static_cast<const OccluderRecord*>(m_idMap[uint32(found)].m_object)->flags & OccluderRecord::kFlagEnabled) != 0;
}

void Scene::SetPortalEnabled(PortalLink* link, bool enable)
{
    if (!link)
        return;
    if (link->kind == PortalLink::kKindOmni)
    {
        SceneCell* a = static_cast<SceneCell*>(link->first);
        SceneCell* b = static_cast<SceneCell*>(link->second);
        if (a && b)
        {
            a->SetOmniPortalEnabled(b, enable);
            b->SetOmniPortalEnabled(a, enable);
        }
        return;
    }
    if (link->first)
        SetPortalOpen(*static_cast<ScenePortalRecord*>(link->first), enable);
    if (link->second)
        SetPortalOpen(*static_cast<ScenePortalRecord*>(link->second), enable);
}

bool Scene::IsPortalEnabled(const PortalLink* link) const
{
    if (!link)
        return false;
    if (link->kind == PortalLink::kKindOmni)
    {
        const SceneCell* a = static_cast<const SceneCell*>(link->first);
        const SceneCell* b = static_cast<const SceneCell*>(link->second);
        return a && b && (a->HasStaticOmniTarget(b) || b->HasStaticOmniTarget(a));
    }
    const ScenePortalRecord* first = static_cast<const ScenePortalRecord*>(link->first);
    const ScenePortalRecord* second = static_cast<const ScenePortalRecord*>(link->second);
    return (first && first->m_open) || (second && second->m_open);
}

SceneCell* Scene::FindCellByQualifiedName(const char* name, uint16* value) const
{
    if (value)
        *value = 0;
    const char* colons = strstr(name, "::");
    if (!colons)
        return nullptr;
    for (uint32 i = 2; i < m_cellGroups.size(); ++i)
    {
        if (CompareUnitName(m_cellGroups[i]->GetUnitName(), name) == 0)
            return m_cellGroups[i]->FindCellByName(colons + 2, value);
    }
    return nullptr;
}

void Scene::BindPortalToNamedCell(const char* name, SceneCell* cell, uint32 portalIndex)
{
    // The binder refused names without "::", so the cell name is there.
    const char* colons = strstr(name, "::");
    if (!colons)
        return;
    if (SceneCell* target = FindCellByQualifiedName(name, nullptr))
    {
        cell->SetPortalTarget(portalIndex, target);
        // Registered with the target so its destruction clears this portal.
        target->AddIncomingPortal(cell->GetStaticPortal(portalIndex));
        return;
    }
    PendingUnit* unit = m_pendingBindings;
    while (unit && CompareUnitName(unit->m_unitName, name) != 0)
        unit = unit->m_next;
    if (!unit)
    {
        unit = KIV_NEW(PendingUnit, SceneMemTags::Scene());
        if (!unit)
            return;
        unit->m_unitName = name;
        unit->m_next = m_pendingBindings;
        m_pendingBindings = unit;
    }
    unit->m_bindings.push_back(PendingBinding{colons + 2, cell, portalIndex});
}

uint32 Scene::GetNumPendingBindings() const
{
    uint32 n = 0;
    for (const PendingUnit* unit = m_pendingBindings; unit; unit = unit->m_next)
        n += unit->m_bindings.size();
    return n;
}

void Scene::ResolvePendingPortalBindings(SceneCellGroup* group)
{
    PendingUnit** link = &m_pendingBindings;
    while (PendingUnit* unit = *link)
    {
        if (CompareUnitName(group->GetUnitName(), unit->m_unitName) != 0)
        {
            link = &unit->m_next;
            continue;
        }
        for (const PendingBinding& b : unit->m_bindings)
        {
            SceneCell* target = group->FindCellByName(b.m_cellName, nullptr);
            b.m_cell->SetPortalTarget(b.m_portalIndex, target);
            if (target)
                target->AddIncomingPortal(b.m_cell->GetStaticPortal(b.m_portalIndex));
        }
        *link = unit->m_next;
        KIV_DELETE(unit);
        return;
    }
}

void Scene::ForgetCell(SceneCell* cell)
{
    if (m_pLastCameraCell == cell)
        m_pLastCameraCell = nullptr;
    // A binding that waits for another unit must not outlive the portal's cell.
    PendingUnit** link = &m_pendingBindings;
    while (PendingUnit* unit = *link)
    {
        for (uint32 i = 0; i < unit->m_bindings.size();)
        {
            if (unit->m_bindings[i].m_cell == cell)
                unit->m_bindings.erase(unit->m_bindings.begin() + i);
            else
                ++i;
        }
        if (unit->m_bindings.empty())
        {
            *link = unit->m_next;
            KIV_DELETE(unit);
        }
        else
            link = &unit->m_next;
    }
}

void Scene::ForgetTerrain(SceneTerrain* terrain)
{
    KIV_ASSERT(!m_isInRender);
    SceneArraySwapRemove(m_lastVisibleTerrains, terrain);
    SceneArraySwapRemove(m_visibleTerrainInstances, terrain);
}

SceneTerrain* Scene::CreateTerrain(const TerrainNode* nodes, uint32 count, const Vector3& offset)
{
    SceneTerrain* terrain = KIV_NEW(SceneTerrain, SceneMemTags::Scene(), this, nodes, count, offset);
    if (terrain)
        m_terrains.push_back(terrain);
    return terrain;
}

void Scene::DestroyTerrain(SceneTerrain* terrain)
{
    KIV_ASSERT(!m_isInRender);
    if (SceneArraySwapRemove(m_terrains, terrain))
        KIV_DELETE(terrain);
    SceneArraySwapRemove(m_lastVisibleTerrains, terrain);
}

SceneEntity* Scene::CreateEntity()
{
    return KIV_NEW(SceneEntity, SceneMemTags::EntityData(), this, false);
}

SceneLight* Scene::CreateLight(int32 type, float range)
{
    return KIV_NEW(SceneLight, SceneMemTags::LightData(), this, type, range);
}

SceneEntity* Scene::GetEntity(uint32 index) const
{
    KIV_ASSERT(index < m_entities.size());
    return index < m_entities.size() ? m_entities[index] : nullptr;
}

SceneLight* Scene::GetLight(uint32 index) const
{
    KIV_ASSERT(index < m_lights.size());
    return index < m_lights.size() ? m_lights[index] : nullptr;
}

void Scene::AddEntity(SceneEntity* entity)
{
    if (entity->IsLight())
    {
        entity->m_index = 0xFFFFFFFF;
        return;
    }
    entity->m_index = m_entities.size();
    m_entities.push_back(entity);
    if (ISceneMutationListener* listener = m_debug.GetMutationListener())
        listener->OnEntityAdded(entity, entity->m_index);
}

void Scene::RemoveEntity(SceneEntity* entity)
{
    if (entity->IsLight() || entity->m_index >= m_entities.size())
        return;
    const uint32 i = entity->m_index;
    if (ISceneMutationListener* listener = m_debug.GetMutationListener())
        listener->OnEntityRemoved(entity, i);
    m_entities[i] = m_entities.back();
    m_entities[i]->m_index = i;
    m_entities.pop_back();
}

void Scene::AddLight(SceneLight* light)
{
    light->m_lightIndex = int32(m_lights.size());
    m_lights.push_back(light);
    if (ISceneMutationListener* listener = m_debug.GetMutationListener())
        listener->OnLightAdded(light, uint32(light->m_lightIndex));
}

void Scene::RemoveLight(SceneLight* light)
{
    KIV_ASSERT_MSG(light->m_lightIndex >= 0, "pLight->m_lightIndex >= 0");
    if (light->m_lightIndex < 0 || uint32(light->m_lightIndex) >= m_lights.size())
        return;
    if (light->m_onFlushList)
    {
        for (SceneLight** l = &m_pFlushList; *l; l = &(*l)->m_pNextFlush)
        {
            if (*l == light)
            {
                *l = light->m_pNextFlush;
                break;
            }
        }
    }
    const uint32 i = uint32(light->m_lightIndex);
    if (ISceneMutationListener* listener = m_debug.GetMutationListener())
        listener->OnLightRemoved(light, i);
    m_lights[i] = m_lights.back();
    m_lights[i]->m_lightIndex = int32(i);
    m_lights.pop_back();
    light->m_lightIndex = -1;
}

void Scene::LinkFrustumEntity(SceneEntity* entity)
{
    entity->m_pPrevFrustum = nullptr;
    entity->m_pNextFrustum = m_pFirstFrustumEntity;
    if (m_pFirstFrustumEntity)
        m_pFirstFrustumEntity->m_pPrevFrustum = entity;
    m_pFirstFrustumEntity = entity;
}

void Scene::UnlinkFrustumEntity(SceneEntity* entity)
{
    if (entity->m_pPrevFrustum)
        entity->m_pPrevFrustum->m_pNextFrustum = entity->m_pNextFrustum;
    else if (m_pFirstFrustumEntity == entity)
        m_pFirstFrustumEntity = entity->m_pNextFrustum;
    if (entity->m_pNextFrustum)
        entity->m_pNextFrustum->m_pPrevFrustum = entity->m_pPrevFrustum;
    entity->m_pPrevFrustum = entity->m_pNextFrustum = nullptr;
}

void Scene::Relocate(const Vector3& offset)
{
    KIV_ASSERT(!m_isInRender);
    const Vector3 o(offset.x, offset.y, offset.z, 0);
    for (SceneEntity* e : m_entities)
        e->Relocate(o);
    for (SceneLight* l : m_lights)
        l->Relocate(o);
    for (uint32 g = 2; g < m_cellGroups.size(); ++g)
        m_cellGroups[g]->Relocate(o);
}

void Scene::RenderPartition(const CameraViewParams& view)
{
    KIV_ASSERT_MSG(view.m_hasClipPlane, "Partition needs a clipplane!");
    if (!view.m_hasClipPlane)
        return;
    // For the next view: entities that may be cut are drawn clipped by the
    // plane (stored with its distance negated, the kept side positive).
    m_partitionActive = true;
    m_partitionPlane = Vector3(view.m_clipPlane.x, view.m_clipPlane.y, view.m_clipPlane.z, -view.m_clipPlane.w);
    Render(view, nullptr, 0);
    m_partitionActive = false;
}

namespace
{
// Appends to a fixed line buffer, cutting what does not fit.
void DumpAppendf(char* line, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void DumpAppendf(char* line, size_t size, const char* format, ...)
{
    const size_t used = strlen(line);
    if (used + 1 >= size)
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(line + used, size - used, format, args);
    va_end(args);
}
} // namespace

void Scene::DumpEntities(bool verbose, bool onlyInView)
{
    static const char* const kMoveStates[] = {"Static", "PosStatic", "Dynamic"};
    // The lighting-flag bits a drawable description names.
    static const struct
    {
        uint32 bit;
        const char* tag;
    } kLightingTags[] = {{0, "sc/"},  {1, "sr/"},  {5, "irr/"},      {6, "lit/"},
                         {7, "SH/"},  {8, "SH/"},  {9, "CustomSH/"}, {10, "SHOnce/"}};
    for (uint32 i = 0; i < m_entities.size(); ++i)
    {
        const SceneEntity* e = m_entities[i];
        IDrawable* drawable = e->GetDrawable();
        if (onlyInView && (!drawable || !e->IsEnabled() ||
                           !VolumeInPlanes(e->GetBoundingVolume(), m_viewPlanes, m_numViewPlanes + 1)))
            continue;
        char description[256] = "";
        if (drawable)
        {
            // The drawable's first word is its table of virtual operations. The
            // drawables here carry no render mask of their own: it reads 0.
            uint32 table = 0;
            memcpy(&table, static_cast<const void*>(drawable), sizeof(table));
            snprintf(description, sizeof(description), "drawable/vtab: %x/%x rendermask: 0x%x lightmask: 0x%x (",
                     uint32(uintptr_t(drawable)), table, 0u, e->GetLightMask());
            const uint32 flags = drawable->GetLightingFlags();
            for (const auto& t : kLightingTags)
            {
                if (flags & (1u << t.bit))
                    DumpAppendf(description, sizeof(description), "%s", t.tag);
            }
            // The closing bracket replaces the last "/" (or follows the "(").
            const size_t n = strlen(description);
            if (description[n - 1] == '/')
                description[n - 1] = ')';
            else
                DumpAppendf(description, sizeof(description), ")");
        }
        const int32 mode = e->GetUpdateMode();
        char line[1024] = "";
        DumpAppendf(line, sizeof(line), "(%d (%s): %s  MoveState: %s  Flags: %x  %s", int(i),
                    e->IsEnabled() ? "enabled" : "disabled", e->GetName(),
                    mode >= 0 && mode <= 2 ? kMoveStates[mode] : "?", e->GetFlags(), description);
        if (verbose)
        {
            DumpAppendf(line, sizeof(line), "\n");
            const BasicCullingVolume& v = e->GetBoundingVolume();
            switch (v.GetType())
            {
            case CullingVolumeType::Sphere:
            {
                const Vector3& s = v.Get<CullingSphere>().m_sphere;
                DumpAppendf(line, sizeof(line), "        - Bounds: Sphere at (%.1f,%.1f,%.1f) radius %1.f.\n", s.x, s.y,
                            s.z, s.w);
                break;
            }
            case CullingVolumeType::Cone:
            case CullingVolumeType::PreparedCone:
                DumpAppendf(line, sizeof(line), "        - Bounds: Cone\n");
                break;
            case CullingVolumeType::Cylinder:
            case CullingVolumeType::PreparedCylinder:
                DumpAppendf(line, sizeof(line), "        - Bounds: Capsule\n");
                break;
            case CullingVolumeType::Box:
            {
                // Rows 0-2 are the box's axes scaled by its half extents.
                const Matrix& b = v.Get<CullingBox>().m_box;
                const Vector3 c = b.GetRow(3);
                DumpAppendf(line, sizeof(line), "        - Bounds (OBB): Box at (%.1f,%.1f,%.1f) +- (%.1f,%.1f,%.1f).\n",
                            c.x, c.y, c.z, b.GetRow(0).Length3(), b.GetRow(1).Length3(), b.GetRow(2).Length3());
                break;
            }
            case CullingVolumeType::Empty:
                DumpAppendf(line, sizeof(line), "        - Bounds: Nothing\n");
                break;
            case CullingVolumeType::Infinite:
                DumpAppendf(line, sizeof(line), "        - Bounds: Everything\n");
                break;
            default:
                break;
            }
            DumpAppendf(line, sizeof(line), "        - Cells: ");
            uint32 listed = 0;
            const Array<SceneSubCell*>& subCells = e->GetSubCells();
            for (uint32 s = 0; s < subCells.size(); ++s)
            {
                const SceneCell* cell = subCells[s]->m_pOwner;
                bool seen = false;
                for (uint32 k = 0; k < s && !seen; ++k)
                    seen = subCells[k]->m_pOwner == cell;
                if (seen || !cell)
                    continue;
                const SceneCellGroup* group = cell->GetCellGroup();
                DumpAppendf(line, sizeof(line), "%s%s:%s", listed ? ", " : "", group ? group->GetName() : "",
                            cell->GetName());
                ++listed;
            }
            if (!listed)
                DumpAppendf(line, sizeof(line), " None.");
        }
        TraceLogPrintf(GetSceneLogId(), "%s\n", line);
    }
}

SceneCell* Scene::FindCell(const Vector3& position) const
{
    for (uint32 i = 2; i < m_cellGroups.size(); ++i)
    {
        if (SceneCell* cell = m_cellGroups[i]->FindCell(position))
            return cell;
    }
    return nullptr;
}

uint32 Scene::GetCellsIntersectingVolume(const BasicCullingVolume& volume, SceneCell** cells, uint32 max,
                                         bool centerTakesPrecedence, const char* name)
{
    SceneCell* local[10];
    SceneCell** out = cells;
    uint32 limit = max;
    if (max < 10)
    {
        out = local;
        limit = 10;
    }
    if (centerTakesPrecedence && volume.GetType() != CullingVolumeType::Sphere && volume.GetType() != CullingVolumeType::Cone)
    {
        KIV_ASSERT_MSG(false, "centerTakesPrecedence cannot be true for volumes other than spheres and cones");
        centerTakesPrecedence = false;
    }
    uint32 count = 0;
    for (uint32 g = 2; g < m_cellGroups.size(); ++g)
    {
        SceneCellGroup* group = m_cellGroups[g];
        if (!group->HasBSP() || group->GetParentCell() || !VolumesMeet(volume, group->GetVolume()))
            continue;
        if (centerTakesPrecedence)
        {
            if (SceneCell* cell = group->FindCell(VolumeCentre(volume)))
            {
                if (count < limit)
                    out[count] = cell;
                ++count;
                continue;
            }
        }
        group->GatherCells(volume, out, &count, limit, false);
    }
    if (count > limit)
    {
        const Vector3 centre = VolumeCentre(volume);
        char text[512];
        text[0] = 0;
        for (uint32 i = 0; i < limit && i < 10; ++i)
        {
            const size_t len = strlen(text);
            snprintf(text + len, sizeof(text) - len, i ? ", %s(%s)" : "%s(%s)", out[i]->GetName(),
                     out[i]->GetCellGroup()->GetName());
        }
        if (name)
            TraceLogPrintf(GetSceneLogId(),
                           "Object \"%s\" intersects too many cells (%u > %u). Volume center at (%g, %g, %g).\n"
                           "The cells were: %s\n",
                           name, count, limit, double(centre.x), double(centre.y), double(centre.z), text);
        else
            TraceLogPrintf(GetSceneLogId(),
                           "Something intersects too many cells (%u > %u). Volume center at (%g, %g, %g).\n"
                           "The cells were: %s\n",
                           count, limit, double(centre.x), double(centre.y), double(centre.z), text);
    }
    const uint32 result = count < max ? count : max;
    if (out != cells)
        memcpy(cells, out, result * sizeof(SceneCell*));
    return result;
}

bool Scene::ScheduleFlush()
{
    const bool was = m_flushScheduled;
    m_flushScheduled = true;
    return was;
}

void Scene::ReplaceLight(SceneLight* light)
{
    if (m_flushScheduled)
    {
        if (!light->m_onFlushList)
        {
            light->m_onFlushList = true;
            light->m_pNextFlush = m_pFlushList;
            m_pFlushList = light;
        }
        return;
    }
    light->UpdateCells(true);
}

void Scene::FlushLights(bool all)
{
    if (all || !m_flushScheduled)
    {
        for (SceneEntity* e : m_entities)
            e->RefreshCells(true);
        for (SceneLight* l : m_lights)
            l->UpdateCells(true);
        for (SceneLight* l = m_pFlushList; l; l = l->m_pNextFlush)
            l->m_onFlushList = false;
        m_pFlushList = nullptr;
        m_flushScheduled = false;
        return;
    }
    // Clear the request first so the re-placements below happen at once.
    m_flushScheduled = false;
    while (SceneLight* l = m_pFlushList)
    {
        m_pFlushList = l->m_pNextFlush;
        l->m_onFlushList = false;
        l->m_pNextFlush = nullptr;
        l->UpdateCells(true);
    }
}

void Scene::PlaceLight(SceneLight* light)
{
    light->SetHomeCells(nullptr, nullptr);
    if (light->IsInfinite())
    {
        // Infinite lights live in the cell at their position (or the global cell).
        SceneCell* cell = FindCell(light->GetTransform().GetRow(3));
        light->SetHomeCells(cell ? cell : GetGlobalCell(), nullptr);
        return;
    }
    SceneCell* cells[kCellBufferSize];
    const Vector3& p = light->GetTransform().GetRow(3);
    uint32 n = GetCellsIntersectingVolume(MakeSphereVolume(Vector3(p.x, p.y, p.z, 0), 1.0f), cells, 2, true,
                                          light->GetName());
    for (uint32 i = 1; i < n; ++i)
    {
        if (cells[i]->GetCellGroup() == light->GetCellGroup())
            std::swap(cells[0], cells[i]);
    }
    if (n == 0)
        return;
    light->SetHomeCells(cells[0], n > 1 ? cells[1] : nullptr);
    if (!light->IsDynamic())
        return;
    n = GetCellsIntersectingVolume(light->GetVolume(), cells, kCellBufferSize, false, light->GetName());
    for (uint32 i = 0; i < n; ++i)
        light->AddCell(cells[i]);
}

void Scene::UpdateEntityCells(SceneEntity* entity, bool force)
{
    DebugTimeScope timer(SceneTimers::CellUpdateEntity(), 1);
    const BasicCullingVolume& volume = entity->GetBoundingVolume();
    const Vector3 c = VolumeCentre(volume);
    if (!force && !SceneOptions::DisableEntityBSPCache() && entity->m_cacheRadiusSq > 0.0f)
    {
        Vector3 d = c - entity->m_cacheCentre;
        d.w = 0.0f;
        if (d.LengthSq3() < entity->m_cacheRadiusSq)
        {
            SceneTimers::UpdateBspCachHit().AddCount(1);
            RefreshStaticCasters(entity);
            return;
        }
    }
    SceneTimers::UpdateBspCachMiss().AddCount(1);
    SceneSubCell* found[kMaxEntitySubCells];
    uint32 count = 0;
    float nearest = 3.4028235e38f;
    bool looked = false;
    if (volume.GetType() == CullingVolumeType::Sphere || volume.GetType() == CullingVolumeType::Box)
    {
        for (uint32 g = 2; g < m_cellGroups.size(); ++g)
        {
            SceneCellGroup* group = m_cellGroups[g];
            if (!group->HasBSP() || group->GetParentCell())
                continue;
            looked = true;
            if (!VolumesMeet(volume, group->GetVolume()))
            {
                // Distance from the volume to the group's box.
                float lo, hi;
                float gap = 0.0f;
                for (int a = 0; a < 3; ++a)
                {
                    Vector3 axis(a == 0, a == 1, a == 2, 0);
                    VolumeInterval(volume, axis, &lo, &hi);
                    float glo, ghi;
                    VolumeInterval(group->GetVolume(), axis, &glo, &ghi);
                    gap = std::max(gap, std::max(glo - hi, lo - ghi));
                }
                nearest = std::min(nearest, gap);
                continue;
            }
            group->GatherSubCells(volume, found, &count, kMaxEntitySubCells, true, &nearest, false);
        }
    }
    entity->m_cacheCentre = c;
    entity->m_cacheRadiusSq = looked ? nearest * nearest : 0.0f;
    if (count > kMaxEntitySubCells)
    {
        TraceLogPrintf(GetSceneLogId(), "Entity %s is intersecting too many cells. (%u > %u)\n", entity->GetName(),
                       count, kMaxEntitySubCells);
        count = kMaxEntitySubCells;
    }
    if (count == 0)
    {
        SceneCellGroup* group = entity->GetCellGroup();
        if (!group)
            found[count++] = GetGlobalCell()->GetSubCell(0);
        else if (!group->HasBSP())
            found[count++] = group->GetCell(0)->GetSubCell(0);
    }
    std::sort(found, found + count);
    // Merge the sorted lists: sub-cells only in the old list lose the entity,
    // those only in the new one receive it.
    Array<SceneSubCell*>& old = entity->m_subCells;
    uint32 i = 0, j = 0;
    while (i < old.size() || j < count)
    {
        if (j >= count || (i < old.size() && old[i] < found[j]))
            old[i++]->RemoveEntity(entity);
        else if (i >= old.size() || found[j] < old[i])
            found[j++]->AddEntity(entity);
        else
        {
            if (!entity->IsDynamic() && old[i]->m_pOwner)
                old[i]->m_pOwner->UpdateStaticCasters(entity, old[i]);
            ++i;
            ++j;
        }
    }
    old.clear();
    for (uint32 k = 0; k < count; ++k)
        old.push_back(found[k]);
}

void Scene::RefreshStaticCasters(SceneEntity* entity)
{
    if (entity->IsDynamic())
        return;
    for (SceneSubCell* sub : entity->m_subCells)
    {
        if (sub->m_pOwner)
            sub->m_pOwner->UpdateStaticCasters(entity, sub);
    }
}

void Scene::PlaceEntitiesAndLights(SceneCellGroup* group)
{
    (void)group;
    for (SceneEntity* e : m_entities)
    {
        if (e->IsEnabled() && e->GetDrawable())
            e->RefreshCells(true);
    }
    for (SceneLight* l : m_lights)
    {
        if (l->IsEnabled())
            l->UpdateCells(true);
    }
}

void Scene::RefileEntitiesOf(SceneCell* cell)
{
    Array<SceneEntity*> moved;
    for (uint32 s = 0; s < cell->GetNumSubCells(); ++s)
    {
        SceneSubCell* sub = cell->GetSubCell(s);
        for (uint32 e = 0; e < sub->GetNumEntities(); ++e)
            moved.push_back(sub->GetEntity(e));
    }
    for (SceneEntity* e : moved)
        e->RefreshCells(true);
}
} // namespace kiv
