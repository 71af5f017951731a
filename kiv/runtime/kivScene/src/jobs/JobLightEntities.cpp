// The dynamic-entity job of a light in a cell: tests the entities of the cell's
// sub-cells that the light's volume reaches against the light (volume and
// masks) and reports the lit ones; the completion hands them to the view's
// entities' light lists.

#include "kivRender/common/IDrawable.h"
#include "kivRender/culling/CullingIntersection.h"
#include "kivRender/culling/PackedConvexHull.h"
#include "kivScene/OcclusionTree.h"
#include "kivScene/Scene.h"
#include "kivScene/SceneCell.h"
#include "kivScene/SceneEntity.h"
#include "kivScene/SceneLight.h"
#include "kivScene/SceneOptions.h"

#include <new>

namespace kiv
{
namespace
{
struct LightJobInput
{
    SceneJobNode* m_node;
    SceneLight* m_light;
    SceneEntity* const* m_entities;
    const uint8* m_partial;   // per entity: its sub-cell lies only partly in the light
    uint32 m_numEntities;
    SceneEntity** m_output;   // written: the lit entities and the shadow casters
    uint8* m_outputFlags;     // written: bit 0 lit, bit 1 casts the light's shadow
    uint32 m_numOutput;       // written
    const OcclusionTree* const* m_trees;  // the light's trees in the cell: partial entities must be seen by one
    uint32 m_numTrees;
    uint32 m_break;  // stop in the debugger first
    uint32 m_pad;
};
static_assert(sizeof(LightJobInput) % 16 == 0, "job inputs are whole 16-byte blocks");

void JobFindDynamicEntities_Entry(const void* input)
{
    LightJobInput* in = const_cast<LightJobInput*>(static_cast<const LightJobInput*>(input));
    // "kivScene/Jobs/Break on intersection job": stop in the debugger before any work.
    if (in->m_break)
        KIV_ASSERT(false);
    const BasicCullingVolume& volume = in->m_light->GetVolume();
    const uint32 mask = in->m_light->m_viewLightMask;
    const uint32 shadowMask = in->m_light->m_viewShadowMask;
    const bool shadowTest = in->m_light->CastsShadows();
    uint32 n = 0;
    for (uint32 i = 0; i < in->m_numEntities; ++i)
    {
        SceneEntity* e = in->m_entities[i];
        if (i + 1 < in->m_numEntities)
            __builtin_prefetch(in->m_entities[i + 1]);
        // Lit: its lighting class takes dynamic lights (lit, not by irradiance) and the masks match.
        const bool lit = (e->GetLightingFlags() & (kLightingLit | kLightingIrradiance)) == kLightingLit &&
                         (e->GetLightMask() & mask) != 0;
        const PackedConvexHull* hull = in->m_light->m_pViewShadowHull;
        const bool caster = shadowTest && e->CastsShadows() && (e->GetLightMask() & shadowMask) != 0 &&
                            (!hull || Intersects(*hull, e->GetBoundingVolume()));
        if ((!lit && !caster) || !e->TestLodDistance(in->m_light->GetScene()->GetJobContext()))
            continue;
        // An entity of a sub-cell the light covers wholly needs no volume test.
        if (in->m_partial[i] && !VolumesMeet(volume, e->GetBoundingVolume()))
            continue;
        // In a sub-cell the light reaches only partly through its trees, the
        // entity is lit when one of them sees it; a caster in the shadow volume
        // casts whatever the trees say.
        bool litHere = lit;
        if (lit && in->m_partial[i] && in->m_numTrees)
        {
            bool seen = false;
            for (uint32 t = 0; t < in->m_numTrees && !seen; ++t)
                seen = in->m_trees[t]->IsVisible(e->GetBoundingVolume());
            litHere = seen;
        }
        if (!litHere && !caster)
            continue;
        in->m_output[n] = e;
        in->m_outputFlags[n++] = uint8((litHere ? 1 : 0) | (caster ? 2 : 0));
    }
    in->m_numOutput = n;
    SceneJobManager::SignalDone(in->m_node);
}
} // namespace

void Scene::KickLightJobs(SceneLight* light, SceneCell* cell)
{
    // How the light covers each sub-cell: from the marks of the light's entry
    // in the cell (lights that are not dynamic), else tested now.
    const uint32 limit = uint32(SceneOptions::IntersectionTestsPerJob());
    const uint32 numSubCells = SceneOptions::DisableSubCells() ? 1 : cell->GetNumSubCells();
    const int32 entry = light->IsDynamic() ? -1 : cell->FindLightEntry(light);
    const bool marked = entry >= 0 && uint32(entry) < SceneCell::kForwardSlots && numSubCells == cell->GetNumSubCells();
    const uint64 bit = marked ? uint64(1) << entry : 0;
    uint8* cover = static_cast<uint8*>(HeapAlloc(numSubCells));  // 0 none, 1 partly, 2 wholly
    uint32 remaining = 0;
    for (uint32 s = 0; s < numSubCells; ++s)
    {
        SceneSubCell* sub = cell->GetSubCell(s);
        if (marked)
            cover[s] = (sub->m_fullyLitMask & bit) ? 2 : ((sub->m_partlyLitMask & bit) ? 1 : 0);
        else
            cover[s] = (!cell->HasBounds() || VolumeMeetsAabb(light->GetVolume(), sub->m_centre, sub->m_halfExtents)) ? 1 : 0;
        if (cover[s])
            remaining += sub->GetNumEntities();
    }
    if (remaining == 0)
        return;
    SceneEntity** batch = nullptr;
    uint8* partial = nullptr;
    uint32 count = 0, quota = 0;
    auto start = [&]() {
        quota = (2 * remaining < 3 * limit) ? remaining : limit;
        batch = static_cast<SceneEntity**>(HeapAlloc(quota * sizeof(SceneEntity*)));
        partial = static_cast<uint8*>(HeapAlloc(quota));
        count = 0;
    };
    auto kick = [&]() {
        LightJobInput* in = static_cast<LightJobInput*>(HeapAlloc(sizeof(LightJobInput)));
        SceneJobNode* node = new (HeapAlloc(sizeof(SceneJobNode))) SceneJobNode();
        in->m_node = node;
        in->m_light = light;
        in->m_entities = batch;
        in->m_partial = partial;
        in->m_numEntities = count;
        in->m_output = static_cast<SceneEntity**>(HeapAlloc(count * sizeof(SceneEntity*)));
        in->m_outputFlags = static_cast<uint8*>(HeapAlloc(count));
        in->m_numOutput = 0;
        in->m_trees = marked ? cell->GetLightEntryTrees(uint32(entry)).data() : nullptr;
        in->m_numTrees = marked ? cell->GetLightEntryTrees(uint32(entry)).size() : 0;
        in->m_break = SceneOptions::BreakOnIntersectionJob() ? 1u : 0u;
        node->m_callback = &Scene::OnLightJobDone;
        node->m_words[0] = in;
        m_lightJobManager.AddJob(&JobFindDynamicEntities_Entry, in, 0x1000, node);
        remaining -= count;
    };
    start();
    // Wholly covered sub-cells first, then the partly covered ones.
    for (uint32 pass = 2; pass >= 1; --pass)
    {
        for (uint32 s = 0; s < numSubCells; ++s)
        {
            if (cover[s] != pass)
                continue;
            SceneSubCell* sub = cell->GetSubCell(s);
            for (uint32 i = 0; i < sub->GetNumEntities(); ++i)
            {
                partial[count] = pass == 1 ? 1 : 0;
                batch[count++] = sub->GetEntity(i);
                if (count == quota)
                {
                    kick();
                    if (remaining)
                        start();
                    else
                        count = 0;
                }
            }
        }
    }
    if (count)
        kick();
}

namespace
{
struct ShadowTestingInput
{
    SceneJobNode* m_node;
    SceneLight* m_light;
    SceneEntity* const* m_casters;
    uint32 m_count;
    SceneEntity** m_output;
    uint32 m_numOutput;       // written
    const SceneJobContext* m_context;
    uint32 m_pad;
};
static_assert(sizeof(ShadowTestingInput) % 16 == 0, "job inputs are whole 16-byte blocks");

void JobShadowTesting_Entry(const void* input)
{
    ShadowTestingInput* in =
        const_cast<ShadowTestingInput*>(static_cast<const ShadowTestingInput*>(input));
    const PackedConvexHull* hull = in->m_light->m_pViewShadowHull;
    const uint32 mask = in->m_light->m_viewShadowMask;
    uint32 n = 0;
    for (uint32 i = 0; i < in->m_count; ++i)
    {
        SceneEntity* e = in->m_casters[i];
        if (i + 1 < in->m_count)
            __builtin_prefetch(in->m_casters[i + 1]);
        if (e->CastsShadows() && (e->GetLightMask() & mask) && e->TestLodDistance(*in->m_context) &&
            (!hull || Intersects(*hull, e->GetBoundingVolume())))
            in->m_output[n++] = e;
    }
    in->m_numOutput = n;
    SceneJobManager::SignalDone(in->m_node);
}
} // namespace

void Scene::KickShadowTestingJobs(SceneLight* light)
{
    const Array<SceneEntity*>& casters = light->GetShadowCasters();
    const uint32 limit = uint32(SceneOptions::IntersectionTestsPerJob());
    uint32 first = 0;
    while (first < casters.size())
    {
        const uint32 remaining = casters.size() - first;
        const uint32 count = (2 * remaining < 3 * limit) ? remaining : limit;
        ShadowTestingInput* in = static_cast<ShadowTestingInput*>(HeapAlloc(sizeof(ShadowTestingInput)));
        SceneJobNode* node = new (HeapAlloc(sizeof(SceneJobNode))) SceneJobNode();
        in->m_node = node;
        in->m_light = light;
        // The caster list does not change while the view's jobs run.
        in->m_casters = casters.data() + first;
        in->m_count = count;
        in->m_output = static_cast<SceneEntity**>(HeapAlloc(count * sizeof(SceneEntity*)));
        in->m_numOutput = 0;
        in->m_context = &m_jobContext;
        node->m_callback = &Scene::OnShadowTestingDone;
        node->m_words[0] = in;
        m_lightJobManager.AddJob(&JobShadowTesting_Entry, in, 0x1000, node);
        first += count;
    }
}

void Scene::OnShadowTestingDone(Scene* scene, void* const* words)
{
    const ShadowTestingInput* in = static_cast<const ShadowTestingInput*>(words[0]);
    for (uint32 i = 0; i < in->m_numOutput; ++i)
        scene->AddShadowEntity(in->m_output[i], in->m_light);
}

void Scene::OnLightJobDone(Scene* scene, void* const* words)
{
    const LightJobInput* in = static_cast<const LightJobInput*>(words[0]);
    for (uint32 i = 0; i < in->m_numOutput; ++i)
    {
        if (in->m_outputFlags[i] & 1)
            scene->AddLitEntity(in->m_output[i], in->m_light);
        // Dynamic lights find their casters here; static ones keep theirs.
        if ((in->m_outputFlags[i] & 2) && (in->m_light->IsDynamic() || SceneOptions::MakeLightsDynamic()))
            scene->AddShadowEntity(in->m_output[i], in->m_light);
    }
}
} // namespace kiv
