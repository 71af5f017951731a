// The sending half of the event system: messages, payloads and delivery.
#include "core/event/EventSystem.h"

#include "core/event/EventEntry.h"
#include "core/event/EventInstanceAccess.h"
#include "core/event/EventListener.h"
#include "core/event/EventLog.h"
#include "core/event/EventMsg.h"
#include "core/event/EventSysObjMgr.h"
#include "core/object/ObjMgr.h"

#include "kivScript/GlobalEnumDatabase.h"
#include "kivSys/Assert.h"

#include <cstring>

namespace
{
// A payload block of size class `sizeEnum` from its pool, by its type.
template <class Block>
ISafePayloadBlock* CreatePayloadBlockOf(ObjMgr* pool, kiv::uint32 sizeEnum, void** data)
{
    Block* block = pool->CreateObjOf<Block>();
    if (!block)
        return nullptr;
    block->m_typeIndex = kiv::uint16(sizeEnum);
    *data = block->Block::GetData();
    return block;
}

ISafePayloadBlock* CreatePayloadBlock(EventSysObjMgr* pools, kiv::uint32 sizeEnum, void** data)
{
    ObjMgr* pool = pools->GetPool(sizeEnum);
    KIV_ASSERT_MSG(pool, "typeIndex < m_numTypes");
    if (!pool)
        return nullptr;
    switch (sizeEnum)
    {
    case kObjSafePayloadBlock8: return CreatePayloadBlockOf<SafePayloadBlock8>(pool, sizeEnum, data);
    case kObjSafePayloadBlock16: return CreatePayloadBlockOf<SafePayloadBlock16>(pool, sizeEnum, data);
    case kObjSafePayloadBlock32: return CreatePayloadBlockOf<SafePayloadBlock32>(pool, sizeEnum, data);
    case kObjSafePayloadBlock64: return CreatePayloadBlockOf<SafePayloadBlock64>(pool, sizeEnum, data);
    case kObjSafePayloadBlock128: return CreatePayloadBlockOf<SafePayloadBlock128>(pool, sizeEnum, data);
    default: break;
    }
    // The large classes are rare: the pool's own create function.
    ISafePayloadBlock* block = static_cast<ISafePayloadBlock*>(pool->CreateObj());
    if (!block)
        return nullptr;
    block->m_typeIndex = kiv::uint16(sizeEnum);
    *data = block->GetData();
    return block;
}
} // namespace

Msg* EventSystem::CreateMsg(kiv::int32 payloadSize)
{
    EventSystem* es = s_instance;
    KIV_ASSERT_MSG(es, "s_instance != 0");
    if (!es)
        return nullptr;
    ObjMgr* msgPool = es->m_objMgr->GetPool(EventSysObjMgr::kObjMsg);
    Msg* msg = msgPool ? msgPool->CreateObjOf<Msg>() : nullptr;
    if (msg)
        msg->m_typeIndex = EventSysObjMgr::kObjMsg;
    if (!msg || payloadSize <= 0)
        return msg;
    KIV_ASSERT_MSG(payloadSize <= kMaxSafePayloadSize, "safePayloadSize <= 32768");
    if (payloadSize > kMaxSafePayloadSize)
        return msg;
    const kiv::uint32 sizeEnum = GetSafePayloadSizeClass(kiv::uint32(payloadSize));
    KIV_ASSERT_MSG(sizeEnum <= kObjSafePayloadBlock32768, "sizeEnum <= kObjSafePayloadBlock32768");
    void* data = nullptr;
    if (ISafePayloadBlock* block = CreatePayloadBlock(es->m_objMgr, sizeEnum, &data))
    {
        msg->m_payload = block;
        msg->m_payloadSize = kiv::uint32(payloadSize);
        msg->m_payloadData = data;
    }
    return msg;
}

void EventSystem::ReleaseMsg(Msg* msg)
{
    EventSystem* es = s_instance;
    if (!msg || !es)
        return;
    if (msg->m_payload)
        es->m_objMgr->DestroyObj(msg->m_payload);
    es->m_objMgr->DestroyObj(msg);
}

void EventSystem::LogReceive(const EventListener* listener, const kiv::GlobalEnum& eventId)
{
    const char* name = eventId.GetValueString() ? eventId.GetValueString() : "";
    const kiv::uint32 filter = listener->m_introUniqueIDFilter;
    Instance* inst =
        (filter && filter != kPlayersFilter && s_instanceAccess) ? s_instanceAccess->FindByIntroUniqueID(filter)
                                                                 : nullptr;
    if (filter == 0)
        EventLogPrintf("'%s':%x Broadcast received\n", name, eventId.GetHash());
    else if (inst)
        EventLogPrintf("'%s':%x for Instance %s:%x received\n", name, eventId.GetHash(), s_instanceAccess->GetName(inst),
                       filter);
    else
        EventLogPrintf("'%s':%x for unknown Instance(?) %i received\n", name, eventId.GetHash(), int(filter));
}

inline void EventSystem::Deliver(EventListener* listener, const kiv::GlobalEnum& eventId, Msg* msg)
{
    ++m_stats.m_handlerCalls;
    if (++m_stats.m_currentHandleEventStack > kMaxNesting)
        KIV_ASSERTF(false, "There are currently %d event handlers on the stack", m_stats.m_currentHandleEventStack);
    if (EventLogWanted(eventId))
        LogReceive(listener, eventId);
    if (listener->m_callback)
        listener->m_callback(listener, eventId, msg);
    else
        listener->HandleEvent(eventId, msg);
    --m_stats.m_currentHandleEventStack;
}

void EventSystem::DeliverList(EventCallbackRecord* last, const kiv::GlobalEnum& eventId, Msg* msg, bool keyed)
{
    // Newest first. A record unregistered meanwhile keeps its links (the
    // tables change only at Update) and is skipped.
    for (EventCallbackRecord* r = last; r; r = r->m_prev)
    {
        EventListener* listener = r->m_listener;
        if (!listener)
            continue;
        if (keyed)
            ++m_stats.m_keyedDeliveries;
        Deliver(listener, eventId, msg);
    }
}

void EventSystem::SendEventMain(const kiv::GlobalEnum& eventId, Instance* instance, Msg* msg,
                                kiv::uint64 senderValue)
{
    EventSystem* es = s_instance;
    if (!es)
        return;
    es->SendMain(eventId, instance, msg, senderValue);
}

void EventSystem::SendMain(const kiv::GlobalEnum& eventId, Instance* instance, Msg* msg,
                           kiv::uint64 senderValue)
{
    // 1. The game loop's model-viewer processing, and the null event.
    if ((s_suspendFlagWord && (*s_suspendFlagWord & 0x100000u)) || eventId.GetHash() == 0)
    {
        ReleaseMsg(msg);
        return;
    }
    // 2.
    KIV_ASSERT_MSG(msg, "msg");
    if (!msg)
        return;
    // (An event found known before, in the same design data, is known still.)
    const kiv::uint32 known = m_knownEvents[eventId.GetHash() & (kKnownEventCacheSize - 1)];
    const bool knownBefore = known == eventId.GetHash() && m_enumDatabase == kiv::GlobalEnumDatabase::Get();
    if (!knownBefore && !IsKnownEvent(eventId))
    {
        KIV_ASSERTF(false,
                    "EventSystem Send: Event %s doesn't exist yet.  You must add to "
                    "RazeRed::Design\\Enumerations\\Events file",
                    eventId.GetValueString() ? eventId.GetValueString() : "");
        ReleaseMsg(msg);
        return;
    }
    // 3.
    ++m_stats.m_sends;
    if (++m_stats.m_currentSendEventStack > kMaxNesting)
        KIV_ASSERTF(false, "There are currently %d SendEventMain() calls on the stack",
                    m_stats.m_currentSendEventStack);
    const kiv::uint32 hash = eventId.GetHash();
    m_currentEventHash = hash;
    // 4.
    msg->m_introUniqueIDFilter = (instance && s_instanceAccess) ? s_instanceAccess->GetIntroUniqueID(instance) : 0;
    msg->m_senderValue = kiv::uint32(senderValue);
    // 5.
    if (m_allEventsImmediate.m_last)
        DeliverList(m_allEventsImmediate.m_last, eventId, msg, false);
    // 6. (The entry found last for this hash is tried first.)
    EventEntry* entry = m_entryCache[hash & (kEntryCacheSize - 1)];
    if (!entry || entry->m_eventId.GetHash() != hash)
        entry = FindEntry(hash);
    if (!entry)
    {
        ReleaseMsg(msg);
    }
    else
    {
        // 7. Immediate listeners of {filter, event} (the entry keeps its
        // broadcast key's list at hand).
        EventCallbackList* list = msg->m_introUniqueIDFilter == 0
                                      ? entry->m_broadcast
                                      : m_instanceTable.FindValue(MakeKey(msg->m_introUniqueIDFilter, hash));
        if (list)
        {
            for (EventCallbackRecord* r = list->m_last; r; r = r->m_prev)
            {
                if (!r->m_listener)
                    continue;
                KIV_ASSERT_MSG(!(r->m_listener->m_flags & EventListener::RECEIVE_FOR_PLAYERS),
                               "!(cback->m_listener->m_flags & EventListener::RECEIVE_FOR_PLAYERS)");
                KIV_ASSERT_MSG(r->m_listener->GetIntroUniqueIDFilter() == msg->GetIntroUniqueIDFilter(),
                               "cback->m_listener->GetIntroUniqueIDFilter() == msg->GetIntroUniqueIDFilter()");
                ++m_stats.m_keyedDeliveries;
                Deliver(r->m_listener, eventId, msg);
            }
        }
        // 8. Listeners for any player.
        if (entry->m_hasPlayerListeners && msg->m_introUniqueIDFilter != 0 && s_instanceAccess)
        {
            Instance* target = s_instanceAccess->FindByIntroUniqueID(msg->m_introUniqueIDFilter);
            if (target && s_instanceAccess->IsPlayerFlagged(target))
            {
                if (EventCallbackList* list = m_instanceTable.FindValue(MakeKey(kPlayersFilter, hash)))
                {
                    for (EventCallbackRecord* r = list->m_last; r; r = r->m_prev)
                    {
                        if (!r->m_listener)
                            continue;
                        KIV_ASSERT_MSG(r->m_listener->m_flags & EventListener::RECEIVE_FOR_PLAYERS,
                                       "cback->m_listener->m_flags & EventListener::RECEIVE_FOR_PLAYERS");
                        KIV_ASSERT_MSG(r->m_listener->GetIntroUniqueIDFilter() == kPlayersFilter,
                                       "cback->m_listener->GetIntroUniqueIDFilter() == (0xffffffff)");
                        ++m_stats.m_keyedDeliveries;
                        Deliver(r->m_listener, eventId, msg);
                    }
                }
                else
                {
                    KIV_ASSERT_MSG(false, "0");
                    entry->m_hasPlayerListeners = 0;
                }
            }
        }
        // 9. Deferred listeners: the message now belongs to the entry's queue.
        // (A handler above may have destroyed the entry; look it up again.)
        EventEntry* again = m_entryCache[hash & (kEntryCacheSize - 1)];
        entry = (again && again->m_eventId.GetHash() == hash) ? again : FindEntry(hash);
        if (entry && entry->m_deferred.m_last)
        {
            const kiv::uint8 q = kiv::uint8(entry->m_currentQueue ^ 1);
            entry->m_queues[q].PushBack(msg);
            if (!entry->m_queued[q])
            {
                entry->m_queued[q] = 1;
                m_pending[m_dispatching ? 1 : 0]->PushBack(entry);
            }
        }
        else
        {
            ReleaseMsg(msg);
        }
    }
    // 10.
    --m_stats.m_currentSendEventStack;
    m_currentEventHash = 0;
}

namespace
{
// CreateMsg(size) with `size` bytes of `data` copied into its payload.
Msg* CreateMsgWithData(const void* data, kiv::int32 size)
{
    Msg* msg = EventSystem::CreateMsg(size);
    if (!msg)
        return nullptr;
    if (size > 0 && !data)
        KIV_ASSERT_MSG(false, "Event System: Tried to send an event with data that was NULL.");
    else if (size > 0 && msg->GetData())
        std::memcpy(msg->GetData(), data, size_t(size));
    return msg;
}
} // namespace

void EventSystem::SendEvent(const kiv::GlobalEnum& eventId, Instance* instance, const void* data,
                            kiv::int32 size, kiv::uint64 senderValue)
{
    // (A message exists only while the event system does: SendEventMain's
    // own check is already made.)
    if (Msg* msg = CreateMsgWithData(data, size))
        s_instance->SendMain(eventId, instance, msg, senderValue);
}

void EventSystem::SendEventByName(const char* eventName, Instance* instance, const void* data,
                                  kiv::int32 size, kiv::uint64 senderValue)
{
    SendEvent(MakeEventID(eventName), instance, data, size, senderValue);
}

void EventSystem::SendInstanceEventMain(const kiv::GlobalEnum& eventId, Instance* instance, Msg* msg,
                                        kiv::uint64 senderValue)
{
    EventSystem* es = s_instance;
    if (!es)
        return;
    if (eventId.GetHash() == 0)
    {
        KIV_ASSERT_MSG(false, "Your code is sending an event with ID zero.  If this event is selectable by content, "
                              "add code to prevent this null event.");
        ReleaseMsg(msg);
        return;
    }
    // The message may be released by the send; its memory (and its payload's)
    // stays valid until the pools' next update.
    void* data = msg ? msg->GetData() : nullptr;
    es->SendMain(eventId, instance, msg, senderValue);
    if (instance && s_instanceAccess)
    {
        es->m_currentEventHash = eventId.GetHash();
        s_instanceAccess->Post(instance, eventId.GetHash(), data);
        es->m_currentEventHash = 0;
    }
}

void EventSystem::SendInstanceEventMainByName(const char* eventName, Instance* instance, Msg* msg,
                                              kiv::uint64 senderValue)
{
    SendInstanceEventMain(MakeEventID(eventName), instance, msg, senderValue);
}

void EventSystem::SendInstanceEvent(const kiv::GlobalEnum& eventId, Instance* instance, const void* data,
                                    kiv::int32 size, kiv::uint64 senderValue)
{
    if (Msg* msg = CreateMsgWithData(data, size))
        SendInstanceEventMain(eventId, instance, msg, senderValue);
}

void EventSystem::SendInstanceEventByName(const char* eventName, Instance* instance, const void* data,
                                          kiv::int32 size, kiv::uint64 senderValue)
{
    SendInstanceEvent(MakeEventID(eventName), instance, data, size, senderValue);
}

void EventSystem::SendInstanceEvent(const kiv::GlobalEnum& eventId, Instance* instance,
                                    kiv::uint64 senderValue)
{
    Msg* msg = CreateMsg(0);
    if (msg)
        SendInstanceEventMain(eventId, instance, msg, senderValue);
}

void EventSystem::SendInstanceEventByName(const char* eventName, Instance* instance, kiv::uint64 senderValue)
{
    SendInstanceEvent(MakeEventID(eventName), instance, senderValue);
}

void EventSystem::SendInstanceEventById(Instance* instance, kiv::uint32 eventHash, kiv::uint32 value)
{
    EventSystem* es = s_instance;
    if (!es)
        return;
    // {5, value, two words the sender leaves 0, 0}.
    const kiv::uint32 payload[5] = {5u, value, 0u, 0u, 0u};
    Msg* msg = CreateMsg(kiv::int32(sizeof(payload)));
    if (!msg)
        return;
    if (msg->GetData())
        std::memcpy(msg->GetData(), payload, sizeof(payload));
    kiv::GlobalEnum id;
    id.InitFromHashInType(eventHash, "event");
    es->SendMain(id, instance, msg, 0);
    if (instance && s_instanceAccess)
        s_instanceAccess->Post(instance, eventHash, reinterpret_cast<const void*>(uintptr_t(value)));
}
