#include "kivWorld/CrossReference.h"

#include "kivObjects/Instance.h"
#include "kivObjects/InstanceManager.h"
#include "kivObjects/Object.h"
#include "kivSys/Assert.h"
#include "kivSys/TraceLog.h"

namespace kiv
{
namespace
{
struct CrossReference
{
    InstanceHandle waiting;
    uint32 neededId;
    CrossReferenceHelper::Callback callback;
    uint32 userValue;
};

CrossReference s_records[CrossReferenceHelper::kMaxRecords];

TraceLog& CrossReferenceLog()
{
    static TraceLog s_log("CrossReference", &g_defaultLog, TraceLog::kInherit);
    return s_log;
}

Instance* Resolved(const CrossReference& r)
{
    return r.waiting.IsNull() ? nullptr : r.waiting.GetInstance();
}

const char* ObjectNameOf(const Instance* i)
{
    return i && i->object ? objdata::NameOf(i->object) : "?";
}
} // namespace

void CrossReferenceHelper::RequestCrossReference(Instance* waiting, uint32 neededId, Callback callback,
                                                 uint32 userValue)
{
    KIV_ASSERT_MSG(callback != nullptr, "callback != 0");
    if (Instance* found = InstanceManager::Get().FindByIntroUniqueID(neededId))
    {
        if (callback)
            callback(waiting, found, userValue);
        return;
    }
    AddCrossReference(waiting, neededId, callback, userValue);
}

bool CrossReferenceHelper::AddCrossReference(Instance* waiting, uint32 neededId, Callback callback, uint32 userValue)
{
    KIV_ASSERT_MSG(callback != nullptr, "callback != 0");
    for (CrossReference& r : s_records)
    {
        if (Resolved(r))
            continue;
        r.waiting = waiting ? waiting->handle : InstanceHandle();
        r.neededId = neededId;
        r.callback = callback;
        r.userValue = userValue;
        return true;
    }
    KIV_ASSERT_MSG(false, "Too many cross references were added");
    return false;
}

void CrossReferenceHelper::ResolveCrossReferences(Instance* newInstance)
{
    if (!newInstance)
        return;
    for (CrossReference& r : s_records)
    {
        Instance* waiting = Resolved(r);
        if (!waiting || r.neededId != newInstance->introUniqueID)
            continue;
        TraceLogPrintf(CrossReferenceLog().GetIndex(), "Handling CrossReference: %s:%u needed %s:%u\n",
                       ObjectNameOf(waiting), waiting->introUniqueID, ObjectNameOf(newInstance),
                       newInstance->introUniqueID);
        const Callback callback = r.callback;
        const uint32 value = r.userValue;
        r.waiting = InstanceHandle();
        if (callback)
            callback(waiting, newInstance, value);
    }
}

void CrossReferenceHelper::RemoveCrossReferences(Instance* instance)
{
    for (CrossReference& r : s_records)
        if (Resolved(r) == instance)
            r.waiting = InstanceHandle();
}

uint32 CrossReferenceHelper::DumpPendingCrossReferences()
{
    const int log = CrossReferenceLog().GetIndex();
    TraceLogPrintf(log, ">>>>> PENDING CROSS REFERENCES <<<<<\n");
    uint32 n = 0;
    for (const CrossReference& r : s_records)
    {
        if (Instance* w = Resolved(r))
        {
            TraceLogPrintf(log, "%s:%u is still waiting for introUniqueID %u\n", ObjectNameOf(w), w->introUniqueID,
                           r.neededId);
            ++n;
        }
    }
    if (!n)
        TraceLogPrintf(log, "There are no pending cross references.\n");
    TraceLogPrintf(log, "\n");
    return n;
}

void CrossReferenceHelper::ClearCrossReferences()
{
    for (CrossReference& r : s_records)
        r.waiting = InstanceHandle();
}

uint32 CrossReferenceHelper::GetNumPending()
{
    uint32 n = 0;
    for (const CrossReference& r : s_records)
        n += Resolved(r) ? 1u : 0u;
    return n;
}
} // namespace kiv
