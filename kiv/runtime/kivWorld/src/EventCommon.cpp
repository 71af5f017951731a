#include "kivWorld/EventCommon.h"

#include "kivWorld/StreamComponentOps.h"
#include "kivWorld/StreamUnit.h"
#include "kivWorld/StreamUnitSOA.h"

#include "kivObjects/Instance.h"
#include "kivObjects/Intro.h"

#include "kivAnim/TransformComponent.h"
#include "kivSys/Assert.h"

#include <cmath>
#include <cstring>

namespace kiv
{
namespace
{
EventCommon::DebugTextLine s_lines[EventCommon::kDebugTextLines];
EventCommon::EventStreamSlot s_slots[EventCommon::kEventStreamSlots];
int32 s_current = -1;
EventCommon::CameraCall s_cameraCall = nullptr;

void CopyText(EventCommon::DebugTextLine& line, const char* text, int32 frames)
{
    std::strncpy(line.m_text, text ? text : "", EventCommon::kDebugTextChars);
    line.m_text[EventCommon::kDebugTextChars] = '\0';
    line.m_time = float(frames);
}

void ClearSlot(int32 slot)
{
    EventCommon::EventStreamSlot& s = s_slots[slot];
    if (s_current == slot)
        s_current = -1;
    if (s.m_stream)
        s.m_stream->Release();
    s.m_stream = nullptr;
    s.m_eventId = 0;
    s.m_unitId = 0;
    s.m_pendingVoice = 0;
}

float WrapTwoPi(float a)
{
    const float twoPi = 6.2831855f;
    a = std::fmod(a, twoPi);
    if (a < 0.0f)
        a += twoPi;
    return a >= twoPi ? 0.0f : a;
}
} // namespace

bool EventCommon::AddDebugText(const char* text, int32 frames)
{
    for (DebugTextLine& line : s_lines)
    {
        if (line.m_text[0] == '\0')
        {
            CopyText(line, text, frames);
            return true;
        }
    }
    std::memmove(&s_lines[0], &s_lines[1], sizeof(DebugTextLine) * (kDebugTextLines - 1));
    CopyText(s_lines[kDebugTextLines - 1], text, frames);
    return true;
}

void EventCommon::ClearDebugText()
{
    std::memset(s_lines, 0, sizeof(s_lines));
}

const EventCommon::DebugTextLine* EventCommon::GetDebugTextLines()
{
    return s_lines;
}

EventCommon::EventStreamSlot* EventCommon::StartEventStream(IEventStream* stream, uint32 eventId, uint32 unitId)
{
    for (EventStreamSlot& s : s_slots)
    {
        if (!s.m_stream)
        {
            s.m_stream = stream;
            s.m_eventId = eventId;
            s.m_unitId = unitId;
            s.m_pendingVoice = 0;
            return &s;
        }
    }
    return nullptr;
}

EventCommon::EventStreamSlot* EventCommon::FindEventStream(uint32 eventId)
{
    for (EventStreamSlot& s : s_slots)
        if (s.m_stream && s.m_eventId == eventId)
            return &s;
    return nullptr;
}

IEventStream* EventCommon::GetEventStream(uint32 eventId)
{
    EventStreamSlot* s = FindEventStream(eventId);
    return s ? s->m_stream : nullptr;
}

void EventCommon::RequestEventStreamStop(uint32 eventId)
{
    if (EventStreamSlot* s = FindEventStream(eventId))
        s->m_stream->RequestStop();
}

void EventCommon::StopEventStream(uint32 eventId)
{
    if (EventStreamSlot* s = FindEventStream(eventId))
        ClearSlot(int32(s - s_slots));
}

int32 EventCommon::GetCurrentEventStream()
{
    return s_current;
}

void EventCommon::SetCurrentEventStream(int32 slot)
{
    s_current = slot >= 0 && slot < kEventStreamSlots ? slot : -1;
}

void EventCommon::SetPendingVoice(uint32 eventId, uint32 voice)
{
    if (EventStreamSlot* s = FindEventStream(eventId))
        s->m_pendingVoice = voice;
}

void EventCommon::SetPendingCameraCall(CameraCall call)
{
    s_cameraCall = call;
}

void EventCommon::UpdateEventStreams()
{
    if (CameraCall call = s_cameraCall)
    {
        s_cameraCall = nullptr;
        call();
    }
    for (int32 i = 0; i < kEventStreamSlots; ++i)
    {
        EventStreamSlot& s = s_slots[i];
        if (!s.m_stream)
            continue;
        if (s.m_pendingVoice)
        {
            if (IEventStreamHandler* h = s.m_stream->GetHandler())
            {
                for (uint32 c = 0; c < h->GetNumChannels(); ++c)
                    h->SetChannelVoice(c, s.m_pendingVoice);
            }
            s.m_pendingVoice = 0;
        }
        if (s.m_stream->IsFinished() || (s.m_unitId != 0 && !StreamUnit::FindLoaded(int32(s.m_unitId))))
            ClearSlot(i);
    }
}

void EventCommon::ResetEventStreams()
{
    for (int32 i = 0; i < kEventStreamSlots; ++i)
        if (s_slots[i].m_stream)
            ClearSlot(i);
    s_current = -1;
}

bool EventCommon::MoveInstanceToIntro(Instance* instance, int32 unitId, uint32 introUniqueId,
                                      const IntroOffset& offset)
{
    if (!instance)
    {
        KIV_ASSERT_MSG(false, "0");
        return false;
    }
    StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    const Intro* intro = unit && unit->pSOA ? unit->pSOA->FindIntro(unit, introUniqueId) : nullptr;
    if (!intro)
    {
        KIV_ASSERT_MSG(false, "0");
        return false;
    }
    instance->position = Vector3(intro->position[0] + offset.m_offset[0], intro->position[1] + offset.m_offset[1],
                                 intro->position[2] + offset.m_offset[2], 0.0f);
    if (TransformComponent* tc = instance->GetTransformComponent())
        tc->m_flags |= TransformComponent::kRebuildRequested;
    SetStreamUnit(instance, unitId);
    const float twoPi = 6.2831855f;
    instance->rotation = Vector3(WrapTwoPi(offset.m_turns[0] * twoPi), WrapTwoPi(offset.m_turns[1] * twoPi),
                                 WrapTwoPi(offset.m_turns[2] * twoPi), 0.0f);
    return true;
}
} // namespace kiv
