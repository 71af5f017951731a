#include "core/Scheduler.h"

#include "core/event/EventMsg.h"
#include "core/event/EventSystem.h"

#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

Scheduler* Scheduler::s_instance = nullptr;

ScheduledEvent::ScheduledEvent()
    : m_fireFromNow(0), m_repeat(0), m_repeatRate(0.0f), m_msg(nullptr), m_id(-1), m_fireTime(0), m_cancelled(0)
{
    m_eventName[0] = 0;
}

Scheduler::Scheduler() : m_frameCount(0), m_lastFrameTime(0.0f)
{
    for (int i = 0; i < 2; ++i)
        AddCategory("");
}

Scheduler::~Scheduler()
{
    Clear();
}

Scheduler* Scheduler::GetInstance()
{
    if (!s_instance)
        s_instance = KIV_NEW(Scheduler, kiv::kMemTagMisc);
    return s_instance;
}

void Scheduler::Destroy()
{
    Scheduler* s = s_instance;
    s_instance = nullptr;
    KIV_DELETE(s);
}

bool Scheduler::CheckCategory(kiv::uint32 categoryId) const
{
    KIV_ASSERT_MSG(categoryId < m_times.size(), "categoryID < m_times.size()");
    return categoryId < m_times.size();
}

const Scheduler::TimeCategory* Scheduler::GetCategory(kiv::uint32 categoryId) const
{
    return categoryId < m_times.size() ? m_times[categoryId] : nullptr;
}

void Scheduler::InitCategory(TimeCategory& tc, const char* name)
{
    tc.m_time = 0;
    tc.m_timeScale = 1.0f;
    tc.m_running = 0;
    tc.m_inUse = 1;
    std::strncpy(tc.m_name, name, kMaxCategoryNameSize - 1);
    tc.m_name[kMaxCategoryNameSize - 1] = 0;
    ReleaseEvents(tc.m_pendingEvents);
    ReleaseEvents(tc.m_newEvents);
    tc.m_nextEventId = 1;
}

void Scheduler::ReleaseEvents(kiv::Array<ScheduledEvent>& events)
{
    for (ScheduledEvent& ev : events)
        EventSystem::ReleaseMsg(ev.m_msg);
    events.clear();
}

void Scheduler::Start(kiv::uint32 categoryId)
{
    if (CheckCategory(categoryId))
        m_times[categoryId]->m_running = 1;
}

void Scheduler::Stop(kiv::uint32 categoryId)
{
    if (CheckCategory(categoryId))
        m_times[categoryId]->m_running = 0;
}

kiv::uint32 Scheduler::GetTime(kiv::uint32 categoryId) const
{
    return CheckCategory(categoryId) ? m_times[categoryId]->m_time : 0;
}

void Scheduler::SetTime(kiv::uint32 categoryId, kiv::uint32 ms)
{
    if (CheckCategory(categoryId))
        m_times[categoryId]->m_time = ms;
}

void Scheduler::SetTimeScale(kiv::uint32 categoryId, float scale)
{
    if (CheckCategory(categoryId))
        m_times[categoryId]->m_timeScale = scale;
}

float Scheduler::GetDeltaTime(kiv::uint32 categoryId) const
{
    return CheckCategory(categoryId) ? m_times[categoryId]->m_timeScale * m_lastFrameTime : 0.0f;
}

kiv::uint32 Scheduler::AddCategory(const char* name)
{
    if (!name)
        name = "";
    KIV_ASSERT_MSG(std::strlen(name) + 1 < kMaxCategoryNameSize, "strlen(name)+1 < 32");
    for (kiv::uint32 i = 0; i < m_times.size(); ++i)
    {
        if (!m_times[i]->m_inUse)
        {
            InitCategory(*m_times[i], name);
            return i;
        }
    }
    TimeCategory* tc = KIV_NEW(TimeCategory, kiv::kMemTagMisc);
    InitCategory(*tc, name);
    m_times.push_back(tc);
    return m_times.size() - 1;
}

kiv::int32 Scheduler::Schedule(kiv::uint32 categoryId, const ScheduledEvent& scheduledEvent)
{
    KIV_ASSERT_MSG(scheduledEvent.m_msg, "scheduledEvent->m_msg");
    KIV_ASSERT_MSG(scheduledEvent.m_fireFromNow > 0, "scheduledEvent->m_fireFromNow > 0");
    KIV_ASSERT_MSG(std::strlen(scheduledEvent.m_eventName) > 0, "strlen(scheduledEvent->m_eventName) > 0");
    if (!CheckCategory(categoryId))
    {
        EventSystem::ReleaseMsg(scheduledEvent.m_msg);
        return -1;
    }
    TimeCategory& tc = *m_times[categoryId];
    ScheduledEvent ev = scheduledEvent;
    ev.m_eventName[ScheduledEvent::kMaxNameSize - 1] = 0;
    ev.m_id = tc.m_nextEventId++;
    ev.m_fireTime = tc.m_time + ev.m_fireFromNow;
    ev.m_cancelled = 0;
    tc.m_newEvents.push_back(ev);
    return ev.m_id;
}

void Scheduler::Cancel(kiv::uint32 categoryId, kiv::int32 id)
{
    if (!CheckCategory(categoryId))
        return;
    for (ScheduledEvent& ev : m_times[categoryId]->m_pendingEvents)
        if (ev.m_id == id)
            ev.m_cancelled = 1;
}

void Scheduler::FireEvent(ScheduledEvent& ev)
{
    if (!ev.m_msg)
        return;
    // Each firing sends its own copy: the event system releases what it sends.
    const kiv::int32 size = kiv::int32(ev.m_msg->GetDataSize());
    Msg* copy = EventSystem::CreateMsg(size);
    if (!copy)
        return;
    if (size > 0 && copy->GetData() && ev.m_msg->GetData())
        std::memcpy(copy->GetData(), ev.m_msg->GetData(), size_t(size));
    copy->m_senderValue = ev.m_msg->GetSenderValue();
    EventSystem::SendInstanceEventMain(EventSystem::MakeEventID(ev.m_eventName), nullptr, copy, 0);
}

void Scheduler::Update(float dt)
{
    // 1. Drop cancelled events (the last record fills the hole and is looked at
    // again), then take in the events scheduled since the last update.
    for (TimeCategory* tc : m_times)
    {
        kiv::int32 j = 0;
        while (j < kiv::int32(tc->m_pendingEvents.size()))
        {
            if (tc->m_pendingEvents[kiv::uint32(j)].m_cancelled)
            {
                KIV_ASSERT_MSG((j < kiv::int32(tc->m_pendingEvents.size())) && (j >= 0),
                               "(j < tc->pendingEvents.size()) && (j >= 0)");
                EventSystem::ReleaseMsg(tc->m_pendingEvents[kiv::uint32(j)].m_msg);
                tc->m_pendingEvents[kiv::uint32(j)] = tc->m_pendingEvents.back();
                tc->m_pendingEvents.pop_back();
                continue;
            }
            ++j;
        }
        for (const ScheduledEvent& ev : tc->m_newEvents)
            tc->m_pendingEvents.push_back(ev);
        tc->m_newEvents.clear();
    }
    // 2.
    ++m_frameCount;
    m_lastFrameTime = dt;
    const kiv::uint32 ticks = dt > 0.0f ? kiv::uint32(dt * 1000.0f) : 0u;
    // 3. Categories and events are walked by index and looked up again after
    // each firing: a handler may schedule more (they go to the new events),
    // add a category or empty the lists (ResetAll), which moves or frees them.
    for (kiv::uint32 c = 0; c < m_times.size(); ++c)
    {
        if (!m_times[c]->m_running)
            continue;
        m_times[c]->m_time += ticks;
        for (kiv::uint32 i = 0; c < m_times.size() && i < m_times[c]->m_pendingEvents.size(); ++i)
        {
            TimeCategory* tc = m_times[c];
            ScheduledEvent& ev = tc->m_pendingEvents[i];
            if (ev.m_cancelled || !(ev.m_fireTime < tc->m_time))
                continue;
            FireEvent(ev);
            if (c >= m_times.size() || i >= m_times[c]->m_pendingEvents.size())
                break;
            ScheduledEvent& fired = m_times[c]->m_pendingEvents[i];
            if (fired.m_repeat && fired.m_repeatRate > 0.0f)
                fired.m_fireTime += kiv::uint32(1000.0f / fired.m_repeatRate);
            else
                fired.m_cancelled = 1;
        }
    }
}

void Scheduler::ResetAll()
{
    for (TimeCategory* tc : m_times)
    {
        tc->m_running = 0;
        ReleaseEvents(tc->m_pendingEvents);
        ReleaseEvents(tc->m_newEvents);
    }
}

void Scheduler::Clear()
{
    ResetAll();
    for (TimeCategory* tc : m_times)
        KIV_DELETE(tc);
    m_times.clear();
}
