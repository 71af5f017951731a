#pragma once
// kiv::IGameEvents: how the component object system reaches the game's event
// system (which lives above it): sending events to an instance's listeners and
// keeping listeners of its own. Events are values of the design enumeration
// "event", given by their 32-bit id (MakeEventId of the value name). The game
// installs its implementation at start-up; until then the default delivers
// nothing to listeners, makes no listeners, and still posts instance events to
// the instance (Instance::Post), so object types see them. Main thread only.

#include "kivSys/Types.h"

class Instance;

namespace kiv
{
class IGameEvents
{
public:
    enum ListenerFlag : uint8
    {
        kListenerRegistered = 1,
        kListenerImmediate = 2,
    };
    // A listener's callback: its user data and the event's payload.
    typedef void (*ListenerCallback)(uint64 userData, const void* payload, uint32 size);

    virtual ~IGameEvents() {}

    // Sends `eventId` to the listeners of `instance` (null: to listeners
    // without instance) with a copy of `size` bytes of `payload`.
    virtual void SendEvent(uint32 eventId, Instance* instance, const void* payload, uint32 size);
    // The send, then the id posted to the instance with `argument`.
    virtual void SendInstanceEventById(Instance* instance, uint32 eventId, uint32 argument);
    // A listener of `eventId` owned by `owner` (null: any instance); null when
    // none could be made. The caller destroys it with DestroyListener.
    virtual void* CreateListener(uint32 eventId, Instance* owner, ListenerCallback callback, uint64 userData,
                                 uint8 flags);
    virtual void DestroyListener(void* listener);

    // The id of an event name (the "event" enumeration's hash of the name).
    static uint32 MakeEventId(const char* name);
    // The id of the name made from `format` and `number` ("ObjTrans_%d").
    static uint32 MakeNumberedEventId(const char* format, int32 number);
    // SendEvent(MakeEventId(name), ...).
    static void SendEventByName(const char* name, Instance* instance, const void* payload, uint32 size);

    // The implementation in use (never null); Set(null) installs the default.
    static IGameEvents* Get();
    static void Set(IGameEvents* events);
};
} // namespace kiv
