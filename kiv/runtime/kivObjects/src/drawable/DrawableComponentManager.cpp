#include "kivObjects/DrawableComponentManager.h"

#include "kivObjects/CoreComponents.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceDrawable.h"
#include "kivObjects/MeshComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/SkeletonCalc.h"

#include "kivMulticore/Job.h"
#include "kivMulticore/JobChain.h"
#include "kivMulticore/JobSystem.h"
#include "kivSys/TraceLog.h"

#include <cmath>

namespace kiv
{
namespace
{
TraceLog s_drawableLog("Drawable", &g_defaultLog, TraceLog::kOn);
uint32 s_lastJobCount;
} // namespace

InstanceDrawable* DrawableComponentManager::CreateComponents(Instance* instance, int32 modelIndex)
{
    if (modelIndex < 0)
        TraceLogPrintf(s_drawableLog.GetIndex(), "%s: DrawableComponent: No model set\n",
                       objdata::NameOf(instance->object));
    MeshComponent* mesh = CoreComponents::Meshes().TryToGet(instance->handle);
    if (!mesh)
        mesh = CoreComponents::Meshes().Create(instance->handle);
    if (mesh)
    {
        mesh->m_owner = instance;
        mesh->SetModel(modelIndex);
        instance->SetTableEntry(Instance::kPosMesh, mesh);
    }
    InstanceDrawable* drawable = CoreComponents::Drawables().Create(instance->handle);
    if (!drawable)
        return nullptr;
    instance->SetTableEntry(Instance::kPosDrawable, drawable);
    drawable->Init(instance);
    return drawable;
}

void* DrawableComponentManager::CreateFromData(Instance* instance, const void* data)
{
    const int32 modelIndex = data ? objdata::Read<int32>(data, 0) : 0;
    InstanceDrawable* drawable = CreateComponents(instance, modelIndex);
    if (drawable)
    {
        const bool toScene = data ? objdata::Read<uint8>(data, 4) != 0 : true;
        const bool flag8 = data ? objdata::Read<uint8>(data, 5) != 0 : true;
        if (toScene)
            drawable->AddToScene(InstanceDrawable::kSceneEntity);
        if (flag8)
            drawable->AddToScene(InstanceDrawable::kSceneStatic);
    }
    return drawable;
}

void DrawableComponentManager::Destroy(Instance* instance)
{
    if (InstanceDrawable* d = CoreComponents::Drawables().TryToGet(instance->handle))
        CoreComponents::Drawables().Destroy(d);
    if (MeshComponent* m = CoreComponents::Meshes().TryToGet(instance->handle))
        CoreComponents::Meshes().Destroy(m);
    instance->SetTableEntry(Instance::kPosDrawable, nullptr);
    instance->SetTableEntry(Instance::kPosMesh, nullptr);
}

uint32 DrawableComponentManager::ProcessFrame(const float cameraPosition[3], bool useJobs)
{
    ComponentArray<InstanceDrawable>& drawables = CoreComponents::Drawables();
    s_lastJobCount = 0;
    const bool workers = useJobs && JobSystem::IsMulticoreEnabled();
    JobChain* chain = nullptr;
    JobChain localChain(false);
    if (workers)
    {
        chain = &localChain;
        chain->Begin();
    }
    // Drawables are drawn in array order once their bones are ready. Until
    // the first skeleton job of the frame is queued nothing waits, so each is
    // drawn as soon as it is prepared (one pass over the array); from the
    // first job on, the rest are drawn after the job chain is done.
    uint32 drawn = 0;
    InstanceDrawable* firstDeferred = nullptr;
    for (InstanceDrawable* d = drawables.GetFirst(); d; d = drawables.GetNext(d))
    {
        Instance* instance = d->GetInstance();
        if (!instance || !d->IsInScene())
            continue;
        const float dx = instance->position.x - cameraPosition[0];
        const float dy = instance->position.y - cameraPosition[1];
        const float dz = instance->position.z - cameraPosition[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        d->PrepareDraw(distance, 1);
        if (SkeletonJobInput* in = d->GetSkeletonJob())
        {
            ++s_lastJobCount;
            if (!firstDeferred)
                firstDeferred = d;
            Job job;
            if (!InitCalcSkeletonJob(job, in))
                continue;
            if (chain)
                chain->AddJob(job);
            else
                job.m_entry(&job);
        }
        else if (!firstDeferred)
        {
            d->Draw(distance);
            ++drawn;
        }
    }
    if (chain)
    {
        chain->Kick();
        chain->WaitUntilDone();
        chain->End();
    }
    for (InstanceDrawable* d = firstDeferred; d; d = drawables.GetNext(d))
    {
        if (!d->GetInstance() || !d->IsInScene())
            continue;
        d->Draw(d->GetDrawDistance());
        ++drawn;
    }
    return drawn;
}

uint32 DrawableComponentManager::GetLastJobCount()
{
    return s_lastJobCount;
}
} // namespace kiv
