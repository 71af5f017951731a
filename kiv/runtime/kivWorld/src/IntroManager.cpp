#include "kivWorld/IntroManager.h"

#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"

#include "kivObjects/ComponentObjectSys.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Intro.h"
#include "kivObjects/ObjectManager.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

using namespace kiv;

namespace
{
TraceLog s_introLog("IntroManager", &g_defaultLog, TraceLog::kOff);

uint32 IntroManagerTag()
{
    static const uint32 s_tag = Alloc::AddMemTag("kivWorld/IntroManager.h");
    return s_tag;
}
} // namespace

IntroManager& IntroManager::Get()
{
    static IntroManager s_manager;
    return s_manager;
}

Intro* IntroManager::FindIntro(uint32 uniqueId, int32* unitId)
{
    for (uint32 slot = 0; slot < StreamUnit::kMaxUnits; ++slot)
    {
        StreamUnit* unit = StreamUnit::GetSlot(slot);
        if (!unit || !unit->IsLoaded() || !unit->pSOA)
            continue;
        if (Intro* intro = unit->pSOA->FindIntro(unit, uniqueId))
        {
            if (unitId)
                *unitId = unit->StreamUnitID;
            return intro;
        }
    }
    return nullptr;
}

IntroManager::IntroManager()
    : m_pending(IntroManagerTag(), true, 17), m_radial(IntroManagerTag(), true, 17), m_focus(),
      m_fallOutHeight(-1.0e30f), m_introduce(nullptr)
{
}

void IntroManager::QueueIntro(Intro* intro, uint32 unitId)
{
    if (!intro)
        return;
    if (InstanceManager::Get().FindByIntroUniqueID(intro->uniqueId))
    {
        intro->SetIntroduced();
        return;
    }
    if (intro->flagsC & Intro::kC_Queued)
        return;
    if (intro->flagsC & Intro::kC_Radial)
    {
        QueueRadialIntro(intro, unitId);
        return;
    }
    if (m_pending.FindValue(intro->uniqueId))
    {
        KIV_ASSERTF(false, "trying to queue already added intro %s", intro->GetName("(unknown)"));
        return;
    }
    PendingIntro entry = {nullptr, intro, intro->objectId, uint16(unitId), uint8(intro->dependencyCount ? 1 : 0)};
    m_pending.insert(intro->uniqueId, entry);
    intro->flagsC |= Intro::kC_Queued;
    TraceLogPrintf(s_introLog.GetIndex(), "Inserting intro for intro %d (%s) object %d\n", int(intro->uniqueId),
                   intro->GetName(), int(intro->objectId));
    if (intro->objectId)
        ObjectManager::RequestObjectLoad(intro->objectId);
}

void IntroManager::QueueRadialIntro(Intro* intro, uint32 unitId)
{
    if (!intro)
        return;
    intro->flagsC |= Intro::kC_Queued;
    KIV_ASSERTF(!m_radial.FindValue(intro->uniqueId), "trying to queue already added intro %s",
                intro->GetName("(unknown)"));
    const float* p = (intro->flagsA & Intro::kA_SavedPosition) ? intro->savedPosition : intro->position;
    RadialIntro entry = {{p[0], p[1], p[2]},
                         intro->radialDistance * intro->radialDistance,
                         intro,
                         intro->objectId,
                         uint16(unitId),
                         uint8(intro->dependencyCount ? 1 : 0)};
    if (RadialIntro* existing = m_radial.FindValue(intro->uniqueId))
        *existing = entry;
    else
        m_radial.insert(intro->uniqueId, entry);
}

void IntroManager::Release(const PendingIntro& entry)
{
    if (entry.m_objectID)
        ObjectManager::ReleaseObject(entry.m_objectID);
    if (entry.m_intro)
        entry.m_intro->flagsC &= uint8(~Intro::kC_Queued);
}

void IntroManager::RemovePendingIntro(uint32 uniqueId)
{
    auto it = m_pending.find(uniqueId);
    if (it == m_pending.end())
        return;
    Release(it.value());
    m_pending.erase(it);
}

void IntroManager::RemoveAllPendingIntros(uint32 unitId)
{
    TraceLogPrintf(s_introLog.GetIndex(), "Removing all pending intros for %d\n", int(unitId));
    for (auto it = m_pending.begin(); it != m_pending.end();)
    {
        if (it.value().m_unitID == unitId)
        {
            Release(it.value());
            it = m_pending.erase(it);
        }
        else
            ++it;
    }
    for (auto it = m_radial.begin(); it != m_radial.end();)
    {
        if (it.value().m_unitID == unitId)
        {
            it.value().m_intro->flagsC &= uint8(~Intro::kC_Queued);
            it = m_radial.erase(it);
        }
        else
            ++it;
    }
}

bool IntroManager::Process(const WorkBudget& budget)
{
    // Radial intros within reach of the focus become pending.
    for (auto it = m_radial.begin(); it != m_radial.end();)
    {
        RadialIntro& r = it.value();
        const float dx = r.m_position[0] - m_focus.x, dy = r.m_position[1] - m_focus.y,
                    dz = r.m_position[2] - m_focus.z;
        if (dx * dx + dy * dy + dz * dz > r.m_radiusSquared)
        {
            ++it;
            continue;
        }
        Instance* live = InstanceManager::Get().FindByIntroUniqueID(r.m_intro->uniqueId);
        KIV_ASSERTF(!live, "intro %d already introduced", int(r.m_intro->uniqueId));
        if (!live && !m_pending.FindValue(r.m_intro->uniqueId))
        {
            PendingIntro entry = {nullptr, r.m_intro, r.m_objectID, r.m_unitID, r.m_introDep};
            m_pending.insert(r.m_intro->uniqueId, entry);
            if (r.m_objectID)
                ObjectManager::RequestObjectLoad(r.m_objectID);
        }
        it = m_radial.erase(it);
    }

    ObjectTrackerRegistry* registry = ObjectTrackerRegistry::Get();
    for (auto it = m_pending.begin(); it != m_pending.end();)
    {
        if (budget.IsSpent())
            return true;
        PendingIntro& entry = it.value();
        ObjectTracker* tracker = registry ? registry->TryGetObjectTracker(entry.m_objectID) : nullptr;
        if (!entry.m_intro || !tracker || tracker->objectStatus != OBJECTTRACKER_LOADED)
        {
            ++it;
            continue;
        }
        Instance* instance = m_introduce ? m_introduce(entry.m_intro, entry.m_unitID)
                                         : ComponentObjectSys::IntroduceInstance(entry.m_intro, nullptr, nullptr,
                                                                                 false, nullptr);
        // An intro that will not be retried (introduced elsewhere, faulty or
        // modelview-only objects) is done as well.
        if (!instance && !entry.m_intro->IsIntroduced())
        {
            ++it;
            continue;
        }
        TraceLogPrintf(s_introLog.GetIndex(), "Intro for id %d object %d - save info %x - introduced (or deleted)\n",
                       int(entry.m_intro->uniqueId), int(entry.m_objectID), 0u);
        Release(entry);
        it = m_pending.erase(it);
    }
    return false;
}

bool IntroManager::UnitIntrosPending(uint32 unitId) const
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
    {
        if (it.value().m_unitID == unitId)
            return true;
    }
    return false;
}

void IntroManager::OffsetRadialIntros(const Vector3& offset)
{
    for (auto it = m_radial.begin(); it != m_radial.end(); ++it)
    {
        it.value().m_position[0] += offset.x;
        it.value().m_position[1] += offset.y;
        it.value().m_position[2] += offset.z;
    }
}

void IntroManager::OnRadialRemoval(Instance* instance, Intro* intro, int32 unitId)
{
    if (!instance || !intro)
        return;
    const bool onPlace = instance->position.x == intro->position[0] && instance->position.y == intro->position[1] &&
                         instance->position.z == intro->position[2];
    if (onPlace)
        intro->flagsA &= uint8(~Intro::kA_SavedPosition);
    else
    {
        intro->savedPosition[0] = instance->position.x;
        intro->savedPosition[1] = instance->position.y;
        intro->savedPosition[2] = instance->position.z;
        intro->savedPosition[3] = instance->position.w;
        intro->flagsA |= Intro::kA_SavedPosition;
    }
    intro->flagsB &= uint8(~Intro::kB_Introduced);
    intro->flagsC &= uint8(~Intro::kC_Queued);
    QueueRadialIntro(intro, uint32(unitId));
}

void IntroManager::Clear()
{
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        Release(it.value());
    m_pending.clear();
    for (auto it = m_radial.begin(); it != m_radial.end(); ++it)
        it.value().m_intro->flagsC &= uint8(~Intro::kC_Queued);
    m_radial.clear();
}
