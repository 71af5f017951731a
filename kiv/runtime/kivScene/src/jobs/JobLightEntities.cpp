// The dynamic-entity job of a light in a cell: tests the entities of the cell's
// sub-cells that the light's volume reaches against the light (volume and
// masks) and reports the lit ones; the completion hands them to the view's
// entities' light lists.

#include "kivMulticore/Job.h"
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
    uint32 m_numEntities;
    SceneEntity** m_output;   // written: the lit entities
    uint32 m_numOutput;       // written
    uint32 m_pad[2];
};

void JobFindDynamicEntities_Entry(const Job* job)
{
    LightJobInput* in = const_cast<LightJobInput*>(static_cast<const LightJobInput*>(job->m_slots[0].m_input.m_buffer));
    const BasicCullingVolume& volume = in->m_light->GetVolume();
    const uint32 mask = in->m_light->GetLightMask();
    uint32 n = 0;
    for (uint32 i = 0; i < in->m_numEntities; ++i)
    {
        SceneEntity* e = in->m_entities[i];
        if ((e->GetLightMask() & mask) != 0 && VolumesMeet(volume, e->GetBoundingVolume()))
            in->m_output[n++] = e;
    }
    in->m_numOutput = n;
    SceneJobManager::SignalDone(in->m_node);
}
} // namespace

void Scene::KickLightJobs(SceneLight* light, SceneCell* cell)
{
    const uint32 limit = uint32(SceneOptions::IntersectionTestsPerJob());
    const uint32 numSubCells = SceneOptions::DisableSubCells() ? 1 : cell->GetNumSubCells();
    uint32 remaining = 0;
    for (uint32 s = 0; s < numSubCells; ++s)
    {
        SceneSubCell* sub = cell->GetSubCell(s);
        if (VolumeMeetsAabb(light->GetVolume(), sub->m_centre, sub->m_halfExtents) || !cell->HasBounds())
            remaining += sub->GetNumEntities();
    }
    if (remaining == 0)
        return;
    SceneEntity** batch = nullptr;
    uint32 count = 0, quota = 0;
    auto start = [&]() {
        quota = (2 * remaining < 3 * limit) ? remaining : limit;
        batch = static_cast<SceneEntity**>(HeapAlloc(quota * sizeof(SceneEntity*)));
        count = 0;
    };
    auto kick = [&]() {
        LightJobInput* in = static_cast<LightJobInput*>(HeapAlloc(sizeof(LightJobInput)));
        SceneJobNode* node = new (HeapAlloc(sizeof(SceneJobNode))) SceneJobNode();
        in->m_node = node;
        in->m_light = light;
        in->m_entities = batch;
        in->m_numEntities = count;
        in->m_output = static_cast<SceneEntity**>(HeapAlloc(count * sizeof(SceneEntity*)));
        in->m_numOutput = 0;
        node->m_callback = &Scene::OnLightJobDone;
        node->m_words[0] = in;
        Job job;
        job.m_entry = &JobFindDynamicEntities_Entry;
        job.m_stackSize = 0x1000;
        job.AddInput(in, sizeof(LightJobInput));
        m_lightJobManager.AddJob(job, node);
        remaining -= count;
    };
    start();
    for (uint32 s = 0; s < numSubCells; ++s)
    {
        SceneSubCell* sub = cell->GetSubCell(s);
        if (cell->HasBounds() && !VolumeMeetsAabb(light->GetVolume(), sub->m_centre, sub->m_halfExtents))
            continue;
        for (uint32 i = 0; i < sub->GetNumEntities(); ++i)
        {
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
    if (count)
        kick();
}

void Scene::OnLightJobDone(Scene* scene, void* const* words)
{
    const LightJobInput* in = static_cast<const LightJobInput*>(words[0]);
    for (uint32 i = 0; i < in->m_numOutput; ++i)
        scene->AddLitEntity(in->m_output[i], in->m_light);
}
} // namespace kiv
