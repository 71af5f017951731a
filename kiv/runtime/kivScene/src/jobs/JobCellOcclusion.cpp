// The occlusion-tree intersection jobs of a visible cell: the cell's view trees
// are flattened into the scene heap and its entities (by sub-cell) and lights
// are tested against them on the workers. A cell whose work fits one job gets
// one job, which flattens the trees itself; the trees of a cell split over
// several jobs are flattened before the jobs start. The trees hold the whole
// view (its side, far and clip planes as nodes, its near and far limits), so an
// item is visible when any of them sees it. A cell that uses its sub-cells
// hands each slice with its sub-cell's box: a box that a tree sees whole shows
// every entity filed in it, without testing them one by one. Each job writes a
// count and one result word per visible item: the top three bits give the kind
// (000 a light of the cell, 001 a light entry of the cell, 010 an entity of a
// sub-cell with the sub-cell in bits 20..28 and the entity's position in bits
// 0..19, 100 a shared terrain group).
//
// A light of the cell that the view sees is listed; it reaches the view only
// through its entry: a static light's entry holds the trees through which it
// reaches the cell (its portals and the occluders on the way), and the light
// reaches the view when one of them sees the view frustum. A light its own
// trees block is listed but lights nothing.

#include "kivRender/culling/CullingFrustum.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"
#include "kivScene/SceneTerrain.h"
#include "kivScene/StaticOcclusionTree.h"
#include "kivScene/SceneVolumes.h"
#include "SceneTrace.h"

#include <new>

namespace kiv
{
namespace
{
enum : uint32
{
    kResultLight = 0u << 29,
    kResultLightEntry = 1u << 29,
    kResultEntity = 2u << 29,
    kResultTerrain = 4u << 29,
    kResultKindMask = 7u << 29,
    kMaxEntriesPerJob = 10,
};

struct CellJobEntry
{
    Vector3 m_boxCentre;  // the sub-cell's box (when the input classifies entries)
    Vector3 m_boxHalfExtents;
    SceneEntity* const* m_entities;  // a slice of the sub-cell's list
    uint32 m_count;
    uint32 m_code;  // kind, sub-cell index and first entity index
    uint32 m_pad;
};
static_assert(sizeof(CellJobEntry) % 16 == 0, "entries are whole 16-byte blocks");

struct CellJobInput
{
    SceneJobNode* m_node;
    const StaticOcclusionTree* const* m_trees;
    SceneCell* m_cell;
    const CellJobEntry* m_entries;
    uint32 m_numEntries;
    SceneLight* const* m_lights;
    uint32 m_numLights;
    SceneTerrain* const* m_terrains;       // the cell's shared terrain not yet seen in this view
    const BasicCullingVolume* m_terrainBoxes;
    const uint32* m_terrainCodes;           // index into the cell's shared terrain
    uint32 m_numTerrains;
    uint32* m_output;  // count, then the words
    uint32 m_numTrees;
    const SceneJobContext* m_context;
    const OcclusionTree* const* m_flattenFrom;  // when set, the job first flattens these into m_trees
    uint32 m_classifyEntries;  // the entries' boxes are the cell's sub-cells
    // Light entries: the light, its entry index, and the trees through which
    // it reaches the cell (none: the whole cell).
    SceneLight* const* m_entryLights;
    const uint32* m_entryCodes;
    const OcclusionTree* const* const* m_entryTrees;
    const uint32* m_entryTreeCounts;
    uint32 m_numLightEntries;
    const Vector3* m_frustumPoints;  // the view frustum's corners
    uint32 m_numFrustumPoints;
    uint32 m_break;  // stop in the debugger first
};
static_assert(sizeof(CellJobInput) % 16 == 0, "job inputs are whole 16-byte blocks");

// Visible in any of the cell's view trees.
bool CellJobVisible(const CellJobInput* in, const BasicCullingVolume& volume)
{
    for (uint32 t = 0; t < in->m_numTrees; ++t)
    {
        if (in->m_trees[t]->IsVisible(volume))
            return true;
    }
    return false;
}

// A box that one of the trees sees whole.
bool CellJobBoxWhollyVisible(const CellJobInput* in, const Vector3& centre, const Vector3& halfExtents)
{
    for (uint32 t = 0; t < in->m_numTrees; ++t)
    {
        if (in->m_trees[t]->ClassifyBox(centre, halfExtents) == 2)
            return true;
    }
    return false;
}

void JobOcclTreeIntersections_Entry(const void* input)
{
    const CellJobInput* in = static_cast<const CellJobInput*>(input);
    // "kivScene/Jobs/Break on intersection job": stop in the debugger before any work.
    if (in->m_break)
        KIV_ASSERT(false);
    if (in->m_flattenFrom)
    {
        for (uint32 t = 0; t < in->m_numTrees; ++t)
            in->m_flattenFrom[t]->Flatten(const_cast<StaticOcclusionTree*>(in->m_trees[t]));
    }
    uint32* out = in->m_output;
    uint32 n = 0;
    for (uint32 e = 0; e < in->m_numEntries; ++e)
    {
        const CellJobEntry& entry = in->m_entries[e];
        // Every entity filed in the sub-cell meets its box: a box seen whole
        // shows them all. One only partly seen (or hidden: an entity may reach
        // beyond the box) has its entities tested one by one.
        const bool whole =
            in->m_classifyEntries && CellJobBoxWhollyVisible(in, entry.m_boxCentre, entry.m_boxHalfExtents);
        for (uint32 i = 0; i < entry.m_count; ++i)
        {
            if (i + 1 < entry.m_count)
                __builtin_prefetch(entry.m_entities[i + 1]);
            const SceneEntity* e = entry.m_entities[i];
            if (e->TestLodDistance(*in->m_context) && (whole || CellJobVisible(in, e->GetBoundingVolume())))
                out[1 + n++] = entry.m_code + i;
        }
    }
    for (uint32 l = 0; l < in->m_numLights; ++l)
    {
        if (CellJobVisible(in, in->m_lights[l]->GetVolume()))
            out[1 + n++] = kResultLight | l;
    }
    for (uint32 t = 0; t < in->m_numTerrains; ++t)
    {
        if (CellJobVisible(in, in->m_terrainBoxes[t]))
            out[1 + n++] = kResultTerrain | in->m_terrainCodes[t];
    }
    for (uint32 l = 0; l < in->m_numLightEntries; ++l)
    {
        if (!CellJobVisible(in, in->m_entryLights[l]->GetVolume()))
            continue;
        const uint32 numOwn = in->m_entryTreeCounts[l];
        bool reaches = numOwn == 0;
        for (uint32 t = 0; !reaches && t < numOwn; ++t)
            reaches = in->m_entryTrees[l][t]->IsHullVisible(in->m_frustumPoints, in->m_numFrustumPoints);
        if (reaches)
            out[1 + n++] = kResultLightEntry | in->m_entryCodes[l];
    }
    out[0] = n;
    SceneJobManager::SignalDone(in->m_node);
}
} // namespace

void Scene::KickCellJobs(SceneCell* cell)
{
    const uint32 numTrees = cell->m_numViewTrees;
    if (!numTrees)
        return;
    // The flat trees' room is taken here; they are written here when several
    // jobs share them, else by the cell's one job.
    StaticOcclusionTree** trees = static_cast<StaticOcclusionTree**>(HeapAlloc(numTrees * sizeof(StaticOcclusionTree*)));
    const OcclusionTree** sources = static_cast<const OcclusionTree**>(HeapAlloc(numTrees * sizeof(OcclusionTree*)));
    uint32 t = 0;
    for (SceneCell::ViewTree* v = cell->m_pViewTrees; v; v = v->m_next)
    {
        sources[t] = v->m_tree;
        trees[t++] = static_cast<StaticOcclusionTree*>(HeapAlloc(v->m_tree->GetFlattenedSize()));
    }
    cell->m_flatTrees = trees;

    const uint32 limit = uint32(SceneOptions::IntersectionTestsPerJob());
    const uint32 numSubCells = SceneOptions::DisableSubCells() ? 1 : cell->GetNumSubCells();
    // A cell that uses its sub-cells classifies their boxes first; otherwise
    // the cell counts as one sub-cell whose box says nothing.
    const bool classify = !SceneOptions::DisableSubCells() && cell->HasBounds();
    // The cell's lights go into the last job: those that take part in the view
    // and are not listed yet (a listed light already reaches what it shows).
    uint32 numLights = 0;
    SceneLight** lights = nullptr;
    if (!cell->GetLights().empty())
    {
        lights = static_cast<SceneLight**>(HeapAlloc(cell->GetLights().size() * sizeof(SceneLight*)));
        for (SceneLight* light : cell->GetLights())
        {
            UpdateLightForView(light);
            if ((light->m_viewFlags & (SceneLight::kViewActive | SceneLight::kViewListed)) == SceneLight::kViewActive)
                lights[numLights++] = light;
        }
    }
    // Then the entries of the lights that do not reach the view yet. A listed
    // light that lights the whole cell (or sits in it) reaches what the view
    // sees of it; the others go to the jobs with the trees of their entries.
    uint32 numLightEntries = 0;
    SceneLight** entryLights = nullptr;
    uint32* entryCodes = nullptr;
    const OcclusionTree* const** entryTrees = nullptr;
    uint32* entryTreeCounts = nullptr;
    if (const uint32 numSlots = cell->GetNumLightEntries())
    {
        entryLights = static_cast<SceneLight**>(HeapAlloc(numSlots * sizeof(SceneLight*)));
        entryCodes = static_cast<uint32*>(HeapAlloc(numSlots * 4));
        entryTrees = static_cast<const OcclusionTree* const**>(HeapAlloc(numSlots * sizeof(void*)));
        entryTreeCounts = static_cast<uint32*>(HeapAlloc(numSlots * 4));
        for (uint32 i = 0; i < numSlots; ++i)
        {
            SceneLight* light = cell->GetLightEntry(i);
            if (!light || light->GetType() == SceneLight::kDirectional ||
                light->GetType() == SceneLight::kDirectionalVariant)
                continue;
            UpdateLightForView(light);
            if (!(light->m_viewFlags & SceneLight::kViewActive) || (light->m_viewFlags & SceneLight::kViewReaches))
                continue;
            const Array<const OcclusionTree*>& own = cell->GetLightEntryTrees(i);
            if ((light->m_viewFlags & SceneLight::kViewListed) && (own.empty() || light->GetHomeCell() == cell))
            {
                light->m_viewFlags |= SceneLight::kViewReaches;
                continue;
            }
            entryLights[numLightEntries] = light;
            entryCodes[numLightEntries] = i;
            entryTrees[numLightEntries] = own.data();
            entryTreeCounts[numLightEntries++] = own.size();
        }
    }
    uint32 remaining = numLights + numLightEntries;
    for (uint32 s = 0; s < numSubCells; ++s)
        remaining += cell->GetSubCell(s)->GetNumEntities();
    // All the cell's work fits one job: its slices of every sub-cell, its lights and terrain.
    const bool single = 2 * remaining < 3 * limit;
    const uint32 maxEntries = single && numSubCells > uint32(kMaxEntriesPerJob) ? numSubCells : uint32(kMaxEntriesPerJob);
    if ((remaining == 0 && cell->GetSharedTerrainGroups().empty()) || !single)
    {
        for (uint32 i = 0; i < numTrees; ++i)
            sources[i]->Flatten(trees[i]);
        if (remaining == 0 && cell->GetSharedTerrainGroups().empty())
            return;
    }

    CellJobEntry* entries = nullptr;
    uint32 numEntries = 0, work = 0, quota = 0;
    auto startJob = [&]() {
        entries = static_cast<CellJobEntry*>(HeapAlloc(maxEntries * sizeof(CellJobEntry)));
        numEntries = 0;
        work = 0;
        // All that is left goes into one job when it is below one and a half times the limit.
        quota = (2 * remaining < 3 * limit) ? remaining : limit;
    };
    const CullingArray<Vector3>& frustumPoints = m_pViewFrustum->GetVertices();
    auto kick = [&](SceneLight* const* lights, uint32 numLights, SceneTerrain* const* terrains,
                    const BasicCullingVolume* boxes, const uint32* codes, uint32 numTerrains, bool last) {
        const uint32 numEntryItems = last ? numLightEntries : 0;
        const uint32 outWords = 1 + work + numLights + numTerrains + numEntryItems;
        uint32* output = static_cast<uint32*>(HeapAlloc((outWords * 4 + 15) & ~15u));
        output[0] = 0;
        CellJobInput* in = static_cast<CellJobInput*>(HeapAlloc(sizeof(CellJobInput)));
        SceneJobNode* node = new (HeapAlloc(sizeof(SceneJobNode))) SceneJobNode();
        in->m_node = node;
        in->m_trees = trees;
        in->m_numTrees = numTrees;
        in->m_flattenFrom = single ? sources : nullptr;
        in->m_context = &m_jobContext;
        in->m_classifyEntries = classify ? 1u : 0u;
        in->m_cell = cell;
        in->m_entries = entries;
        in->m_numEntries = numEntries;
        in->m_lights = lights;
        in->m_numLights = numLights;
        in->m_terrains = terrains;
        in->m_terrainBoxes = boxes;
        in->m_terrainCodes = codes;
        in->m_numTerrains = numTerrains;
        in->m_output = output;
        in->m_entryLights = entryLights;
        in->m_entryCodes = entryCodes;
        in->m_entryTrees = entryTrees;
        in->m_entryTreeCounts = entryTreeCounts;
        in->m_numLightEntries = numEntryItems;
        in->m_frustumPoints = frustumPoints.begin();
        in->m_numFrustumPoints = frustumPoints.size();
        in->m_break = SceneOptions::BreakOnIntersectionJob() ? 1u : 0u;
        node->m_callback = &Scene::OnCellJobDone;
        node->m_words[0] = in;
        m_viewJobManager.AddJob(&JobOcclTreeIntersections_Entry, in, 0x4000, node);
        remaining -= work + numLights + numEntryItems;
    };

    startJob();
    for (uint32 s = 0; s < numSubCells; ++s)
    {
        SceneSubCell* sub = cell->GetSubCell(s);
        uint32 first = 0;
        const uint32 count = sub->GetNumEntities();
        while (first < count)
        {
            const uint32 take = (count - first) < (quota - work) ? (count - first) : (quota - work);
            // A slice of the sub-cell's own list: nothing changes it while the view's jobs run.
            CellJobEntry& entry = entries[numEntries++];
            entry.m_boxCentre = sub->m_centre;
            entry.m_boxHalfExtents = sub->m_halfExtents;
            entry.m_entities = sub->m_entities.data() + first;
            entry.m_count = take;
            entry.m_code = kResultEntity | (s << 20) | first;
            work += take;
            first += take;
            if (!single && (work >= quota || numEntries == maxEntries))
            {
                kick(nullptr, 0, nullptr, nullptr, nullptr, 0, false);
                startJob();
            }
        }
    }
    // Then the shared terrain the view has not seen yet, as its boxes.
    const Array<SceneTerrain*>& shared = cell->GetSharedTerrainGroups();
    SceneTerrain** terrains = nullptr;
    BasicCullingVolume* boxes = nullptr;
    uint32* codes = nullptr;
    uint32 numTerrains = 0;
    if (!shared.empty())
    {
        terrains = static_cast<SceneTerrain**>(HeapAlloc(shared.size() * sizeof(SceneTerrain*)));
        boxes = static_cast<BasicCullingVolume*>(HeapAlloc(shared.size() * sizeof(BasicCullingVolume)));
        codes = static_cast<uint32*>(HeapAlloc(shared.size() * 4));
        for (uint32 i = 0; i < shared.size(); ++i)
        {
            SceneTerrain* terrain = shared[i];
            terrain->ResetForView(m_frame);
            if (terrain->m_visible)
                continue;
            Vector3 c, h;
            terrain->GetBounds(&c, &h);
            terrains[numTerrains] = terrain;
            new (&boxes[numTerrains]) BasicCullingVolume(MakeAabbVolume(c, h));
            codes[numTerrains++] = i;
        }
    }
    if (numEntries || numLights || numTerrains || numLightEntries)
        kick(lights, numLights, terrains, boxes, codes, numTerrains, true);
    // Finished jobs may be taken over at once instead of at the drain.
    if (SceneOptions::DoOutputProcessingDuringTraversal())
    {
        while (SceneJobNode* node = m_viewJobManager.PopFinished(false))
            node->m_callback(this, node->m_words);
    }
}

void Scene::OnCellJobDone(Scene* scene, void* const* words)
{
    const CellJobInput* in = static_cast<const CellJobInput*>(words[0]);
    SceneCell* cell = in->m_cell;
    const uint32* out = in->m_output;
    const uint32 n = out[0];
    for (uint32 i = 0; i < n; ++i)
    {
        const uint32 word = out[1 + i];
        switch (word & kResultKindMask)
        {
        case kResultEntity:
        {
            const uint32 subCell = (word >> 20) & 0x1FF;
            const uint32 index = word & 0xFFFFF;
            KIV_ASSERT_MSG(subCell < cell->GetNumSubCells(), "subCellIdx < m_numSubCells");
            if (subCell >= cell->GetNumSubCells())
                break;
            SceneSubCell* sub = cell->GetSubCell(subCell);
            if (index < sub->GetNumEntities())
            {
                scene->AddVisibleEntity(sub->GetEntity(index));
                if (scene->IsTracing())
                    scene->TraceItem(cell, SceneTraceItem::kEntity, sub->GetEntity(index));
            }
            break;
        }
        case kResultTerrain:
        {
            const uint32 index = word & 0xFFFFF;
            KIV_ASSERT_MSG(index < cell->GetSharedTerrainGroups().size(), "idx < m_sharedTerrainGroups.size()");
            if (index >= cell->GetSharedTerrainGroups().size())
                break;
            SceneTerrain* terrain = cell->GetSharedTerrainGroups()[index];
            terrain->ResetForView(scene->GetFrame());
            terrain->m_visible = true;
            // The cell's trees see the terrain: they go with it to its preparation.
            for (uint32 t = 0; cell->m_flatTrees && t < cell->m_numViewTrees; ++t)
            {
                SceneTerrain::ViewTreeLink* link =
                    new (scene->HeapAlloc(sizeof(SceneTerrain::ViewTreeLink))) SceneTerrain::ViewTreeLink();
                link->m_tree = cell->m_flatTrees[t];
                link->m_next = terrain->m_pViewTrees;
                terrain->m_pViewTrees = link;
            }
            if (!terrain->m_listed)
            {
                terrain->m_listed = true;
                scene->AddVisibleTerrainInstance(terrain);
            }
            if (scene->IsTracing())
                scene->TraceItem(cell, SceneTraceItem::kTerrain, terrain);
            break;
        }
        case kResultLightEntry:
        {
            const uint32 index = word & 0xFFFFF;
            KIV_ASSERT_MSG(index < cell->GetNumLightEntries(), "idx < m_staticLights.size()");
            SceneLight* light = index < cell->GetNumLightEntries() ? cell->GetLightEntry(index) : nullptr;
            if (!light)
                break;
            // Its own trees see the view: the light reaches it.
            light->m_viewFlags |= SceneLight::kViewReaches;
            const bool listed = (light->m_viewFlags & SceneLight::kViewListed) != 0;
            scene->AddVisibleLight(light);
            if (!listed && scene->IsTracing())
                scene->TraceItem(cell, SceneTraceItem::kLight, light);
            break;
        }
        case kResultLight:
        {
            const uint32 index = word & 0xFFFFF;
            KIV_ASSERT_MSG(index < in->m_numLights, "idx < m_lights.size()");
            if (index < in->m_numLights)
            {
                // Listed; whether it reaches the view its entry (or its walk) decides.
                scene->AddVisibleLight(in->m_lights[index]);
                if (scene->IsTracing())
                    scene->TraceItem(cell, SceneTraceItem::kLight, in->m_lights[index]);
            }
            break;
        }
        default:
            break;
        }
    }
}
} // namespace kiv
