// The cell-portal traversal of a view: from the camera cells and the global cell
// outwards through open portals, each cell receiving the tree of what reaches
// it (the view's tree narrowed through the portals on the way, with the cell's
// occluders inserted). Omni portals join cells without narrowing.

#include "SceneTraversal.h"
#include "SceneTrace.h"

#include "kivScene/CellData.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTimers.h"
#include "kivSys/Alloc.h"
#include "kivSys/DebugTimer.h"

#include <algorithm>
#include <cstring>

namespace kiv
{
void SceneTraversalPath::Init(Scene* scene, uint32 capacity, int32 omniStart)
{
    m_capacity = capacity < 8 ? 8 : capacity;
    m_cells = static_cast<SceneCell**>(scene->HeapAlloc(m_capacity * sizeof(SceneCell*)));
    m_trees = static_cast<OcclusionTree**>(scene->HeapAlloc(m_capacity * sizeof(OcclusionTree*)));
    m_count = 0;
    m_omniStart = omniStart;
}

void SceneTraversalPath::CopyFrom(Scene* scene, const SceneTraversalPath& other)
{
    Init(scene, other.m_count + 8, other.m_omniStart);
    memcpy(m_cells, other.m_cells, other.m_count * sizeof(SceneCell*));
    memcpy(m_trees, other.m_trees, other.m_count * sizeof(OcclusionTree*));
    m_count = other.m_count;
}

void SceneTraversalPath::Push(Scene* scene, SceneCell* cell, OcclusionTree* tree)
{
    if (m_count == m_capacity)
    {
        SceneTraversalPath bigger;
        bigger.Init(scene, m_capacity * 2, m_omniStart);
        memcpy(bigger.m_cells, m_cells, m_count * sizeof(SceneCell*));
        memcpy(bigger.m_trees, m_trees, m_count * sizeof(OcclusionTree*));
        bigger.m_count = m_count;
        *this = bigger;
    }
    m_cells[m_count] = cell;
    m_trees[m_count] = tree;
    ++m_count;
}

bool SceneTraversalPath::Contains(const SceneCell* cell) const
{
    for (uint32 i = m_count; i-- > 0;)
    {
        if (m_cells[i] == cell)
            return true;
    }
    return false;
}

OcclusionTree* Scene::AddOccluders(SceneCell* cell, OcclusionTree* tree, bool forLight, bool onSceneHeap)
{
    const uint32 numOccluders = cell->GetNumOccluders();
    if (SceneOptions::DisableOccluderObjects() || numOccluders == 0 || !tree)
        return tree;
    KIV_ASSERT(numOccluders < 64);
    OccluderRecord* kept[64];
    uint32 numKept = 0;
    // An orthographic (sun) tree has no eye: its occluders are culled by their
    // distance from the view's eye and taken nearest to the sun first.
    const bool ortho = tree->IsOrthographic();
    const Vector3 eye = ortho ? m_jobContext.m_eye : tree->GetEye();
    const float overrideDist = SceneOptions::OccluderDistCullOverride();
    for (uint32 i = 0; i < numOccluders && i < 64; ++i)
    {
        OccluderRecord* occ = cell->GetOccluder(i);
        if (!forLight)
            occ->flags &= uint8(~OccluderRecord::kFlagDistanceCulled);
        const int32 before = occ->processed++;
        if (before > 0 || !(occ->flags & OccluderRecord::kFlagEnabled) || (forLight && occ->data->notForLights))
            continue;
        const float dx = occ->centre.x - eye.x, dy = occ->centre.y - eye.y, dz = occ->centre.z - eye.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const Vector3& dir = tree->GetDirection();
        occ->centre.w = ortho ? occ->centre.x * dir.x + occ->centre.y * dir.y + occ->centre.z * dir.z : d2;
        const float cull = overrideDist > 0.0f ? overrideDist : occ->data->cullDistance;
        if (d2 > cull * cull && !SceneOptions::DisableOccluderDistCull())
        {
            if (!forLight)
                occ->flags |= OccluderRecord::kFlagDistanceCulled;
            continue;
        }
        kept[numKept++] = occ;
    }
    if (numKept == 0)
        return tree;
    // Nearest first, so near occluders prune the tree early.
    std::sort(kept, kept + numKept,
              [](const OccluderRecord* a, const OccluderRecord* b) { return a->centre.w < b->centre.w; });
    // A light's tree outlives the view: it goes on the engine heap and the light owns it.
    OcclusionTree* working = forLight && !onSceneHeap
                                 ? KIV_NEW(OcclusionTree, SceneMemTags::OcclusionTree(), *tree, nullptr, false)
                                 : new (HeapAlloc(sizeof(OcclusionTree))) OcclusionTree(*tree, &GetSceneHeap(), false);
    if (!working)
        return tree;
    if (working->RanOutOfNodes())
        m_traversalOverflow = true;
    for (uint32 k = 0; k < numKept; ++k)
    {
        const OccluderRecord* occ = kept[k];
        const uint16* indices = occ->faceIndices;
        // A plane occluder is its first face (its data may list more).
        const uint32 numFaces = occ->data->shape == 0 && occ->numFaces > 1 ? 1u : occ->numFaces;
        for (uint32 f = 0; f < numFaces; ++f)
        {
            const uint32 n = occ->faceVertexCounts[f];
            Vector3 verts[kMaxOccluderFaceVertices];
            for (uint32 v = 0; v < n && v < kMaxOccluderFaceVertices; ++v)
            {
                const CellDataVec4& p = occ->vertices[indices[v]];
                verts[v] = Vector3(p.x, p.y, p.z, 1.0f);
            }
            indices += n;
            const CellDataVec4& pl = occ->planes[f];
            const Vector3& dir = tree->GetDirection();
            const float facing = ortho ? -(pl.x * dir.x + pl.y * dir.y + pl.z * dir.z)
                                       : pl.x * eye.x + pl.y * eye.y + pl.z * eye.z - pl.w;
            // A solid occluder hides with the faces turned to the eye.
            if (occ->data->shape != 0 && facing <= 0.0f)
                continue;
            working->InsertOccluder(verts, n < kMaxOccluderFaceVertices ? n : kMaxOccluderFaceVertices);
        }
    }
    if (working->RanOutOfNodes())
        m_traversalOverflow = true;
    return working;
}

void Scene::ReleaseOccluders(SceneCell* cell)
{
    // AddOccluders took none while occluders are switched off.
    if (SceneOptions::DisableOccluderObjects())
        return;
    for (uint32 i = 0; i < cell->GetNumOccluders(); ++i)
    {
        OccluderRecord* occ = cell->GetOccluder(i);
        KIV_ASSERT(occ->processed);
        if (occ->processed > 0)
            --occ->processed;
    }
}

void Scene::VisitCell(SceneCell* cell, const Vector3& eye, SceneTraversalPath& path, OcclusionTree* tree,
                      SceneTraceNode* trace, SceneCell* from, const uint32* portals, uint32 numPortals, bool omni)
{
    if (m_traversalOverflow)
        return;
    if (++m_traversalVisits > kMaxViewVisits || m_sceneHeap.GetFree() < m_sceneHeap.GetSize() / 4)
    {
        m_traversalOverflow = true;
        return;
    }
    cell->ResetViewState();
    SceneTraceNode* node = m_pTraceRoot ? TraceEnter(trace ? trace : m_pTraceRoot, cell, from, portals, numPortals, omni)
                                        : nullptr;
    if (node)
        cell->m_pTraceNode = node;
    if (cell->m_visibleStamp != m_frame)
    {
        cell->m_visibleStamp = m_frame;
        m_visibleCells.push_back(cell);
    }
    OcclusionTree* visited = AddOccluders(cell, tree);
    // Every path that reaches the cell adds its tree: the contents are tested
    // against all of them, so nothing seen along a later path is lost.
    cell->AddViewTree(visited, HeapAlloc(sizeof(SceneCell::ViewTree)));

    path.Push(this, cell, visited);
    if (cell->IsEnabled() && cell != GetExteriorCell())
    {
        bool opened = false;
        const bool hasOmni = cell->GetNumStaticOmniTargets() != 0 || !cell->GetDynamicOmniTargets().empty();
        if (hasOmni && path.m_omniStart < 0)
        {
            path.m_omniStart = int32(path.m_count - 1);
            opened = true;
        }
        for (uint32 i = 0; i < cell->GetNumStaticOmniTargets(); ++i)
        {
            SceneCell* t = cell->GetStaticOmniTarget(i);
            if (t->IsEnabled() && !t->m_excluded && !path.Contains(t))
                VisitCell(t, eye, path, visited, node, cell, nullptr, 0, true);
        }
        for (uint32 i = 0; i < cell->GetDynamicOmniTargets().size(); ++i)
        {
            SceneCell* t = cell->GetDynamicOmniTargets()[i];
            if (t->IsEnabled() && !t->m_excluded && !path.Contains(t))
                VisitCell(t, eye, path, visited, node, cell, nullptr, 0, true);
        }
        if (path.m_omniStart < 0)
            ProcessPortals(cell, eye, path, visited);
        else if (opened)
        {
            const uint32 start = uint32(path.m_omniStart);
            path.m_omniStart = -1;
            for (uint32 i = start; i < path.m_count; ++i)
                ProcessPortals(path.m_cells[i], eye, path, visited);
        }
    }
    ReleaseOccluders(cell);
}

void Scene::ProcessPortals(SceneCell* cell, const Vector3& eye, SceneTraversalPath& path, OcclusionTree* tree)
{
    DebugTimeScope timer(SceneTimers::ViewPortals(), 1);
    if (SceneOptions::ParallelPortalTraversal())
    {
        KickPortalTraversalJob(cell, eye, path, tree);
        return;
    }
    ScenePortalRecord* group[64];
    uint32 groupIndices[64];
    uint32 groupCount = 0;
    SceneCell* groupTarget = nullptr;
    const int32 maxCombined = SceneOptions::MaxCombinedPortals();
    const uint32 numStatic = cell->GetNumStaticPortals();
    const uint32 total = numStatic + cell->GetNumDynamicPortals();
    for (uint32 i = 0; i < total; ++i)
    {
        ScenePortalRecord* p =
            i < numStatic ? cell->GetStaticPortal(i) : &cell->GetDynamicPortal(i - numStatic)->m_portal;
        const uint8 inUse = p->m_inUse;
        const bool eligible = inUse == 0 && p->m_open && p->m_pTarget && p->m_pTarget->IsEnabled() &&
                              !p->m_pTarget->m_excluded;
        p->m_inUse = 1;
        const float d = PlaneDistance(p->m_plane, eye);
        if (eligible && d > 0.0001f && !path.Contains(p->m_pTarget))
        {
            if (groupCount && (groupTarget != p->m_pTarget || (maxCombined > 0 && int32(groupCount) >= maxCombined) ||
                               groupCount == 64))
            {
                ProcessPortalGroup(cell, groupTarget, tree, group, groupIndices, groupCount, path, eye);
                groupCount = 0;
            }
            groupIndices[groupCount] = i;
            group[groupCount++] = p;
            groupTarget = p->m_pTarget;
        }
        p->m_inUse = inUse;
    }
    if (groupCount)
        ProcessPortalGroup(cell, groupTarget, tree, group, groupIndices, groupCount, path, eye);
}

void Scene::ProcessPortalGroup(SceneCell* cell, SceneCell* target, OcclusionTree* tree, ScenePortalRecord** portals,
                               const uint32* portalIndices, uint32 count, SceneTraversalPath& path, const Vector3& eye)
{
    target->ResetViewState();
    const Vector3* polygons[64];
    uint32 counts[64];
    for (uint32 i = 0; i < count; ++i)
    {
        polygons[i] = portals[i]->m_vertices;
        counts[i] = portals[i]->m_numVertices;
    }
    void* mem = HeapAlloc(sizeof(OcclusionTree));
    OcclusionTree* child = new (mem) OcclusionTree(&GetSceneHeap(), false);
    for (uint32 i = 0; i < count; ++i)
        portals[i]->m_inUse = 1;
    const bool visible = child->InitThroughPortals(*tree, polygons, counts, count);
    if (child->RanOutOfNodes())
        m_traversalOverflow = true;
    if (visible)
    {
        SceneTraversalPath copy;
        copy.CopyFrom(this, path);
        VisitCell(target, eye, copy, child, cell->m_pTraceNode, cell, portalIndices, count, false);
    }
    for (uint32 i = 0; i < count; ++i)
        portals[i]->m_inUse = 0;
}
} // namespace kiv

namespace kiv
{
SceneTraceNode* Scene::TraceEnter(SceneTraceNode* parent, SceneCell* cell, SceneCell* from, const uint32* portals,
                                  uint32 numPortals, bool omni)
{
    SceneTraceNode* node = new (HeapAlloc(sizeof(SceneTraceNode))) SceneTraceNode();
    node->m_cell = cell;
    node->m_from = from;
    node->m_numPortals = numPortals;
    node->m_portals = numPortals ? static_cast<uint32*>(HeapAlloc(numPortals * 4)) : nullptr;
    if (numPortals)
        memcpy(node->m_portals, portals, numPortals * 4);
    node->m_omni = omni;
    if (parent->m_lastChild)
        parent->m_lastChild->m_next = node;
    else
        parent->m_firstChild = node;
    parent->m_lastChild = node;
    return node;
}

void Scene::TraceItem(SceneCell* cell, uint32 kind, void* object)
{
    SceneTraceNode* node = cell->m_pTraceNode;
    if (!m_pTraceRoot || !node)
        return;
    for (SceneTraceItem* item = node->m_firstItem; item; item = item->m_next)
    {
        if (item->m_object == object)
            return;
    }
    SceneTraceItem* item = new (HeapAlloc(sizeof(SceneTraceItem))) SceneTraceItem();
    item->m_kind = SceneTraceItem::Kind(kind);
    item->m_object = object;
    if (node->m_lastItem)
        node->m_lastItem->m_next = item;
    else
        node->m_firstItem = item;
    node->m_lastItem = item;
}

void Scene::ReplayTrace(ISceneTraceListener* listener, const SceneTraceNode* node)
{
    for (const SceneTraceNode* child = node->m_firstChild; child; child = child->m_next)
    {
        if (child->m_omni)
            listener->EnterCellThroughOmniPortal(child->m_cell, child->m_from);
        else
            listener->EnterCell(child->m_cell, child->m_from, child->m_portals, child->m_numPortals);
        ReplayTrace(listener, child);
        listener->Exit();
    }
    for (const SceneTraceItem* item = node->m_firstItem; item; item = item->m_next)
    {
        switch (item->m_kind)
        {
        case SceneTraceItem::kEntity:
            listener->IntersectEntity(node->m_cell, static_cast<SceneEntity*>(item->m_object));
            break;
        case SceneTraceItem::kLight:
            listener->IntersectLight(node->m_cell, static_cast<SceneLight*>(item->m_object));
            break;
        case SceneTraceItem::kTerrain:
            listener->IntersectTerrain(node->m_cell, static_cast<SceneTerrain*>(item->m_object));
            break;
        }
    }
}
} // namespace kiv
