#include "kivObjects/GameEvents.h"

#include "kivObjects/Instance.h"

#include "kivScript/GlobalEnum.h"

#include <cstdio>

namespace kiv
{
namespace
{
IGameEvents s_defaultEvents;
IGameEvents* s_events = &s_defaultEvents;
} // namespace

void IGameEvents::SendEvent(uint32 eventId, Instance* instance, const void* payload, uint32 size)
{
    KIV_UNUSED(eventId);
    KIV_UNUSED(instance);
    KIV_UNUSED(payload);
    KIV_UNUSED(size);
}

void IGameEvents::SendInstanceEventById(Instance* instance, uint32 eventId, uint32 argument)
{
    SendEvent(eventId, instance, nullptr, 0);
    if (instance)
        Instance::Post(instance, eventId, argument);
}

void* IGameEvents::CreateListener(uint32 eventId, Instance* owner, ListenerCallback callback, uint64 userData,
                                  uint8 flags)
{
    KIV_UNUSED(eventId);
    KIV_UNUSED(owner);
    KIV_UNUSED(callback);
    KIV_UNUSED(userData);
    KIV_UNUSED(flags);
    return nullptr;
}

void IGameEvents::DestroyListener(void* listener)
{
    KIV_UNUSED(listener);
}

uint32 IGameEvents::MakeEventId(const char* name)
{
    return name && *name ? GlobalEnum::ComputeHash("event", name) : 0;
}

uint32 IGameEvents::MakeNumberedEventId(const char* format, int32 number)
{
    char name[64];
    std::snprintf(name, sizeof(name), format, int(number));
    return MakeEventId(name);
}

void IGameEvents::SendEventByName(const char* name, Instance* instance, const void* payload, uint32 size)
{
    Get()->SendEvent(MakeEventId(name), instance, payload, size);
}

IGameEvents* IGameEvents::Get()
{
    return s_events;
}

void IGameEvents::Set(IGameEvents* events)
{
    s_events = events ? events : &s_defaultEvents;
}
} // namespace kiv
