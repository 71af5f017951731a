#include "core/event/EventSystem.h"

#include "core/event/EventEntry.h"
#include "core/event/EventInstanceAccess.h"
#include "core/event/EventListener.h"
#include "core/event/EventLog.h"
#include "core/event/EventMsg.h"
#include "core/event/EventSysObjMgr.h"
#include "core/object/ObjMgr.h"

#include "kivScript/GlobalEnumDatabase.h"
#include "kivSys/Alloc.h"
#include "kivSys/Assert.h"

#include <cstring>

EventSystem* EventSystem::s_instance = nullptr;
IEventInstanceAccess* EventSystem::s_instanceAccess = nullptr;
const kiv::uint32* EventSystem::s_suspendFlagWord = nullptr;

kiv::uint32 GetEventMemTag()
{
    static const kiv::uint32 s_tag = kiv::Alloc::AddMemTag("code/game/core/event/event");
    return s_tag;
}

EventSystem::EventSystem()
    : m_instanceTable(GetEventMemTag(), true, kInstanceTableSize), m_objMgr(nullptr),
      m_eventTable(GetEventMemTag(), true, kEventTableSize), m_dispatching(0), m_currentEventHash(0),
      m_enumDatabase(nullptr), m_enumTableCount(0), m_enumTable(-1)
{
    std::memset(m_knownEvents, 0, sizeof(m_knownEvents));
    std::memset(m_entryCache, 0, sizeof(m_entryCache));
    m_pending[0] = m_pending[1] = nullptr;
    m_allEventsImmediate.m_last = nullptr;
    m_allEventsDeferred.m_last = nullptr;
    std::memset(&m_stats, 0, sizeof(m_stats));
}

EventSystem::~EventSystem()
{
}

void EventSystem::Init()
{
    KIV_ASSERT_MSG(!s_instance, "s_instance == 0");
    if (s_instance)
        return;
    EventSystem* es = KIV_NEW(EventSystem, GetEventMemTag());
    if (!es)
        return;
    es->m_objMgr = KIV_NEW(EventSysObjMgr, GetFreelistMemTag());
    es->m_pending[0] = KIV_NEW(SimpleLinkedList, GetEventMemTag(), nullptr);
    es->m_pending[1] = KIV_NEW(SimpleLinkedList, GetEventMemTag(), nullptr);
    s_instance = es;
}

namespace
{
void FreeCallbackList(EventCallbackList& list)
{
    EventCallbackRecord* r = list.m_last;
    while (r)
    {
        EventCallbackRecord* prev = r->m_prev;
        if (r->m_listener && r->m_listener->m_record == r)
            r->m_listener->m_record = nullptr;
        KIV_FREE(kiv::Alloc::GetDefaultAllocator(), r);
        r = prev;
    }
    list.m_last = nullptr;
}
} // namespace

void EventSystem::Release()
{
    EventSystem* es = s_instance;
    KIV_ASSERT_MSG(es, "s_instance != 0");
    if (!es)
        return;
    for (auto it = es->m_eventTable.begin(); it != es->m_eventTable.end(); ++it)
    {
        EventEntry* entry = it->m_value;
        // The message records go with the pools below.
        entry->m_queues[0].Clear();
        entry->m_queues[1].Clear();
        FreeCallbackList(entry->m_deferred);
        KIV_DELETE(entry);
    }
    es->m_eventTable.clear();
    for (auto it = es->m_instanceTable.begin(); it != es->m_instanceTable.end(); ++it)
        FreeCallbackList(it->m_value);
    es->m_instanceTable.clear();
    FreeCallbackList(es->m_allEventsImmediate);
    FreeCallbackList(es->m_allEventsDeferred);
    KIV_DELETE(es->m_pending[0]);
    KIV_DELETE(es->m_pending[1]);
    KIV_DELETE(es->m_objMgr);
    s_instance = nullptr;
    KIV_DELETE(es);
}

kiv::GlobalEnum EventSystem::MakeEventID(const char* name)
{
    kiv::GlobalEnum id;
    id.InitFromNames("event", name);
    return id;
}

void EventSystem::SetInstanceAccess(IEventInstanceAccess* access)
{
    s_instanceAccess = access;
}

void EventSystem::SetSuspendFlagWord(const kiv::uint32* debugFlags)
{
    s_suspendFlagWord = debugFlags;
}

bool EventSystem::IsKnownEvent(const kiv::GlobalEnum& eventId) const
{
    kiv::GlobalEnumDatabase* db = kiv::GlobalEnumDatabase::Get();
    // Before the design data are in, no event can be refused yet.
    if (!db || !db->IsLoaded())
        return true;
    if (m_enumDatabase != db)
    {
        m_enumDatabase = db;
        m_enumTableCount = ~0u;
        std::memset(m_knownEvents, 0, sizeof(m_knownEvents));
    }
    // The tables only grow while loaded: a hash found once stays found, so
    // recent answers are kept (direct-mapped by the hash's low bits).
    const kiv::uint32 hash = eventId.GetHash();
    kiv::uint32& cached = m_knownEvents[hash & (kKnownEventCacheSize - 1)];
    if (cached == hash && hash != 0)
        return true;
    if (m_enumTableCount != db->GetNumTables())
    {
        m_enumTableCount = db->GetNumTables();
        m_enumTable = db->FindTable("event");
    }
    const bool known = m_enumTable >= 0 && db->FindInTable(kiv::uint32(m_enumTable), hash) != nullptr;
    if (known)
        cached = hash;
    return known;
}

EventEntry* EventSystem::FindEntry(kiv::uint32 hash) const
{
    // Recently found entries are kept direct-mapped by the hash's low bits;
    // a destroyed entry leaves the cache with it.
    EventEntry*& cached = m_entryCache[hash & (kEntryCacheSize - 1)];
    if (cached && cached->m_eventId.GetHash() == hash)
        return cached;
    EventEntry** found = m_eventTable.FindValue(hash);
    if (found)
        cached = *found;
    return found ? *found : nullptr;
}

EventEntry* EventSystem::FindOrCreateEntry(const kiv::GlobalEnum& eventId)
{
    if (EventEntry* entry = FindEntry(eventId.GetHash()))
        return entry;
    EventEntry* entry = KIV_NEW(EventEntry, GetEventMemTag());
    if (!entry)
        return nullptr;
    entry->m_eventId = eventId;
    entry->m_hasPlayerListeners = 0;
    entry->m_currentQueue = 0;
    entry->m_queued[0] = entry->m_queued[1] = 0;
    entry->m_numKeys = 0;
    entry->m_deferred.m_last = nullptr;
    entry->m_broadcast = nullptr;
    m_eventTable.insert(eventId.GetHash(), entry);
    return entry;
}

namespace
{
void AppendCallbackRecord(EventCallbackList& list, EventCallbackRecord* record)
{
    record->m_next = nullptr;
    record->m_prev = list.m_last;
    if (list.m_last)
        list.m_last->m_next = record;
    list.m_last = record;
}

void UnlinkCallbackRecord(EventCallbackList& list, EventCallbackRecord* record)
{
    if (record->m_prev)
        record->m_prev->m_next = record->m_next;
    if (record->m_next)
        record->m_next->m_prev = record->m_prev;
    if (list.m_last == record)
        list.m_last = record->m_prev;
    record->m_prev = record->m_next = nullptr;
}

const char* EventLogName(const kiv::GlobalEnum& id)
{
    return id.GetValueString() ? id.GetValueString() : "";
}
} // namespace

void EventSystem::Register(const kiv::GlobalEnum& eventId, kiv::uint32 filter, EventListener* listener,
                           bool immediate)
{
    KIV_ASSERT_MSG(listener, "listener");
    EventSystem* es = s_instance;
    KIV_ASSERT_MSG(es, "s_instance != 0");
    if (!listener || !es)
        return;
    if (!es->IsKnownEvent(eventId))
    {
        KIV_ASSERTF(false,
                    "EventSystem Receive: Event %s doesn't exist yet.  You must add to "
                    "RazeRed::Design\\Enumerations\\Events file",
                    EventLogName(eventId));
        return;
    }
    if (eventId.GetHash() == 0)
        return;
    listener->m_introUniqueIDFilter = filter;
    if (EventLogWanted(eventId))
    {
        if (filter == 0)
            EventLogPrintf("Registered: '%s':%x for Broadcast\n", EventLogName(eventId), eventId.GetHash());
        else if (Instance* inst = s_instanceAccess ? s_instanceAccess->FindByIntroUniqueID(filter) : nullptr)
            EventLogPrintf("Registered: '%s':%x for Instance %s:%x\n", EventLogName(eventId), eventId.GetHash(),
                           s_instanceAccess->GetName(inst), filter);
        else
            EventLogPrintf("Registered: '%s':%x for unknown Instance(?) %x\n", EventLogName(eventId),
                           eventId.GetHash(), filter);
    }
    es->AddListener(listener, immediate);
}

void EventSystem::AddListener(EventListener* listener, bool immediate)
{
    EventCallbackRecord* record = static_cast<EventCallbackRecord*>(
        KIV_ALLOC(kiv::Alloc::GetDefaultAllocator(), sizeof(EventCallbackRecord), GetEventMemTag()));
    if (!record)
        return;
    record->m_listener = listener;
    record->m_prev = record->m_next = nullptr;
    listener->m_record = record;
    if (immediate)
        listener->m_flags |= EventListener::IMMEDIATE;

    if (listener->m_allEvents)
    {
        AppendCallbackRecord(immediate ? m_allEventsImmediate : m_allEventsDeferred, record);
        return;
    }
    EventEntry* entry = FindOrCreateEntry(listener->m_eventId);
    if (!entry)
    {
        listener->m_record = nullptr;
        KIV_FREE(kiv::Alloc::GetDefaultAllocator(), record);
        return;
    }
    if (listener->m_flags & EventListener::RECEIVE_FOR_PLAYERS)
    {
        entry->m_hasPlayerListeners = 1;
        if (listener->m_introUniqueIDFilter != 0)
        {
            Instance* inst =
                s_instanceAccess ? s_instanceAccess->FindByIntroUniqueID(listener->m_introUniqueIDFilter) : nullptr;
            const bool isPlayer = inst && s_instanceAccess->IsPlayerFlagged(inst);
            KIV_ASSERT_MSG(isPlayer, "0");
            KIV_UNUSED(isPlayer);
        }
        listener->m_introUniqueIDFilter = kPlayersFilter;
    }
    if (immediate)
    {
        const kiv::uint64 key = MakeKey(listener->m_introUniqueIDFilter, listener->m_eventId.GetHash());
        if (EventCallbackList* list = m_instanceTable.FindValue(key))
        {
            AppendCallbackRecord(*list, record);
        }
        else
        {
            EventCallbackList fresh = {record};
            auto it = m_instanceTable.insert(key, fresh);
            ++entry->m_numKeys;
            if (listener->m_introUniqueIDFilter == 0 && it != m_instanceTable.end())
                entry->m_broadcast = &it->m_value;
        }
    }
    else
    {
        AppendCallbackRecord(entry->m_deferred, record);
    }
}

void EventSystem::Unregister(EventListener* listener)
{
    KIV_ASSERT_MSG(listener, "listener");
    EventSystem* es = s_instance;
    if (!listener || !es)
        return;
    const kiv::GlobalEnum& id = listener->m_eventId;
    if (EventLogWanted(id))
    {
        const kiv::uint32 filter = listener->m_introUniqueIDFilter;
        Instance* inst =
            (filter && s_instanceAccess) ? s_instanceAccess->FindByIntroUniqueID(filter) : nullptr;
        if (filter == 0)
            EventLogPrintf("Unregister: '%s':%x for Broadcast\n", EventLogName(id), id.GetHash());
        else if (inst)
            EventLogPrintf("Unregister: '%s':%x for Instance %s\n", EventLogName(id), id.GetHash(),
                           s_instanceAccess->GetName(inst));
        else
            EventLogPrintf("Unregister: '%s':%x for unknown Instance(?) %x\n", EventLogName(id), id.GetHash(), filter);
    }
    EventCallbackRecord* record = listener->m_record;
    if (!record || record->m_listener != listener)
        return;
    record->m_listener = nullptr;
    listener->m_record = nullptr;
    DeferredUnRegister* du = static_cast<DeferredUnRegister*>(
        es->m_objMgr->Create(EventSysObjMgr::kObjDeferredUnRegister, "deferred_unregister"));
    KIV_ASSERT_MSG(du, "deferred_unregister");
    if (!du)
        return;
    du->m_flags = kiv::uint8((listener->m_allEvents ? DeferredUnRegister::kAllEvents : 0) |
                             ((listener->m_flags & EventListener::IMMEDIATE) ? DeferredUnRegister::kImmediate : 0));
    du->m_record = record;
    du->m_eventId = listener->m_eventId;
    du->m_introUniqueIDFilter = listener->m_introUniqueIDFilter;
}

void EventSystem::RemoveCallback(EventCallbackRecord* record, kiv::uint32 filter, const kiv::GlobalEnum& eventId,
                                 bool allEvents, bool immediate)
{
    if (allEvents)
    {
        UnlinkCallbackRecord(immediate ? m_allEventsImmediate : m_allEventsDeferred, record);
        KIV_FREE(kiv::Alloc::GetDefaultAllocator(), record);
        return;
    }
    EventEntry* entry = FindEntry(eventId.GetHash());
    if (!entry)
    {
        KIV_ASSERT_MSG(false, "EventSystem: Tried to remove a listener for a message somehow not in our list");
        return;
    }
    if (immediate)
    {
        const kiv::uint64 key = MakeKey(filter, eventId.GetHash());
        auto it = m_instanceTable.find(key);
        if (it != m_instanceTable.end())
        {
            UnlinkCallbackRecord(it->m_value, record);
            if (!it->m_value.m_last)
            {
                if (filter == 0)
                    entry->m_broadcast = nullptr;
                m_instanceTable.erase(it);
                --entry->m_numKeys;
                if (filter == kPlayersFilter)
                    entry->m_hasPlayerListeners = 0;
            }
        }
    }
    else
    {
        UnlinkCallbackRecord(entry->m_deferred, record);
    }
    if (entry->m_numKeys == 0 && !entry->m_deferred.m_last)
        DestroyEntry(entry);
    KIV_FREE(kiv::Alloc::GetDefaultAllocator(), record);
}

void EventSystem::DestroyEntry(EventEntry* entry)
{
    for (int q = 0; q < 2; ++q)
    {
        for (void* m = entry->m_queues[q].GetFirst(); m; m = entry->m_queues[q].GetNext())
            ReleaseMsg(static_cast<Msg*>(m));
        entry->m_queues[q].Clear();
    }
    auto it = m_eventTable.find(entry->m_eventId.GetHash());
    if (it == m_eventTable.end())
        KIV_ASSERT_MSG(false, "Event System:  Good lord, somehow something we just found disappeared on us.");
    else
        m_eventTable.erase(it);
    m_pending[0]->RemoveAll(entry);
    m_pending[1]->RemoveAll(entry);
    EventEntry*& cached = m_entryCache[entry->m_eventId.GetHash() & (kEntryCacheSize - 1)];
    if (cached == entry)
        cached = nullptr;
    KIV_DELETE(entry);
}

void EventSystem::Update()
{
    EventSystem* es = s_instance;
    if (!es)
        return;
    // 1. Due destructions of every pool.
    es->m_objMgr->Update();

    // 2. Deferred unregistrations, in creation order, then all at once destroyed.
    ObjMgr* duPool = es->m_objMgr->GetPool(EventSysObjMgr::kObjDeferredUnRegister);
    for (ObjBase* o = duPool->GetFirst(); o; o = duPool->GetNext())
    {
        DeferredUnRegister* du = static_cast<DeferredUnRegister*>(o);
        if (du->m_record)
            es->RemoveCallback(du->m_record, du->m_introUniqueIDFilter, du->m_eventId,
                               (du->m_flags & DeferredUnRegister::kAllEvents) != 0,
                               (du->m_flags & DeferredUnRegister::kImmediate) != 0);
        du->m_record = nullptr;
    }
    duPool->DestroyAll();

    // 3. The deferred dispatch.
    es->m_dispatching = 1;
    es->DispatchPending();

    // 4. Swap the pending lists, close the frame's statistics.
    SimpleLinkedList* t = es->m_pending[0];
    es->m_pending[0] = es->m_pending[1];
    es->m_pending[1] = t;
    es->CloseFrameStats();
    es->m_dispatching = 0;
}

void EventSystem::DispatchPending()
{
    // m_pending[0] is filled outside the dispatch; m_pending[1] during it.
    SimpleLinkedList* list = m_pending[0];
    for (void* e = list->GetFirst(); e; e = list->GetNext())
    {
        EventEntry* entry = static_cast<EventEntry*>(e);
        entry->m_currentQueue ^= 1;
        const kiv::uint8 q = entry->m_currentQueue;
        entry->m_queued[q] = 0;
        SimpleLinkedList& queue = entry->m_queues[q];
        for (void* m = queue.GetFirst(); m; m = queue.GetNext())
        {
            Msg* msg = static_cast<Msg*>(m);
            DeliverList(entry->m_deferred.m_last, entry->m_eventId, msg, false);
            DeliverList(m_allEventsDeferred.m_last, entry->m_eventId, msg, false);
            ReleaseMsg(msg);
        }
        queue.Clear();
    }
    list->Clear();
}

void EventSystem::CloseFrameStats()
{
    EventStats& s = m_stats;
    const bool restartWindow = s.m_windowCounter > 60;
    if (s.m_sends > s.m_highestSends)
        s.m_highestSends = s.m_sends;
    if (s.m_keyedDeliveries > s.m_highestKeyedDeliveries)
        s.m_highestKeyedDeliveries = s.m_keyedDeliveries;
    if (s.m_handlerCalls > s.m_highestHandlerCalls)
        s.m_highestHandlerCalls = s.m_handlerCalls;
    if (s.m_sends > s.m_windowHighestSends || restartWindow)
        s.m_windowHighestSends = s.m_sends;
    if (s.m_keyedDeliveries > s.m_windowHighestKeyedDeliveries || restartWindow)
        s.m_windowHighestKeyedDeliveries = s.m_keyedDeliveries;
    if (s.m_handlerCalls > s.m_windowHighestHandlerCalls || restartWindow)
        s.m_windowHighestHandlerCalls = s.m_handlerCalls;
    s.m_handlerCalls = 0;
    s.m_windowCounter = restartWindow ? 0 : s.m_windowCounter + 1;
    KIV_ASSERT_MSG(s.m_currentSendEventStack == 0, "m_currentSendEventStack == 0");
    KIV_ASSERT_MSG(s.m_currentHandleEventStack == 0, "m_currentHandleEventStack == 0");
}

kiv::uint32 EventSystem::GetInstanceFilter(Instance* instance)
{
    return (instance && s_instanceAccess) ? s_instanceAccess->GetIntroUniqueID(instance) : 0;
}
