#pragma once
// EventListener: the base of the game's event listeners. A listener names one
// event (a value of the design-data enumeration "event") and optionally one
// instance (by its intro unique id; 0 = sends without instance). Immediate
// listeners are called inside the send, for sends whose target matches their
// filter; deferred listeners get every message of their event, whatever the
// instance, at the event system's next update. Registration happens in the
// constructor when REGISTERED is given, and the destructor unregisters; a
// listener may be destroyed inside its own handler.
//
//   static void OnPing(EventListener*, const kiv::GlobalEnum&, Msg* msg) { ... }
//   EventListener l("brassmoth_ping", kiv::uint32(0), &OnPing, ~0ull,
//                   EventListener::REGISTERED | EventListener::IMMEDIATE);

#include "kivScript/GlobalEnum.h"

class Instance;
class Msg;
struct EventCallbackRecord;

class EventListener
{
public:
    enum Flags
    {
        REGISTERED = 1,          // registered at construction, unregistered by the destructor
        IMMEDIATE = 2,           // called inside the send
        RECEIVE_FOR_PLAYERS = 4, // receives the event sent to any player-flagged instance
    };
    enum
    {
        // A name must be shorter than 127 characters.
        kMaxEventNameSize = 128,
    };
    // Called instead of HandleEvent when given.
    typedef void (*Callback)(EventListener* listener, const kiv::GlobalEnum& eventId, Msg* msg);

    // Unregistered; user data -1, everything else 0.
    EventListener();
    // Filter = the instance's intro unique id (0 for null).
    EventListener(const char* eventName, Instance* instance, Callback callback, kiv::uint64 userData,
                  kiv::uint8 flags);
    EventListener(const kiv::GlobalEnum& eventId, Instance* instance, Callback callback, kiv::uint64 userData,
                  kiv::uint8 flags);
    // A raw intro unique id filter.
    EventListener(const char* eventName, kiv::uint32 filter, Callback callback, kiv::uint64 userData,
                  kiv::uint8 flags);
    EventListener(const kiv::GlobalEnum& eventId, kiv::uint32 filter, Callback callback, kiv::uint64 userData,
                  kiv::uint8 flags);
    // Unregisters when REGISTERED is set.
    virtual ~EventListener();
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Called for each delivered message when no callback is set; does nothing here.
    virtual void HandleEvent(const kiv::GlobalEnum& eventId, Msg* msg);

    // Stores the fields; with REGISTERED, registers with the event system.
    void Init(const kiv::GlobalEnum& eventId, kiv::uint32 filter, Callback callback, kiv::uint64 userData,
              kiv::uint8 flags);

    kiv::uint32 GetIntroUniqueIDFilter() const { return m_introUniqueIDFilter; }
    const kiv::GlobalEnum& GetEventID() const { return m_eventId; }
    kiv::uint64 GetUserData() const { return m_userData; }

    kiv::uint64 m_userData;
    Callback m_callback;
    kiv::GlobalEnum m_eventId;
    kiv::uint8 m_flags;
    // Set before registration: the listener receives every event.
    kiv::uint8 m_allEvents;
    kiv::uint32 m_introUniqueIDFilter;
    EventCallbackRecord* m_record;
};
