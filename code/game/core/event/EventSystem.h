#pragma once
// EventSystem: the game's publish/subscribe bus. Events are values of the
// design-data enumeration "event"; a send or registration for a name the
// enumeration does not hold is reported and dropped. Immediate listeners
// (keyed by {intro unique id filter, event}) run inside the send; deferred
// listeners get each message of their event at the next Update. A message's
// payload is copied into a pooled block (Msg, SafePayloadBlock.h) that stays
// readable until two pool updates after the message's release.
//
// Unregistration takes effect at once for delivery; the tables change at the
// next Update, so a listener may unregister (and be destroyed) inside its own
// handler. Messages sent while Update dispatches wait for the following one.
//
// Main thread only.

#include "core/event/EventStats.h"
#include "core/object/container/SimpleLinkedList.h"

#include "kivScript/GlobalEnum.h"
#include "kivSys/HashMap.h"

class EventListener;
class EventSysObjMgr;
class IEventInstanceAccess;
class Msg;
struct EventCallbackRecord;
struct EventEntry;

class Instance;

// A listener's record in the tables: null listener once unregistered.
struct EventCallbackRecord
{
    EventListener* m_listener;
    EventCallbackRecord* m_prev;
    EventCallbackRecord* m_next;
};

// A callback list, held by its last (newest) record and walked newest first.
struct EventCallbackList
{
    EventCallbackRecord* m_last;
};

class EventSystem
{
public:
    static const kiv::int32 kMaxNesting = 10;
    enum
    {
        kInstanceTableSize = 2048,
        kEventTableSize = 2000,
        // The filter of RECEIVE_FOR_PLAYERS listeners.
        kPlayersFilter = 0xFFFFFFFFu,
    };

    // Creates the singleton (tables, pools, lists); asserts that none exists.
    static void Init();
    // Frees the tables and their records, the pools and the singleton.
    static void Release();
    static EventSystem* Get() { return s_instance; }

    // The "event" value of `name`; "" or null gives the null event.
    static kiv::GlobalEnum MakeEventID(const char* name);

    static void Register(const kiv::GlobalEnum& eventId, kiv::uint32 filter, EventListener* listener, bool immediate);
    static void Unregister(EventListener* listener);

    // A new message; with a positive size, a payload block of the fitting size
    // class is attached (sizes above 32768 are asserted and get none). The
    // caller copies the payload into GetData().
    static Msg* CreateMsg(kiv::int32 payloadSize);
    // Requests the destruction of the message and its payload.
    static void ReleaseMsg(Msg* msg);

    // The core dispatch: consumes `msg` in every case.
    static void SendEventMain(const kiv::GlobalEnum& eventId, Instance* instance, Msg* msg,
                              kiv::uint64 senderValue);
    // CreateMsg(size), copy `size` bytes of data, SendEventMain.
    static void SendEvent(const kiv::GlobalEnum& eventId, Instance* instance, const void* data, kiv::int32 size,
                          kiv::uint64 senderValue);
    static void SendEventByName(const char* eventName, Instance* instance, const void* data, kiv::int32 size,
                                kiv::uint64 senderValue);
    // SendEventMain, then the post to the instance (when given).
    static void SendInstanceEventMain(const kiv::GlobalEnum& eventId, Instance* instance, Msg* msg,
                                      kiv::uint64 senderValue);
    static void SendInstanceEventMainByName(const char* eventName, Instance* instance, Msg* msg,
                                            kiv::uint64 senderValue);
    static void SendInstanceEvent(const kiv::GlobalEnum& eventId, Instance* instance, const void* data,
                                  kiv::int32 size, kiv::uint64 senderValue);
    static void SendInstanceEventByName(const char* eventName, Instance* instance, const void* data,
                                        kiv::int32 size, kiv::uint64 senderValue);
    // Without data.
    static void SendInstanceEvent(const kiv::GlobalEnum& eventId, Instance* instance, kiv::uint64 senderValue);
    static void SendInstanceEventByName(const char* eventName, Instance* instance, kiv::uint64 senderValue);
    // A 20-byte payload {5, value, 0, 0, 0} for the event of `eventHash`, sent
    // with sender value 0, then posted to the instance as (hash, value).
    static void SendInstanceEventById(Instance* instance, kiv::uint32 eventHash, kiv::uint32 value);

    // Once per frame (core systems): due pool destructions, deferred
    // unregistrations, the deferred dispatch, the frame's statistics.
    static void Update();

    // The world's side of instances (EventInstanceAccess.h); null for none.
    static void SetInstanceAccess(IEventInstanceAccess* access);
    // The intro unique id of `instance` (0 for null or without instance access).
    static kiv::uint32 GetInstanceFilter(Instance* instance);
    // The game tracker's debug flag word: while it has 0x100000 (the game
    // loop's model-viewer processing) every send is dropped. Null: never.
    static void SetSuspendFlagWord(const kiv::uint32* debugFlags);

    // The event being sent (0 outside a send).
    kiv::uint32 GetCurrentEventHash() const { return m_currentEventHash; }
    EventStats& GetStats() { return m_stats; }
    EventSysObjMgr* GetObjMgr() const { return m_objMgr; }

    // Inspection: the number of event entries and of instance-table keys.
    kiv::uint32 GetNumEventEntries() const { return m_eventTable.size(); }
    kiv::uint32 GetNumInstanceKeys() const { return m_instanceTable.size(); }

    // Use Init and Release; public only for the allocator.
    EventSystem();
    ~EventSystem();

private:
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    static kiv::uint64 MakeKey(kiv::uint32 filter, kiv::uint32 hash) { return (kiv::uint64(filter) << 32) | hash; }

    void AddListener(EventListener* listener, bool immediate);
    void RemoveCallback(EventCallbackRecord* record, kiv::uint32 filter, const kiv::GlobalEnum& eventId,
                        bool allEvents, bool immediate);
    EventEntry* FindEntry(kiv::uint32 hash) const;
    EventEntry* FindOrCreateEntry(const kiv::GlobalEnum& eventId);
    void DestroyEntry(EventEntry* entry);
    void Deliver(EventListener* listener, const kiv::GlobalEnum& eventId, Msg* msg);
    // The event log's line for a delivery (kept out of the delivery's path).
    static void LogReceive(const EventListener* listener, const kiv::GlobalEnum& eventId) __attribute__((cold));
    void DeliverList(EventCallbackRecord* last, const kiv::GlobalEnum& eventId, Msg* msg, bool keyed);
    void SendMain(const kiv::GlobalEnum& eventId, Instance* instance, Msg* msg, kiv::uint64 senderValue);
    void DispatchPending();
    void CloseFrameStats();
    bool IsKnownEvent(const kiv::GlobalEnum& eventId) const;

    kiv::HashMap<kiv::uint64, EventCallbackList> m_instanceTable;
    EventSysObjMgr* m_objMgr;
    kiv::HashMap<kiv::uint32, EventEntry*> m_eventTable;
    SimpleLinkedList* m_pending[2];
    kiv::uint8 m_dispatching;
    EventCallbackList m_allEventsImmediate;
    EventCallbackList m_allEventsDeferred;
    kiv::uint32 m_currentEventHash;
    EventStats m_stats;
    // The "event" table of the enumeration database, looked up once per load.
    mutable const void* m_enumDatabase;
    mutable kiv::uint32 m_enumTableCount;
    mutable kiv::int32 m_enumTable;
    enum
    {
        kKnownEventCacheSize = 256,
    };
    mutable kiv::uint32 m_knownEvents[kKnownEventCacheSize];
    enum
    {
        kEntryCacheSize = 256,
    };
    mutable EventEntry* m_entryCache[kEntryCacheSize];

    static EventSystem* s_instance;
    static IEventInstanceAccess* s_instanceAccess;
    static const kiv::uint32* s_suspendFlagWord;
};
