#include "kivWorld/IntroRemoval.h"
#include "kivWorld/WorldOptions.h"

#include "kivWorld/InstanceSave.h"
#include "kivWorld/IntroManager.h"
#include "kivWorld/WorkBudget.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/IntroComponent.h"
#include "kivObjects/Object.h"
#include "kivObjects/ObjectComponent.h"
#include "kivObjects/StreamComponent.h"
#include "kivSys/Array.h"
#include "kivSys/Assert.h"
#include "kivSys/Option.h"
#include "kivSys/ProfileSpan.h"

namespace kiv
{
namespace
{
struct RemoveProcess
{
    uint32 unitId;
    int16 streamLayer;
    uint8 flags;
};

Array<RemoveProcess>& Processes()
{
    static Array<RemoveProcess> s_processes;
    return s_processes;
}

Option<bool>& ForceIncremental()
{
    return WorldOptions::RemoveForceIncremental();
}
Option<bool>& ForceImmediate()
{
    return WorldOptions::RemoveForceImmediate();
}
Option<bool>& ForceIncrementalOnExcluded()
{
    return WorldOptions::RemoveForceIncrementalOnExcluded();
}

const uint32 kExcludedObjectFlag = 0x4000000;

bool MatchesProcess(Instance* instance, const RemoveProcess& p, bool skipExcluded, Intro** introOut)
{
    const StreamComponent* sc = instance->GetStreamComponent();
    const IntroComponent* ic = instance->GetIntroComponent();
    if (!sc || !ic || !ic->m_intro || uint32(sc->m_introUnit) != p.unitId || ic->m_intro->m_streamLayer != p.streamLayer)
        return false;
    if (skipExcluded && (objdata::Flags1Of(instance->object) & kExcludedObjectFlag))
        return false;
    *introOut = ic->m_intro;
    return true;
}

IntroRemoval::Status Execute(const RemoveProcess& p, bool skipExcluded, uint32 budget)
{
    ProfileSpan::Enter("IntroManager::RemoveProcessExecute");
    KeepSaveBlocksScope keep;
    uint32 left = budget;
    InstanceManager& im = InstanceManager::Get();
    bool stopped = false;
    for (Instance* instance = im.GetFirst(); instance;)
    {
        Intro* intro = nullptr;
        if (!MatchesProcess(instance, p, skipExcluded, &intro))
        {
            instance = im.GetNext(instance);
            continue;
        }
        const uint64 start = WorkBudget::Now();
        instance = IntroRemoval::RemoveIntroInstance(instance, intro, budget);
        if (budget != 0)
        {
            const uint64 spent = WorkBudget::Now() - start;
            if (spent >= left)
            {
                stopped = instance != nullptr;
                break;
            }
            left -= uint32(spent);
        }
    }
    im.RemoveQueuedInstances();
    im.RemoveQueuedInstances();
    ProfileSpan::Leave();
    return stopped ? IntroRemoval::kBudgetSpent : IntroRemoval::kDone;
}
} // namespace

void IntroRemoval::RemoveProcessBegin(uint32 unitId, int32 streamLayer, bool clearForAll, bool immediate)
{
    KIV_UNUSED(clearForAll);
    RemoveProcess p;
    p.unitId = unitId;
    p.streamLayer = int16(streamLayer);
    p.flags = kFirstPassDue | kBegun;
    if (ForceImmediate().Get() || (!ForceIncremental().Get() && immediate))
        p.flags |= kImmediate;
    // The unit's intros still waiting to be introduced would come back: drop them.
    IntroManager::Get().RemoveAllPendingIntros(unitId);
    Processes().push_back(p);
}

bool IntroRemoval::RemoveProcessUpdate(uint32 budget)
{
    ProfileSpan::Enter("IntroManager::RemoveProcessUpdate");
    Array<RemoveProcess>& list = Processes();
    for (uint32 i = 0; i < list.size();)
    {
        if (list[i].flags & kImmediate)
        {
            const Status status = Execute(list[i], false, 0);
            KIV_ASSERT_MSG(status == kDone, "status == RemoveProcessStatus_Done");
            list.erase(list.begin() + i);
        }
        else
            ++i;
    }
    uint32 left = budget;
    while (!list.empty())
    {
        const uint64 start = WorkBudget::Now();
        if (list[0].flags & kFirstPassDue)
        {
            list[0].flags &= uint8(~kFirstPassDue);
            if (!ForceIncrementalOnExcluded().Get())
            {
                const Status status = Execute(list[0], true, 0);
                KIV_ASSERT_MSG(status == kDone, "status == RemoveProcessStatus_Done");
            }
        }
        const Status status = Execute(list[0], false, left);
        if (budget != 0)
        {
            const uint64 spent = WorkBudget::Now() - start;
            left = spent >= left ? 1u : left - uint32(spent);
        }
        if (status != kDone)
            break;
        list.erase(list.begin());
    }
    ProfileSpan::Leave();
    return !list.empty();
}

void IntroRemoval::RemoveProcessFlush(uint32 unitId, int32 streamLayer)
{
    ProfileSpan::Enter("IntroManager::RemoveProcessFlush");
    Array<RemoveProcess>& list = Processes();
    for (uint32 i = 0; i < list.size();)
    {
        if (list[i].unitId == unitId && list[i].streamLayer == streamLayer)
        {
            const RemoveProcess p = list[i];
            list.erase(list.begin() + i);
            const Status status = Execute(p, false, 0);
            KIV_ASSERT_MSG(status == kDone, "status == RemoveProcessStatus_Done");
        }
        else
            ++i;
    }
    ProfileSpan::Leave();
}

void IntroRemoval::RemoveProcessFlushAll()
{
    RemoveProcessUpdate(0);
    KIV_ASSERT_MSG(Processes().empty(), "status == RemoveProcessStatus_Done");
}

uint32 IntroRemoval::GetNumProcesses()
{
    return Processes().size();
}

void IntroRemoval::Clear()
{
    Processes().clear();
}

Instance* IntroRemoval::RemoveIntroInstance(Instance* instance, Intro* intro, uint32 budget)
{
    KIV_ASSERT_MSG(intro != nullptr, "intro != 0");
    KIV_ASSERT_MSG(instance != nullptr, "instance != 0");
    if (!instance)
        return nullptr;
    InstanceManager& im = InstanceManager::Get();
    Instance::QueueForRemoval(instance);
    if (ObjectComponent* oc = instance->GetObjectComponent())
        oc->m_flags &= ~uint32(ObjectComponent::kKilledClear);
    if (intro)
        intro->flagsB &= uint8(~Intro::kB_Introduced);
    Instance* next = im.GetNext(instance);
    if (budget != 0)
    {
        const uint32 before = im.GetCount();
        im.RemoveQueuedInstances();
        im.RemoveQueuedInstances();
        // Removing one instance may have taken others (children, sections):
        // the remembered link may be stale, so the walk starts over. (When
        // nothing went, the link is still good; starting over would find the
        // same instance again.)
        if (before - im.GetCount() > 1)
            return im.GetFirst();
    }
    return next;
}
} // namespace kiv
