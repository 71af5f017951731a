#include "kivScene/SceneCell.h"

#include "kivScene/CellData.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCellGroup.h"
#include "kivScene/SceneDebug.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivRender/culling/CullingIntersection.h"
#include "kivScene/CellDataLoader.h"
#include "kivSys/Alloc.h"
#include "kivSys/TraceLog.h"
#include "SceneArrayUtil.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
const uint32 kCellLightBuffer = 512;

Vector3 CellVec(const CellDataVec4& v)
{
    return Vector3(v.x, v.y, v.z, v.w);
}

// A debug colour from a byte: bits shuffled into red, green and blue.
Vector3 DebugColourFromByte(uint32 b)
{
    const float r = float(((b >> 0) & 7) + 1) / 8.0f;
    const float g = float(((b >> 3) & 7) + 1) / 8.0f;
    const float bl = float(((b >> 6) & 3) + 1) / 4.0f;
    return Vector3(r, g, bl, 1.0f);
}

} // namespace

SceneCell::SceneCell(SceneCellGroup* group)
    : m_pViewTrees(nullptr), m_numViewTrees(0), m_flatTrees(nullptr), m_pTraceNode(nullptr), m_resetStamp(0), m_visibleStamp(0), m_spinLock(0), m_excluded(0), m_viewFlags(0),
      m_gatherMark(0), m_collectMark(0), m_sunPathMark(0), m_sunReaches(false), m_sunStamp(0), m_orderKey(0), m_pLastViewLight(nullptr), m_subCells(nullptr), m_numSubCells(1),
      m_id(0xFFFF), m_hasBounds(false), m_enabled(true), m_boundsCentre(0, 0, 0, 0),
      m_boundsHalfExtents(1, 1, 1, 0), m_portals(nullptr), m_numPortals(0), m_omniTargets(nullptr),
      m_numOmniTargets(0), m_pCellData(nullptr), m_name("Cell"), m_pIrradianceVolume(nullptr),
      m_pStreamData(nullptr), m_pMeshModel(nullptr)
{
    m_pScene = group->GetScene();
    m_pOwnerGroup = group;
    m_pSelfCell = this;
    static uint32 s_nextOrderKey = 0;
    m_orderKey = ++s_nextOrderKey;
    m_subCells = KIV_NEW(SceneSubCell, SceneMemTags::CellData());
    m_subCells->m_pOwner = this;
    m_debugColour = DebugColourFromByte(uint32(reinterpret_cast<uintptr_t>(this) >> 4));
}

void SceneCell::Init(CellData* data)
{
    KIV_ASSERT(m_pCellData == nullptr && data);
    if (m_pCellData || !data)
        return;
    m_pCellData = data;
    const CellHeader* h = data->header;
    m_id = h->id;
    m_pScene->RegisterId(m_id, this, true);
    if (strcmp(m_name, "Cell") == 0)
        m_name = h->name;

    // Children are a run of the group's cells; the binder checked the range and
    // that the hierarchy has no cycle.
    Array<SceneCell*>& cells = m_pOwnerGroup->m_cells;
    m_numChildren = h->numChildren;
    m_children = m_numChildren ? &cells[h->firstChild] : nullptr;
    for (uint32 i = 0; i < m_numChildren; ++i)
        m_children[i]->m_pParentCell = this;
    m_bsp.Init(data->bsp, h->bspNodeCount);

    if (CellStreamGroup* sg = h->streamGroup)
    {
        // The binder checked that every cell naming the group has a slot.
        for (uint32 s = 0; s < sg->numSlots; ++s)
        {
            if (!sg->slots[s])
            {
                sg->slots[s] = this;
                break;
            }
        }
    }

    m_boundsCentre = CellVec(h->centre);
    m_boundsHalfExtents = CellVec(h->halfExtents);
    const float kEps = 1.0f / 16384.0f;
    m_hasBounds = !(std::fabs(m_boundsHalfExtents.x) < kEps && std::fabs(m_boundsHalfExtents.y) < kEps &&
                    std::fabs(m_boundsHalfExtents.z) < kEps);
    if (m_hasBounds)
    {
        const uint32 bx = h->gridBits[0], by = h->gridBits[1], bz = h->gridBits[2];
        const uint32 count = 1u << (bx + by + bz);
        if (count > 1)
        {
            KIV_DELETE(m_subCells);
            m_subCells = static_cast<SceneSubCell*>(
                KIV_ALLOC(Alloc::GetDefaultAllocator(), count * sizeof(SceneSubCell), SceneMemTags::CellData()));
            for (uint32 i = 0; i < count; ++i)
                new (&m_subCells[i]) SceneSubCell();
            m_numSubCells = count;
        }
        const float nx = float(1u << bx), ny = float(1u << by), nz = float(1u << bz);
        const Vector3 half(m_boundsHalfExtents.x / nx, m_boundsHalfExtents.y / ny, m_boundsHalfExtents.z / nz, 0);
        for (uint32 i = 0; i < m_numSubCells; ++i)
        {
            const uint32 ix = i & ((1u << bx) - 1);
            const uint32 iy = (i >> bx) & ((1u << by) - 1);
            const uint32 iz = i >> h->gridBits[3];
            SceneSubCell& sub = m_subCells[i];
            sub.m_pOwner = this;
            sub.m_halfExtents = half;
            sub.m_centre = Vector3(m_boundsCentre.x - m_boundsHalfExtents.x + float(2 * ix + 1) * half.x,
                                   m_boundsCentre.y - m_boundsHalfExtents.y + float(2 * iy + 1) * half.y,
                                   m_boundsCentre.z - m_boundsHalfExtents.z + float(2 * iz + 1) * half.z, 0);
        }
    }

    // Static portals: runtime records over a copy of their vertices.
    m_numPortals = h->numPortals;
    if (m_numPortals)
    {
        uint32 totalVerts = 0;
        for (uint32 p = 0; p < m_numPortals; ++p)
            totalVerts += data->portals[p].numVertices;
        m_portalVertices.resize(totalVerts);
        m_portals = static_cast<ScenePortalRecord*>(KIV_ALLOC(
            Alloc::GetDefaultAllocator(), m_numPortals * sizeof(ScenePortalRecord), SceneMemTags::CellData()));
        uint32 next = 0;
        for (uint32 p = 0; p < m_numPortals; ++p)
        {
            const CellPortalData& pd = data->portals[p];
            ScenePortalRecord* r = new (&m_portals[p]) ScenePortalRecord();
            for (uint32 v = 0; v < pd.numVertices; ++v)
                m_portalVertices[next + v] = CellVec(data->portalVertices[pd.firstVertex + v]);
            r->m_vertices = &m_portalVertices[next];
            r->m_numVertices = pd.numVertices;
            next += pd.numVertices;
            r->m_pOwner = this;
            r->m_plane = CellVec(pd.plane);
            const Vector3 lo = CellVec(pd.boxMin), hi = CellVec(pd.boxMax);
            r->m_boxCentre = (lo + hi) * 0.5f;
            r->m_boxHalfExtents = hi - r->m_boxCentre;
            r->m_open = true;
            if (PortalLink* link = pd.link)
            {
                r->m_pLink = link;
                if (!link->first)
                    link->first = r;
                else if (!link->second)
                    link->second = r;
            }
            if (pd.target >= 0)
            {
                SceneCell* target = cells[uint32(pd.target)];
                r->m_pTarget = target;
                target->AddIncomingPortal(r);
                r->m_targetIsChild = target->m_pParentCell == this;
            }
            else
            {
                const char* name = m_pOwnerGroup->GetCellGroupData()->GetSymbol(uint32(pd.target) & 0x7FFFFFFF);
                m_pScene->BindPortalToNamedCell(name, this, p);
            }
        }
    }

    // Omni portals: a runtime array of cells (the data keeps its indices, so the
    // same block can be added again later).
    m_numOmniTargets = h->numOmniPortals;
    if (m_numOmniTargets)
    {
        m_omniTargets = static_cast<SceneCell**>(KIV_ALLOC(Alloc::GetDefaultAllocator(),
                                                           m_numOmniTargets * sizeof(SceneCell*), SceneMemTags::CellData()));
        for (uint32 o = 0; o < m_numOmniTargets; ++o)
        {
            SceneCell* target = cells[data->omniTargets[o]];
            m_omniTargets[o] = target;
            if (data->omniLinks && data->omniLinks[o] && !data->omniLinks[o]->first)
            {
                data->omniLinks[o]->first = this;
                data->omniLinks[o]->second = target;
            }
            target->m_incomingOmniSources.push_back(this);
        }
    }

    if (h->flags & CellHeader::kFlagExteriorLink)
    {
        SceneCell* exterior = m_pScene->GetExteriorCell();
        if (exterior && exterior != this)
        {
            AddOmniConnection(exterior);
            exterior->AddOmniConnection(this);
        }
    }

    if (h->flags & CellHeader::kFlagDebugColour)
        m_debugColour = Vector3(h->debugColour[0] / 255.0f, h->debugColour[1] / 255.0f, h->debugColour[2] / 255.0f,
                                h->debugColour[3] / 255.0f);
    else
        m_debugColour = DebugColourFromId(((m_id >> 8) ^ (m_id & 0xFF)) & 0xFF);

    for (uint32 i = 0; i < h->numOccluders; ++i)
    {
        OccluderRecord* occ = data->occluders[i];
        occ->processed = 0;
        m_pScene->RegisterId(occ->data->id, occ, false);
    }
    const Vector3& offset = m_pOwnerGroup->GetOffset();
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
        Relocate(offset, false);
    // Terrain groups are placed with the group's offset already.
    InitTerrainAndMesh();
}

CellStreamGroup* SceneCell::GetStreamGroup() const
{
    return m_pCellData ? m_pCellData->header->streamGroup : nullptr;
}

bool SceneCell::IsNoSun() const
{
    return m_pCellData && (m_pCellData->header->flags & CellHeader::kFlagNoSun);
}

bool SceneCell::GetBounds(Vector3* centre, Vector3* halfExtents) const
{
    *centre = m_boundsCentre;
    *halfExtents = m_boundsHalfExtents;
    return m_hasBounds;
}

uint32 SceneCell::GetNumPortals() const
{
    return m_numPortals + m_numOmniTargets + m_dynamicPortals.size() + m_dynamicOmniTargets.size();
}

uint32 SceneCell::GetNumOccluders() const
{
    return m_pCellData ? m_pCellData->header->numOccluders : 0;
}

OccluderRecord* SceneCell::GetOccluder(uint32 i) const
{
    return i < GetNumOccluders() ? m_pCellData->occluders[i] : nullptr;
}

SceneDynamicPortal* SceneCell::CreateDynamicPortal(SceneCell* toCell, const Vector3* vertices, uint32 numVertices,
                                                   int32 mode)
{
    KIV_ASSERT(toCell != this);
    if (toCell == this || numVertices < 3 || !vertices)
        return nullptr;
    SceneDynamicPortal* portal =
        KIV_NEW(SceneDynamicPortal, SceneMemTags::CellData(), this, toCell, vertices, numVertices, mode);
    if (portal)
        m_dynamicPortals.push_back(portal);
    return portal;
}

SceneDynamicPortal* SceneCell::GetDynamicPortal(uint32 index) const
{
    KIV_ASSERT(index < m_dynamicPortals.size());
    return index < m_dynamicPortals.size() ? m_dynamicPortals[index] : nullptr;
}

void SceneCell::RemoveDynamicPortal(SceneDynamicPortal* portal)
{
    SceneArraySwapRemove(m_dynamicPortals, portal);
}

void SceneCell::SetPortalTarget(uint32 portalIdx, SceneCell* cell)
{
    KIV_ASSERT_MSG(m_portals != nullptr && portalIdx < m_numPortals,
                   "m_pPortals != 0 && portalIdx < m_numPortals");
    if (m_portals && portalIdx < m_numPortals)
        m_portals[portalIdx].m_pTarget = cell;
}

void SceneCell::SetPortalIrradiancePath(uint32 portal, const SceneIrradiancePath* path)
{
    if (portal < m_numPortals)
        m_portals[portal].m_pIrradiancePath = path;
    else if (portal - m_numPortals < m_dynamicPortals.size())
        m_dynamicPortals[portal - m_numPortals]->m_portal.m_pIrradiancePath = path;
}

void SceneCell::AddIncomingPortal(ScenePortalRecord* record)
{
    m_incomingPortals.push_back(record);
}

void SceneCell::RemoveIncomingPortal(ScenePortalRecord* record)
{
    SceneArraySwapRemove(m_incomingPortals, record);
}

bool SceneCell::HasStaticOmniTarget(const SceneCell* cell) const
{
    for (uint32 i = 0; i < m_numOmniTargets; ++i)
    {
        if (m_omniTargets[i] == cell)
            return true;
    }
    return false;
}

void SceneCell::AddOmniConnection(SceneCell* toCell)
{
    if (!toCell)
        return;
    toCell->m_incomingOmniSources.push_back(this);
    m_dynamicOmniTargets.push_back(toCell);
    for (SceneLight* light : m_lights)
    {
        if (light->MayEnter(toCell))
            m_pScene->ReplaceLight(light);
    }
}

void SceneCell::RemoveOmniConnection(SceneCell* toCell)
{
    if (SceneArraySwapRemove(m_dynamicOmniTargets, toCell))
        SceneArraySwapRemove(toCell->m_incomingOmniSources, this);
}

void SceneCell::SetOmniPortalEnabled(SceneCell* target, bool enable)
{
    uint32 found = m_numOmniTargets;
    for (uint32 i = 0; i < m_numOmniTargets; ++i)
    {
        if (m_omniTargets[i] == target)
            found = i;
    }
    if (!enable && found < m_numOmniTargets)
        m_omniTargets[found] = m_omniTargets[--m_numOmniTargets];
    else if (enable && found == m_numOmniTargets)
    {
        KIV_ASSERT(m_pCellData && m_numOmniTargets < m_pCellData->header->numOmniPortals);
        if (!m_pCellData || m_numOmniTargets >= m_pCellData->header->numOmniPortals)
            return;
        m_omniTargets[m_numOmniTargets++] = target;
    }
    else
        return;
    SceneLight* lights[kCellLightBuffer];
    uint32 count = 0;
    CollectLightsInto(lights, &count, kCellLightBuffer);
    ReplaceLights(lights, count);
}

void SceneCell::CollectLightsInto(SceneLight** lights, uint32* count, uint32 max)
{
    for (SceneLight* light : m_lights)
    {
        KIV_ASSERT(*count < max);
        if (*count >= max)
            return;
        bool present = false;
        for (uint32 i = 0; i < *count && !present; ++i)
            present = lights[i] == light;
        if (!present)
            lights[(*count)++] = light;
    }
}

void SceneCell::ReplaceLights(SceneLight** lights, uint32 count)
{
    for (uint32 i = 0; i < count; ++i)
        m_pScene->ReplaceLight(lights[i]);
}

void SceneCell::SetEnabled(bool enable)
{
    if (m_enabled == enable)
        return;
    m_enabled = enable;
    SceneLight* lights[kCellLightBuffer];
    uint32 count = 0;
    CollectLightsInto(lights, &count, kCellLightBuffer);
    if (enable)
    {
        for (ScenePortalRecord* in : m_incomingPortals)
        {
            if (in->m_open && in->m_pOwner)
                in->m_pOwner->CollectLightsInto(lights, &count, kCellLightBuffer);
        }
        for (SceneCell* source : m_incomingOmniSources)
            source->CollectLightsInto(lights, &count, kCellLightBuffer);
    }
    ReplaceLights(lights, count);
}

void SceneCell::UpdateLightsForPortal(const ScenePortalRecord& portal)
{
    if (!m_enabled)
        return;
    SceneLight* lights[kCellLightBuffer];
    uint32 count = 0;
    for (SceneLight* light : m_lights)
    {
        if (count < kCellLightBuffer && VolumeMeetsAabb(light->GetVolume(), portal.m_boxCentre, portal.m_boxHalfExtents))
            lights[count++] = light;
    }
    ReplaceLights(lights, count);
}

void SceneCell::Relocate(const Vector3& offset, bool includeDynamicPortals)
{
    const Vector3 o(offset.x, offset.y, offset.z, 0);
    if (m_hasBounds)
        m_boundsCentre += o;
    TranslateTerrainGroups(m_pOwnerGroup, o);
    for (uint32 i = 0; i < m_numSubCells; ++i)
        m_subCells[i].m_centre += o;
    for (Vector3& v : m_portalVertices)
        v += o;
    for (uint32 p = 0; p < m_numPortals; ++p)
    {
        m_portals[p].m_plane.w += Dot3Scalar(m_portals[p].m_plane, o);
        m_portals[p].m_boxCentre += o;
    }
    if (includeDynamicPortals)
    {
        for (SceneDynamicPortal* dp : m_dynamicPortals)
        {
            ScenePortalRecord& r = dp->m_portal;
            for (uint32 v = 0; v < r.m_numVertices; ++v)
                const_cast<Vector3&>(r.m_vertices[v]) += o;
            r.m_plane.w += Dot3Scalar(r.m_plane, o);
            r.m_boxCentre += o;
        }
    }
    // Occluders may be shared between cells: the usage counter marks the ones
    // already moved in this relocation (the group clears the marks afterwards).
    for (uint32 i = 0; i < GetNumOccluders(); ++i)
    {
        OccluderRecord* occ = m_pCellData->occluders[i];
        if (occ->processed)
            continue;
        occ->processed = 1;
        occ->centre.x += o.x;
        occ->centre.y += o.y;
        occ->centre.z += o.z;
        for (uint32 f = 0; f < occ->numFaces; ++f)
            occ->planes[f].w += occ->planes[f].x * o.x + occ->planes[f].y * o.y + occ->planes[f].z * o.z;
        const uint32 numVerts = occ->GetNumVertices();
        for (uint32 v = 0; v < numVerts; ++v)
        {
            occ->vertices[v].x += o.x;
            occ->vertices[v].y += o.y;
            occ->vertices[v].z += o.z;
        }
    }
}

void SceneCell::AttachGroup(SceneCellGroup* group)
{
    m_attachedGroups.push_back(group);
}

void SceneCell::DetachGroup(SceneCellGroup* group)
{
    for (uint32 i = 0; i < m_attachedGroups.size(); ++i)
    {
        if (m_attachedGroups[i] == group)
        {
            m_attachedGroups.erase(m_attachedGroups.begin() + i);
            return;
        }
    }
    KIV_ASSERT_MSG(false, "idx != -1");
}

void SceneCell::RegisterLight(SceneLight* light, const OcclusionTree* tree)
{
    const bool registered = SceneArrayContains(m_lights, light);
    if (!light->IsDynamic())
    {
        int32 entry = FindLightEntry(light);
        if (entry >= 0)
        {
            // Reached again: with no tree the light now lights the whole cell;
            // an entry that lights the whole cell stays so.
            Array<const OcclusionTree*>& trees = m_lightEntryTrees[uint32(entry)];
            if (trees.empty())
                return;
            if (!tree)
                trees.clear();
            else if (!SceneArrayContains(trees, tree))
                trees.push_back(tree);
        }
        else
        {
            entry = AddLightEntry(light);
            if (entry < 0)
                return;
            if (tree)
                m_lightEntryTrees[uint32(entry)].push_back(tree);
        }
        MarkSubCells(uint32(entry), light);
        if (light->IsCullingObjects())
            RegisterLightWithTerrain(light);
        // The static entities of the sub-cells it reaches cast its shadow.
        if (light->CastsShadows() && uint32(entry) < kForwardSlots)
        {
            for (uint32 s = 0; s < m_numSubCells; ++s)
            {
                SceneSubCell& sub = m_subCells[s];
                for (uint32 e = 0; e < sub.m_numStaticEntities; ++e)
                    UpdateStaticCasters(sub.GetEntity(e), &sub);
            }
        }
    }
    if (!registered)
        m_lights.push_back(light);
}

int32 SceneCell::FindLightEntry(const SceneLight* light) const
{
    for (uint32 i = 0; i < m_staticLights.size(); ++i)
    {
        if (m_staticLights[i] == light)
            return int32(i);
    }
    return -1;
}

int32 SceneCell::AddLightEntry(SceneLight* light)
{
    const uint32 n = m_staticLights.size();
    const uint32 m = light->IsForward() ? (n < kForwardSlots ? n : uint32(kForwardSlots)) : n;
    for (uint32 i = 0; i < m; ++i)
    {
        if (!m_staticLights[i])
        {
            m_staticLights[i] = light;
            m_lightEntryTrees[i].clear();
            return int32(i);
        }
    }
    if (light->IsForward() && m == kForwardSlots)
    {
        // A non-forward light in a forward slot moves behind them.
        for (uint32 i = 0; i < m; ++i)
        {
            SceneLight* other = m_staticLights[i];
            if (other->IsForward())
                continue;
            uint32 free = kForwardSlots;
            while (free < m_staticLights.size() && m_staticLights[free])
                ++free;
            if (free == m_staticLights.size())
            {
                m_staticLights.push_back(other);
                m_lightEntryTrees.push_back(Array<const OcclusionTree*>());
            }
            else
                m_staticLights[free] = other;
            m_lightEntryTrees[free] = m_lightEntryTrees[i];
            ClearSubCellMarks(i);
            m_staticLights[i] = light;
            m_lightEntryTrees[i].clear();
            return int32(i);
        }
        TraceLogPrintf(GetSceneLogId(),
                       "The number of forward lights in cell \"%s\" exceed the maximum (%d)      \n"
                       "The light \"%s\" will have no effect in this cell\n",
                       m_name, int(kForwardSlots), light->GetName());
        return -1;
    }
    m_staticLights.push_back(light);
    m_lightEntryTrees.push_back(Array<const OcclusionTree*>());
    return int32(m_staticLights.size() - 1);
}

void SceneCell::MarkSubCells(uint32 entry, const SceneLight* light)
{
    if (entry >= kForwardSlots)
        return;
    const uint64 bit = uint64(1) << entry;
    for (uint32 i = 0; i < m_numSubCells; ++i)
    {
        SceneSubCell& sub = m_subCells[i];
        sub.m_fullyLitMask &= ~bit;
        sub.m_partlyLitMask &= ~bit;
        const CullingVolumeType type = light->GetVolume().GetType();
        CullingResult r;
        if (type == CullingVolumeType::Infinite || !m_hasBounds)
            r = type == CullingVolumeType::Infinite ? CullingResult::Inside : CullingResult::Intersecting;
        else if (type == CullingVolumeType::Box)
            r = VolumeMeetsAabb(light->GetVolume(), sub.m_centre, sub.m_halfExtents) ? CullingResult::Intersecting
                                                                                    : CullingResult::Outside;
        else
            r = Classify(CullingAabb(sub.m_centre, sub.m_halfExtents), light->GetVolume());
        if (r == CullingResult::Inside && m_lightEntryTrees[entry].empty())
            sub.m_fullyLitMask |= bit;
        else if (r == CullingResult::Inside)
            sub.m_partlyLitMask |= bit;
        else if (r == CullingResult::Intersecting)
            sub.m_partlyLitMask |= bit;
    }
}

void SceneCell::UpdateStaticCasters(SceneEntity* entity, SceneSubCell* subCell)
{
    if (!entity->CastsShadows() || entity->IsDynamic())
        return;
    const uint32 n = m_staticLights.size() < kForwardSlots ? m_staticLights.size() : uint32(kForwardSlots);
    for (uint32 i = 0; i < n; ++i)
    {
        SceneLight* light = m_staticLights[i];
        if (!light || !light->CastsShadows())
            continue;
        const uint64 bit = uint64(1) << i;
        if (subCell->m_fullyLitMask & bit)
            light->AddShadowCaster(entity);
        else if ((subCell->m_partlyLitMask & bit) && VolumesMeet(light->GetVolume(), entity->GetBoundingVolume()) &&
                 EntrySees(i, entity->GetBoundingVolume()))
            light->AddShadowCaster(entity);
    }
}

bool SceneCell::EntrySees(uint32 entry, const BasicCullingVolume& volume) const
{
    const Array<const OcclusionTree*>& trees = m_lightEntryTrees[entry];
    if (trees.empty())
        return true;
    for (const OcclusionTree* tree : trees)
    {
        if (tree->IsVisible(volume))
            return true;
    }
    return false;
}

void SceneCell::ClearSubCellMarks(uint32 entry)
{
    if (entry >= kForwardSlots)
        return;
    const uint64 keep = ~(uint64(1) << entry);
    for (uint32 i = 0; i < m_numSubCells; ++i)
    {
        m_subCells[i].m_fullyLitMask &= keep;
        m_subCells[i].m_partlyLitMask &= keep;
    }
}

void SceneCell::RemoveLight(SceneLight* light)
{
    UnregisterLightFromTerrain(light);
    SceneArraySwapRemove(m_lights, light);
    const int32 entry = FindLightEntry(light);
    if (entry >= 0)
    {
        // The entry stays as a free one.
        m_staticLights[uint32(entry)] = nullptr;
        m_lightEntryTrees[uint32(entry)].clear();
        ClearSubCellMarks(uint32(entry));
    }
    for (uint32 i = 0; i < m_viewLights.size(); ++i)
    {
        if (m_viewLights[i] == light)
        {
            m_viewLights[i] = m_viewLights.back();
            m_viewLights.pop_back();
            break;
        }
    }
    if (m_pLastViewLight == light)
        m_pLastViewLight = nullptr;
}

void SceneCell::ResetViewState()
{
    const uint32 frame = m_pScene->GetFrame();
    if (m_resetStamp == frame)
        return;
    m_resetStamp = frame;
    m_viewLights.clear();
    m_pLastViewLight = nullptr;
    m_pViewTrees = nullptr;
    m_numViewTrees = 0;
    m_flatTrees = nullptr;
    m_pTraceNode = nullptr;
    m_viewFlags = 0;
}

void SceneCell::AddViewTree(const OcclusionTree* tree, void* link)
{
    for (ViewTree* t = m_pViewTrees; t; t = t->m_next)
    {
        if (t->m_tree == tree)
            return;
    }
    ViewTree* entry = new (link) ViewTree{tree, m_pViewTrees};
    m_pViewTrees = entry;
    ++m_numViewTrees;
}

void SceneCell::ReleaseCellData()
{
    ReleaseTerrainAndMesh();
    m_numChildren = 0;
    m_children = nullptr;
    m_bsp.Clear();
    CellData* data = m_pCellData;
    if (!data)
        return;
    const CellHeader* h = data->header;
    if (h->flags & CellHeader::kFlagExteriorLink)
    {
        SceneCell* exterior = m_pScene->GetExteriorCell();
        if (exterior && exterior != this)
        {
            RemoveOmniConnection(exterior);
            exterior->RemoveOmniConnection(this);
        }
    }
    for (uint32 p = 0; p < m_numPortals; ++p)
    {
        ScenePortalRecord* r = &m_portals[p];
        if (PortalLink* link = r->m_pLink)
        {
            if (link->first == r)
            {
                link->first = link->second;
                link->second = nullptr;
            }
            else if (link->second == r)
                link->second = nullptr;
        }
        if (r->m_pTarget)
            r->m_pTarget->RemoveIncomingPortal(r);
    }
    for (uint32 o = 0; o < h->numOmniPortals; ++o)
    {
        PortalLink* link = data->omniLinks ? data->omniLinks[o] : nullptr;
        if (!link)
            continue;
        if (link->first == this)
        {
            link->first = link->second;
            link->second = nullptr;
        }
        else if (link->second == this)
            link->second = nullptr;
    }
    for (uint32 o = 0; o < m_numOmniTargets; ++o)
        SceneArraySwapRemove(m_omniTargets[o]->m_incomingOmniSources, static_cast<SceneCell*>(this));
    for (uint32 i = 0; i < h->numOccluders; ++i)
        m_pScene->UnregisterId(data->occluders[i]->data->id, data->occluders[i]);
    m_pScene->UnregisterId(m_id, this);
    // The stream-group slot is given back so the block can be added again.
    if (CellStreamGroup* sg = h->streamGroup)
    {
        for (uint32 s = 0; s < sg->numSlots; ++s)
        {
            if (sg->slots[s] == this)
                sg->slots[s] = nullptr;
        }
    }
    if (m_portals)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_portals);
    m_portals = nullptr;
    m_numPortals = 0;
    m_portalVertices.clear();
    if (m_omniTargets)
        KIV_FREE(Alloc::GetDefaultAllocator(), m_omniTargets);
    m_omniTargets = nullptr;
    m_numOmniTargets = 0;
    m_pCellData = nullptr;
    m_pParentCell = nullptr;
    for (uint32 i = 0; i < m_numSubCells; ++i)
        m_subCells[i].Clear();
    m_id = 0xFFFF;
}

SceneCell::~SceneCell()
{
    // Entities registered in the sub-cells forget them.
    for (uint32 i = 0; i < m_numSubCells; ++i)
    {
        SceneSubCell& sub = m_subCells[i];
        while (sub.GetNumEntities())
            sub.GetEntity(sub.GetNumEntities() - 1)->ForgetSubCell(&sub);
    }
    while (!m_dynamicPortals.empty())
        m_dynamicPortals.back()->Release();
    m_pScene->ForgetCell(this);
    while (!m_dynamicOmniTargets.empty())
        RemoveOmniConnection(m_dynamicOmniTargets[0]);
    // Cells with an omni portal into this one (static or dynamic) forget it.
    for (SceneCell* source : m_incomingOmniSources)
    {
        SceneArraySwapRemove(source->m_dynamicOmniTargets, static_cast<SceneCell*>(this));
        for (uint32 o = 0; o < source->m_numOmniTargets;)
        {
            if (source->m_omniTargets[o] == this)
                source->m_omniTargets[o] = source->m_omniTargets[--source->m_numOmniTargets];
            else
                ++o;
        }
    }
    m_incomingOmniSources.clear();
    while (!m_lights.empty())
        m_lights.back()->ForgetCell(this);
    ReleaseCellData();
    while (!m_incomingPortals.empty())
    {
        ScenePortalRecord* in = m_incomingPortals.back();
        in->m_pTarget = nullptr;
        m_incomingPortals.pop_back();
    }
    if (m_numSubCells > 1)
    {
        for (uint32 i = 0; i < m_numSubCells; ++i)
            m_subCells[i].~SceneSubCell();
        KIV_FREE(Alloc::GetDefaultAllocator(), m_subCells);
    }
    else
        KIV_DELETE(m_subCells);
}
} // namespace kiv
