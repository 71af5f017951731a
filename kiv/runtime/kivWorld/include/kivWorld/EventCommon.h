#pragma once
// World-side services shared by script events and debug tools: the
// on-screen debug text list that script debug printing feeds (16 lines), the
// table of event sound streams that script events start and the world stops
// when they end or when their unit goes away (8 slots), and placing an
// instance at an intro with an offset. The unit and intro name look-ups of
// the same namespace are in IntroLookup.h. Main thread only.

#include "kivMath/Vector3.h"
#include "kivSys/Types.h"

class Instance;

namespace kiv
{
// The sound stream handler of a playing event stream: its channels take the
// voice data of a pending voice.
class IEventStreamHandler
{
public:
    virtual ~IEventStreamHandler() {}
    virtual uint32 GetNumChannels() const = 0;
    virtual void SetChannelVoice(uint32 channel, uint32 voice) = 0;
};

// A playing event stream (the sound system's multiplex stream).
class IEventStream
{
public:
    virtual ~IEventStream() {}
    virtual bool IsFinished() const = 0;
    // Asks the stream to end its playback by itself.
    virtual void RequestStop() = 0;
    // The stream is no longer used (the owner frees it).
    virtual void Release() = 0;
    // Null without one.
    virtual IEventStreamHandler* GetHandler() = 0;
};

namespace EventCommon
{
enum
{
    kDebugTextLines = 16,
    kDebugTextChars = 255,
    kEventStreamSlots = 8,
};

struct DebugTextLine
{
    char m_text[kDebugTextChars + 1]; // empty: free
    float m_time;                     // frames to show
};

struct EventStreamSlot
{
    IEventStream* m_stream;
    uint32 m_eventId;
    uint32 m_unitId;       // 0: none
    uint32 m_pendingVoice; // 0: none
};

// Stores the text (cut to 255 characters) in the first free line; a full
// list drops its first line and takes the text as its last. True.
bool AddDebugText(const char* text, int32 frames);
void ClearDebugText();
const DebugTextLine* GetDebugTextLines();

// Takes a free slot for a started stream; null when all 8 are used.
EventStreamSlot* StartEventStream(IEventStream* stream, uint32 eventId, uint32 unitId);
EventStreamSlot* FindEventStream(uint32 eventId);
IEventStream* GetEventStream(uint32 eventId);
void RequestEventStreamStop(uint32 eventId);
void StopEventStream(uint32 eventId);
// The slot whose stream is the current one (-1: none).
int32 GetCurrentEventStream();
void SetCurrentEventStream(int32 slot);
// A voice waiting to be attached to the slot's channels by the next update.
void SetPendingVoice(uint32 eventId, uint32 voice);
// The camera manager's pending call, made once by the next update.
typedef void (*CameraCall)();
void SetPendingCameraCall(CameraCall call);
// Per frame: the pending camera call, pending voices, finished streams and
// streams whose unit is no longer loaded.
void UpdateEventStreams();
// Frees every slot (releasing the streams).
void ResetEventStreams();

// Places the instance at the intro of the unit plus the offset record's
// place; its rotation is the record's (in turns). False (asserted) without
// the instance or the intro.
struct IntroOffset
{
    float m_offset[3];
    float m_turns[3];
};
bool MoveInstanceToIntro(Instance* instance, int32 unitId, uint32 introUniqueId, const IntroOffset& offset);
} // namespace EventCommon
} // namespace kiv
