#include "core/event/EventListener.h"

#include "core/event/EventInstanceAccess.h"
#include "core/event/EventSystem.h"

#include "kivSys/Assert.h"

#include <cstring>

namespace
{
kiv::GlobalEnum ListenerEventID(const char* eventName)
{
    KIV_ASSERT_MSG(eventName && ((std::strlen(eventName) + 1) < EventListener::kMaxEventNameSize),
                   "eventName && ((strlen(eventName)+1) < kMaxEventNameSize)");
    return EventSystem::MakeEventID(eventName);
}
} // namespace

EventListener::EventListener()
    : m_userData(~kiv::uint64(0)), m_callback(nullptr), m_flags(0), m_allEvents(0), m_introUniqueIDFilter(0),
      m_record(nullptr)
{
}

EventListener::EventListener(const char* eventName, Instance* instance, Callback callback,
                             kiv::uint64 userData, kiv::uint8 flags)
    : EventListener()
{
    Init(ListenerEventID(eventName), EventSystem::GetInstanceFilter(instance), callback, userData, flags);
}

EventListener::EventListener(const kiv::GlobalEnum& eventId, Instance* instance, Callback callback,
                             kiv::uint64 userData, kiv::uint8 flags)
    : EventListener()
{
    Init(eventId, EventSystem::GetInstanceFilter(instance), callback, userData, flags);
}

EventListener::EventListener(const char* eventName, kiv::uint32 filter, Callback callback, kiv::uint64 userData,
                             kiv::uint8 flags)
    : EventListener()
{
    Init(ListenerEventID(eventName), filter, callback, userData, flags);
}

EventListener::EventListener(const kiv::GlobalEnum& eventId, kiv::uint32 filter, Callback callback,
                             kiv::uint64 userData, kiv::uint8 flags)
    : EventListener()
{
    Init(eventId, filter, callback, userData, flags);
}

EventListener::~EventListener()
{
    if (m_flags & REGISTERED)
        EventSystem::Unregister(this);
}

void EventListener::HandleEvent(const kiv::GlobalEnum&, Msg*)
{
}

void EventListener::Init(const kiv::GlobalEnum& eventId, kiv::uint32 filter, Callback callback,
                         kiv::uint64 userData, kiv::uint8 flags)
{
    m_eventId = eventId;
    m_introUniqueIDFilter = filter;
    m_callback = callback;
    m_userData = userData;
    m_flags = flags;
    m_allEvents = 0;
    if (flags & REGISTERED)
        EventSystem::Register(eventId, filter, this, (flags & IMMEDIATE) != 0);
}
