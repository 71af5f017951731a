#include "kivWorld/StreamComponentOps.h"

#include "kivWorld/StreamFocus.h"
#include "kivWorld/StreamUnit.h"

#include "kivObjects/HierarchyComponent.h"
#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"
#include "kivObjects/StreamComponent.h"
#include "kivSys/DebugTimer.h"

namespace kiv
{
namespace
{
SignalCheck s_signalCheck = nullptr;
int32 s_localPlayerUnit = -1;

DebugTimeRecord& StreamComponentTimer()
{
    static DebugTimeRecord s_record("Streaming", "StreamCM_Process");
    return s_record;
}
} // namespace

void SetStreamSignalCheck(SignalCheck check)
{
    s_signalCheck = check;
}

void SetStreamUnit(Instance* instance, int32 unitId)
{
    StreamComponent* sc = instance ? instance->GetStreamComponent() : nullptr;
    if (!sc)
        return;
    if (sc->m_currentUnit != unitId)
    {
        sc->m_previousUnit = sc->m_currentUnit;
        sc->m_currentUnit = unitId;
    }
    if (HierarchyComponent* hc = instance->GetHierarchyComponent())
        for (Instance* child = hc->GetFirstChild(); child;)
        {
            HierarchyComponent* chc = child->GetHierarchyComponent();
            SetStreamUnit(child, unitId);
            child = chc ? chc->GetNextSibling() : nullptr;
        }
}

void SetStreamUnitAndIntroUnit(Instance* instance, int32 unitId, int32 introUnitId)
{
    SetStreamUnit(instance, unitId);
    if (StreamComponent* sc = instance ? instance->GetStreamComponent() : nullptr)
        sc->m_introUnit = introUnitId;
}

void ApplyStreamFlagRules(Instance* instance)
{
    StreamComponent* sc = instance ? instance->GetStreamComponent() : nullptr;
    if (!sc)
        return;
    const uint32 f1 = objdata::Flags1Of(instance->object);
    const uint32 f2 = objdata::Flags2Of(instance->object);
    sc->m_flags &= ~uint32(StreamComponent::kFollowsCurrentUnit | StreamComponent::kNoSignalCheck);
    if (((f1 & (1u << 24)) || (f2 & (1u << 14))) && !(f2 & (1u << 3)))
        sc->m_flags |= StreamComponent::kFollowsCurrentUnit;
    UpdateSignalCheckFlag(instance);
}

void UpdateSignalCheckFlag(Instance* instance)
{
    StreamComponent* sc = instance ? instance->GetStreamComponent() : nullptr;
    if (!sc)
        return;
    const uint32 f1 = objdata::Flags1Of(instance->object);
    if (!(sc->m_flags & StreamComponent::kFollowsCurrentUnit) && (f1 & 0x2000000u))
        sc->m_flags |= StreamComponent::kNoSignalCheck;
    else
        sc->m_flags &= ~uint32(StreamComponent::kNoSignalCheck);
}

void StreamCM_Process()
{
    DebugTimeScope timer(StreamComponentTimer(), 1);
    const int32 current = StreamFocus::GetInstance().m_currentUnitId;
    InstanceManager& im = InstanceManager::Get();
    for (Instance* instance = im.GetFirst(); instance;)
    {
        Instance* next = im.GetNext(instance);
        StreamComponent* sc = instance->GetStreamComponent();
        if (sc)
        {
            if (sc->m_flags & StreamComponent::kFollowsCurrentUnit)
            {
                if (sc->m_currentUnit != current && sc->m_currentUnit != s_localPlayerUnit)
                    SetStreamUnit(instance, current);
            }
            else if (!(sc->m_flags & StreamComponent::kNoSignalCheck) && s_signalCheck)
                s_signalCheck(instance);
        }
        instance = next;
    }
}
} // namespace kiv
