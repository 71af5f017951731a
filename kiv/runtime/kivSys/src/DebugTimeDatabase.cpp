#include "kivSys/DebugTimeDatabase.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"
#include "kivSys/DebugTimeGroup.h"
#include "kivSys/DebugTimer.h"
#include "kivSys/SysRegistrations.h"
#include "kivSys/TraceLog.h"

#include <strings.h>

namespace kiv
{
DebugTimeDatabase* DebugTimeDatabase::s_instance = nullptr;

namespace
{
DebugTimeSubSystemsRecord s_frameTimer("Global", "Frame");
TraceLog s_debugTimerLog("DebugTimer", &g_defaultLog, TraceLog::kInherit);

const char* const kNoGroup = "None";

// "Stats Menu/Timer Group" changes: hide the group shown so far, show the new one.
bool OnTimerGroupChange(Option<const char*>* option, const char** value)
{
    const char* oldName = option->Get();
    if (oldName && strcasecmp(oldName, kNoGroup) != 0)
    {
        if (DebugTimeGroup* old = DebugTimeGroup::FindNoCase(oldName))
        {
            old->SetEnabled(false);
            if (DebugTimeDatabase* db = DebugTimeDatabase::GetIfCreated())
                db->RequestReset();
        }
    }
    const char* newName = value ? *value : nullptr;
    if (newName && strcasecmp(newName, kNoGroup) != 0)
    {
        if (DebugTimeGroup* group = DebugTimeGroup::FindNoCase(newName))
            group->SetEnabled(true);
    }
    return true;
}

// A record measured something this frame when it has time or a count.
bool MeasuredThisFrame(const DebugTimeRecord& record)
{
    if (record.GetThisFrame() != 0)
        return true;
    const DebugTimeCounts* counts = record.GetCounts();
    return counts && counts->m_count != 0;
}
} // namespace

TraceLog& DebugTimerLog()
{
    return s_debugTimerLog;
}

DebugTimeSubSystemsRecord& DebugTimeDatabase::GetFrameTimer()
{
    return s_frameTimer;
}

DebugTimeDatabase::DebugTimeDatabase()
    : m_listeners(kMemTagDebug), m_resetRequested(false), m_updateAll(true), m_groupNames(kMemTagDebug)
{
}

DebugTimeDatabase::~DebugTimeDatabase()
{
}

void DebugTimeDatabase::Create()
{
    KIV_ASSERT(s_instance == 0);
    if (s_instance)
        return;
    s_instance = KIV_NEW(DebugTimeDatabase, kMemTagDebug);
    if (!s_instance)
        return;
    static bool s_callbackInstalled = false;
    if (!s_callbackInstalled)
    {
        SysOptions::TimerGroup().SetOnPreModify(&OnTimerGroupChange);
        s_callbackInstalled = true;
    }
    s_instance->RebuildGroupNames();
    if (DebugTimeGroup* group = s_frameTimer.GetGroup())
        group->SetEnabled(true);
}

void DebugTimeDatabase::Destroy()
{
    KIV_ASSERT(s_instance != 0);
    if (!s_instance)
        return;
    DebugTimeDatabase* db = s_instance;
    s_instance = nullptr;
    // The option must not keep pointing at the list about to be freed.
    static const OptionValueName<const char*> kNoneOnly[] = {{kNoGroup, DebugString(kNoGroup)}};
    SysOptions::TimerGroup().SetLimits(OptionLimits<const char*>(kNoneOnly, 1));
    KIV_DELETE(db);
}

DebugTimeDatabase* DebugTimeDatabase::Get()
{
    KIV_ASSERT_MSG(s_instance != nullptr, "DebugTimeDatabase has not been created yet");
    return s_instance;
}

const char* DebugTimeDatabase::GetGroupName(uint32 index) const
{
    return index < m_groupNames.size() ? m_groupNames[index].value : "";
}

void DebugTimeDatabase::RebuildGroupNames()
{
    m_groupNames.clear();
    OptionValueName<const char*> entry;
    entry.value = kNoGroup;
    entry.name = kNoGroup;
    m_groupNames.push_back(entry);
    for (DebugTimeGroup* g = DebugTimeGroup::GetFirst(); g; g = g->GetNext())
    {
        // A group being destroyed has already left the list.
        entry.value = g->GetName();
        entry.name = g->GetName();
        m_groupNames.push_back(entry);
    }
    SysOptions::TimerGroup().SetLimits(OptionLimits<const char*>(m_groupNames.data(), int32(m_groupNames.size())));
}

void DebugTimeDatabase::AddListener(DebugTimeCallback* callback)
{
    m_listeners.push_back(callback);
}

void DebugTimeDatabase::RemoveListener(DebugTimeCallback* callback)
{
    for (List<DebugTimeCallback*>::iterator it = m_listeners.begin(); it != m_listeners.end(); ++it)
    {
        if (*it == callback)
        {
            m_listeners.erase(it);
            return;
        }
    }
}

void DebugTimeDatabase::BeginFrame()
{
    if (m_resetRequested)
    {
        m_resetRequested = false;
        for (DebugTimeGroup* g = DebugTimeGroup::GetFirst(); g; g = g->GetNext())
        {
            if (!g->IsEnabled())
                continue;
            for (DebugTimeRecord* r = g->GetFirstRecord(); r; r = r->GetNext())
            {
                if (!r->GetHistory())
                    r->Reset(false);
            }
        }
    }
    DebugTimeSubSystems::ZeroCounters();
    s_frameTimer.Start();
}

void DebugTimeDatabase::Update()
{
    s_frameTimer.Stop();
    // A listener may remove itself while called: step on before calling it.
    for (List<DebugTimeCallback*>::iterator it = m_listeners.begin(); it != m_listeners.end();)
    {
        DebugTimeCallback* callback = *it;
        ++it;
        callback->OnDebugTimeFrame();
    }
    for (DebugTimeGroup* g = DebugTimeGroup::GetFirst(); g; g = g->GetNext())
    {
        for (DebugTimeRecord* r = g->GetFirstRecord(); r; r = r->GetNext())
        {
            if ((r->GetHistory() || g->IsEnabled()) && (m_updateAll || MeasuredThisFrame(*r)) && r->IsAutoUpdate())
                r->FrameUpdate(true);
        }
    }
}
} // namespace kiv
