// The portal step of a cell as a job: for each group of consecutive open
// portals with one target, the job builds the target's tree through the group's
// polygons (in the scene's job heap). Back on the main thread the completion
// visits each target whose tree is not empty, with a copy of the path.

#include "SceneTraversal.h"
#include "SceneTrace.h"

#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneOptions.h"

#include <cstring>
#include <new>

namespace kiv
{
namespace
{
struct PortalJobGroup
{
    SceneCell* m_target;
    uint32* m_portalIndices;  // the portals' indices in the cell (for the trace)
    uint32 m_first;   // into the job's portal list
    uint32 m_count;
    OcclusionTree* m_result;  // written by the job: null when nothing stays visible
    bool m_outOfNodes;        // written by the job: the job heap was full
};

struct PortalJobInput
{
    SceneJobNode* m_node;
    const OcclusionTree* m_parent;
    TransientHeapAllocator* m_heap;
    ScenePortalRecord** m_portals;
    PortalJobGroup* m_groups;
    uint32 m_numGroups;
    uint32 m_pad[2];
};
static_assert(sizeof(PortalJobInput) % 16 == 0, "job inputs are whole 16-byte blocks");

void JobCellPortalTraversal_Entry(const void* input)
{
    const PortalJobInput* in = static_cast<const PortalJobInput*>(input);
    for (uint32 g = 0; g < in->m_numGroups; ++g)
    {
        PortalJobGroup& group = in->m_groups[g];
        const Vector3* polygons[64];
        uint32 counts[64];
        for (uint32 i = 0; i < group.m_count; ++i)
        {
            polygons[i] = in->m_portals[group.m_first + i]->m_vertices;
            counts[i] = in->m_portals[group.m_first + i]->m_numVertices;
        }
        group.m_result = nullptr;
        group.m_outOfNodes = false;
        void* mem = in->m_heap->GetFree() > sizeof(OcclusionTree) + 0x10000
                        ? in->m_heap->AllocThreadSafe(sizeof(OcclusionTree), 7)
                        : nullptr;
        if (!mem)
        {
            group.m_outOfNodes = true;
            continue;
        }
        OcclusionTree* child = new (mem) OcclusionTree(in->m_heap, true);
        if (child->InitThroughPortals(*in->m_parent, polygons, counts, group.m_count))
            group.m_result = child;
        group.m_outOfNodes = child->RanOutOfNodes();
    }
    SceneJobManager::SignalDone(in->m_node);
}
} // namespace

void Scene::KickPortalTraversalJob(SceneCell* cell, const Vector3& eye, SceneTraversalPath& path,
                                   OcclusionTree* tree)
{
    const uint32 numStatic = cell->GetNumStaticPortals();
    const uint32 total = numStatic + cell->GetNumDynamicPortals();
    if (total == 0)
        return;
    ScenePortalRecord** portals = static_cast<ScenePortalRecord**>(HeapAlloc(total * sizeof(ScenePortalRecord*)));
    uint32* indices = static_cast<uint32*>(HeapAlloc(total * sizeof(uint32)));
    PortalJobGroup* groups = static_cast<PortalJobGroup*>(HeapAlloc(total * sizeof(PortalJobGroup)));
    uint32 numPortals = 0, numGroups = 0;
    const int32 maxCombined = SceneOptions::MaxCombinedPortals();
    for (uint32 i = 0; i < total; ++i)
    {
        ScenePortalRecord* p =
            i < numStatic ? cell->GetStaticPortal(i) : &cell->GetDynamicPortal(i - numStatic)->m_portal;
        const bool eligible = p->m_inUse == 0 && p->m_open && p->m_pTarget && p->m_pTarget->IsEnabled() &&
                              !p->m_pTarget->m_excluded;
        // The job takes a portal from 0.0001 in front of the eye on (the inline
        // walk only beyond it); a distance that is not a number never passes.
        if (!eligible || !(PlaneDistance(p->m_plane, eye) >= 0.0001f) || path.Contains(p->m_pTarget))
            continue;
        p->m_pTarget->ResetViewState();
        PortalJobGroup* last = numGroups ? &groups[numGroups - 1] : nullptr;
        // Only consecutive eligible portals with the same target form a group.
        if (!last || last->m_target != p->m_pTarget || last->m_first + last->m_count != numPortals ||
            (maxCombined > 0 && int32(last->m_count) >= maxCombined) || last->m_count == 64)
        {
            groups[numGroups++] = PortalJobGroup{p->m_pTarget, &indices[numPortals], numPortals, 0, nullptr, false};
            last = &groups[numGroups - 1];
        }
        indices[numPortals] = i;
        portals[numPortals++] = p;
        ++last->m_count;
    }
    if (numGroups == 0)
        return;

    PortalJobInput* in = static_cast<PortalJobInput*>(HeapAlloc(sizeof(PortalJobInput)));
    SceneJobNode* node = static_cast<SceneJobNode*>(HeapAlloc(sizeof(SceneJobNode)));
    new (node) SceneJobNode();
    SceneTraversalPath* pathCopy = static_cast<SceneTraversalPath*>(HeapAlloc(sizeof(SceneTraversalPath)));
    pathCopy->CopyFrom(this, path);
    Vector3* eyeCopy = static_cast<Vector3*>(HeapAlloc(sizeof(Vector3)));
    *eyeCopy = eye;
    in->m_node = node;
    in->m_parent = tree;
    in->m_heap = &GetJobHeap();
    in->m_portals = portals;
    in->m_groups = groups;
    in->m_numGroups = numGroups;
    node->m_callback = &Scene::OnPortalTraversalDone;
    node->m_words[0] = in;
    node->m_words[1] = pathCopy;
    node->m_words[2] = eyeCopy;
    node->m_words[3] = cell->m_pTraceNode;
    node->m_words[4] = cell;

    GetViewJobManager().AddJob(&JobCellPortalTraversal_Entry, in, 0x10000, node);
}

void Scene::OnPortalTraversalDone(Scene* scene, void* const* words)
{
    const PortalJobInput* in = static_cast<const PortalJobInput*>(words[0]);
    const SceneTraversalPath* path = static_cast<const SceneTraversalPath*>(words[1]);
    const Vector3 eye = *static_cast<const Vector3*>(words[2]);
    for (uint32 g = 0; g < in->m_numGroups; ++g)
    {
        const PortalJobGroup& group = in->m_groups[g];
        if (group.m_outOfNodes)
            scene->NoteTraversalOverflow();
        if (!group.m_result)
            continue;
        SceneTraversalPath copy;
        copy.CopyFrom(scene, *path);
        scene->VisitCell(group.m_target, eye, copy, group.m_result, static_cast<SceneTraceNode*>(words[3]),
                         static_cast<SceneCell*>(words[4]), group.m_portalIndices, group.m_count, false);
    }
}
} // namespace kiv
